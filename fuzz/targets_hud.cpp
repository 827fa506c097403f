// fuzz/targets_hud.cpp — HUD layouts: the text script and the binary tables
// that end the HUD dressing file, laid out and faded as a race shows them.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "dataconst.h"
#include "datafile.h"
#include "frametime.h"
#include "hudelements.h"
#include "huddressing.h"
#include "hudscript.h"

namespace {

// Lays the tables out on both screen forms and runs every fade's states.
void fn_vShowHud()
{
    for (int32_t lState = 0; lState < 4; ++lState) {
        for (int32_t lFade = 0; lFade < 4; ++lFade) fn_vSetHudFadeState(lFade, 0, lState);
        for (int32_t lDelta : {1, 1 << 16, 1 << 30}) {
            g_lFrameDelta = lDelta;
            fn_vUpdateHudFades(1);
        }
    }
    fn_vLayoutHudViews();
}

} // namespace

int FuzzHudScriptText(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vFuzzWriteFile("Data\\Scripts\\fuzz.rst", p_ucData, ulSize);
    fn_lCollectHudFonts("fuzz");
    for (int32_t lLayout : {0, 1}) {
        fn_lReadHudScript("fuzz", 0, lLayout);
        fn_vShowHud();
    }
    fn_vResetHudTables();
    return 0;
}

int FuzzHudScriptBinary(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    const uint32_t ulKey = fn_ulDataKindKey(k_lKindHabille);
    fn_vFuzzWriteDataFile("h\\habille.bin", ulKey, p_ucData, ulSize);
    fn_vSetDataDirectory("h\\");
    fn_vResetHudTables();
    fn_vResetHudLangages();
    if (fn_bOpenDataFile(k_lKindHabille, ulKey)) {
        for (int32_t (*pfnRead)() : {fn_lReadHudFadesBinary, fn_lReadHudFramesBinary, fn_lReadHudFocaboxesBinary,
                                     fn_lReadHudWinclipsBinary, fn_lReadHudLangagesBinary, fn_lReadHudTextsBinary})
            if (pfnRead() < 0) break;
        fn_vCloseDataFile();
    }
    fn_vShowHud();
    fn_vResetHudTables();
    fn_vResetHudLangages();
    return 0;
}
