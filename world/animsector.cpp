// world/animsector.cpp — the animated sectors' stepping, move, save and
// restore.
#include "animsector.h"
#include "anim3d.h"
#include "particles.h"
#include "sector.h"
#include "world_internal.h"

#include "fatal.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Plays keyed motions on sectors. Each update turns the frame time into a share of the current
// key's translation and rotation, and the move function applies it to the sector's geometry, the
// objects standing on it and the cars reported by a callback. The key itself sums what it has
// moved, so its closing step can bring the total to the exact key values. Save and restore walk
// the same positions through one template and share the static arrays below. The save belongs
// before the motion starts, because restore puts each block at the beginning of its first key.
tdfn_lCarriedCars s_pfnCarriedCars = nullptr;
constexpr int32_t k_lMaxCarriedCars = 32;

// Positions lie end to end with no index, so the sectors and their contents must be the same at
// restore as at save, or values land on the wrong points.
tdstVector3D s_a_stSaved[k_lSectorAnimSaveSize];
int32_t s_a_lSavedRunning[k_lSectorAnimSaveSize];
bool s_bSaved = false;

// Scales the frame time by the quarter of the key reached. The factors 0.25, 0.5, 1.25 and 2
// average 1, so a profiled key covers about the distance of a linear one. Decelerating reads them
// backwards, and profile value 3 counts as linear.
int32_t fn_lFactor(uint32_t ulFlags, int32_t lElapsed, int32_t lDuration)
{
    const uint32_t ulProfile = ulFlags & k_ulKeyProfileMask;
    if (ulProfile != k_ulKeyAccelerating && ulProfile != k_ulKeyDecelerating) return FIX_ONE;
    static constexpr int32_t a_lAccelerating[4] = {FIX_ONE / 4, FIX_ONE / 2, FIX_ONE + FIX_ONE / 4, 2 * FIX_ONE};
    int32_t lQuarter = 3;
    // With a duration of 4.0, an elapsed time of 1.0 is no longer in the first quarter: the factor
    // is 0.5 when accelerating and 1.25 when decelerating.
    if (lElapsed < lDuration / 4)
        lQuarter = 0;
    else if (lElapsed < lDuration / 2)
        lQuarter = 1;
    else if (lElapsed < int32_t(int64_t(lDuration) * 3 / 4))
        lQuarter = 2;
    return a_lAccelerating[ulProfile == k_ulKeyAccelerating ? lQuarter : 3 - lQuarter];
}

// Translates before it rotates, so the pivot passed in must already include the translation.
tdstVector3D fn_stMoved(const tdstVector3D& stPoint, const tdstVector3D& stD, const tdstVector3D& stPivot,
                        int32_t lAxis, int32_t lAngle)
{
    tdstVector3D stP;
    for (int a = 0; a < 3; ++a) stP[a] = fn_lWrapAdd(stPoint[a], stD[a]);
    return fn_stRotateAboutAxis(stP, stPivot, lAxis, lAngle);
}

// Visits every saved position of a sector in the save order.
template <typename tdVisit>
void fn_vForEachSavedPosition(tdstSector& stSector, tdVisit visit)
{
    // The animation block is read further down without a test, so callers skip sectors that have
    // none.
    tdstObject3D* p_stObject = stSector.p_stObject;
    if (p_stObject) {
        for (int32_t v = 0; p_stObject->p_stVertices && v < p_stObject->wNbVertices; ++v)
            visit(p_stObject->p_stVertices[v]);
        if (p_stObject->p_stPrisme) {
            Prisme& stBox = *p_stObject->p_stPrisme;
            // The centre is held in three separate fields, so the visitor gets a temporary vector.
            // Without the copy back, a restore would never reach the box.
            tdstVector3D stCentre = {stBox.lCentreX, stBox.lCentreY, stBox.lCentreZ};
            visit(stCentre);
            stBox.lCentreX = stCentre.x;
            stBox.lCentreY = stCentre.y;
            stBox.lCentreZ = stCentre.z;
        }
        for (int32_t h = 0; p_stObject->p_stHaloPositions && h < p_stObject->lNbHalos; ++h)
            visit(p_stObject->p_stHaloPositions[h]);
        for (int32_t e = 0; p_stObject->p_stEmitters && e < p_stObject->lNbEmitters; ++e) {
            tdstParticleEmitter& stEmitter = p_stObject->p_stEmitters[e];
            for (int32_t q = 0; q < std::clamp(stEmitter.lPointCount, 0, k_lMaxEmissionPoints); ++q)
                visit(stEmitter.a_stPoint[q].stTemplate.stPosition);
        }
    }
    for (tdstAnim3D* p_stAnim : stSector.p_stAnimation->a_p_stAnims)
        if (p_stAnim && p_stAnim->p_stPlacement) visit(p_stAnim->p_stPlacement->stPosition);
    visit(stSector.stMin);
    visit(stSector.stMax);
}

} // namespace

int32_t fn_lKeyAxis(uint32_t ulFlags)
{
    // The axis bits must equal the x or y value exactly; no bit, or a mix of bits, falls through
    // to z.
    const uint32_t ulAxis = ulFlags & k_ulKeyAxisMask;
    return ulAxis == k_ulKeyAxisX ? 0 : ulAxis == k_ulKeyAxisY ? 1 : 2;
}

tdstVector3D fn_stRotateAboutAxis(const tdstVector3D& stPoint, const tdstVector3D& stPivot, int32_t lAxis,
                                  int32_t lAngle)
{
    const int32_t lCos = fn_lFixCos(lAngle), lSin = fn_lFixSin(lAngle);
    tdstVector3D stD;
    for (int a = 0; a < 3; ++a) stD[a] = fn_lWrapSub(stPoint[a], stPivot[a]);
    tdstVector3D stOut = stPoint;
    // The two axes turned, in the order of the rotation's formulas.
    const int i = lAxis == 0 ? 1 : lAxis == 1 ? 2 : 0;
    const int j = lAxis == 0 ? 2 : lAxis == 1 ? 0 : 1;
    // For axis z, i is x and j is y: a point 1.0 along x from the pivot, turned a quarter turn,
    // ends about 1.0 along y. The coordinate along the axis stays as it was.
    stOut[i] = stPivot[i] + fn_lFixMul(stD[i], lCos) - fn_lFixMul(stD[j], lSin);
    stOut[j] = stPivot[j] + fn_lFixMul(stD[i], lSin) + fn_lFixMul(stD[j], lCos);
    return stOut;
}

void fn_vSetCarriedCarSource(tdfn_lCarriedCars pfnSource)
{
    s_pfnCarriedCars = pfnSource;
}

// Geometry and cars are switched by separate block values, so a block may carry cars without
// moving its own geometry. The axis comes from the block's current key, so a caller must finish a
// key's moves before advancing lCurrentKey.
void fn_vMoveAnimatedSector(tdstSector* p_stSector, int32_t lDx, int32_t lDy, int32_t lDz, int32_t lAngle)
{
    if (!p_stSector || !p_stSector->p_stAnimation) return;
    tdstAnimatedSector& stBlock = *p_stSector->p_stAnimation;
    const int32_t lKey = std::clamp(stBlock.lCurrentKey, 0, k_lMaxSectorAnimKeys - 1);
    const int32_t lAxis = fn_lKeyAxis(stBlock.a_stKey[lKey].ulFlags);
    const tdstVector3D stD = {lDx, lDy, lDz};
    tdstObject3D* p_stObject = p_stSector->p_stObject;
    tdstVector3D stPivot = {};
    if (p_stObject && p_stObject->p_stPrisme)
        stPivot = {p_stObject->p_stPrisme->lCentreX, p_stObject->p_stPrisme->lCentreY, p_stObject->p_stPrisme->lCentreZ};
    else
        fn_vGetSectorCentre(p_stSector, &stPivot);
    // The pivot travels with the step, so each point keeps its offset from the centre and only the
    // angle changes that offset. It is a local copy, which the box update below does not disturb.
    for (int a = 0; a < 3; ++a) stPivot[a] = fn_lWrapAdd(stPivot[a], stD[a]);

    if (stBlock.lMovesGeometry) {
        if (p_stObject) {
            for (int32_t v = 0; p_stObject->p_stVertices && v < p_stObject->wNbVertices; ++v)
                p_stObject->p_stVertices[v] = fn_stMoved(p_stObject->p_stVertices[v], stD, stPivot, lAxis, lAngle);
            if (Prisme* p_stBox = p_stObject->p_stPrisme) {
                // The box centre needs no rotation: once translated it is the pivot itself.
                p_stBox->lCentreX = fn_lWrapAdd(p_stBox->lCentreX, lDx);
                p_stBox->lCentreY = fn_lWrapAdd(p_stBox->lCentreY, lDy);
                p_stBox->lCentreZ = fn_lWrapAdd(p_stBox->lCentreZ, lDz);
            }
            for (int32_t h = 0; p_stObject->p_stHaloPositions && h < p_stObject->lNbHalos; ++h)
                p_stObject->p_stHaloPositions[h] =
                    fn_stMoved(p_stObject->p_stHaloPositions[h], stD, stPivot, lAxis, lAngle);
            for (int32_t e = 0; p_stObject->p_stEmitters && e < p_stObject->lNbEmitters; ++e) {
                tdstParticleEmitter& stEmitter = p_stObject->p_stEmitters[e];
                for (int32_t q = 0; q < std::clamp(stEmitter.lPointCount, 0, k_lMaxEmissionPoints); ++q) {
                    tdstVector3D& stP = stEmitter.a_stPoint[q].stTemplate.stPosition;
                    stP = fn_stMoved(stP, stD, stPivot, lAxis, lAngle);
                }
            }
        }
        // Only the placement's position is turned about the pivot; its orientation is left alone.
        for (tdstAnim3D* p_stAnim : stBlock.a_p_stAnims)
            if (p_stAnim && p_stAnim->p_stPlacement)
                p_stAnim->p_stPlacement->stPosition =
                    fn_stMoved(p_stAnim->p_stPlacement->stPosition, stD, stPivot, lAxis, lAngle);
        // The bounds are translated without turning, so they keep their size whatever the angle.
        for (int a = 0; a < 3; ++a) {
            p_stSector->stMin[a] = fn_lWrapAdd(p_stSector->stMin[a], stD[a]);
            p_stSector->stMax[a] = fn_lWrapAdd(p_stSector->stMax[a], stD[a]);
        }
    }

    if (stBlock.lCarriesCars && s_pfnCarriedCars && g_a_stSectors) {
        // The index comes from pointer subtraction, so the sector must be an element of
        // g_a_stSectors.
        const int32_t lSectorIndex = int32_t(p_stSector - g_a_stSectors);
        tdstCarriedCar a_stCars[k_lMaxCarriedCars] = {};
        // The clamp keeps the loop inside the local array whatever count the callback returns.
        const int32_t lCount = std::clamp(s_pfnCarriedCars(a_stCars, k_lMaxCarriedCars), 0, k_lMaxCarriedCars);
        for (int32_t c = 0; c < lCount; ++c) {
            tdstCarriedCar& stCar = a_stCars[c];
            // A car is carried when either of its first two wheel records is in this sector; the
            // other three are not consulted.
            if (stCar.a_lWheelSector[0] != lSectorIndex && stCar.a_lWheelSector[1] != lSectorIndex) continue;
            if (stCar.p_stBody) *stCar.p_stBody = fn_stMoved(*stCar.p_stBody, stD, stPivot, lAxis, lAngle);
            for (tdstVector3D* p_stAnchor : stCar.a_p_stWheelAnchor)
                if (p_stAnchor) *p_stAnchor = fn_stMoved(*p_stAnchor, stD, stPivot, lAxis, lAngle);
            // Heading is an angle about z, so turns about x or y move the body and anchors but
            // leave it unchanged.
            if (lAxis == 2 && stCar.p_lHeading) *stCar.p_lHeading = fn_lWrapAdd(*stCar.p_lHeading, lAngle);
        }
    }
}

void fn_vUpdateSectorAnims(int32_t lFrameDelta)
{
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s) {
        tdstSector& stSector = g_a_stSectors[s];
        tdstAnimatedSector* p_stBlock = stSector.p_stAnimation;
        if (!p_stBlock || !p_stBlock->lRunning || p_stBlock->lNbKeys <= 0) continue;
        p_stBlock->lCurrentKey = std::clamp(p_stBlock->lCurrentKey, 0, p_stBlock->lNbKeys - 1);
        tdstSectorAnimKey& stKey = p_stBlock->a_stKey[p_stBlock->lCurrentKey];
        // Time is added before the factor is chosen, so the quarter is the one reached at the end
        // of this frame.
        stKey.lElapsed = fn_lWrapAdd(stKey.lElapsed, lFrameDelta);
        // A key of no duration moves once, whole, at its end below.
        if (stKey.lDuration != 0) {
            // The step is the rate per second times the scaled time. A linear key of 10.0 over 4.0
            // s moves 2.5 * 0.5 = 1.25 in a frame of 0.5 s; accelerating, its first quarter gives
            // a fourth of that.
            const int32_t lTime = fn_lFixMul(lFrameDelta, fn_lFactor(stKey.ulFlags, stKey.lElapsed, stKey.lDuration));
            const int32_t lDx = fn_lFixMul(fn_lFixDiv(stKey.lDx, stKey.lDuration), lTime);
            const int32_t lDy = fn_lFixMul(fn_lFixDiv(stKey.lDy, stKey.lDuration), lTime);
            const int32_t lDz = fn_lFixMul(fn_lFixDiv(stKey.lDz, stKey.lDuration), lTime);
            const int32_t lAngle = fn_lFixMul(fn_lFixDiv(stKey.lAngle, stKey.lDuration), lTime);
            stKey.lMovedDx += lDx;
            stKey.lMovedDy += lDy;
            stKey.lMovedDz += lDz;
            stKey.lMovedAngle += lAngle;
            fn_vMoveAnimatedSector(&stSector, lDx, lDy, lDz, lAngle);
        }
        if (stKey.lDuration > stKey.lElapsed) continue;
        // Applies whatever separates the running sums from the whole move, including rounding and
        // overshoot. A linear 1.0 s key stepped by 0.3 s has moved 1.2 times its distance after
        // four frames, so this step takes 0.2 back. A key of no duration has sums of zero and gets
        // its full move here.
        fn_vMoveAnimatedSector(&stSector, stKey.lDx - stKey.lMovedDx, stKey.lDy - stKey.lMovedDy,
                               stKey.lDz - stKey.lMovedDz, stKey.lAngle - stKey.lMovedAngle);
        // Time past the key's end is dropped, not handed to the next key, so a block finishes at
        // most one key per update.
        stKey.lMovedDx = stKey.lMovedDy = stKey.lMovedDz = stKey.lMovedAngle = stKey.lElapsed = 0;
        if (++p_stBlock->lCurrentKey >= p_stBlock->lNbKeys) {
            // A block that does not loop stops on key 0, so setting lRunning again plays it from
            // the beginning.
            p_stBlock->lCurrentKey = 0;
            if (!p_stBlock->lLoop) p_stBlock->lRunning = 0;
        }
        tdstSectorAnimKey& stNext = p_stBlock->a_stKey[p_stBlock->lCurrentKey];
        stNext.lMovedDx = stNext.lMovedDy = stNext.lMovedDz = stNext.lMovedAngle = stNext.lElapsed = 0;
    }
}

void fn_vSaveSectorAnims()
{
    // Cleared first, so a refused save also invalidates the one before it.
    s_bSaved = false;
    int32_t lNeeded = 0, lBlocks = 0;
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s) {
        if (!g_a_stSectors[s].p_stAnimation) continue;
        ++lBlocks;
        // This pass only counts, so the size is known before the buffer is touched.
        fn_vForEachSavedPosition(g_a_stSectors[s], [&](tdstVector3D&) { ++lNeeded; });
    }
    if (lNeeded > k_lSectorAnimSaveSize || lBlocks > k_lSectorAnimSaveSize) {
        fn_p_vDebugTrace("Animated sectors not saved: more than 1024 positions");
        return;
    }
    int32_t lAt = 0, lBlock = 0;
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s) {
        if (!g_a_stSectors[s].p_stAnimation) continue;
        s_a_lSavedRunning[lBlock++] = g_a_stSectors[s].p_stAnimation->lRunning;
        fn_vForEachSavedPosition(g_a_stSectors[s], [&](tdstVector3D& stP) { s_a_stSaved[lAt++] = stP; });
    }
    s_bSaved = true;
}

void fn_vRestoreSectorAnims()
{
    int32_t lAt = 0, lBlock = 0;
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s) {
        tdstAnimatedSector* p_stBlock = g_a_stSectors[s].p_stAnimation;
        if (!p_stBlock) continue;
        if (s_bSaved) {
            // The saved state is not used up: it can be restored again until the next save or
            // clear.
            p_stBlock->lRunning = s_a_lSavedRunning[lBlock++];
            fn_vForEachSavedPosition(g_a_stSectors[s], [&](tdstVector3D& stP) {
                if (lAt < k_lSectorAnimSaveSize) stP = s_a_stSaved[lAt++];
            });
        }
        // Done even without a save; then the keys rewind while positions and the running value
        // stay as they are.
        p_stBlock->lCurrentKey = 0;
        tdstSectorAnimKey& stFirst = p_stBlock->a_stKey[0];
        // Resetting the first key is enough, since the update clears each later key's progress
        // when it steps onto it.
        stFirst.lMovedDx = stFirst.lMovedDy = stFirst.lMovedDz = stFirst.lMovedAngle = stFirst.lElapsed = 0;
    }
}

void fn_vClearSectorAnims()
{
    // The blocks live in the race's memory block with the sectors.
    s_bSaved = false;
    // Moving sectors carry no cars until a source is set again.
    s_pfnCarriedCars = nullptr;
}
