// world/anim3d.cpp — animation models, animations and animated objects.
#include "anim3d.h"
#include "camera.h"
#include "objdisplay.h"
#include "particles.h"
#include "sector.h"
#include "world_internal.h"

#include "fatal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <strings.h>

// Plays keyframed animations of models built from several objects. Animations and models are
// loaded once and shared; an instance borrows their objects and transforms and owns its index
// arrays, points and timed events. Once a frame fn_vUpdateAnims3D moves the instances on and
// settles their visibility, then fn_vDisplayAnims3D puts placed copies of the model objects in
// s_stCopies and hands them to the object display. Race information and event execution come
// through callbacks set from outside. Instances and placements sit in packed tables, so removing
// one moves those behind it, and pointers to them must be corrected.
tdst3DAnimModel g_ax_st3DAnimModels[k_lMaxAnimModels];
int32_t g_lNb3DAnimModels = 0;
tdstA3D g_a_stA3D[k_lMaxAnimations];
tdst3DAnimation g_a_st3DAnimations[k_lMaxAnimations];
int32_t g_lNb3DAnimations = 0;
tdstAnimPlacement g_a_stAnimPlacements[k_lMaxAnims3D];
tdstAnim3D g_a_stAnims3D[k_lMaxAnims3D];
int32_t g_lNbAnims3D = 0;
// One block of s_lNbSectorLists rows, k_lAnimsPerSector pointers a row. A row ends at its first
// null or when it is full, so it must be filled without gaps.
tdstAnim3D** g_a_p_stSectorAnims = nullptr;

namespace {

// The three callbacks may be null: then no sector makes animations visible, the race mode reads as
// 0 and timed events do nothing.
tdfn_lFollowedSectors s_pfnFollowedSectors = nullptr;
tdfn_lRaceMode s_pfnRaceMode = nullptr;
tdfn_vRunTimedChain s_pfnRunChain = nullptr;
// The copies drawn this frame: a deque never moves what it already holds.
std::deque<tdstObject3D> s_stCopies;
int32_t s_lNbSectorLists = 0;
// Emitters keep pointers into this deque; adding at its end leaves the earlier tables where they
// are.
std::deque<tdstEmitterFrameTable> s_stFrameTables;

// Releases what the instance owns and leaves the slot empty, so a second call does no harm. The
// objects, the current transforms and the placement are borrowed and stay. Deleting an event node
// does not free the chain it refers to.
void fn_vFreeAnim3D(tdstAnim3D& stAnim)
{
    std::free(stAnim.p_cIdxObjects);
    std::free(stAnim.p_wIdxFrames);
    std::free(stAnim.p_stPoints);
    for (tdstTimedEvent* p_st = stAnim.p_stEventHead; p_st;) {
        tdstTimedEvent* p_stNext = p_st->p_stNext;
        delete p_st;
        p_st = p_stNext;
    }
    stAnim = tdstAnim3D{};
}

// Turns a played frame into its first transform, going through p_wIdxFrames when the frame is in
// range. A stored index outside the animation falls back to frame 0. Transforms lie frame after
// frame, one per object: with 4 objects, stored frame 3 starts at transform 12.
tdstA3DTransform* fn_p_stStoredFrame(const tdstAnim3D* p_stAnim, int32_t lFrame)
{
    const tdst3DAnimation& stAnimation = g_a_st3DAnimations[p_stAnim->lAnimation];
    if (!stAnimation.p_stA3D || !stAnimation.p_stA3D->p_stTransforms) return nullptr;
    int32_t lStored = lFrame;
    if (p_stAnim->p_wIdxFrames && lFrame >= 0 && lFrame <= p_stAnim->wLastFrame) lStored = p_stAnim->p_wIdxFrames[lFrame];
    if (lStored < 0 || lStored >= stAnimation.p_stA3D->wNbFrames) lStored = 0;
    return stAnimation.p_stA3D->p_stTransforms + int64_t(lStored) * p_stAnim->ucNbObjects;
}

// A stopped animation, or one without objects, is left as it is; in race mode 1 the instance also
// needs the k_ulAnimRaceMode1 flag.
void fn_vMakeVisible(tdstAnim3D& stAnim, int32_t lRaceMode)
{
    if (!stAnim.pp_stObjects || (stAnim.ulFlags & k_ulAnimStopped)) return;
    if (lRaceMode == 1 && !(stAnim.ulFlags & k_ulAnimRaceMode1)) return;
    stAnim.ulFlags |= k_ulAnimVisible;
}

} // namespace

// Empties instances, models, animations, placements and sector lists. The instances go first,
// while the transforms they point into still exist. Pointers to emitter frame tables end here too.
void fn_vResetAnims3D()
{
    for (int32_t i = 0; i < k_lMaxAnims3D; ++i) fn_vFreeAnim3D(g_a_stAnims3D[i]);
    // The model objects themselves come from the game's memory pools, like
    // every loaded object; the arrays and transforms are this table's.
    for (tdst3DAnimModel& stModel : g_ax_st3DAnimModels) {
        std::free(stModel.pp_stObjects);
        stModel = tdst3DAnimModel{};
    }
    for (tdstA3D& stA3D : g_a_stA3D) {
        std::free(stA3D.p_stTransforms);
        stA3D = tdstA3D{};
    }
    for (tdst3DAnimation& st : g_a_st3DAnimations) st = tdst3DAnimation{};
    for (tdstAnimPlacement& st : g_a_stAnimPlacements) st = tdstAnimPlacement{};
    g_lNb3DAnimModels = g_lNb3DAnimations = g_lNbAnims3D = 0;
    std::free(g_a_p_stSectorAnims);
    g_a_p_stSectorAnims = nullptr;
    s_lNbSectorLists = 0;
    s_stCopies.clear();
    s_stFrameTables.clear();
}

// Drops the instances and their placements but keeps models, animations and emitter frame tables,
// so new instances can be made without loading again. The sector lists are emptied, not freed, and
// keep their number of rows.
void fn_vResetAnimPositions()
{
    for (int32_t i = 0; i < k_lMaxAnims3D; ++i) fn_vFreeAnim3D(g_a_stAnims3D[i]);
    for (tdstAnimPlacement& st : g_a_stAnimPlacements) st = tdstAnimPlacement{};
    g_lNbAnims3D = 0;
    if (g_a_p_stSectorAnims)
        std::fill_n(g_a_p_stSectorAnims, size_t(s_lNbSectorLists) * k_lAnimsPerSector, nullptr);
    s_stCopies.clear();
}

// The count becomes lModel + 1, so models are to be loaded in rising order: asking for a lower
// index afterwards would hide the higher ones from fn_p_stFindAnimModelObject. lModel must lie
// within the table.
tdst3DAnimModel& fn_rLoadAnimModel(int32_t lModel)
{
    g_lNb3DAnimModels = lModel + 1;
    return g_ax_st3DAnimModels[lModel];
}

// Sets the limit below which fn_p_stNewAnim3D accepts an animation index.
void fn_vSetAnimationCount(int32_t lCount) { g_lNb3DAnimations = lCount; }

// Instances made afterwards get no objects and are skipped by update and display. Those made
// before hold their own count and go on. The object array stays with the model, so
// fn_vResetAnims3D still frees it.
void fn_vTurnAnimModelOff(int32_t lModel) { g_ax_st3DAnimModels[lModel].lNbObjects = 0; }

// Needs fn_bAllocSectorAnimLists first, with lSector below its count and lAt below
// k_lAnimsPerSector. Entries go in from 0 upwards, as readers stop at the first null.
void fn_vListSectorAnim(int32_t lSector, int32_t lAt, tdstAnim3D* p_stAnim)
{
    g_a_p_stSectorAnims[int64_t(lSector) * k_lAnimsPerSector + lAt] = p_stAnim;
}

// Replaces the old lists with empty ones. A count of zero or less succeeds and leaves no table; a
// failed allocation also leaves none, with the row count at 0, so the two always agree.
bool fn_bAllocSectorAnimLists(int32_t lNbSectors)
{
    std::free(g_a_p_stSectorAnims);
    g_a_p_stSectorAnims = nullptr;
    s_lNbSectorLists = 0;
    if (lNbSectors <= 0) return true;
    g_a_p_stSectorAnims =
        static_cast<tdstAnim3D**>(std::calloc(size_t(lNbSectors) * k_lAnimsPerSector, sizeof(tdstAnim3D*)));
    if (!g_a_p_stSectorAnims) return false;
    s_lNbSectorLists = lNbSectors;
    return true;
}

// Variant 0 is off in modes 0 and 1, variant 1 in modes 1 and 3. So both are off in mode 1 and
// both are on in mode 2; other variants are never off.
bool fn_bAnimVariantOff(uint8_t ucVariant, int32_t lRaceMode)
{
    if (ucVariant == 0) return lRaceMode == 0 || lRaceMode == 1;
    if (ucVariant == 1) return lRaceMode == 1 || lRaceMode == 3;
    return false;
}

// Gives 16.16 seconds per frame: 4 frames a second give 16384, a quarter of a second. A rate of
// zero or less gives 0, which fn_vUpdateAnim3D takes as a still pose.
int32_t fn_lAnimFrameDuration(int32_t lFramesPerSecond)
{
    return lFramesPerSecond > 0 ? FIX_ONE / lFramesPerSecond : 0;
}

// Takes the next free slot, or returns null when the table is full or the index is out of range.
// The placement is borrowed and must outlive the instance. The returned pointer holds until a
// fn_bRemoveAnim3D on this or an earlier slot.
tdstAnim3D* fn_p_stNewAnim3D(int32_t lAnimation, tdstAnimPlacement* p_stPlacement, uint32_t ulFlags)
{
    if (g_lNbAnims3D >= k_lMaxAnims3D || lAnimation < 0 || lAnimation >= g_lNb3DAnimations) return nullptr;
    tdstAnim3D& stAnim = g_a_stAnims3D[g_lNbAnims3D++];
    fn_vFreeAnim3D(stAnim);
    const tdst3DAnimation& stAnimation = g_a_st3DAnimations[lAnimation];
    stAnim.p_stPlacement = p_stPlacement;
    // Only the low eight flag bits of the caller are taken. Bit 2 is the one fn_vDisplayAnims3D
    // tests before drawing.
    stAnim.ulFlags = (ulFlags & 0xFF) | k_ulAnimStarted | (1u << 2);
    stAnim.lAnimation = lAnimation;
    const int32_t lNbObjects = stAnimation.p_stModel ? stAnimation.p_stModel->lNbObjects : 0;
    stAnim.ucNbObjects = uint8_t(lNbObjects);
    // An instance without objects still uses its slot, so slot numbers keep counting; its null
    // pp_stObjects makes update and display pass over it.
    if (lNbObjects == 0) return &stAnim;
    const int32_t lNbFrames = stAnimation.p_stA3D ? stAnimation.p_stA3D->wNbFrames : 0;
    stAnim.pp_stObjects = stAnimation.p_stModel->pp_stObjects;
    stAnim.szName = "No Name";
    stAnim.p_cIdxObjects = static_cast<int8_t*>(std::malloc(size_t(lNbObjects)));
    if (!stAnim.p_cIdxObjects) fn_vLocalizedFatalError("MEMORY", "ALLOC", "p_stNewAnim->p_cIdxObjects");
    for (int32_t i = 0; i < lNbObjects; ++i) stAnim.p_cIdxObjects[i] = int8_t(i);
    // At least one entry is requested, because malloc of zero bytes may return null and would look
    // like a failed allocation.
    stAnim.p_wIdxFrames = static_cast<int16_t*>(std::malloc(size_t(std::max(lNbFrames, 1)) * sizeof(int16_t)));
    if (!stAnim.p_wIdxFrames) fn_vLocalizedFatalError("MEMORY", "ALLOC", "p_stNewAnim->p_wIdxFrames");
    // Both index arrays start as the identity: object i with transform i, frame i with stored
    // frame i.
    for (int32_t i = 0; i < lNbFrames; ++i) stAnim.p_wIdxFrames[i] = int16_t(i);
    stAnim.wNbIdx = int16_t(lNbObjects);
    stAnim.wLastFrame = int16_t(lNbFrames - 1);
    // Comes after the frame indices, wLastFrame and ucNbObjects, since fn_p_stStoredFrame reads
    // all three.
    stAnim.p_stCurrent = fn_p_stStoredFrame(&stAnim, 0);
    // Zeroed, so the points start disabled. A failed allocation is not fatal here: the code that
    // uses the points checks for null.
    stAnim.p_stPoints = static_cast<tdstAnimObjectPoint*>(std::calloc(size_t(lNbObjects), sizeof(tdstAnimObjectPoint)));
    return &stAnim;
}

void fn_vSetAnimRaceView(tdfn_lFollowedSectors pfnSectors, tdfn_lRaceMode pfnRaceMode)
{
    s_pfnFollowedSectors = pfnSectors;
    s_pfnRaceMode = pfnRaceMode;
}

int32_t fn_lAnimRaceMode()
{
    return s_pfnRaceMode ? s_pfnRaceMode() : 0;
}

void fn_vSetTimedEventRunner(tdfn_vRunTimedChain pfnRun)
{
    s_pfnRunChain = pfnRun;
}

// Carries the enabled point of an object to the world in two steps: through the object's
// transform, then through the placement. With both orientations identity, offset (1,0,0), object
// position (0,2,0) and placement (10,0,0) give (11,2,0). A disabled point gets -1 on all three
// axes.
void fn_vComputeAnimObjectPoints(tdstAnim3D* p_stAnim)
{
    if (!p_stAnim || !p_stAnim->p_stPoints || !p_stAnim->p_stCurrent || !p_stAnim->p_stPlacement) return;
    const tdstAnimPlacement& stPlace = *p_stAnim->p_stPlacement;
    for (int32_t i = 0; i < p_stAnim->ucNbObjects; ++i) {
        tdstAnimObjectPoint& stPoint = p_stAnim->p_stPoints[i];
        if (!stPoint.lEnabled) {
            stPoint.stWorld = {-1, -1, -1};
            continue;
        }
        const tdstA3DTransform& stT = p_stAnim->p_stCurrent[i];
        tdstMatrix3D stO = stT.stOrientation;
        // The columns are brought to unit length so that scaling in the animation does not stretch
        // the offset. This works on a copy, as the stored transform is shared by other instances.
        for (int c = 0; c < 3; ++c) {
            tdstVector3D stColumn = {stO.at(0, c), stO.at(1, c), stO.at(2, c)};
            fn_lNormalizeVector(stColumn);
            for (int r = 0; r < 3; ++r) stO.at(r, c) = stColumn[r];
        }
        tdstVector3D stLocal;
        fn_vMulMatrixVector(stO, stPoint.stOffset, stLocal);
        for (int a = 0; a < 3; ++a) stLocal[a] = fn_lWrapAdd(stLocal[a], stT.stPosition[a]);
        fn_vMulMatrixVector(stPlace.stOrientation, stLocal, stPoint.stWorld);
        for (int a = 0; a < 3; ++a) stPoint.stWorld[a] = fn_lWrapAdd(stPoint.stWorld[a], stPlace.stPosition[a]);
    }
}

// lObject is the instance slot and lPoint an object within it. Without an enabled point the answer
// is the placement's position, still with true. False comes only with a bad slot or no placement,
// and the position is then zero.
bool fn_bGetAnimatedPointPosition(int32_t lObject, int32_t lPoint, tdstVector3D* p_stPosition)
{
    *p_stPosition = {};
    if (lObject < 0 || lObject >= g_lNbAnims3D || lObject >= k_lMaxAnims3D) return false;
    const tdstAnim3D& stAnim = g_a_stAnims3D[lObject];
    if (!stAnim.p_stPlacement) return false;
    if (stAnim.p_stPoints && lPoint >= 0 && lPoint < stAnim.ucNbObjects && stAnim.p_stPoints[lPoint].lEnabled)
        *p_stPosition = stAnim.p_stPoints[lPoint].stWorld;
    else
        *p_stPosition = stAnim.p_stPlacement->stPosition;
    return true;
}

// Advances one instance by lFrameDelta, in 16.16 seconds. A stopped or held one, or a negative
// delta, keeps its frame but has its points computed again, so they follow a placement that has
// moved.
void fn_vUpdateAnim3D(tdstAnim3D* p_stAnim, int32_t lFrameDelta)
{
    if (!p_stAnim || !p_stAnim->pp_stObjects) return;
    // Must run before wPreviousFrame is overwritten: it handles the frames passed in the previous
    // update. The cursor serves only as a sign that there are events.
    if (p_stAnim->p_stEventCursor) fn_vRunTimedEventList(p_stAnim);
    p_stAnim->wPreviousFrame = p_stAnim->wCurrentFrame;
    const bool bStopped = p_stAnim->ulFlags & k_ulAnimStopped;
    const bool bHeld = p_stAnim->ulFlags & (k_ulAnimHold | k_ulAnimHold2);
    if (bStopped || bHeld || lFrameDelta < 0) {
        // The transforms are looked up again while held, so a change of wCurrentFrame or of the
        // frame indices made elsewhere shows.
        if (bHeld && !bStopped) p_stAnim->p_stCurrent = fn_p_stStoredFrame(p_stAnim, p_stAnim->wCurrentFrame);
        fn_vComputeAnimObjectPoints(p_stAnim);
        return;
    }
    const int32_t lDuration = g_a_st3DAnimations[p_stAnim->lAnimation].lFrameDuration;
    if (lDuration <= 0) return;   // a still pose
    const int64_t xTotal = int64_t(p_stAnim->lTime) + lFrameDelta;
    // Time is divided into 16.16 frames; the whole part is stepped and the fraction goes back to
    // lTime as time. With a duration of 16384 and nothing left over, a delta of 40960 is 2.5
    // frames: 2 steps, and 8192 is kept. The 64-bit type leaves room for the shift.
    const int64_t xQuotient = (xTotal << 16) / lDuration;
    const int64_t xSteps = xQuotient >> 16;
    p_stAnim->lTime = fn_lFixMul(int32_t(xQuotient & 0xFFFF), lDuration);
    if (xSteps == 0) return;
    const int32_t lNbFrames = p_stAnim->wLastFrame + 1;
    int64_t xFrame = p_stAnim->wCurrentFrame + xSteps;
    if (xFrame > p_stAnim->wLastFrame) {
        // Looping wraps by the frame count, so a large step may pass the end more than once: with
        // 10 frames, 8 plus 3 is 11 and becomes frame 1. Without looping the last frame stays and
        // the animation stops.
        if (p_stAnim->ulFlags & k_ulAnimLoop)
            xFrame = lNbFrames > 0 ? xFrame % lNbFrames : 0;
        else {
            xFrame = p_stAnim->wLastFrame;
            p_stAnim->ulFlags |= k_ulAnimStopped;
        }
    }
    p_stAnim->wCurrentFrame = int16_t(xFrame);
    p_stAnim->p_stCurrent = fn_p_stStoredFrame(p_stAnim, p_stAnim->wCurrentFrame);
    fn_vComputeAnimObjectPoints(p_stAnim);
}

void fn_vUpdateAnims3D(int32_t lFrameDelta)
{
    // Ends the life of the copies drawn since the last update; pointers from fn_p_stAnimCopy are
    // void from here.
    s_stCopies.clear();
    for (int32_t i = 0; i < g_lNbAnims3D; ++i) {
        tdstAnim3D& stAnim = g_a_stAnims3D[i];
        if (!stAnim.pp_stObjects) continue;
        fn_vUpdateAnim3D(&stAnim, lFrameDelta);
        // Visibility is decided afresh in each update: cleared here, set for always-visible
        // placements, then set below through the lists of the followed sectors.
        stAnim.ulFlags &= ~k_ulAnimVisible;
        if (stAnim.p_stPlacement && stAnim.p_stPlacement->lAlwaysVisible == 1) stAnim.ulFlags |= k_ulAnimVisible;
    }
    if (!s_pfnFollowedSectors || !g_a_p_stSectorAnims) return;
    int32_t a_lSectors[2] = {-1, -1};
    // The callback fills the array and returns its count; at most two entries are read, whatever
    // it returns.
    const int32_t lCount = std::min(s_pfnFollowedSectors(a_lSectors), 2);
    const int32_t lRaceMode = fn_lAnimRaceMode();
    for (int32_t c = 0; c < lCount; ++c) {
        if (a_lSectors[c] < 0 || a_lSectors[c] >= s_lNbSectorLists) continue;
        tdstAnim3D** a_p_st = g_a_p_stSectorAnims + int64_t(a_lSectors[c]) * k_lAnimsPerSector;
        for (int32_t k = 0; k < k_lAnimsPerSector && a_p_st[k]; ++k) fn_vMakeVisible(*a_p_st[k], lRaceMode);
    }
}

// Draws copies because instances of one model share its objects, while position and orientation
// differ. Copies add up over several calls until the next update clears them.
void fn_vDisplayAnims3D(const tdstCameraFrame* p_stFrame)
{
    for (int32_t i = 0; i < g_lNbAnims3D; ++i) {
        tdstAnim3D& stAnim = g_a_stAnims3D[i];
        if (!stAnim.pp_stObjects || !(stAnim.ulFlags & (1u << 2)) || !stAnim.p_stCurrent || !stAnim.p_stPlacement)
            continue;
        const tdstAnimPlacement& stPlace = *stAnim.p_stPlacement;
        const tdstSector* p_stSector = fn_p_stGetSector(stPlace.a_wSector[0]);
        for (int32_t s = 0; s < stAnim.wNbIdx; ++s) {
            const int32_t lObject = stAnim.p_cIdxObjects[s];
            if (lObject < 0 || lObject >= stAnim.ucNbObjects || !stAnim.pp_stObjects[lObject]) continue;
            // Slot s picks the transform and p_cIdxObjects[s] the object that wears it, so
            // changing an index swaps the object shown without touching the movement.
            const tdstA3DTransform& stT = stAnim.p_stCurrent[s];
            tdstObject3D& stCopy = s_stCopies.emplace_back(*stAnim.pp_stObjects[lObject]);
            // The object's transform is applied first and the placement second, as in
            // fn_vComputeAnimObjectPoints; the placement's position is added last.
            fn_vMatrixProduct(stPlace.stOrientation, stT.stOrientation, stCopy.stOrientation);
            fn_vMulMatrixVector(stPlace.stOrientation, stT.stPosition, stCopy.stPosition);
            for (int a = 0; a < 3; ++a)
                stCopy.stPosition[a] = fn_lWrapAdd(stCopy.stPosition[a], stPlace.stPosition[a]);
            stCopy.ucSecondLight = stAnim.ucLight != 0;
            for (int32_t e = 0; e < stCopy.lNbEmitters && stCopy.p_stEmitters; ++e) {
                tdstParticleEmitter& stEmitter = stCopy.p_stEmitters[e];
                const tdstEmitterFrameTable* p_stTable = stEmitter.p_stFrameTable;
                // The table switches the emitter by the current frame. Past its end lEmitting
                // keeps its value.
                if (p_stTable && stAnim.wCurrentFrame >= 0 && stAnim.wCurrentFrame < p_stTable->lCount &&
                    size_t(stAnim.wCurrentFrame) < p_stTable->a_ucEmitting.size())
                    stEmitter.lEmitting = p_stTable->a_ucEmitting[size_t(stAnim.wCurrentFrame)];
            }
            fn_vDisplayObject3D(&stCopy, p_stFrame, p_stSector, 1);
        }
    }
}

int32_t fn_lAnimCopyCount()
{
    return int32_t(s_stCopies.size());
}

// Gives null for an index out of range. The pointer lasts until the copies are cleared by an
// update, a reset or a removal.
const tdstObject3D* fn_p_stAnimCopy(int32_t lIndex)
{
    return lIndex >= 0 && lIndex < fn_lAnimCopyCount() ? &s_stCopies[size_t(lIndex)] : nullptr;
}

// Flags are only added, so a stopped animation stays stopped unless the caller clears that flag.
// The pose is the first stored frame, taken without the frame indices.
void fn_vRestartAnim3D(tdstAnim3D* p_stAnim, uint32_t ulFlags)
{
    if (!p_stAnim) return;
    p_stAnim->lTime = 0;
    p_stAnim->wCurrentFrame = 0;
    p_stAnim->ulFlags |= ulFlags;
    const tdst3DAnimation& stAnimation = g_a_st3DAnimations[p_stAnim->lAnimation];
    p_stAnim->p_stCurrent = stAnimation.p_stA3D ? stAnimation.p_stA3D->p_stTransforms : nullptr;
}

void fn_vRestartAllAnims3D()
{
    for (int32_t i = 0; i < g_lNbAnims3D; ++i) {
        fn_vRestartAnim3D(&g_a_stAnims3D[i], 0);
        // Overwrites the flags instead of adding to them, which also drops a stop set at the end
        // of a run, unless the initial flags hold it.
        g_a_stAnims3D[i].ulFlags = g_a_stAnims3D[i].ulInitialFlags;
    }
}

// Keeps the list sorted by frame; -1 stands for the last frame. The chain is only referred to, so
// it must outlive the event. If no memory is left, a message is shown and the list stays as it
// was.
void fn_vInsertTimedEvent(tdstAnim3D* p_stAnim, int32_t lFrame, tdstEventNode* p_stChain)
{
    if (!p_stAnim) return;
    if (lFrame == -1) lFrame = p_stAnim->wLastFrame;
    tdstTimedEvent* p_stNew = new (std::nothrow) tdstTimedEvent{int16_t(lFrame), p_stChain, nullptr, nullptr};
    if (!p_stNew) {
        fn_vShowGameBox("Il n'y a plus d'evenement disponnible", "Operation Impossible", E_BOX_INFORMATION);
        return;
    }
    tdstTimedEvent* p_stHead = p_stAnim->p_stEventHead;
    if (!p_stHead || p_stNew->wFrame < p_stHead->wFrame) {
        p_stNew->p_stNext = p_stHead;
        if (p_stHead) p_stHead->p_stPrevious = p_stNew;
        p_stAnim->p_stEventHead = p_stNew;
    } else {
        // Passing equal frames puts a new event behind those already there, so events of one frame
        // run in the order they were added.
        tdstTimedEvent* p_stAfter = p_stHead;
        while (p_stAfter->p_stNext && p_stAfter->p_stNext->wFrame <= p_stNew->wFrame) p_stAfter = p_stAfter->p_stNext;
        p_stNew->p_stPrevious = p_stAfter;
        p_stNew->p_stNext = p_stAfter->p_stNext;
        if (p_stAfter->p_stNext) p_stAfter->p_stNext->p_stPrevious = p_stNew;
        p_stAfter->p_stNext = p_stNew;
    }
    ++p_stAnim->lNbEvents;
    // A cursor that is not null is what makes fn_vUpdateAnim3D run the list.
    p_stAnim->p_stEventCursor = p_stAnim->p_stEventHead;
}

// Runs the events after the previous frame up to and including the current one: going from 4 to 6
// runs those of 5 and 6, not 4. With no advance nothing runs twice. The callback must not free
// this instance's events, as the next link is read after it returns.
void fn_vRunTimedEventList(tdstAnim3D* p_stAnim)
{
    if (!p_stAnim) return;
    const int16_t wPrevious = p_stAnim->wPreviousFrame;
    const int16_t wCurrent = p_stAnim->wCurrentFrame;
    for (tdstTimedEvent* p_st = p_stAnim->p_stEventHead; p_st; p_st = p_st->p_stNext)
        if (p_st->wFrame > wPrevious && p_st->wFrame <= wCurrent && s_pfnRunChain) s_pfnRunChain(p_st->p_stChain, p_stAnim);
}

// Beyond the full reset this also forgets the callbacks, which must be set again before the next
// race.
void fn_vClearAnimatedObjects()
{
    fn_vResetAnims3D();
    s_pfnFollowedSectors = nullptr;
    s_pfnRaceMode = nullptr;
    s_pfnRunChain = nullptr;
}

// Ignores case, and goes on to later models of the same name if the first lacks the object. The
// object comparison stops at the size of the name field, so a name that fills it needs no
// terminator.
tdstObject3D* fn_p_stFindAnimModelObject(const char* szModel, const char* szObject)
{
    if (!szModel || !szObject) return nullptr;
    for (int32_t m = 0; m < g_lNb3DAnimModels; ++m) {
        const tdst3DAnimModel& stModel = g_ax_st3DAnimModels[m];
        if (strcasecmp(stModel.szName, szModel) != 0) continue;
        for (int32_t i = 0; stModel.pp_stObjects && i < stModel.lNbObjects; ++i)
            if (stModel.pp_stObjects[i] && strncasecmp(stModel.pp_stObjects[i]->szName, szObject,
                                                       sizeof stModel.pp_stObjects[i]->szName) == 0)
                return stModel.pp_stObjects[i];
    }
    return nullptr;
}

// All frames start as not emitting, and a negative count gives an empty table. The table belongs
// to this module and lives until fn_vResetAnims3D.
tdstEmitterFrameTable* fn_p_stNewEmitterFrameTable(int32_t lFrames)
{
    tdstEmitterFrameTable& stTable = s_stFrameTables.emplace_back();
    stTable.lCount = std::max(lFrames, 0);
    stTable.a_ucEmitting.assign(size_t(stTable.lCount), 0);
    return &stTable;
}

// Closes the gap in the instance table, in the placement table and in the sector lists. Pointers
// to later instances or placements held elsewhere are one slot too high afterwards.
bool fn_bRemoveAnim3D(int32_t lIndex)
{
    if (lIndex < 0 || lIndex >= g_lNbAnims3D) return false;
    tdstAnim3D* const p_stGone = &g_a_stAnims3D[lIndex];
    tdstAnimPlacement* const p_stGonePlace = p_stGone->p_stPlacement;
    // Placements outside the table are the caller's and are not moved. This must be worked out
    // before the instance is freed, which clears its pointer.
    const bool bOwnPlace = p_stGonePlace >= g_a_stAnimPlacements && p_stGonePlace < g_a_stAnimPlacements + k_lMaxAnims3D;
    fn_vFreeAnim3D(*p_stGone);
    std::move(g_a_stAnims3D + lIndex + 1, g_a_stAnims3D + g_lNbAnims3D, g_a_stAnims3D + lIndex);
    --g_lNbAnims3D;
    // The last slot is overwritten, not freed: after the shift its pointers belong to the slot
    // below.
    g_a_stAnims3D[g_lNbAnims3D] = tdstAnim3D{};
    if (bOwnPlace) {
        std::move(p_stGonePlace + 1, g_a_stAnimPlacements + k_lMaxAnims3D, p_stGonePlace);
        g_a_stAnimPlacements[k_lMaxAnims3D - 1] = tdstAnimPlacement{};
        // Pointers follow their placements: if placement 2 goes, an instance using 5 now uses 4,
        // where the same data lies. Those outside the table are left alone.
        for (int32_t i = 0; i < g_lNbAnims3D; ++i)
            if (g_a_stAnims3D[i].p_stPlacement > p_stGonePlace &&
                g_a_stAnims3D[i].p_stPlacement < g_a_stAnimPlacements + k_lMaxAnims3D)
                --g_a_stAnims3D[i].p_stPlacement;
    }
    // A list names the object no more; the objects after it moved down one.
    for (int32_t s = 0; g_a_p_stSectorAnims && s < s_lNbSectorLists; ++s) {
        tdstAnim3D** a_p_st = g_a_p_stSectorAnims + int64_t(s) * k_lAnimsPerSector;
        int32_t lKept = 0;
        for (int32_t k = 0; k < k_lAnimsPerSector && a_p_st[k]; ++k) {
            tdstAnim3D* p_st = a_p_st[k];
            if (p_st == p_stGone) continue;
            if (p_st > p_stGone && p_st < g_a_stAnims3D + k_lMaxAnims3D) --p_st;
            a_p_st[lKept++] = p_st;
        }
        // Filling the rest with null keeps the list free of gaps and ends it after the kept
        // entries.
        std::fill(a_p_st + lKept, a_p_st + k_lAnimsPerSector, nullptr);
    }
    s_stCopies.clear();
    return true;
}

// Stores up to three sectors holding the position, with -1 for unused places; the old first sector
// is passed to the search. The return value is the full count and may exceed three. Finding 7, 8,
// 9 and 12 stores 7, 8, 9, returns 4 and traces all four with a -1.
int32_t fn_lFillAnimPlacementSectors(tdstAnimPlacement* p_stPlacement)
{
    if (!p_stPlacement) return 0;
    tdstSectorList stList;
    const int32_t lCount = fn_lGetSectorsAtPointAll(p_stPlacement->stPosition,
                                                    fn_p_stGetSector(p_stPlacement->a_wSector[0]), &stList,
                                                    k_lSectorListSize);
    int32_t a_lIndex[5] = {-1, -1, -1, -1, -1};
    for (int32_t i = 0; i < std::min(lCount, 5); ++i) a_lIndex[i] = int32_t(stList.a_p_stSector[i] - g_a_stSectors);
    for (int32_t i = 0; i < 3; ++i) p_stPlacement->a_wSector[i] = int16_t(a_lIndex[i]);
    if (lCount > 3) {
        char szTrace[128];
        std::snprintf(szTrace, sizeof szTrace, "Too much sectors for the steward %d : %d %d %d %d %d",
                      int(p_stPlacement - g_a_stAnimPlacements), a_lIndex[0], a_lIndex[1], a_lIndex[2], a_lIndex[3],
                      a_lIndex[4]);
        fn_p_vDebugTrace(szTrace);
    }
    return lCount;
}

// Puts the animation two units ahead of the camera, turned to face it. It is marked always
// visible, so the update shows it whatever sectors are followed.
void fn_vPlaceAnim3DBeforeCamera(tdstAnim3D* p_stAnim)
{
    if (!p_stAnim || !p_stAnim->p_stPlacement) return;
    tdstAnimPlacement& stPlace = *p_stAnim->p_stPlacement;
    const tdstCameraFrame& stEye = g_stCurrentCamera.stFrame;
    const tdstVector3D& stRight = stEye.stOrientation.a_stRow[0];
    const tdstVector3D& stAhead = stEye.stOrientation.a_stRow[2];
    for (int a = 0; a < 3; ++a) stPlace.stPosition[a] = fn_lWrapAdd(stEye.stPosition[a], fn_lFixMul(stAhead[a], 2 * FIX_ONE));
    // Two rows are negated and one kept, which is a half turn; negating just one would mirror the
    // model.
    stPlace.stOrientation.a_stRow[0] = {-stRight.x, -stRight.y, -stRight.z};
    stPlace.stOrientation.a_stRow[1] = stEye.stOrientation.a_stRow[1];
    stPlace.stOrientation.a_stRow[2] = {-stAhead.x, -stAhead.y, -stAhead.z};
    stPlace.lAlwaysVisible = 1;
    const tdstSector* p_stSector = fn_p_stFindSectorAtPoint(stPlace.stPosition);
    // Only the first sector is renewed, the one the display uses; -1 means none was found.
    stPlace.a_wSector[0] = int16_t(p_stSector ? p_stSector - g_a_stSectors : -1);
}

bool fn_bIsAnim3DInSectorOrNeighbourBox(const tdstSector* p_stSector, const tdstAnim3D* p_stAnim)
{
    return p_stAnim && p_stAnim->p_stPlacement &&
           fn_bIsPointInSectorOrNeighbourBox(p_stSector, p_stAnim->p_stPlacement->stPosition);
}

namespace {

// True only if all corners lie strictly below both limits. With a limit of 640, x = 640 fails and
// x = -5 passes, as there is no lower bound. A vertex index beyond the points fails before it is
// read, and the negated comparisons make a NaN fail too.
bool fn_bCornersBelow(const uint16_t* a_uwVertex, int iCorners, const float* a_fX, const float* a_fY,
                      int32_t lNbPoints, float fMaxX, float fMaxY)
{
    if (!a_fX || !a_fY) return false;
    for (int i = 0; i < iCorners; ++i) {
        const uint16_t uwVertex = a_uwVertex[i];
        if (uwVertex >= lNbPoints || !(a_fX[uwVertex] < fMaxX) || !(a_fY[uwVertex] < fMaxY)) return false;
    }
    return true;
}

} // namespace

bool fn_bQuad2DBelow(const tdstQuadrilatere* p_stQuad, const float* a_fX, const float* a_fY, int32_t lNbPoints,
                     float fMaxX, float fMaxY)
{
    return p_stQuad && fn_bCornersBelow(p_stQuad->a_uwVertex, 4, a_fX, a_fY, lNbPoints, fMaxX, fMaxY);
}

bool fn_bTriangle2DBelow(const tdstTriangle* p_stTriangle, const float* a_fX, const float* a_fY, int32_t lNbPoints,
                         float fMaxX, float fMaxY)
{
    return p_stTriangle && fn_bCornersBelow(p_stTriangle->a_uwVertex, 3, a_fX, a_fY, lNbPoints, fMaxX, fMaxY);
}
