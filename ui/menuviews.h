// ui/menuviews.h — the live 3D pictures inside the menu pages: up to four
// views (track map, car, upgrade item), their shown flags and what each
// shows. The views' table and its requests are kept here; loading and
// drawing the models is still to come (nothing is drawn yet).
#pragma once
#include <cstdint>

constexpr int32_t k_lMaxMenuViews = 4;
constexpr uint8_t k_ucMenuViewTrackMap = 1;
constexpr uint8_t k_ucMenuViewItem = 4;

struct tdstMenuView {
    int32_t lViewport;                  // -1 until created
    int32_t lX, lY, lWidth, lHeight;
    float fSpin;                        // radians a second
    int32_t lDistance;                  // steps of 0.07 world units
    uint8_t ucType;                     // 1 track map, 2, 3, 5 car, 4 upgrade item
    uint8_t ucShown;
    uint8_t ucReset;
    int32_t lSubject;                   // car or track index, -1 none
    int32_t lSkin;                      // car views' skin; track views' value
    uint8_t a_ucAppearance[8];
    uint8_t a_ucPartLevels[12];
    int32_t lItemIndex, lItemKind;      // item views
};
extern tdstMenuView g_a_stMenuViews[k_lMaxMenuViews];
extern int32_t g_lNbMenuViews;

inline bool fn_bIsMenuCarView(uint8_t ucType) { return ucType == 2 || ucType == 3 || ucType == 5; }

// False for a fifth view or an empty rectangle.
bool fn_vCreateMenuView(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, uint8_t ucType);
void fn_vFreeMenuViews();
void fn_vShowMenuViews(uint8_t ucType, uint8_t ucShown);
void fn_vShowCarInMenuViews(uint8_t ucType, int32_t lCar, int32_t lSkin, const uint8_t a_ucAppearance[8],
                            const uint8_t a_ucPartLevels[12]);
void fn_vShowUpgradeInMenuViews(int32_t lIndex, int32_t lKind);
void fn_vShowTrackInMenuViews(int32_t lTrack, int32_t lValue);
void fn_vSaveMenuViewsShown(uint8_t ucShown);
void fn_vRestoreMenuViewsShown();
void fn_vDrawMenuViews();
void fn_vResetMenu3D();
void fn_vClearMenuViews();
