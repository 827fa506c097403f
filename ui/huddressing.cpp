// ui/huddressing.cpp — the HUD dressing of a track.
#include "huddressing.h"

#include "byteio.h"
#include "dataconst.h"
#include "datafile.h"
#include "fatal.h"
#include "folders.h"
#include "hudelements.h"
#include "racemenu.h"
#include "hudfonts.h"
#include "hudscript.h"

#include <cstdint>

namespace {

// The dressing file is read front to back into shared HUD tables: two counts, the texture
// projects, the sprite sets, then the layout tables, with each reader continuing where the last
// one stopped. fn_vReadHabilleBin opens and closes the file around fn_bReadHabille, which gives up
// at the first failure; the fonts and tables are then emptied again, so no half-read dressing
// stays in use.
bool fn_bFail(const char* szWhy)
{
    fn_p_vDebugTrace(szWhy);
    return false;
}

// A count of the file; 0 when it was not all there.
bool fn_bReadCount(int32_t& lValue)
{
    uint8_t a_uc[4] = {};
    const bool bOk = fn_bReadDataFile(a_uc, 4);
    lValue = bOk ? int32_t(fn_ulGetU32(a_uc, 0)) : 0;
    return bOk;
}

bool fn_bReadHabille()
{
    int32_t lProjects = 0, lSets = 0;
    if (!fn_bReadCount(lProjects) || !fn_bReadCount(lSets)) return false;
    if (lProjects < 0 || lSets < 0) return fn_bFail("HUD dressing with a negative count");
    for (int32_t i = 0; i < lProjects; ++i) {
        fn_vReadTextureProject(k_lPageKindHud);
        if (!fn_bTextureProjectComplete()) return false;
    }
    for (int32_t i = 0; i < lSets; ++i) {
        // Sets past the eighth are still read, with null destinations, because the layout tables
        // come after them in the file.
        const bool bKept = i < k_lMaxHudFonts;
        if (!bKept && i == k_lMaxHudFonts) fn_p_vDebugTrace("more than eight HUD fonts: the rest is read through");
        fn_vReadSpriteSet(bKept ? &g_a_stHudFonts[i] : nullptr, bKept ? g_a_szHudFontNames[i] : nullptr);
        if (!fn_bSpriteSetComplete()) return false;
        // The count goes up only once the set is complete, so it never takes in a half-read font.
        if (bKept) g_lNbHudFonts = i + 1;
    }
    // The layout tables end the file, in this order.
    fn_vResetHudTables();
    fn_vResetHudLangages();
    for (int32_t (*pfnRead)() : {fn_lReadHudFadesBinary, fn_lReadHudFramesBinary, fn_lReadHudFocaboxesBinary,
                                 fn_lReadHudWinclipsBinary, fn_lReadHudLangagesBinary, fn_lReadHudTextsBinary})
        if (pfnRead() < 0) return false;
    return true;
}

} // namespace

void fn_vReadHabilleBin()
{
    fn_vClearHudFonts();
    fn_vResetHudTables();
    fn_vSetDataDirectory(g_szTrackDataDir);
    if (!fn_bOpenDataFile(k_lKindHabille, fn_ulDataKindKey(k_lKindHabille))) return;
    const bool bRead = fn_bReadHabille();
    fn_vCloseDataFile();
    if (!bRead) {
        fn_bRefuseDataFile("HUD dressing cut short or out of range", "the HUD goes without its fonts and layouts");
        fn_vClearHudFonts();
        fn_vResetHudTables();
        fn_vResetHudLangages();
    }
}

void fn_vLoadHudBinary(const char*)
{
    fn_vReadHabilleBin();
    // Text items name their labels by index, so this has to wait until both tables are read.
    fn_vResolveHudTextStrings();
}
