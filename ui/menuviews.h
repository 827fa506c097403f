// ui/menuviews.h — the live 3D pictures inside the menu pages: up to four
// views (track map, car, upgrade item), their shown flags and what each
// shows; the car drawn in its views with its skin, turned by the mouse or
// turning by itself.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstCar;
struct tdstCarDamage;
struct tdstCarParameters;
struct tdstDamageEntry;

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
    tdstFrame3D stCamera;               // rebuilt every frame
    tdstCar* p_stCar;                   // car views: the menu car, null none
    tdstCarDamage* p_stDamage;
    struct tdstObject3D* p_stItem;      // item views: the item's 3D object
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

// The menu car: one model loaded at a time, shared by the car views.
extern tdstCar g_stMenuCar;
void fn_vReloadMenuViewCar(tdstMenuView* p_stView);
void fn_vLoadMenuCar(int32_t lCar, int32_t lSkin, tdstMenuView* p_stView);
void fn_vResetMenuCarDamage(tdstMenuView* p_stView);
// The view's part levels, then its appearance bytes.
void fn_vApplyMenuViewPartLevels(tdstMenuView* p_stView);
// Appearance bytes 0-4 are the five special parts, byte 5 the tyres above
// level 1 (bytes 6 and 7 unused): the car's part variants as a race car of
// those upgrades has them.
void fn_vApplyTyreLevels(const uint8_t a_ucAppearance[8], const tdstDamageEntry* a_stModelTable,
                         tdstCarDamage* p_stDamage);
// The flares of the car's lamps: light parts 11, 12, 9, 10 of its damage
// table, 6 groups of 4 entries each naming a light part and the part that
// bears its flare; at most 4 distinct flares a bearing part, none without
// a "flare" texture in the car's skin set.
void fn_vCreateMenuCarHalos(tdstCar* p_stCar);
// Wheel lWheel's offset from the parameter set's first mechanics (metres,
// x and y taken from the reference point under the body), 16.16.
tdstVector3D fn_stMenuWheelOffset(const tdstCarParameters& stParameters, int32_t lWheel);
// The height-table entry (centimetres) as 16.16: entry 1 for a lowered car.
int32_t fn_lMenuCarRideHeight(const tdstCarParameters& stParameters, bool bLowered);
// Where a wheel is drawn: the car's orientation applied to its offset less
// the ride height, from the car's position.
tdstVector3D fn_stMenuWheelPosition(const tdstCar& stCar, const tdstVector3D& stOffset, int32_t lRideHeight);
// The view being drawn's model, run by the renderer inside its 3D pass.
void fn_vMenuViewDrawCallback(void* p_vContext);
// Turning and zoom by the mouse, then the idle turning, of one view.
void fn_vMenuViewMouse(tdstMenuView* p_stView, tdstMatrix3D* p_stOrientation);
void fn_vOrthonormalizeMenuMatrix(tdstMatrix3D* p_stMatrix);
// The track map of a track view (memory from the heap) and its release.
void fn_vLoadMenuTrackMap(tdstMenuView* p_stView);
void fn_vFreeMenuTrackMap();
