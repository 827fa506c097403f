// ui/menuviews.cpp — the menu views' table. A fifth view is refused and a
// second save of the shown flags replaces the first, so neither list can
// run past its four slots.
#include "menuviews.h"

#include "carcatalogue.h"
#include "menudata.h"

#include <cstring>

tdstMenuView g_a_stMenuViews[k_lMaxMenuViews];
int32_t g_lNbMenuViews = 0;

namespace {
struct tdstSavedShown {
    int32_t lView;
    uint8_t ucShown;
};
tdstSavedShown s_a_stSavedShown[k_lMaxMenuViews];
int32_t s_lNbSavedShown = 0;
} // namespace

bool fn_vCreateMenuView(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, uint8_t ucType)
{
    if (g_lNbMenuViews >= k_lMaxMenuViews || lWidth <= 0 || lHeight <= 0 || lX < 0 || lY < 0 || lX + lWidth > 640 ||
        lY + lHeight > 480)
        return false;
    tdstMenuView& stView = g_a_stMenuViews[g_lNbMenuViews];
    stView = {};
    stView.lViewport = g_lNbMenuViews;
    stView.lX = lX;
    stView.lY = lY;
    stView.lWidth = lWidth;
    stView.lHeight = lHeight;
    stView.fSpin = 1.0f;
    stView.lDistance = ucType == k_ucMenuViewTrackMap ? 180 : ucType == k_ucMenuViewItem ? 220 : 70;
    stView.ucType = ucType;
    stView.ucReset = 1;
    stView.lSubject = -1;
    stView.lItemIndex = -1;
    ++g_lNbMenuViews;
    return true;
}

void fn_vFreeMenuViews()
{
    for (tdstMenuView& stView : g_a_stMenuViews) stView = {};
    g_lNbMenuViews = 0;
}

void fn_vShowMenuViews(uint8_t ucType, uint8_t ucShown)
{
    for (int32_t i = 0; i < g_lNbMenuViews; ++i)
        if (g_a_stMenuViews[i].ucType == ucType) g_a_stMenuViews[i].ucShown = ucShown ? 1 : 0;
}

void fn_vShowCarInMenuViews(uint8_t ucType, int32_t lCar, int32_t lSkin, const uint8_t a_ucAppearance[8],
                            const uint8_t a_ucPartLevels[12])
{
    if (lCar == -1 || !fn_bIsMenuCarView(ucType))
        return;
    // A car or skin outside the catalogue shows nothing.
    if (lCar < 0 || lCar >= g_stCarCatalogue.ucNbCars) return;
    if (lSkin < 0 || lSkin >= g_stCarCatalogue.a_stCars[lCar].ucNbSkins) return;
    const uint8_t ucOther = ucType == 2 ? 3 : ucType == 3 ? 2 : 0;
    for (int32_t i = 0; ucOther && i < g_lNbMenuViews; ++i)
        if (g_a_stMenuViews[i].ucType == ucOther) g_a_stMenuViews[i].lSubject = -1;
    for (int32_t i = 0; i < g_lNbMenuViews; ++i) {
        tdstMenuView& stView = g_a_stMenuViews[i];
        if (stView.ucType != ucType) continue;
        stView.lSubject = lCar;
        stView.lSkin = lSkin;
        std::memcpy(stView.a_ucAppearance, a_ucAppearance, sizeof stView.a_ucAppearance);
        std::memcpy(stView.a_ucPartLevels, a_ucPartLevels, sizeof stView.a_ucPartLevels);
    }
}

void fn_vShowUpgradeInMenuViews(int32_t lIndex, int32_t lKind)
{
    if (lKind != 1 && lKind != 2 && lKind != 3 && lKind != 5) return;
    if (lIndex < 0 || lIndex > 8) return;
    for (int32_t i = 0; i < g_lNbMenuViews; ++i)
        if (g_a_stMenuViews[i].ucType == k_ucMenuViewItem) {
            g_a_stMenuViews[i].lItemIndex = lIndex;
            g_a_stMenuViews[i].lItemKind = lKind;
        }
}

void fn_vShowTrackInMenuViews(int32_t lTrack, int32_t lValue)
{
    if (lTrack < 0 || lTrack >= fn_lMenuTrackCount()) return;
    for (int32_t i = 0; i < g_lNbMenuViews; ++i) {
        tdstMenuView& stView = g_a_stMenuViews[i];
        if (stView.ucType != k_ucMenuViewTrackMap || stView.lSubject == lTrack) continue;
        stView.lSubject = lTrack;
        stView.lSkin = lValue;
    }
}

void fn_vSaveMenuViewsShown(uint8_t ucShown)
{
    s_lNbSavedShown = 0;
    for (int32_t i = 0; i < g_lNbMenuViews; ++i) {
        tdstMenuView& stView = g_a_stMenuViews[i];
        if (stView.ucShown == ucShown) continue;
        s_a_stSavedShown[s_lNbSavedShown++] = {i, stView.ucShown};
        stView.ucShown = ucShown;
    }
}

void fn_vRestoreMenuViewsShown()
{
    for (int32_t i = 0; i < s_lNbSavedShown; ++i)
        if (s_a_stSavedShown[i].lView < g_lNbMenuViews)
            g_a_stMenuViews[s_a_stSavedShown[i].lView].ucShown = s_a_stSavedShown[i].ucShown ? 1 : 0;
    s_lNbSavedShown = 0;
}

void fn_vDrawMenuViews() {}

void fn_vResetMenu3D()
{
    fn_vFreeMenuViews();
    s_lNbSavedShown = 0;
}

void fn_vClearMenuViews()
{
    fn_vFreeMenuViews();
    s_lNbSavedShown = 0;
}
