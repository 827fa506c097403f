// race/car/cardisplay.cpp — cars on screen and the race-wide work on their models.
#include "cardisplay.h"
#include "camera.h"
#include "car3d.h"
#include "drivers.h"
#include "options.h"
#include "prisme.h"
#include "renderchoice.h"
#include "scene.h"
#include "sector.h"
#include "sectordraw.h"
#include "halo.h"
#include "damagemodel.h"
#include "flyingparts.h"
#include "careffects.h"
#include "halo.h"
#include "particles.h"
#include "skid.h"
#include "viewport.h"

#include <cstdlib>
#include <cstring>

namespace {

// Draws the cars of a frame and does the race-wide work on their models. fn_vDisplayCars walks the
// car table and sends a car either to the close view or to fn_vDisplayCar, which steps the damage,
// culls, picks a detail level and hands a tdstPartPass to the part-drawing helpers. The reflection
// comes after that, because it reads the visibility and detail level left in the car, and it
// reuses the same helpers with the car's pose mirrored for the length of the call. The remaining
// functions register model instances and mirror part geometry.
tdstVector3D fn_stVecAdd(const tdstVector3D& a, const tdstVector3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
tdstVector3D fn_stVecSub(const tdstVector3D& a, const tdstVector3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Copied byte by byte because an offset into the data block need not be aligned for a 16-bit read.
// The word is signed, so an entry of -1 stays -1. Nothing is checked here: the caller must have
// validated the block and the offset.
int16_t fn_wReadWord(const uint8_t* p_ucData, int32_t lOffset)
{
    int16_t w;
    std::memcpy(&w, p_ucData + lOffset, sizeof w);
    return w;
}

// Null when the car index lies outside the racer table. Callers then treat the car as neither a
// local human's nor a ghost.
tdstRacer* fn_p_stRacerOf(const tdstCar* p_stCar)
{
    const int32_t i = p_stCar->lCarIndex;
    return i >= 0 && i < k_lMaxRacers ? &Table_Joueurs.a_stRacer[i] : nullptr;
}

tdstJoueur* fn_p_stPlayerOf(const tdstCar* p_stCar)
{
    const int32_t i = p_stCar->lCarIndex;
    return i >= 0 && i < k_lMaxCars ? &g_a_stJoueurs[i] : nullptr;
}

// Accepts raw indices from the data block or the damage table: -1 for an empty entry, or a value
// past the part count, gives null. A slot in range may itself hold null, so callers test the
// result and not the index.
tdstObject3D* fn_p_stCarPart(const tdstCar* p_stCar, int32_t lIndex)
{
    const tdst3DCar* p_st3DCar = p_stCar->p_st3DCar;
    if (!p_st3DCar || !p_st3DCar->pp_stStructure || lIndex < 0 || lIndex >= p_st3DCar->lNbParts) return nullptr;
    return p_st3DCar->pp_stStructure[lIndex];
}

// How one pass draws its parts.
struct tdstPartPass {
    const tdstCar* p_stCar;
    const tdstCameraFrame* p_stFrame;
    const tdstSector* p_stSector;
    bool bChrome;
    bool bTransparency;
    // Halos are queued only when this and the bHalos argument of fn_vDrawPart are both set, so the
    // wheels and ground parts can refuse them whatever the option says.
    bool bHalos;
    uint32_t ulFlags;
};

// A part at the given place, with its halos queued when the lights are on.
void fn_vDrawPart(const tdstPartPass& stPass, tdstObject3D* p_stPart, const tdstMatrix3D& stOrientation,
                  const tdstVector3D& stPosition, bool bHalos)
{
    // The pose is written into the model's own part object, so a second draw of the same part
    // overwrites the first. After a reflection the part still holds the mirrored pose until it is
    // drawn again.
    p_stPart->stOrientation = stOrientation;
    p_stPart->stPosition = stPosition;
    fn_vDisplayObject3DMapped(p_stPart, stPass.p_stFrame, stPass.p_stSector, stPass.bChrome, stPass.bTransparency,
                              stPass.ulFlags);
    if (bHalos && stPass.bHalos) fn_vCollectObjectHalos(p_stPart, &stOrientation, &stPosition, stPass.p_stCar);
}

// The body parts' place: the car position lifted along its up row.
tdstVector3D fn_stBodyPosition(const tdstCar* p_stCar)
{
    // Only row 2 of stOrientation is used, which is why the reflection needs to replace just that
    // row to make the lift point the mirrored way.
    tdstVector3D stLift;
    fn_vScaleVectorTo(p_stCar->lBodyLift, p_stCar->stOrientation.a_stRow[2], stLift);
    return fn_stVecAdd(p_stCar->stPosition, stLift);
}

// The body, light and wheel passes of a detail level below 3 (or any level
// under a trackside camera); a transparent part is skipped unless bShowTransparent.
void fn_vDrawCarPasses(const tdstPartPass& stPass, int32_t lDetail, bool bShowTransparent)
{
    const tdstCar* p_stCar = stPass.p_stCar;
    const tdstCarDamage* p_stDamage = p_stCar->p_stDamage;
    if (!p_stDamage) return;
    const tdstVector3D stBody = fn_stBodyPosition(p_stCar);
    for (int32_t k = 0; k < k_lCarPartSlots; ++k) {
        const tdstDamagePart& stEntry = p_stDamage->a_stPart[k];
        // Full detail uses the object the damage table holds at the moment. Lower levels look the
        // part up in the data block by the slot's damage level and variant, so a damaged part
        // still shows as damaged on a simplified car.
        const int32_t lIndex = lDetail == k_ucCarDetailFull
                                   ? stEntry.a_wObject[k_iDamageBody]
                                   : fn_lCarDetailPart(p_stCar->p_st3DCar, lDetail, k, stEntry.wLevel, stEntry.wVariant);
        tdstObject3D* p_stPart = fn_p_stCarPart(p_stCar, lIndex);
        if (!p_stPart || ((p_stPart->ulFlags & 1u) && !bShowTransparent)) continue;
        fn_vDrawPart(stPass, p_stPart, p_stCar->a_lDisplayMatrix, stBody, true);
    }
    if (p_stDamage->ucHasLightParts) {
        const tdstRacer* p_stRacer = fn_p_stRacerOf(p_stCar);
        // A car without a racer record falls back to the first light object. Light parts skip the
        // transparency test above, so they are drawn in the reflection pass too.
        const int iWord = p_stRacer && p_stRacer->ucLightOption ? k_iDamageLightSecond : k_iDamageLight;
        for (int32_t k = 0; k < k_lCarPartSlots; ++k) {
            tdstObject3D* p_stPart = fn_p_stCarPart(p_stCar, p_stDamage->a_stPart[k].a_wObject[iWord]);
            if (p_stPart) fn_vDrawPart(stPass, p_stPart, p_stCar->a_lDisplayMatrix, stBody, true);
        }
    }
    // A lowest-level car that comes here under a trackside camera gets its body and light parts
    // but no wheels.
    if (lDetail != k_ucCarDetailFull && lDetail != k_ucCarDetailReduced) return;
    for (int32_t w = 0; w < k_lWheels; ++w) {
        tdstObject3D* p_stWheel =
            fn_p_stCarPart(p_stCar, p_stDamage->a_stPart[k_lFirstWheelDamagePart + w].a_wObject[k_iDamageBody]);
        if (!p_stWheel) continue;
        const tdstWheelFrame& stFrame = p_stCar->a_stWheelDisplay[w];
        tdstMatrix3D stOrientation;
        // The wheel's own frame is combined with the car's display matrix, and its offset is
        // turned by that matrix as well. The offset is added to the car position and not to
        // stBody, so the body lift leaves the wheels where they are.
        fn_vMatrixProduct(p_stCar->a_lDisplayMatrix, stFrame.stMatrix, stOrientation);
        tdstVector3D stOffset;
        fn_vMulMatrixVector(p_stCar->a_lDisplayMatrix, stFrame.stOffset, stOffset);
        fn_vDrawPart(stPass, p_stWheel, stOrientation, fn_stVecAdd(p_stCar->stPosition, stOffset), false);
    }
}

// The lowest level under a car-relative camera: the level-3 block's slots
// drawn as they stand, undamaged.
void fn_vDrawCarLowest(const tdstPartPass& stPass, bool bShowTransparent)
{
    const tdstCar* p_stCar = stPass.p_stCar;
    const tdstVector3D stBody = fn_stBodyPosition(p_stCar);
    // Damage level 0 and variant 0 are passed for each slot, so this path needs no damage block,
    // unlike fn_vDrawCarPasses. It draws no light parts and no wheels.
    for (int32_t k = 0; k < k_lCarPartSlots; ++k) {
        tdstObject3D* p_stPart =
            fn_p_stCarPart(p_stCar, fn_lCarDetailPart(p_stCar->p_st3DCar, k_ucCarDetailLowest, k, 0, 0));
        if (!p_stPart || ((p_stPart->ulFlags & 1u) && !bShowTransparent)) continue;
        fn_vDrawPart(stPass, p_stPart, p_stCar->a_lDisplayMatrix, stBody, true);
    }
}

// Looks at the class of the current camera, not at the camera set of viewport 0, which
// fn_vDisplayCar tests when it forces full detail.
bool fn_bTracksideCamera() { return g_stCurrentCamera.lClass == 1; }

void fn_vDrawShards(int32_t lSector)
{
    if (g_ucShardBurstActive && fn_vAnimateShards() != 0 && g_p_stShardObject)
        fn_vDisplayObject3D(g_p_stShardObject, &g_stCurrentCamera.stFrame, fn_p_stGetSector(lSector), 1);
}

} // namespace

// Finds the part object index of one slot in the packed data block. The result is -1 both for
// arguments out of range and for an entry marked empty, so callers need a single test.
int32_t fn_lCarDetailPart(const tdst3DCar* p_st3DCar, int32_t lDetail, int32_t lSlot, int32_t lDamageLevel,
                          int32_t lVariant)
{
    if (!p_st3DCar || !p_st3DCar->p_ucData || lDetail < 0 || lDetail >= k_lCarDetailLevels || lSlot < 0 ||
        lSlot >= k_lCarPartSlots || lDamageLevel < 0 || lDamageLevel > 3 || lVariant < 0)
        return -1;
    // Detail level 1, slot 2, damage level 1, variant 1 gives 5836 + 648 + (20 + 52 + 12) = 6568.
    // The highest variant that fits is 5: at damage level 3 its word ends at byte 20 + 260 + 36 +
    // 2 = 318 of the slot's 324, while variant 6 ends at 334 even at damage level 0.
    const int32_t lOffset =
        lDetail * k_lCarDetailBlockSize + lSlot * k_lCarPartSlotSize + fn_lCarSlotEntryOffset(lDamageLevel, lVariant);
    // A variant past the slot would read the next slot's entries.
    if (fn_lCarSlotEntryOffset(lDamageLevel, lVariant) + 2 > k_lCarPartSlotSize) return -1;
    return fn_wReadWord(p_st3DCar->p_ucData, lOffset);
}

int32_t fn_lCarDetailPartCount(const tdst3DCar* p_st3DCar, int32_t lDetail)
{
    if (!p_st3DCar || !p_st3DCar->p_ucData || lDetail < 0 || lDetail >= k_lCarDetailLevels) return 0;
    // Reads the low half of the level-of-detail record and leaves the wheel count in the high half
    // alone. The value comes straight from the data and may be negative, so fn_vDisplayCar clamps
    // it before looping.
    return fn_wReadWord(p_st3DCar->p_ucData, lDetail * k_lCarDetailBlockSize);
}

// Only a local human's car follows the player's options. Other racers, and a car whose index has
// no racer, follow the options for other cars.
uint32_t fn_ulCarDisplayOptions(const tdstCar* p_stCar)
{
    const tdstRacer* p_stRacer = fn_p_stRacerOf(p_stCar);
    return p_stRacer && fn_bIsLocalHumanRacer(*p_stRacer) ? g_ulPlayerCarOptions : g_ulOtherCarsOptions;
}

void fn_vComputeCarGroundLight(tdstCar* p_stCar)
{
    const tdstSector* p_stGround = p_stCar->p_stGroundSector;
    // Contact of either wheel 0 or wheel 3 is enough to count as on the ground.
    const bool bOnGround = p_stCar->stDynamics.a_stWheel[0].bContact || p_stCar->stDynamics.a_stWheel[3].bContact;
    // Works on a copy that starts from the present colour: in the air, over an excluded sector or
    // when the face gives no light, the car keeps the colour it had.
    tdstVertexColor stColour = p_stCar->stLightColour;
    if (p_stGround && !fn_bSectorExcluded(p_stGround) && bOnGround &&
        fn_bComputeGroundFaceLight(p_stGround->p_stObject, p_stCar->lGroundFace, p_stCar->stGroundContact,
                                   &stColour))
        p_stCar->stLightColour = stColour;
    // Set even when the colour has not changed, since the call names no car and the last one may
    // have been made for another.
    fn_vSetCarLightColour(p_stCar->stLightColour);
}

// Returns 1 when the car was drawn and 0 when it was culled. Both results leave ucVisible and
// lDetailLevel set for the reflection that follows.
int32_t fn_vDisplayCar(int32_t lSector, tdstCar* p_stCar, const tdstCameraFrame* p_stFrame, uint32_t ulFlags)
{
    const uint32_t ulOptions = fn_ulCarDisplayOptions(p_stCar);
    tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stCar);
    const tdstRacer* p_stRacer = fn_p_stRacerOf(p_stCar);
    if (p_stPlayer && p_stPlayer->pfnPhysicsStep == fn_vEmptyPhysicsStep) p_stCar->ucSimulationSwitch = 0;
    // Comes before the culling test, so damage goes on being stepped for a car out of view. Ghost
    // racers are left out.
    if (p_stPlayer && !(p_stRacer && fn_bIsGhostRacer(*p_stRacer))) fn_vCarDamageStep(p_stPlayer, 0);
    fn_vClearCarTrackFlags(p_stCar->lCarIndex, 0x30u);
    p_stCar->lDetailLevel = k_ucCarDetailFull;

    const tdstVector3D& stEye = p_stFrame->stPosition;
    const tdstVector3D stOffset = fn_stVecSub(p_stCar->stPosition, stEye);
    const Prisme* p_stBox = p_stCar->p_st3DCar ? p_stCar->p_st3DCar->p_stPrisme : nullptr;
    // A car without a model box has radius 0 and is tested against the view as a single point.
    const int32_t lRadius = p_stBox ? p_stBox->lRadius : 0;
    if (!fn_bIsCarInSectorOrNeighbour(lSector, p_stCar->stPosition, p_stFrame) ||
        !fn_bSphereInViewPyramid(stOffset.x, stOffset.y, stOffset.z, lRadius, p_stFrame,
                                 k_ulSphereForward)) {
        p_stCar->ucVisible = 0;
        // A culled car gets its ground sector from the physics. When the physics has none, the
        // previous sector is kept.
        if (p_stCar->p_stPhysicsGroundSector) p_stCar->p_stGroundSector = p_stCar->p_stPhysicsGroundSector;
        return 0;
    }
    p_stCar->ucVisible = 1;

    // Summed in 64 bits: a car far off on every axis must not wrap round
    // into a near one.
    const int64_t xManhattan = std::llabs(int64_t(stOffset.x)) + std::llabs(int64_t(stOffset.y)) +
                               std::llabs(int64_t(stOffset.z));
    uint8_t lDetailLevel;
    // The simplified option is tested before the distance, so it decides for all cars but the one
    // the camera is on. The distance is a sum of axis offsets and is never shorter than the
    // straight line: offsets of 3, 4 and 0 count as 7, not 5, so a car lying diagonally loses
    // detail sooner.
    if (p_stCar->lCarIndex != g_ucCurrentCameraCar && (g_ulOtherCarsOptions & k_ulCarShowSimplified))
        lDetailLevel = k_ucCarDetailReduced;
    else if (xManhattan < k_xCarDetailReducedFrom)
        lDetailLevel = k_ucCarDetailFull;
    else if (xManhattan >= k_xCarDetailLowestFrom)
        lDetailLevel = k_ucCarDetailLowest;
    else
        lDetailLevel = k_ucCarDetailReduced;
    // A trackside camera set always shows full detail.
    if (g_stCameraControl.a_stViewport[0].lCurrentSet != k_lCameraSetCar) lDetailLevel = k_ucCarDetailFull;
    p_stCar->lDetailLevel = lDetailLevel;

    if (p_stCar->p_stGroundSector) fn_vComputeCarGroundLight(p_stCar);
    fn_vDrawShards(lSector);

    const tdstPartPass stPass = {p_stCar,
                                 p_stFrame,
                                 fn_p_stGetSector(lSector),
                                 (ulOptions & k_ulCarShowChrome) != 0,
                                 (ulOptions & k_ulCarShowTransparency) != 0,
                                 (ulOptions & k_ulCarShowSprites) != 0,
                                 ulFlags};
    if (const tdstCarDamage* p_stDamage = p_stCar->p_stDamage) {
        int32_t lCount = fn_lCarDetailPartCount(p_stCar->p_st3DCar, lDetailLevel);
        lCount = lCount < 0 ? 0 : lCount > k_lDamageParts ? k_lDamageParts : lCount;
        // Ground parts are drawn with transparency on and halos off, whatever the car's options
        // say.
        const tdstPartPass stGround = {stPass.p_stCar, p_stFrame, stPass.p_stSector, stPass.bChrome, true, false,
                                       ulFlags};
        for (int32_t i = 0; i < lCount; ++i) {
            const tdstDamagePart& stEntry = p_stDamage->a_stPart[i];
            // Both indices are needed: a slot whose body object is -1 draws no ground part either.
            if (stEntry.a_wObject[k_iDamageBody] < 0 || stEntry.a_wObject[k_iDamageGround] < 0) continue;
            // When the ground contact lies higher than the car's position, no ground part is drawn
            // at all.
            if (p_stCar->stGroundContact.z > p_stCar->stPosition.z) continue;
            if (tdstObject3D* p_stShadow = fn_p_stCarPart(p_stCar, stEntry.a_wObject[k_iDamageGround]))
                fn_vDrawPart(stGround, p_stShadow, p_stCar->stGroundMatrix, p_stCar->stGroundContact, false);
        }
    }
    if (lDetailLevel < k_ucCarDetailLowest || fn_bTracksideCamera())
        fn_vDrawCarPasses(stPass, lDetailLevel, stPass.bTransparency);
    else
        fn_vDrawCarLowest(stPass, stPass.bTransparency);
    return 1;
}

// Expects the car's pose to be mirrored already and draws it as it stands. Chrome and transparency
// are off, so transparent body parts are left out, while halos still follow the car's sprite
// option.
int32_t fn_vDisplayCarReflection(int32_t lSector, tdstCar* p_stCar, const tdstCameraFrame* p_stFrame,
                                 uint32_t ulFlags, int32_t lDetail)
{
    const uint32_t ulOptions = fn_ulCarDisplayOptions(p_stCar);
    const tdstPartPass stPass = {
        p_stCar, p_stFrame, fn_p_stGetSector(lSector), false, false, (ulOptions & k_ulCarShowSprites) != 0, ulFlags};
    if (lDetail < k_ucCarDetailLowest || fn_bTracksideCamera())
        fn_vDrawCarPasses(stPass, lDetail, false);
    else
        fn_vDrawCarLowest(stPass, false);
    return 1;
}

// Draws none of the car's own parts, only the shards, but still steps the damage. ucVisible is not
// touched, so the reflection test that follows sees the value left by an earlier call.
int32_t fn_vDisplayCarCloseView(int32_t lSector, tdstCar* p_stCar, const tdstCameraFrame*)
{
    if (tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stCar)) fn_vCarDamageStep(p_stPlayer, 0);
    fn_vDrawShards(lSector);
    if (g_lCameraModeIndex != 0) {
        if (p_stCar->p_stGroundSector) fn_vComputeCarGroundLight(p_stCar);
        p_stCar->lDetailLevel = k_ucCarDetailInCar;
    }
    return 1;
}

// Goes by the sector the car is in, not the ground sector under it. A missing sector or missing
// engine capabilities means no reflection.
bool fn_bCarReflectionWanted(const tdstCar* p_stCar)
{
    const tdstSector* p_stSector = fn_p_stGetSector(p_stCar->lSector);
    return p_stCar->ucVisible && p_stSector && (p_stSector->ulFlags & k_ulSectorReflective) && g_p_stEngineCaps &&
           (g_p_stEngineCaps->ucFeatures & k_ucCapsCarEffects) &&
           (fn_ulCarDisplayOptions(p_stCar) & k_ulCarShowReflections);
}

void fn_vDisplayCarWithReflection(tdstCar* p_stCar, const tdstCameraFrame* p_stFrame)
{
    if (!fn_bCarReflectionWanted(p_stCar)) return;
    // The car record itself is mirrored because the drawing helpers read their pose from it. These
    // three values are what gets changed, and they must be put back before returning, or the car
    // would stay under the ground for later readers.
    const tdstVector3D stSavedPosition = p_stCar->stPosition;
    const tdstVector3D stSavedUp = p_stCar->stOrientation.a_stRow[2];
    const tdstMatrix3D stSavedBody = p_stCar->a_lDisplayMatrix;

    const tdstVector3D& g = p_stCar->stGroundContact;
    // Reflects the position through the contact point, 2g - p on each axis: with the contact at
    // height 10 and the car at 12, the image sits at 8.
    p_stCar->stPosition = {2 * g.x - stSavedPosition.x, 2 * g.y - stSavedPosition.y, 2 * g.z - stSavedPosition.z};
    const tdstMatrix3D& G = p_stCar->stGroundMatrix;
    const tdstVector3D n = {G.at(0, 2), G.at(1, 2), G.at(2, 2)};
    tdstMatrix3D& B = p_stCar->a_lDisplayMatrix;
    // Each column v becomes v - 2(v.n)n, the mirror image in the plane with normal n, which must
    // have unit length. With n = (0, 0, 1) the column (0, 0, 1) has a dot product of 1 and turns
    // into (0, 0, -1), while a column lying in the ground plane stays as it is.
    for (int c = 0; c < 3; ++c) {
        const tdstVector3D stColumn = {B.at(0, c), B.at(1, c), B.at(2, c)};
        const int32_t lTwice = 2 * fn_lDotProduct(stColumn, n);
        for (int r = 0; r < 3; ++r) B.at(r, c) = stColumn[r] - fn_lFixMul(lTwice, n[r]);
    }
    // fn_stBodyPosition lifts the body along this row, so it has to follow the mirrored matrix;
    // otherwise the image's body would be lifted towards the real car.
    p_stCar->stOrientation.a_stRow[2] = {B.at(0, 2), B.at(1, 2), B.at(2, 2)};

    const tdstRacer* p_stRacer = fn_p_stRacerOf(p_stCar);
    int32_t lDetail = p_stCar->lDetailLevel;
    // Only a local human's car is reflected in full detail; for the others full is lowered to
    // reduced, and lower levels stay as they are.
    if (!(p_stRacer && fn_bIsLocalHumanRacer(*p_stRacer)) && lDetail == k_ucCarDetailFull)
        lDetail = k_ucCarDetailReduced;
    fn_vDisplayCarReflection(p_stCar->lSector, p_stCar, p_stFrame, 1, lDetail);

    p_stCar->stPosition = stSavedPosition;
    p_stCar->stOrientation.a_stRow[2] = stSavedUp;
    p_stCar->a_lDisplayMatrix = stSavedBody;
}

void fn_vDisplayCars(const tdstCameraFrame* p_stFrame)
{
    const int32_t lCount = g_a_stCars.lCount < k_lMaxCars ? g_a_stCars.lCount : k_lMaxCars;
    // Cars on the ordinary path are culled against the followed car's sector, not their own. It is
    // -1 when camera 0 follows no valid car.
    const int32_t lFollowedSector = g_a_stCameras[0].lFollowedCar >= 0 && g_a_stCameras[0].lFollowedCar < k_lMaxCars
                                        ? g_a_stCars.a_stCar[g_a_stCameras[0].lFollowedCar].lSector
                                        : -1;
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstJoueur& stPlayer = g_a_stJoueurs[i];
        tdstCar* p_stCar = &g_a_stCars.a_stCar[i];
        if (stPlayer.ucState & 2u) continue;
        if (stPlayer.ulFlags == 8 && !g_bShowGhostCar) continue;
        // The second view leaves out the car its camera belongs to, reflection included.
        if (g_bSecondViewDrawing && i == g_ucCurrentCameraCar) continue;
        if (g_a_stCameras[0].lType == 3 && i == g_ucCurrentCameraCar)
            fn_vDisplayCarCloseView(p_stCar->lSector, p_stCar, p_stFrame);
        else
            fn_vDisplayCar(lFollowedSector, p_stCar, p_stFrame, 0);
        fn_vDisplayCarWithReflection(p_stCar, p_stFrame);
    }
}

// Players with state bit 2 set are left out, as in fn_vDisplayCars; the car's visibility is not
// looked at here.
void fn_vDisplayCarNitroEffects()
{
    const int32_t lCount = g_a_stCars.lCount < k_lMaxCars ? g_a_stCars.lCount : k_lMaxCars;
    for (int32_t i = 0; i < lCount; ++i)
        if (!(g_a_stJoueurs[i].ucState & 2u)) fn_vDisplayNitroEffect(&g_a_stJoueurs[i]);
}

void fn_vMirrorCarBodies()
{
    const int32_t lCount = g_a_stCars.lCount < k_lMaxCars ? g_a_stCars.lCount : k_lMaxCars;
    for (int32_t i = 0; i < lCount; ++i) {
        const tdst3DCar* p_st3DCar = g_a_stCars.a_stCar[i].p_st3DCar;
        if (!p_st3DCar || !p_st3DCar->pp_stStructure) continue;
        for (int32_t p = 0; p < p_st3DCar->lNbParts; ++p)
            if (p_st3DCar->pp_stStructure[p]) fn_vMirrorCarPart(p_st3DCar->pp_stStructure[p]);
    }
    // Done once after the loop, since the marker points do not belong to a single car.
    fn_vMirrorMarkerPoints();
}

// Picks its parts by name from the whole part list, not through the wheel entries of the data
// block, and mirrors their geometry in place.
void fn_vMirrorWheelObjects()
{
    const int32_t lCount = g_a_stCars.lCount < k_lMaxCars ? g_a_stCars.lCount : k_lMaxCars;
    for (int32_t i = 0; i < lCount; ++i) {
        const tdst3DCar* p_st3DCar = g_a_stCars.a_stCar[i].p_st3DCar;
        if (!p_st3DCar || !p_st3DCar->pp_stStructure) continue;
        for (int32_t p = 0; p < p_st3DCar->lNbParts; ++p) {
            tdstObject3D* p_stPart = p_st3DCar->pp_stStructure[p];
            if (p_stPart && fn_bIsUnmirroredPartName(p_stPart->szName)) fn_vMirrorObjectGeometry(p_stPart);
        }
    }
}

void fn_vSetUpCarModelInstance(int32_t lCarIndex)
{
    if (lCarIndex < 0 || lCarIndex >= k_lMaxCars) return;
    tdstCar& stCar = g_a_stCars.a_stCar[lCarIndex];
    // The instance carries the head of the model's detail lists and its
    // first display frame; the registry keeps its own copies of both.
    std::array<uint8_t, 60> a_ucBlock = {};
    // Without a model the instance is registered with a zeroed block and this identity frame at
    // the origin.
    tdstFrame3D stFrame = {{0, 0, 0}, k_stIdentityMatrix};
    if (const tdst3DCar* p_st3DCar = stCar.p_st3DCar) {
        if (p_st3DCar->p_ucData) std::memcpy(a_ucBlock.data(), p_st3DCar->p_ucData, a_ucBlock.size());
        if (p_st3DCar->a_p_stFrames[0]) stFrame = *p_st3DCar->a_p_stFrames[0];
    }
    tdstModelInstance stInstance = {};
    stInstance.p_stBlock = &a_ucBlock;
    stInstance.p_stFrame = &stFrame;
    stCar.p_stInstance = fn_p_stRegisterModelInstance(&stInstance);
}

// The car's p_st3DCar must be set beforehand, because the model instance is filled from it here.
// The index is stored first, as the racer and player lookups depend on it.
void fn_vInitCarObjectInstance(int32_t lCarIndex)
{
    if (lCarIndex < 0 || lCarIndex >= k_lMaxCars) return;
    tdstCar& stCar = g_a_stCars.a_stCar[lCarIndex];
    stCar.lCarIndex = lCarIndex;
    stCar.a_lSetupWords[0] = stCar.a_lSetupWords[1] = 0;
    fn_vSetUpCarModelInstance(lCarIndex);
    fn_vCreateCarPrisme(&stCar);
    // Ties the car to the damage block of the same index. While this pointer is null,
    // fn_vDrawCarPasses draws nothing.
    stCar.p_stDamage = &g_a_stCarDamage[lCarIndex];
}
