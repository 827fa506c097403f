// ui/menuviews.cpp — the menu views: their table, the menu car loaded into
// them, and their drawing through the renderer once per menu frame. A
// fifth view is refused and a second save of the shown flags replaces the
// first, so neither list can run past its four slots.
#include "menuviews.h"

#include "racecars.h"
#include "racemenu.h"
#include "racetables.h"
#include "enginedll.h"
#include "fatal.h"
#include "folders.h"
#include "frametime.h"
#include "gamememory.h"
#include "geometry.h"
#include "halo.h"
#include "lighting.h"
#include "options.h"
#include "menudata.h"
#include "objdisplay.h"
#include "renderchoice.h"
#include "texset.h"
#include "frameclock.h"
#include "menudll.h"
#include "viewport.h"
#include "win32_user.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Menu views live in a fixed table: creation claims an entry and a viewport, the show functions
// load a subject into it, and the per-frame drawing hands the viewport to the 3D engine with one
// common callback. That callback finds its view through s_lDrawnView, builds the camera, draws by
// view type and then runs the mouse handling, which changes the orientation for the next frame.
// Car views share a single car, damage record and parameter set, and track views a single map, so
// loading for one view replaces what the others of that kind draw. Views must be created before
// anything can be shown in them.
tdstMenuView g_a_stMenuViews[k_lMaxMenuViews];
// Entries below this count are in use; creation appends and there is no removal of a single view,
// so an index stays valid until the whole table is cleared.
int32_t g_lNbMenuViews = 0;
tdstCar g_stMenuCar;

namespace {

// Wear levels and object indices of the one menu car. The drawing code reads its part numbers from
// here, not from the model, so it must be refreshed after a load or a change of levels.
tdstCarDamage s_stMenuDamage;
tdstCarParameters s_stMenuParameters;
// Owned here and held on the heap, apart from the menu block that holds the car, so changing the
// car leaves the map alone. Only fn_vFreeMenuTrackMap gives its memory back.
tdstObject3D* s_p_stTrackMap = nullptr;
// Kept outside the map object, so the turn survives when one track's map is freed and another is
// read.
tdstMatrix3D s_stMapOrientation = k_stIdentityMatrix;
// The draw callback ignores its argument, so this index is how it learns which view it serves; it
// must be set before the engine is called.
int32_t s_lDrawnView = 0;
// Mouse state: the dragged view (-1 none), and per family (cars; track maps
// and items) the drag flag, the last pointer place and the idle timer.
int32_t s_lDraggedView = -1;
// One record per family rather than per view: views of the same family share the pointer place,
// the drag flag and the timer.
struct tdstDragFamily {
    bool bDragging;
    POINT stLast;
    int32_t lIdle;                      // 16.16 seconds
};
tdstDragFamily s_stCarDrag, s_stMapDrag;
// 900 seconds in 16.16, that is fifteen minutes of self-turning before the view goes back to its
// starting pose.
constexpr int32_t k_lIdleLimit = 900 << 16;
constexpr tdstVector3D k_stUp = {0, 0, -FIX_ONE};

// The bounds check for car numbers: anything outside the loaded catalogue, -1 included, gives
// null, which the callers take as no car.
const tdstCarCatalogueEntry* fn_p_stCatalogueCar(int32_t lCar)
{
    return lCar >= 0 && lCar < g_stCarCatalogue.ucNbCars ? &g_stCarCatalogue.a_stCars[lCar] : nullptr;
}
// Null for an unknown car or a skin number the car does not have, so a stale pair can be passed in
// without reading past the arrays.
const char* fn_szSkinOf(int32_t lCar, int32_t lSkin)
{
    const tdstCarCatalogueEntry* p = fn_p_stCatalogueCar(lCar);
    if (!p || lSkin < 0 || lSkin >= p->ucNbSkins) return nullptr;
    return p->a_stSkins[lSkin].szFile;
}
// Texture sets are released by skin file name, so the view's old car and skin numbers must still
// be at hand when this is called.
void fn_vUnloadSkinOf(int32_t lCar, int32_t lSkin)
{
    if (const char* szSkin = fn_szSkinOf(lCar, lSkin)) fn_vUnloadTextureSet(szSkin);
}

// The damage table entry of part k of the menu car's model.
tdstDamageEntry fn_stMenuDamageEntry(int32_t lPart)
{
    const tdst3DCar* p_st3D = g_stMenuCar.p_st3DCar;
    // A null entry stands for no data: no model loaded, or a part number outside the table.
    if (!p_st3D || !p_st3D->p_ucData || lPart < 0 || lPart >= k_lDamageParts) return {nullptr};
    // Body and wheel entries lie in two separate runs of the model data, so wheel numbers are
    // rebased first: part k_lFirstWheelDamagePart + 2 is read two entries into the wheel run.
    const int32_t lOffset = lPart >= k_lFirstWheelDamagePart
                                ? k_lCarDamageWheelEntries + (lPart - k_lFirstWheelDamagePart) * k_lDamageEntrySize
                                : k_lCarDamageBodyEntries + lPart * k_lDamageEntrySize;
    return {p_st3D->p_ucData + lOffset};
}

// Damage records hold plain object numbers, which may be negative or beyond the model; such a
// number gives null and the drawing loops skip the part.
tdstObject3D* fn_p_stMenuCarPart(int32_t lIndex)
{
    const tdst3DCar* p_st3D = g_stMenuCar.p_st3DCar;
    if (!p_st3D || !p_st3D->pp_stStructure || lIndex < 0 || lIndex >= p_st3D->lNbParts) return nullptr;
    return p_st3D->pp_stStructure[lIndex];
}

// False as well when no renderer capabilities are known, so the optional effects stay off by
// default.
bool fn_bEngineCaps(uint8_t ucBit)
{
    return g_p_stEngineCaps && (g_p_stEngineCaps->ucFeatures & ucBit);
}

// A part of the menu car with the car's orientation at the given place, lit
// evenly; chrome, transparency and flares as the renderer and the player's
// car options allow.
void fn_vDisplayMenuCarPart(tdstObject3D* p_stPart, const tdstFrame3D& stCamera, const tdstVector3D& stPosition)
{
    // Parts carry their own placement, so the car's turn has to be written into each one before it
    // is displayed.
    p_stPart->stOrientation = g_stMenuCar.stOrientation;
    p_stPart->stPosition = stPosition;
    if (p_stPart->p_stVertexLights)
        for (int32_t i = 0; i < p_stPart->wNbVertices; ++i) p_stPart->p_stVertexLights[i] = {0, 512, 512, 512};
    // Both sides must agree: the renderer has to offer the effect and the player's options have to
    // ask for it.
    const bool bChrome = fn_bEngineCaps(k_ucCapsChrome) && (g_ulPlayerCarOptions & k_ulCarShowChrome);
    const bool bEffects = fn_bEngineCaps(k_ucCapsCarEffects);
    fn_vDisplayObject3DMapped(p_stPart, &stCamera, nullptr, bChrome,
                              bEffects && (g_ulPlayerCarOptions & k_ulCarShowTransparency), 0);
    // Flares are only collected here; fn_vDrawMenuCarView displays them once the parts are done.
    if (bEffects && (g_ulPlayerCarOptions & k_ulCarShowSprites))
        fn_vCollectObjectHalos(p_stPart, &p_stPart->stOrientation, &p_stPart->stPosition, nullptr);
}

// The local player's optional-part byte i (the ride height and the second
// light parts follow the player's own car).
bool fn_bLocalPartFitted(int32_t i)
{
    // Without a current racer the part counts as not fitted, so the menu shows the standard height
    // and lights.
    const tdstRacer* p_stRacer = Table_Joueurs.p_stCurrentRacer;
    return p_stRacer && p_stRacer->a_ucUpgradeLevels[i] != 0;
}

// Fills the view's camera: the eye on the -X axis (raised for items),
// looking at the origin with (0, 0, -1) up.
void fn_vBuildViewCamera(tdstMenuView& stView)
{
    // The view's distance is scaled by 0.07 into 16.16 units: the car views' starting 70 puts the
    // eye 4.9 units away, the items' 220 puts it 15.4 away.
    const int32_t lEye = int32_t(double(stView.lDistance) * 0.01 * 7.0 * 65536.0);
    tdstFrame3D& stCamera = stView.stCamera;
    stCamera.stPosition = {-lEye, 0, stView.ucType == k_ucMenuViewItem ? 2 * FIX_ONE : 0};
    // The origin minus the eye gives the viewing direction. The eye stays off the vertical axis
    // because the distance has a lower limit; looking straight along k_stUp would make the cross
    // product below zero.
    tdstVector3D stThird = {-stCamera.stPosition.x, -stCamera.stPosition.y, -stCamera.stPosition.z};
    fn_lNormalizeVector(stThird);
    tdstVector3D stFirst, stSecond;
    // The first axis comes from the direction and the up vector, the second from the direction and
    // the first axis. The first must be normalised before it is used again, which is why the
    // second needs no scaling of its own.
    fn_vCrossProduct(stThird, k_stUp, stFirst);
    fn_lNormalizeVector(stFirst);
    fn_vCrossProduct(stThird, stFirst, stSecond);
    stCamera.stOrientation.a_stRow[0] = stFirst;
    stCamera.stOrientation.a_stRow[1] = stSecond;
    stCamera.stOrientation.a_stRow[2] = stThird;
}

// Width and height stay those of the 640 by 480 screen while the four edges cut out the view's own
// part. The edges are inclusive pixels, and the clip rectangle starts equal to them.
void fn_vSetUpViewport(tdstViewport* p_stViewport, int32_t lLeft, int32_t lTop, int32_t lRight, int32_t lBottom,
                       uint32_t ulKeep, uint32_t ulSet)
{
    p_stViewport->lFieldOfView = 110000;
    p_stViewport->lWidth = 640;
    p_stViewport->lHeight = 480;
    p_stViewport->lLeft = p_stViewport->lClipLeft = lLeft;
    p_stViewport->lTop = p_stViewport->lClipTop = lTop;
    p_stViewport->lRight = p_stViewport->lClipRight = lRight;
    p_stViewport->lBottom = p_stViewport->lClipBottom = lBottom;
    p_stViewport->lScale = 0xFFFF;
    p_stViewport->lVisibilityRange = g_lVisibilityRange;
    p_stViewport->lNear = FIX_ONE;
    p_stViewport->lFar = g_lVisibilityRange;
    // ulKeep picks which old flag bits survive, then ulSet is added; a bit in neither mask ends up
    // cleared.
    p_stViewport->ulFlags = (p_stViewport->ulFlags & ulKeep) | ulSet;
}

// Does nothing if the viewport cannot be selected or the renderer gives no start function.
void fn_vStartViewport(int32_t lViewport)
{
    tdstViewport* p_stViewport = fn_p_stSelectViewport(lViewport);
    if (p_stViewport && g_st3DEngineDll.Start3DEngine) fn_xCall3DEngine(g_st3DEngineDll.Start3DEngine, p_stViewport);
}

// Draws body parts, light parts and wheels through the damage record, then the flares, and last
// lets the mouse turn the car. Called only with a loaded car.
void fn_vDrawMenuCarView(tdstMenuView& stView)
{
    // The starting pose is applied here, at drawing time. Other code only raises ucReset, as
    // creation and the idle limit do.
    if (stView.ucReset) {
        g_stMenuCar.stOrientation = k_stIdentityMatrix;
        fn_vRotateMatrixRowsXZ(g_stMenuCar.stOrientation, 25000);
        s_stCarDrag.lIdle = 0;
        stView.ucReset = 0;
    }
    // Optional part 0 of the local player's own car selects the second of the two heights,
    // whatever car is on show.
    const int32_t lRideHeight = fn_lMenuCarRideHeight(s_stMenuParameters, fn_bLocalPartFitted(0));
    for (int32_t k = 0; k < k_lCarPartSlots; ++k)
        if (tdstObject3D* p_stPart = fn_p_stMenuCarPart(s_stMenuDamage.a_stPart[k].a_wObject[k_iDamageBody]))
            fn_vDisplayMenuCarPart(p_stPart, stView.stCamera, g_stMenuCar.stPosition);
    if (s_stMenuDamage.ucHasLightParts) {
        // One of two objects is drawn per light part, never both: the second variant when optional
        // part 1 is fitted.
        const int iWord = fn_bLocalPartFitted(1) ? k_iDamageLightSecond : k_iDamageLight;
        for (int32_t k = 0; k < k_lCarPartSlots; ++k)
            if (tdstObject3D* p_stPart = fn_p_stMenuCarPart(s_stMenuDamage.a_stPart[k].a_wObject[iWord]))
                fn_vDisplayMenuCarPart(p_stPart, stView.stCamera, g_stMenuCar.stPosition);
    }
    // The wheels where the car's data puts them, lowered by the ride height.
    const int32_t lWheels = std::min<int32_t>(fn_lCarDamageWheelCount(g_stMenuCar.p_st3DCar), k_lDamageWheels);
    for (int32_t w = 0; w < lWheels; ++w) {
        tdstObject3D* p_stWheel =
            fn_p_stMenuCarPart(s_stMenuDamage.a_stPart[k_lFirstWheelDamagePart + w].a_wObject[k_iDamageBody]);
        if (!p_stWheel) continue;
        fn_vDisplayMenuCarPart(p_stWheel, stView.stCamera,
                               fn_stMenuWheelPosition(g_stMenuCar, g_stMenuCar.a_stWheelDisplay[w].stOffset, lRideHeight));
    }
    // Must follow the part loops, which gather the flares of this frame.
    fn_vDisplayHalos(&stView.stCamera);
    // Runs after drawing, so a drag or the self-turn made now is seen in the next frame.
    fn_vMenuViewMouse(&stView, &g_stMenuCar.stOrientation);
}

// An object of a track or item view, lit evenly.
void fn_vDisplayMenuObject(tdstObject3D* p_stObject, const tdstFrame3D& stCamera)
{
    if (p_stObject->p_stVertexLights)
        for (int32_t i = 0; i < p_stObject->wNbVertices; ++i) p_stObject->p_stVertexLights[i] = {0, 512, 512, 512};
    fn_vDisplayObject3D(p_stObject, &stCamera, nullptr, 1);
}

// With no track chosen or no map read the view stays empty, but the mouse still works on the
// stored orientation.
void fn_vDrawMenuMapView(tdstMenuView& stView)
{
    if (stView.ucReset) {
        s_stMapOrientation = k_stIdentityMatrix;
        fn_vRotateMatrixRowsXZ(s_stMapOrientation, 55000);
        stView.ucReset = 0;
    }
    if (stView.lSubject >= 0 && s_p_stTrackMap) {
        s_p_stTrackMap->stOrientation = s_stMapOrientation;
        s_p_stTrackMap->stPosition = {};
        fn_vDisplayMenuObject(s_p_stTrackMap, stView.stCamera);
    }
    fn_vMenuViewMouse(&stView, &s_stMapOrientation);
}

// An item carries its turn in its own object, unlike the map, so without an object there is
// nothing to turn and a pending reset waits for the next item.
void fn_vDrawMenuItemView(tdstMenuView& stView)
{
    tdstObject3D* p_stItem = stView.p_stItem;
    if (!p_stItem) return;
    if (stView.ucReset) {
        p_stItem->stOrientation = k_stIdentityMatrix;
        fn_vRotateMatrixRowsXZ(p_stItem->stOrientation, 25000);
        stView.ucReset = 0;
    }
    p_stItem->stPosition = {};
    fn_vDisplayMenuObject(p_stItem, stView.stCamera);
    fn_vMenuViewMouse(&stView, &p_stItem->stOrientation);
}

// A view's place in the table and the shown flag it had before the save.
struct tdstSavedShown {
    int32_t lView;
    uint8_t ucShown;
};
tdstSavedShown s_a_stSavedShown[k_lMaxMenuViews];
int32_t s_lNbSavedShown = 0;
} // namespace

// Returns false, leaving the table as it was, for a full table or a rectangle that is empty or
// leaves the 640 by 480 screen. On success the view is hidden or shown by its cleared flag and
// empty until a show function fills it.
bool fn_vCreateMenuView(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, uint8_t ucType)
{
    if (g_lNbMenuViews >= k_lMaxMenuViews || lWidth <= 0 || lHeight <= 0 || lX < 0 || lY < 0 || lX + lWidth > 640 ||
        lY + lHeight > 480)
        return false;
    // Claimed only after the checks above, so a refused view does not use up a viewport.
    const int32_t lViewport = fn_lAllocViewport();
    tdstViewport* p_stViewport = fn_p_stSelectViewport(lViewport);
    if (!p_stViewport) return false;
    // Right and bottom are the last pixels inside.
    fn_vSetUpViewport(p_stViewport, lX, lY, lX + lWidth - 1, lY + lHeight - 1, 0xE580, 0x46);
    tdstMenuView& stView = g_a_stMenuViews[g_lNbMenuViews];
    stView = {};
    stView.lViewport = lViewport;
    stView.lX = lX;
    stView.lY = lY;
    stView.lWidth = lWidth;
    stView.lHeight = lHeight;
    // Turning speed of the view by itself; a left drag replaces it with one taken from the
    // pointer's place.
    stView.fSpin = 1.0f;
    // Starting distances by type, in the units fn_vBuildViewCamera scales by 0.07: maps begin 12.6
    // units away, and any type other than map or item gets the car distance.
    stView.lDistance = ucType == k_ucMenuViewTrackMap ? 180 : ucType == k_ucMenuViewItem ? 220 : 70;
    stView.ucType = ucType;
    stView.ucReset = 1;
    // -1 means nothing shown yet, so the first car or track differs from it and is loaded.
    stView.lSubject = -1;
    stView.lItemIndex = -1;
    // Raised last, when the entry is complete.
    ++g_lNbMenuViews;
    return true;
}

// Releases what the views hold and empties the table. The order counts: texture sets are found
// through the views and their car, so they go before the views are cleared, and the model pointer
// is dropped once its memory block is gone.
void fn_vFreeMenuViews()
{
    fn_vUnloadTextureSet("map3d");
    fn_vFreeMenuTrackMap();
    for (int32_t i = 0; i < g_lNbMenuViews; ++i) {
        const tdstMenuView& stView = g_a_stMenuViews[i];
        if (fn_bIsMenuCarView(stView.ucType) && stView.p_stCar) fn_vUnloadTextureSet(stView.p_stCar->szTextureSet);
    }
    fn_vFreeAllViewports();
    // The block holds the car model and its flare arrays, so one call frees them together; the
    // check avoids freeing a block that was never started.
    if (Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryMenu)) fn_vFreeGameMemoryBlock(k_ucGameMemoryMenu);
    g_stMenuCar.p_st3DCar = nullptr;
    for (tdstMenuView& stView : g_a_stMenuViews) stView = {};
    g_lNbMenuViews = 0;
    s_lDraggedView = -1;
    s_stCarDrag = s_stMapDrag = {};
}

// Affects every view of the given type and stores plain 0 or 1, whatever nonzero value is passed.
void fn_vShowMenuViews(uint8_t ucType, uint8_t ucShown)
{
    for (int32_t i = 0; i < g_lNbMenuViews; ++i)
        if (g_a_stMenuViews[i].ucType == ucType) g_a_stMenuViews[i].ucShown = ucShown ? 1 : 0;
}

// Shows a car with its skin, appearance and part levels in the views of one type. A car number of
// -1 leaves the views as they are. The model is read again only when car or skin changes; new
// levels alone are applied to the loaded one.
void fn_vShowCarInMenuViews(uint8_t ucType, int32_t lCar, int32_t lSkin, const uint8_t a_ucAppearance[8],
                            const uint8_t a_ucPartLevels[12])
{
    if (lCar == -1 || !fn_bIsMenuCarView(ucType))
        return;
    // A car or skin outside the catalogue shows nothing.
    if (lCar < 0 || lCar >= g_stCarCatalogue.ucNbCars) return;
    if (lSkin < 0 || lSkin >= g_stCarCatalogue.a_stCars[lCar].ucNbSkins) return;
    // Types 2 and 3 take turns: showing a car in one releases the skin held by the other and marks
    // it empty. For other types ucOther is 0 and the loop does not run.
    const uint8_t ucOther = ucType == 2 ? 3 : ucType == 3 ? 2 : 0;
    for (int32_t i = 0; ucOther && i < g_lNbMenuViews; ++i) {
        tdstMenuView& stView = g_a_stMenuViews[i];
        if (stView.ucType != ucOther || stView.lSubject < 0) continue;
        fn_vUnloadSkinOf(stView.lSubject, stView.lSkin);
        stView.lSubject = -1;
    }
    for (int32_t i = 0; i < g_lNbMenuViews; ++i) {
        tdstMenuView& stView = g_a_stMenuViews[i];
        if (stView.ucType != ucType) continue;
        // A view without a car counts as changed even with the same numbers, so a load that failed
        // is tried again.
        const bool bChanged = stView.lSubject != lCar || stView.lSkin != lSkin || !stView.p_stCar;
        // Copied before the reload, because loading already applies these levels to the new model.
        std::memcpy(stView.a_ucAppearance, a_ucAppearance, sizeof stView.a_ucAppearance);
        std::memcpy(stView.a_ucPartLevels, a_ucPartLevels, sizeof stView.a_ucPartLevels);
        if (bChanged) {
            // Uses the old numbers, so it has to come before they are overwritten.
            if (stView.lSubject >= 0) fn_vUnloadSkinOf(stView.lSubject, stView.lSkin);
            stView.lSubject = lCar;
            stView.lSkin = lSkin;
            fn_vReloadMenuViewCar(&stView);
            fn_vStartViewport(stView.lViewport);
        }
        // Also reached when nothing was reloaded, which is how a change of upgrade or wear alone
        // becomes visible.
        fn_vApplyMenuViewPartLevels(&stView);
    }
}

// Points the item views at the 3D object of one upgrade. Kinds other than 1, 2, 3 and 5, or an
// index outside 0 to 8, leave the views unchanged.
void fn_vShowUpgradeInMenuViews(int32_t lIndex, int32_t lKind)
{
    if (lKind != 1 && lKind != 2 && lKind != 3 && lKind != 5) return;
    if (lIndex < 0 || lIndex > 8) return;
    // The lookup counts from one, the menu from zero: index 0 is looked up as 1, index 8 as 9. A
    // negative place means no such upgrade, and the views then show nothing.
    const int32_t lPlace = fn_lUpgradePlace(uint8_t(lKind), uint8_t(lIndex + 1));
    tdstObject3D* p_stObject = lPlace >= 0 ? g_a_stUpgrades[lPlace].p_stObject : nullptr;
    for (int32_t i = 0; i < g_lNbMenuViews; ++i) {
        tdstMenuView& stView = g_a_stMenuViews[i];
        if (stView.ucType != k_ucMenuViewItem) continue;
        // The new item keeps the turn of the one shown before it.
        if (stView.p_stItem && p_stObject) p_stObject->stOrientation = stView.p_stItem->stOrientation;
        stView.lItemIndex = lIndex;
        stView.lItemKind = lKind;
        // Borrowed from the upgrade table: the view clears this pointer but does not free the
        // object.
        stView.p_stItem = p_stObject;
    }
}

// A track number outside the menu's list is ignored, and a view already showing the track is left
// alone, so repeated calls cost no reload.
void fn_vShowTrackInMenuViews(int32_t lTrack, int32_t lValue)
{
    if (lTrack < 0 || lTrack >= fn_lMenuTrackCount()) return;
    for (int32_t i = 0; i < g_lNbMenuViews; ++i) {
        tdstMenuView& stView = g_a_stMenuViews[i];
        if (stView.ucType != k_ucMenuViewTrackMap || stView.lSubject == lTrack) continue;
        stView.lSubject = lTrack;
        // Track views have no skin, so the field holds the caller's second value instead.
        stView.lSkin = lValue;
        // The set has the same name whatever the track, so the former one has to go before the
        // next map is read.
        fn_vUnloadTextureSet("map3d");
        fn_vLoadMenuTrackMap(&stView);
        fn_vStartViewport(stView.lViewport);
    }
}

// Sets all views to one shown state and notes only those that really change. With flags 1, 0, 1
// and a wanted 0, views 0 and 2 are noted and view 1 is not.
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

// Undoes the last save once; the list is emptied afterwards, so a second call changes nothing.
void fn_vRestoreMenuViewsShown()
{
    // fn_vFreeMenuViews does not empty the saved list, so an index may lie beyond the views that
    // now exist and is skipped.
    for (int32_t i = 0; i < s_lNbSavedShown; ++i)
        if (s_a_stSavedShown[i].lView < g_lNbMenuViews)
            g_a_stMenuViews[s_a_stSavedShown[i].lView].ucShown = s_a_stSavedShown[i].ucShown ? 1 : 0;
    s_lNbSavedShown = 0;
}

// Flares are made anew after each load because the former ones went away with the menu block.
// After a failed load p_stCar is null and there is no model to put them on.
void fn_vReloadMenuViewCar(tdstMenuView* p_stView)
{
    fn_vLoadMenuCar(p_stView->lSubject, p_stView->lSkin, p_stView);
    if (p_stView->p_stCar) fn_vCreateMenuCarHalos(p_stView->p_stCar);
}

// Place of a wheel relative to the body in 16.16. The entry after the last wheel is the reference
// point for x and y, while z is taken as it stands: fX 1.25 against a reference of 0.25 gives
// 81920 - 16384 = 65536, one unit.
tdstVector3D fn_stMenuWheelOffset(const tdstCarParameters& stParameters, int32_t lWheel)
{
    if (lWheel < 0 || lWheel >= k_lWheels) return {};
    const tdstCarProperties& stProperties = stParameters.a_stMechanics[0].stProperties;
    const tdstCarWheelEntry& stWheel = stProperties.a_stWheel[lWheel];
    const tdstCarWheelEntry& stReference = stProperties.a_stWheel[k_lWheels];
    auto fn_lFix = [](float f) { return int32_t(double(f) * 65536.0); };
    return {fn_lFix(stWheel.fX) - fn_lFix(stReference.fX), fn_lFix(stWheel.fY) - fn_lFix(stReference.fY),
            fn_lFix(stWheel.fZ)};
}

// The stored heights are hundredths of a unit: 50 becomes 0.5, or 32768 in 16.16. The flag picks
// the second height.
int32_t fn_lMenuCarRideHeight(const tdstCarParameters& stParameters, bool bLowered)
{
    return int32_t(double(stParameters.a_lHeight[bLowered ? 1 : 0]) * 0.01 * 65536.0);
}

// The ride height is taken off in the car's own axes before turning, so the wheels keep their
// place under the body at any angle.
tdstVector3D fn_stMenuWheelPosition(const tdstCar& stCar, const tdstVector3D& stOffset, int32_t lRideHeight)
{
    const tdstVector3D stLocal = {stOffset.x, stOffset.y, stOffset.z - lRideHeight};
    tdstVector3D stTurned;
    fn_vMulMatrixVector(stCar.stOrientation, stLocal, stTurned);
    return {stTurned.x + stCar.stPosition.x, stTurned.y + stCar.stPosition.y, stTurned.z + stCar.stPosition.z};
}

// Turns the appearance bytes into the form fn_vSetUpgradeVariants takes. Byte 5 is used twice,
// within the copied block and again as the tyre flag. The copy's length is that of a_ucSpecial,
// which therefore may not exceed the eight bytes given.
void fn_vApplyTyreLevels(const uint8_t a_ucAppearance[8], const tdstDamageEntry* a_stModelTable,
                         tdstCarDamage* p_stDamage)
{
    tdstUpgradeBytes stBytes{};
    std::memcpy(stBytes.a_ucSpecial, a_ucAppearance, sizeof stBytes.a_ucSpecial);
    stBytes.ucTyresAboveLevel1 = a_ucAppearance[5];
    fn_vSetUpgradeVariants(stBytes, a_stModelTable, p_stDamage);
}

// Puts flare sprites on the objects that bear the car's lights, in two passes over the same light
// entries: the first empties the bearers, the second adds one flare per distinct light place.
// Needs a loaded model; without one it returns at once.
void fn_vCreateMenuCarHalos(tdstCar* p_stCar)
{
    const tdst3DCar* p_st3D = p_stCar ? p_stCar->p_st3DCar : nullptr;
    if (!p_st3D || !p_st3D->p_ucData || !p_st3D->pp_stStructure) return;
    auto fn_p_stPart = [&](int32_t l) -> tdstObject3D* {
        return l >= 0 && l < p_st3D->lNbParts ? p_st3D->pp_stStructure[l] : nullptr;
    };
    constexpr int32_t k_a_lLightParts[4] = {11, 12, 9, 10};
    constexpr int32_t k_lGroups = 6, k_lPlaces = 4, k_lMaxFlares = 4;
    // Walks 24 pairs of light object and bearer for each of the four light parts, 96 in all, so
    // both passes visit exactly the same pairs. Either number of a pair may be invalid.
    auto fn_vEach = [&](auto fnVisit) {
        for (int32_t lPart : k_a_lLightParts) {
            const tdstDamageEntry stEntry = {p_st3D->p_ucData + k_lCarDamageBodyEntries + lPart * k_lDamageEntrySize};
            for (int32_t g = 0; g < k_lGroups; ++g)
                for (int32_t p = 0; p < k_lPlaces; ++p) fnVisit(stEntry.fn_lValueA(g, p), stEntry.fn_lValueB(g, p));
        }
    };
    // Done before the texture lookup, so a car whose skin has no flare texture ends with none
    // instead of keeping old ones.
    fn_vEach([&](int32_t lLight, int32_t lBearer) {
        tdstObject3D* p_stBearer = fn_p_stPart(lBearer);
        if (lLight >= 0 && p_stBearer) p_stBearer->lNbHalos = 0;
    });
    const int32_t lFlare = g_st3DEngineDll.Material2IdTextureDll
                               ? fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, p_stCar->szTextureSet, "flare")
                               : -1;
    if (lFlare < 0) return;
    const uint8_t ucFormerMode = fn_ucGetGameMemoryMode();
    // Makes the arrays below part of the menu block, so they are freed together with the model
    // they hang on.
    fn_vSelectGameMemoryMode(k_ucGameMemoryMenu);
    fn_vEach([&](int32_t lLight, int32_t lBearer) {
        tdstObject3D* p_stBearer = fn_p_stPart(lBearer);
        const tdstObject3D* p_stLight = fn_p_stPart(lLight);
        // The light record: the colour of the light part's first face.
        if (!p_stBearer || !p_stLight || p_stLight->wNbTriangles <= 0 || !p_stLight->p_stTriangles ||
            p_stLight->wNbVertices < 3 || !p_stLight->p_stVertices)
            return;
        // Allocated at full size on a bearer's first flare and reused later, since several lights
        // can share one bearer.
        if (!p_stBearer->p_stHaloSprites || !p_stBearer->p_stHaloPositions) {
            auto* p_stSprites = static_cast<tdstSprite3D*>(fn_p_vAlloc(k_lMaxFlares * sizeof(tdstSprite3D)));
            auto* p_stPositions = static_cast<tdstVector3D*>(fn_p_vAlloc(k_lMaxFlares * sizeof(tdstVector3D)));
            if (!p_stSprites || !p_stPositions) return;
            p_stBearer->p_stHaloSprites = p_stSprites;
            p_stBearer->p_stHaloPositions = p_stPositions;
            p_stBearer->lNbHalos = 0;
        }
        const tdstVertex3D* v = p_stLight->p_stVertices;
        tdstVector3D stCentre;
        // The mean of the first three vertices, summed in 64 bits because three 16.16 values can
        // overflow 32: 0, 65536 and 131072 give 65536.
        for (int a = 0; a < 3; ++a) stCentre[a] = int32_t((int64_t(v[0][a]) + v[1][a] + v[2][a]) / 3);
        const tdstVector3D* a_stHave = p_stBearer->p_stHaloPositions;
        // The same light can turn up in several groups and places; an equal centre means its flare
        // is already there.
        if (std::find(a_stHave, a_stHave + p_stBearer->lNbHalos, stCentre) != a_stHave + p_stBearer->lNbHalos) return;
        // The arrays hold four flares, so further ones are dropped.
        if (p_stBearer->lNbHalos >= k_lMaxFlares) return;
        int32_t lRadius = 0;
        for (int k = 0; k < 3; ++k) {
            int64_t llSquares = 0;
            for (int a = 0; a < 3; ++a) {
                const int64_t d = int64_t(v[k][a]) - stCentre[a];
                // Shifting by 16 keeps the square in 16.16: an offset of 2.0 is 131072, whose
                // square shifts down to 262144, or 4.0.
                llSquares += d * d >> 16;
            }
            // The farthest of the three corners sets the radius. The sum is capped before
            // narrowing, as a very large face would otherwise turn negative.
            lRadius = std::max(lRadius, fn_lFixSqrt(int32_t(std::min<int64_t>(llSquares, INT32_MAX))));
        }
        tdstSprite3D st{};
        // Dividing a 16.16 radius by 32768 gives twice its value in units: radius 1.0 yields a
        // size of 2.0, the full width.
        st.fSizeX = st.fSizeY = float(lRadius) / 32768.0f;
        st.lTextureSlot = lFlare;
        st.ulFlags = 0x0809002E;
        fn_vSetLampFlareLight(st, p_stLight, 255.0f, stCentre);
        p_stBearer->p_stHaloPositions[p_stBearer->lNbHalos] = stCentre;
        p_stBearer->p_stHaloSprites[p_stBearer->lNbHalos] = st;
        // Position and sprite share an index, so the count rises only after both are written.
        ++p_stBearer->lNbHalos;
    });
    fn_vSelectGameMemoryMode(ucFormerMode);
}

// Replaces the shared menu car. The old block is freed and the pointers into it are cleared first,
// so if the car, skin or model file is missing the view is left with no car rather than with freed
// memory.
void fn_vLoadMenuCar(int32_t lCar, int32_t lSkin, tdstMenuView* p_stView)
{
    const uint8_t ucFormerMode = fn_ucGetGameMemoryMode();
    // The model lives in the menu block until the next load.
    if (Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryMenu)) fn_vFreeGameMemoryBlock(k_ucGameMemoryMenu);
    g_stMenuCar.p_st3DCar = nullptr;
    p_stView->p_stCar = nullptr;
    p_stView->p_stDamage = nullptr;
    const tdstCarCatalogueEntry* p_stEntry = fn_p_stCatalogueCar(lCar);
    const char* szSkin = fn_szSkinOf(lCar, lSkin);
    if (!p_stEntry || !szSkin) return;
    // A drag does not carry over to the new car; the button has to be seen down again.
    s_lDraggedView = -1;
    s_stCarDrag.bDragging = false;
    fn_vSelectGameMemoryMode(k_ucGameMemoryMenu);
    fn_vSetCarFolders(p_stEntry->szFolder);
    fn_vReadSkinFile(szSkin);
    std::snprintf(g_stMenuCar.szTextureSet, sizeof g_stMenuCar.szTextureSet, "%s", szSkin);
    if (fn_vReadCarGraphicBin(p_stEntry->szFolder, &g_stMenuCar.p_st3DCar, szSkin)) {
        // A car without a usable parameter set keeps its wheels at the
        // body's origin rather than at values the file did not give.
        if (!CAR_fn_bReadBinaryParameters(&s_stMenuParameters, p_stEntry->szFolder)) s_stMenuParameters = {};
        for (int32_t w = 0; w < k_lWheels; ++w)
            g_stMenuCar.a_stWheelDisplay[w].stOffset = fn_stMenuWheelOffset(s_stMenuParameters, w);
        // Set before the two damage calls below, since fn_vApplyMenuViewPartLevels returns at once
        // for a view without a car.
        p_stView->p_stCar = &g_stMenuCar;
        p_stView->p_stDamage = &s_stMenuDamage;
        g_stMenuCar.p_stDamage = &s_stMenuDamage;
        g_stMenuCar.stPosition = {};
        // Resets to the model's own state first, then lays the view's levels over it; the other
        // way round the levels would be lost.
        fn_vResetMenuCarDamage(p_stView);
        fn_vApplyMenuViewPartLevels(p_stView);
        // Chrome from the skin's "mapchrome"; the flag bits by the part's name.
        const int32_t lChrome = g_st3DEngineDll.Material2IdTextureDll
                                    ? fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, szSkin, "mapchrome")
                                    : -1;
        // Sets flag bits 1 and 4 by name: "int" anywhere gives 1 without 4, "shadow" anywhere or
        // "roue" at the start gives neither, other names give 4 without 1. "int" is tested first
        // and wins when a name matches more than one.
        for (int32_t i = 0; i < g_stMenuCar.p_st3DCar->lNbParts; ++i) {
            tdstObject3D* p_stPart = g_stMenuCar.p_st3DCar->pp_stStructure[i];
            if (!p_stPart) continue;
            p_stPart->lChromeTexture = lChrome;
            p_stPart->lEnvTexture = -1;
            if (std::strstr(p_stPart->szName, "int")) p_stPart->ulFlags = (p_stPart->ulFlags | 1u) & ~4u;
            else if (std::strstr(p_stPart->szName, "shadow") || std::strncmp(p_stPart->szName, "roue", 4) == 0)
                p_stPart->ulFlags &= ~5u;
            else p_stPart->ulFlags = (p_stPart->ulFlags & ~1u) | 4u;
        }
        // The smoothed normals of SmoothAng.bin, read as for a race car.
        g_stMenuCar.p_stCatalogueEntry = p_stEntry;
        fn_vReadCarSmoothNormals(&g_stMenuCar);
    }
    // Restored after a failed read too, so the caller's later allocations do not land in the menu
    // block.
    fn_vSelectGameMemoryMode(ucFormerMode);
}

// Brings the shared damage record back to what the model data gives for an unworn, unchanged car.
void fn_vResetMenuCarDamage(tdstMenuView* p_stView)
{
    g_stMenuCar.p_stDamage = p_stView->p_stDamage;
    s_stMenuDamage = {};
    const int32_t lBody = std::min<int32_t>(fn_lCarDamageBodyCount(g_stMenuCar.p_st3DCar), k_lFirstWheelDamagePart);
    const int32_t lWheels = std::min<int32_t>(fn_lCarDamageWheelCount(g_stMenuCar.p_st3DCar), k_lDamageWheels);
    for (int32_t k = 0; k < k_lFirstWheelDamagePart + lWheels; ++k) {
        // Wheel slots start at a fixed number, so a model with fewer body parts leaves a gap,
        // which is skipped. With 5 body parts, slots 0 to 4 are reset and then the wheel slots.
        if (k >= lBody && k < k_lFirstWheelDamagePart) continue;
        const tdstDamageEntry stEntry = fn_stMenuDamageEntry(k);
        fn_vResetDamagePartLevel(stEntry, &s_stMenuDamage.a_stPart[k]);
        fn_vResetDamagePartVariant(stEntry, &s_stMenuDamage.a_stPart[k]);
    }
}

void fn_vApplyMenuViewPartLevels(tdstMenuView* p_stView)
{
    if (!p_stView->p_stCar) return;
    for (int32_t k = 0; k < 12; ++k) {
        // The twelve levels are eight body parts followed by four wheels: k = 3 is part 3, k = 9
        // is the second wheel.
        const int32_t lPart = k < 8 ? k : k_lFirstWheelDamagePart + (k - 8);
        tdstDamagePart& stPart = s_stMenuDamage.a_stPart[lPart];
        stPart.wLevel = p_stView->a_ucPartLevels[k];
        fn_lRefreshDamagePart(fn_stMenuDamageEntry(lPart), &stPart);
    }
    // Entries are null where the model has no data. The variants are set last, on top of the
    // levels refreshed above.
    tdstDamageEntry a_stModel[k_lDamageParts];
    for (int32_t k = 0; k < k_lDamageParts; ++k) a_stModel[k] = fn_stMenuDamageEntry(k);
    fn_vApplyTyreLevels(p_stView->a_ucAppearance, a_stModel, &s_stMenuDamage);
}

// Reads the map of the view's track in place of the one held so far. If the read fails no map is
// left, and the view is told to start from its first pose.
void fn_vLoadMenuTrackMap(tdstMenuView* p_stView)
{
    const uint8_t ucFormerMode = fn_ucGetGameMemoryMode();
    // The heap, not the menu block: each car load frees that block, and the map has to outlive it.
    fn_vSelectGameMemoryMode(k_ucGameMemoryHeap);
    bool bKept = false;
    if (s_p_stTrackMap) {
        bKept = true;
        fn_vFreeMenuTrackMap();
    }
    // A temporary record that only carries the folder name to the reader.
    tdstTrack stTrack{};
    std::snprintf(stTrack.szFolderName, sizeof stTrack.szFolderName, "%s", fn_szMenuTrackFolder(p_stView->lSubject));
    tdstObject3D* p_stMap = nullptr;
    if (stTrack.szFolderName[0]) fn_vReadMap3DBin(&stTrack, &p_stMap);
    // A new map keeps the former one's turn; the first starts from the reset.
    if (!p_stMap || !bKept) p_stView->ucReset = 1;
    s_p_stTrackMap = p_stMap;
    fn_vSelectGameMemoryMode(ucFormerMode);
}

// Frees the map piece by piece; calling it with no map does nothing. The global pointer is cleared
// first, so nothing can reach the map while it is taken apart.
void fn_vFreeMenuTrackMap()
{
    tdstObject3D* p_stMap = s_p_stTrackMap;
    s_p_stTrackMap = nullptr;
    if (!p_stMap) return;
    auto fn_vFree = [](void* p_vBlock) {
        if (!p_vBlock) return;
        fn_vGenFree(p_vBlock, g_ucQ7rChannel);
        fn_bCheckGameMemoryError(8);
    };
    // Faces with flag 4 own a separate mapping block whose address sits in the face itself, so
    // these must be freed before the face arrays.
    for (int32_t i = 0; p_stMap->p_stTriangles && i < p_stMap->wNbTriangles; ++i)
        if (p_stMap->p_stTriangles[i].ulFlags & 4) fn_vFree(fn_p_stFaceUV(p_stMap->p_stTriangles[i].ulMapping));
    for (int32_t i = 0; p_stMap->p_stQuads && i < p_stMap->wNbQuads; ++i)
        if (p_stMap->p_stQuads[i].ulFlags & 4) fn_vFree(fn_p_stFaceUV(p_stMap->p_stQuads[i].ulMapping));
    fn_vFree(p_stMap->p_stTriangles);
    fn_vFree(p_stMap->p_stQuads);
    fn_vFree(p_stMap->p_stVertexNormals);
    fn_vFree(p_stMap->p_stVertexLights);   // read with the map too: not left behind
    fn_vFree(p_stMap->p_stVertices);
    fn_vFree(p_stMap);
}

// Small 16.16 rotations added up frame after frame lose precision, which would slowly skew or
// scale the object. The matrix passes through a frame because the library call works on one.
void fn_vOrthonormalizeMenuMatrix(tdstMatrix3D* p_stMatrix)
{
    tdstFrame3D stFrame{};
    stFrame.stOrientation = *p_stMatrix;
    fn_vOrthonormalizeFrame(stFrame);
    *p_stMatrix = stFrame.stOrientation;
}

// Handles dragging, zooming and the self-turn of one view, once for each time it is drawn. The
// view must be an element of g_a_stMenuViews, since its index comes from the pointer difference.
void fn_vMenuViewMouse(tdstMenuView* p_stView, tdstMatrix3D* p_stOrientation)
{
    const bool bCar = fn_bIsMenuCarView(p_stView->ucType);
    tdstDragFamily& stFamily = bCar ? s_stCarDrag : s_stMapDrag;
    // The nearest zoom, 3.85 units for cars and 7.7 for maps and items after the camera's scaling.
    const int32_t lMinimum = bCar ? 55 : 110;
    const int32_t lIndex = int32_t(p_stView - g_a_stMenuViews);
    POINT stPointer{};
    GetCursorPos(&stPointer);
    ScreenToClient(g_hMainWindow, &stPointer);
    const bool bInside = stPointer.x >= p_stView->lX && stPointer.x <= p_stView->lX + p_stView->lWidth &&
                         stPointer.y >= p_stView->lY && stPointer.y <= p_stView->lY + p_stView->lHeight;
    // A free pointer inside the view may start a drag; once one runs, only its own view reacts,
    // even with the pointer outside the rectangle.
    const bool bReacts = (bInside && s_lDraggedView < 0) || (s_lDraggedView == lIndex && stFamily.bDragging);
    if (bReacts) {
        // A negative result has the top bit set, meaning the button is down at this moment.
        if (GetAsyncKeyState(VK_LBUTTON) < 0) {
            s_lDraggedView = lIndex;
            stFamily.bDragging = true;
            const float fHalf = float(p_stView->lWidth) * 0.5f;
            // The pointer's place across the view sets the speed after release: 0 at the middle,
            // about 3.14 at the right edge and -3.14 at the left. With lX 100 and width 200, x =
            // 150 gives about -1.57. Creation refuses a zero width, so the division holds.
            p_stView->fSpin = (float(stPointer.x) - (fHalf + float(p_stView->lX))) / fHalf * 3.14156f;
            const bool bMovedX = stPointer.x != stFamily.stLast.x, bMovedY = stPointer.y != stFamily.stLast.y;
            if (p_stView->ucType == k_ucMenuViewTrackMap) {
                // Maps turn about one axis only; vertical movement is ignored for them.
                if (bMovedX) fn_vRotateMatrixColumnsXY(*p_stOrientation, (stFamily.stLast.x - stPointer.x) * 500);
            } else if (bMovedX || bMovedY) {
                fn_vRotateMatrixColumnsXY(*p_stOrientation, (stFamily.stLast.x - stPointer.x) * 500);
                fn_vRotateMatrixRowsXZ(*p_stOrientation, (stPointer.y - stFamily.stLast.y) * 500);
            }
            fn_vOrthonormalizeMenuMatrix(p_stOrientation);
        } else if (GetAsyncKeyState(VK_RBUTTON) < 0) {
            s_lDraggedView = lIndex;
            stFamily.bDragging = true;
            // Moving down backs away and moving up comes closer: ten pixels are 0.7 units.
            p_stView->lDistance = std::max<int32_t>(p_stView->lDistance + (stPointer.y - stFamily.stLast.y), lMinimum);
        } else {
            stFamily.bDragging = false;
            s_lDraggedView = -1;
        }
        // Stored on hovering frames as well as during a drag, so the differences above are steps
        // between frames, not distances from where the press began.
        stFamily.stLast = stPointer;
    } else {
        stFamily.stLast.x = 0;
        if (bCar) stFamily.stLast.y = 0;
    }
    // While a family is dragged its views do not turn by themselves and its timer stands still.
    if (stFamily.bDragging) return;
    stFamily.lIdle += g_lFrameDelta;
    if (stFamily.lIdle <= k_lIdleLimit) {
        // Frame time multiplied by the view's speed, so the turn is independent of the frame rate:
        // a delta of 1311 at speed 1.0 turns by -1311.
        const int32_t lTurn = -int32_t(double(g_lFrameDelta) * double(p_stView->fSpin));
        fn_vRotateMatrixColumnsXY(*p_stOrientation, lTurn);
        fn_vOrthonormalizeMenuMatrix(p_stOrientation);
    } else {
        stFamily.lIdle = 0;
        // Only asks for the starting pose; the view's next drawing applies it.
        p_stView->ucReset = 1;
    }
}

// Called by the engine during the drawing of one viewport. A hidden view leaves before its mouse
// handling, so it neither turns nor reacts to the pointer.
void fn_vMenuViewDrawCallback(void*)
{
    if (s_lDrawnView < 0 || s_lDrawnView >= g_lNbMenuViews) return;
    tdstMenuView& stView = g_a_stMenuViews[s_lDrawnView];
    if (!stView.ucShown) return;
    // Rebuilt at each drawing because zooming changes the distance.
    fn_vBuildViewCamera(stView);
    if (fn_bIsMenuCarView(stView.ucType) && stView.p_stCar) fn_vDrawMenuCarView(stView);
    else if (stView.ucType == k_ucMenuViewTrackMap) fn_vDrawMenuMapView(stView);
    else if (stView.ucType == k_ucMenuViewItem) fn_vDrawMenuItemView(stView);
}

// Draws one menu frame. The frame time is stepped first, even when the renderer has no drawing
// function.
void fn_vDrawMenuViews()
{
    fn_vFrameTimeStep();
    if (!g_st3DEngineDll.Affichage3D) return;
    // Without views the engine is still called once, with no camera or callback, on a viewport
    // marked as the last, so the frame is completed.
    if (g_lNbMenuViews == 0) {
        tdstViewport* p_stViewport = fn_p_stSelectViewport(g_a_stMenuViews[s_lDrawnView].lViewport);
        if (!p_stViewport) return;
        p_stViewport->ulFlags |= k_ulViewLast;
        fn_xCall3DEngine(g_st3DEngineDll.Affichage3D, p_stViewport, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    for (int32_t i = 0; i < g_lNbMenuViews; ++i) {
        s_lDrawnView = i;
        tdstViewport* p_stViewport = fn_p_stSelectViewport(g_a_stMenuViews[i].lViewport);
        if (!p_stViewport) continue;
        // The mark from an earlier frame is removed first, as views may have been added since; of
        // three views only index 2 carries it. Hidden views are passed to the engine too, so the
        // mark arrives even if the last view is hidden.
        p_stViewport->ulFlags &= ~k_ulViewLast;
        if (i == g_lNbMenuViews - 1) p_stViewport->ulFlags |= k_ulViewLast;
        fn_xCall3DEngine(g_st3DEngineDll.Affichage3D, p_stViewport,
                         static_cast<void*>(&g_a_stMenuViews[i].stCamera), fn_vMenuViewDrawCallback,
                         nullptr, nullptr, nullptr, nullptr);
    }
}

// Brings the 3D side to an empty menu state: engine closed, views freed, then one full-screen
// viewport set up and the engine started on it. The new viewport comes after fn_vFreeMenuViews,
// which would otherwise free it with the rest.
void fn_vResetMenu3D()
{
    if (g_st3DEngineDll.Close3DEngine) fn_xCall3DEngine(g_st3DEngineDll.Close3DEngine);
    fn_vClearTextureSets();
    // The menu car's own light, not whatever the last race's track left.
    tdstVector3D stLight = g_stLightDirection;
    stLight.x = -FIX_ONE / 2;
    stLight.z = -FIX_ONE / 2;
    fn_lNormalizeVector(stLight);
    fn_vSetLightDirection(stLight);
    fn_vFreeMenuViews();
    s_lNbSavedShown = 0;
    s_lDrawnView = 0;
    const int32_t lViewport = fn_lAllocViewport();
    tdstViewport* p_stViewport = fn_p_stSelectViewport(lViewport);
    if (!p_stViewport) return;
    fn_vSetUpViewport(p_stViewport, 0, 0, 639, 479, 0xE4C4, 0x44);
    if (g_st3DEngineDll.Start3DEngine) fn_xCall3DEngine(g_st3DEngineDll.Start3DEngine, p_stViewport);
}

// Forgets the views, the car and the map without freeing memory or viewports. A map still on the
// heap would be lost here, so fn_vFreeMenuViews is the one to use while the blocks are still held.
void fn_vClearMenuViews()
{
    for (tdstMenuView& stView : g_a_stMenuViews) stView = {};
    g_lNbMenuViews = 0;
    s_lNbSavedShown = 0;
    s_lDrawnView = 0;
    s_lDraggedView = -1;
    s_stCarDrag = s_stMapDrag = {};
    g_stMenuCar.p_st3DCar = nullptr;
    s_p_stTrackMap = nullptr;
}
