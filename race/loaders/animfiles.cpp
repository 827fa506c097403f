// race/loaders/animfiles.cpp — animodel.bin and animpos.bin into the world's
// animation tables.
#include "animfiles.h"
#include "loaders_internal.h"

#include "anim3d.h"
#include "animsector.h"
#include "dataconst.h"
#include "datafile.h"
#include "fatal.h"
#include "folders.h"
#include "loading.h"
#include "movable.h"
#include "object3d.h"
#include "objectfile.h"
#include "prisme.h"
#include "sector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Fills the animation tables from two binary files, read field by field in file order.
// fn_vReadAnim3D loads the models, then the animations that point at them. fn_vReadAnimPositions
// loads the event nodes, the animated sectors, the placed objects and the per-sector lists,
// checking each index against what is already loaded. It therefore needs the animations, the
// sectors and the collidable objects in place first. Both readers reset, open, read and close, and
// reset again when a helper returns false, so a refusal deep in a record undoes the whole load.
tdstEventNodeList g_stAnimEventList = {};

namespace {

constexpr long k_lSetNameSize = 256;
// A model's objects 0 to 13 get their faces sorted for drawing; from index 14 on, the faces stay
// in the order the reader left them.
constexpr int32_t k_lSortedModelObjects = 14;
// Nine words for the three orientation rows, then three for the position.
constexpr int32_t k_lTransformWords = 12;

// Callers return this result as their own, so it has to be false for the refusal to reach the
// reset in the two public readers.
bool fn_bRefuse(const char* szWhy)
{
    return fn_bRefuseDataFile(szWhy, "the race goes on without what it holds");
}

// Stops at the first field that fails; the words before it are already written, so on false the
// array must not be used.
bool fn_bReadWords(int32_t* a_l, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; ++i)
        if (!fn_bReadFieldS32(a_l[i])) return false;
    return true;
}

bool fn_bReadModel(int32_t lModel)
{
    tdst3DAnimModel& stModel = fn_rLoadAnimModel(lModel);
    char szName[k_lSetNameSize + 1] = {}, szSet[k_lSetNameSize + 1] = {};
    int32_t lObjects = 0;
    if (!fn_bReadDataString(szName, k_lSetNameSize) || !fn_bReadDataString(szSet, k_lSetNameSize) ||
        !fn_bReadFieldS32(lObjects))
        return fn_bRefuse("animodel: model cut short");
    if (lObjects < 0 || lObjects > k_lMaxAnimModelObjects) return fn_bRefuse("animodel: model object count out of range");
    // Cut to the record's field, zeros after.
    std::memset(stModel.szName, 0, k_lAnimModelNameSize + 1);
    std::memcpy(stModel.szName, szName, strnlen(szName, k_lAnimModelNameSize));
    // A model without objects is valid and keeps no object array; the animations matching it are
    // those with 0 transforms per frame.
    if (lObjects == 0) return true;
    stModel.pp_stObjects = static_cast<tdstObject3D**>(std::calloc(size_t(lObjects), sizeof(tdstObject3D*)));
    if (!stModel.pp_stObjects) fn_vLocalizedFatalError("MEMORY", "ALLOC", "g_ax_st3DAnimModels[_lNum].pp_stObjects");
    // The count is set while the slots are still null. If an object is refused midway, the model
    // holds null slots after it, and code that walks the model then must accept them.
    stModel.lNbObjects = lObjects;
    for (int32_t i = 0; i < lObjects; ++i) {
        tdstObject3D* p_stObject = fn_p_AllocRecords<tdstObject3D>(1);
        if (!p_stObject)
            fn_vLocalizedFatalError("MEMORY", "ALLOC", "g_ax_st3DAnimModels[_lNum].pp_stObjects[lI]");
        // Stored before it is read, so that the model already holds the object if the read is
        // refused.
        stModel.pp_stObjects[i] = p_stObject;
        if (!fn_vReadObject3D(p_stObject, szSet)) return fn_bRefuse("animodel: model object refused");
        fn_vCreatePrisme(p_stObject);
        // These fields are set after the read, so they hold whatever the object reader put there.
        p_stObject->lKind = k_lObjectAnimation;
        std::fill(std::begin(p_stObject->a_lMovable), std::end(p_stObject->a_lMovable), 0);
        p_stObject->lNbContacts = 0;
        p_stObject->p_stContacts = nullptr;
        if (i < k_lSortedModelObjects) {
            fn_vSortQuadrilateresForDrawing(p_stObject);
            fn_vSortTrianglesForDrawing(p_stObject);
        }
    }
    return true;
}

// The file holds the models first, then the animations, so each model index can be checked against
// a known count. Any refusal ends the whole read.
bool fn_bReadModels()
{
    int32_t lModels = 0;
    if (!fn_bReadFieldS32(lModels)) return fn_bRefuse("animodel: no model count");
    if (lModels < 0 || lModels > k_lMaxAnimModels) return fn_bRefuse("animodel: more models than the table holds");
    for (int32_t m = 0; m < lModels; ++m)
        if (!fn_bReadModel(m)) return false;
    int32_t lAnimations = 0;
    if (!fn_bReadFieldS32(lAnimations)) return fn_bRefuse("animodel: no animation count");
    if (lAnimations < 0 || lAnimations > k_lMaxAnimations)
        return fn_bRefuse("animodel: more animations than the table holds");
    // The variant rule needs the model's object count as read: models turned
    // off are applied once every animation has been matched against them.
    std::vector<int32_t> a_lOff;
    for (int32_t a = 0; a < lAnimations; ++a) {
        // The frames come before the model index: their count per frame is
        // checked against the model once the index is known.
        tdstA3D& stA3D = g_a_stA3D[a];
        int32_t lPerFrame = 0;
        // The reader has already reported its refusal, so plain false is enough here.
        if (!fn_p_stReadBinaryA3D(&stA3D, &lPerFrame)) return false;
        int32_t lFps = 0, lVariant = 0, lModel = 0;
        if (!fn_bReadFieldS32(lFps) || !fn_bReadFieldS32(lVariant) || !fn_bReadFieldS32(lModel))
            return fn_bRefuse("animodel: animation cut short");
        if (lModel < 0 || lModel >= lModels) return fn_bRefuse("animodel: model index outside the models");
        // A model of 5 objects accepts only animations with 5 transforms per frame. This test must
        // come before the model is turned off, hence the delayed list.
        if (lPerFrame != g_ax_st3DAnimModels[lModel].lNbObjects)
            return fn_bRefuse("animodel: transforms per frame differ from the model's objects");
        tdst3DAnimation& stAnimation = g_a_st3DAnimations[a];
        stAnimation.p_stModel = &g_ax_st3DAnimModels[lModel];
        stAnimation.p_stA3D = &stA3D;
        stAnimation.ucVariant = uint8_t(lVariant);
        stAnimation.lFrameDuration = fn_lAnimFrameDuration(lFps);
        if (fn_bAnimVariantOff(stAnimation.ucVariant, fn_lAnimRaceMode())) a_lOff.push_back(lModel);
        // Raised one at a time, after the entry is filled, so the count never covers an animation
        // still being read.
        fn_vSetAnimationCount(a + 1);
        // 8192 units are shared out by whole division: 3 animations advance the bar by 2730 each,
        // 8190 in all. The loop body runs only with at least one animation, so the divisor is
        // never zero.
        fn_vShowLoadingProgress(8192 / lAnimations);
    }
    // A model is listed once for each of its animations whose variant is off, so the same index
    // can come up several times. Turning it off touches the model that its other animations share.
    for (int32_t lModel : a_lOff) fn_vTurnAnimModelOff(lModel);
    return true;
}

// The last sector, in array order, not excluded whose box holds the point
// strictly; -1 when none does.
int32_t fn_lLastSectorAt(const tdstVector3D& stPoint)
{
    int32_t lFound = -1;
    // A null sector table ends the loop at once and gives -1.
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s)
        if (!fn_bSectorExcluded(&g_a_stSectors[s]) && fn_bSectorBoxHoldsPoint(&g_a_stSectors[s], stPoint)) lFound = s;
    return lFound;
}

// Animated sectors: their object indices are checked once the animated
// objects are known.
struct tdstPendingSector {
    // Also held by the sector itself; this is only a way back to it once the objects exist.
    tdstAnimatedSector* p_stBlock;
    // Counted from 0, with -1 for an empty slot, unlike the sector lists, which count from 1 and
    // use 0.
    int32_t a_lObject[k_lSectorAnimObjects];
};

// Each record is six words (sector, running, carries cars, moves geometry, key count, loop), then
// the object indices, then six words per key.
bool fn_bReadAnimatedSectors(std::vector<tdstPendingSector>& a_stPending)
{
    int32_t lCount = 0;
    if (!fn_bReadFieldS32(lCount)) return fn_bRefuse("animpos: no animated-sector count");
    // With no sectors loaded, only a count of 0 passes, so the sector table is not touched below.
    if (lCount < 0 || lCount > g_lNbSectors) return fn_bRefuse("animpos: more animated sectors than sectors");
    for (int32_t b = 0; b < lCount; ++b) {
        int32_t a_lHead[6];
        tdstPendingSector stPending{};
        if (!fn_bReadWords(a_lHead, 6) || !fn_bReadWords(stPending.a_lObject, k_lSectorAnimObjects))
            return fn_bRefuse("animpos: animated sector cut short");
        const int32_t lSector = a_lHead[0], lKeys = a_lHead[4];
        if (lSector < 0 || lSector >= g_lNbSectors) return fn_bRefuse("animpos: animated sector outside the sectors");
        if (lKeys < 0 || lKeys > k_lMaxSectorAnimKeys) return fn_bRefuse("animpos: more than 100 keys");
        // Relies on fn_vDropPositions having cleared every sector's pointer; a pointer left from
        // an earlier track would be taken for a duplicate here.
        if (g_a_stSectors[lSector].p_stAnimation) return fn_bRefuse("animpos: a sector animated twice");
        tdstAnimatedSector* p_stBlock = fn_p_AllocRecords<tdstAnimatedSector>(1);
        if (!p_stBlock) return fn_bRefuse("Out of memory: animated sectors");
        p_stBlock->lRunning = a_lHead[1];
        p_stBlock->lCarriesCars = a_lHead[2];
        p_stBlock->lMovesGeometry = a_lHead[3];
        p_stBlock->lNbKeys = lKeys;
        p_stBlock->lLoop = a_lHead[5];
        for (int32_t k = 0; k < lKeys; ++k) {
            int32_t a_lKey[6];
            if (!fn_bReadWords(a_lKey, 6)) return fn_bRefuse("animpos: key cut short");
            tdstSectorAnimKey& stKey = p_stBlock->a_stKey[k];
            stKey.lDx = a_lKey[0];
            stKey.lDy = a_lKey[1];
            stKey.lDz = a_lKey[2];
            stKey.lAngle = a_lKey[3];
            stKey.ulFlags = uint32_t(a_lKey[4]);
            stKey.lDuration = a_lKey[5];
        }
        // The block goes on its sector with its keys complete, but its object pointers are filled
        // only at the end of fn_bReadPositions.
        g_a_stSectors[lSector].p_stAnimation = p_stBlock;
        stPending.p_stBlock = p_stBlock;
        a_stPending.push_back(stPending);
    }
    return true;
}

// The record is 15 head words, the event count, the events, five tail words and the object points.
// The placement at lIndex is filled first, because the new object is made from it.
bool fn_bReadAnimObject(int32_t lIndex)
{
    int32_t a_lHead[15], lEvents = 0;
    if (!fn_bReadWords(a_lHead, 15) || !fn_bReadFieldS32(lEvents)) return fn_bRefuse("animpos: animated object cut short");
    // Only the low byte counts: 0x0103 selects animation 3.
    const int32_t lAnimation = a_lHead[1] & 0xFF;
    if (lAnimation >= g_lNb3DAnimations) return fn_bRefuse("animpos: animation index outside the animations");
    tdstAnimPlacement& stPlace = g_a_stAnimPlacements[lIndex];
    stPlace.lAlwaysVisible = a_lHead[0];
    stPlace.ucAnimation = uint8_t(lAnimation);
    stPlace.stPosition = {a_lHead[2], a_lHead[3], a_lHead[4]};
    for (int r = 0; r < 3; ++r) stPlace.stOrientation.a_stRow[r] = {a_lHead[5 + 3 * r], a_lHead[6 + 3 * r], a_lHead[7 + 3 * r]};
    tdstAnim3D* p_stAnim = fn_p_stNewAnim3D(lAnimation, &stPlace, k_ulAnimLoop);
    if (!p_stAnim) return fn_bRefuse("animpos: animated object not made");
    // The object is made with the loop flag, then the file's flags replace both the current and
    // the initial ones.
    p_stAnim->ulFlags = p_stAnim->ulInitialFlags = uint32_t(a_lHead[14]);
    stPlace.ucInUse = 1;
    // The starting sector is worked out from the position, not read from the file; it is -1 when
    // no sector box holds the point.
    stPlace.a_wSector[0] = int16_t(fn_lLastSectorAt(stPlace.stPosition));
    stPlace.a_wSector[1] = stPlace.a_wSector[2] = -1;

    if (lEvents < 0) return fn_bRefuse("animpos: negative event count");
    for (int32_t e = 0; e < lEvents; ++e) {
        int32_t lNode = 0, lFrame = 0;
        if (!fn_bReadFieldS32(lNode) || !fn_bReadFieldS32(lFrame)) return fn_bRefuse("animpos: timed event cut short");
        // Valid only because the node list is read before any object.
        if (lNode < 0 || lNode >= g_stAnimEventList.lNbNodes) return fn_bRefuse("animpos: event node outside the list");
        fn_vInsertTimedEvent(p_stAnim, int16_t(lFrame), fn_p_stGetEventNode(&g_stAnimEventList, lNode));
    }
    int32_t a_lTail[5];
    if (!fn_bReadWords(a_lTail, 5)) return fn_bRefuse("animpos: animated object cut short");
    // Counted from 1, with 0 for none: 5 means entry 4. That is why the test below refuses only
    // values above the count, not equal to it.
    const int32_t lCollision = a_lTail[0];
    if (lCollision < 0) return fn_bRefuse("animpos: negative collision object");
    // Without the decor (time attack reads none) or beyond it, the object
    // has no collision object; the rest of the animations still play.
    if (lCollision > g_lNbCollidables || !Objets_Collisionnables) {
        if (lCollision) fn_p_vDebugTrace("animpos: collision object outside the collidable objects");
        p_stAnim->p_vCollisionObject = nullptr;
    } else {
        p_stAnim->p_vCollisionObject = lCollision ? &Objets_Collisionnables[lCollision - 1] : nullptr;
    }
    p_stAnim->ucLight = uint8_t(a_lTail[2]);
    p_stAnim->ucExtra = uint8_t(a_lTail[3]);
    const int32_t lPoints = a_lTail[4];
    // The limit protects the point array, which has one entry per object. Without an array nothing
    // is stored, so any count from 0 up passes and its words are just consumed.
    if (lPoints < 0 || (p_stAnim->p_stPoints && lPoints > p_stAnim->ucNbObjects))
        return fn_bRefuse("animpos: more object points than the model has objects");
    for (int32_t p = 0; p < lPoints; ++p) {
        int32_t a_l[8];
        if (!fn_bReadWords(a_l, 8)) return fn_bRefuse("animpos: object point cut short");
        if (!p_stAnim->p_stPoints) continue;   // a model without objects: read and dropped
        tdstAnimObjectPoint& stPoint = p_stAnim->p_stPoints[p];
        std::copy(a_l, a_l + 3, stPoint.a_lOther);
        stPoint.lEnabled = a_l[3];
        stPoint.stOffset = {a_l[4], a_l[5], a_l[6]};
        stPoint.lValue = a_l[7];
    }
    // Comes last because it works from the points just stored.
    fn_vComputeAnimObjectPoints(p_stAnim);
    return true;
}

// Each list has k_lAnimsPerSector entries, counted from 1, with 0 for empty. Every object must
// exist by now, since the lists take pointers into the object table.
bool fn_bReadSectorLists()
{
    int32_t lListed = 0;
    if (!fn_bReadFieldS32(lListed) || lListed < 0) return fn_bRefuse("animpos: no sector list count");
    if (!fn_bAllocSectorAnimLists(g_lNbSectors)) return fn_bRefuse("Out of memory: per-sector animation lists");
    for (int32_t s = 0; s < lListed; ++s) {
        int32_t a_l[k_lAnimsPerSector];
        if (!fn_bReadWords(a_l, k_lAnimsPerSector)) return fn_bRefuse("animpos: sector list cut short");
        // The words are consumed before the skip, so a file cut short is refused even here, but
        // the values in skipped lists are not checked.
        if (s >= g_lNbSectors) continue;   // lists beyond the track's sectors are skipped
        int32_t lAt = 0;
        for (int32_t n : a_l) {
            if (n < 0 || n > g_lNbAnims3D) return fn_bRefuse("animpos: sector list names no animated object");
            // Empty entries are closed up: 4, 0, 2 lists object 3 in slot 0 and object 1 in slot
            // 1.
            if (n) fn_vListSectorAnim(s, lAt++, &g_a_stAnims3D[n - 1]);
        }
    }
    return true;
}

// The order is the file's, and later parts depend on it: objects name event nodes, and sector
// lists name objects. Animated sectors come before the objects they name, so their indices wait in
// a_stPending.
bool fn_bReadPositions()
{
    if (!fn_vReadEventNodeList(&g_stAnimEventList)) return fn_bRefuse("animpos: event nodes cut short");
    std::vector<tdstPendingSector> a_stPending;
    if (!fn_bReadAnimatedSectors(a_stPending)) return false;
    int32_t lObjects = 0;
    if (!fn_bReadFieldS32(lObjects)) return fn_bRefuse("animpos: no animated-object count");
    if (lObjects < 0 || lObjects > k_lMaxAnims3D) return fn_bRefuse("animpos: more animated objects than the table holds");
    for (int32_t i = 0; i < lObjects; ++i)
        if (!fn_bReadAnimObject(i)) return false;
    for (tdstPendingSector& stPending : a_stPending)
        for (int32_t k = 0; k < k_lSectorAnimObjects; ++k) {
            const int32_t n = stPending.a_lObject[k];
            // -1 is allowed and becomes a null pointer; anything else must be an object just read.
            if (n < -1 || n >= g_lNbAnims3D) return fn_bRefuse("animpos: animated sector names no animated object");
            stPending.p_stBlock->a_p_stAnims[k] = n >= 0 ? &g_a_stAnims3D[n] : nullptr;
        }
    return fn_bReadSectorLists();
}

// Runs before each load and after a refused one, so it must cope with tables that are empty or
// half filled, and with no sector table at all.
void fn_vDropPositions()
{
    fn_vResetAnimPositions();
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s) g_a_stSectors[s].p_stAnimation = nullptr;
    g_stAnimEventList = tdstEventNodeList{};
}

} // namespace

// Returns the record it was given, or null on refusal. The count per frame is written only on
// success, for the caller to compare with the model.
tdstA3D* fn_p_stReadBinaryA3D(tdstA3D* p_stA3D, int32_t* p_lPerFrame)
{
    if (!p_stA3D || !p_lPerFrame) return nullptr;
    int32_t lFrames = 0, lPerFrame = 0;
    if (!fn_bReadFieldS32(lFrames) || !fn_bReadFieldS32(lPerFrame))
        return fn_bRefuse("animodel: animation cut short"), nullptr;
    // The upper frame limit, 32767, is what wNbFrames can hold; the casts below depend on it.
    if (lFrames <= 0 || lFrames > INT16_MAX || lPerFrame < 0 || lPerFrame > k_lMaxAnimModelObjects)
        return fn_bRefuse("animodel: animation frame counts out of range"), nullptr;
    // Reached only once the header is accepted, so a bad header leaves the record as it was. The
    // old pointer must be null or come from the C heap.
    std::free(p_stA3D->p_stTransforms);
    *p_stA3D = tdstA3D{};
    // At least one transform per frame is allocated, because calloc of zero bytes may return null
    // and be taken for lack of memory. With 30 frames of 0 objects, 30 records are allocated and
    // none is read.
    const size_t ulCount = size_t(lFrames) * size_t(std::max(lPerFrame, 1));
    p_stA3D->p_stTransforms = static_cast<tdstA3DTransform*>(std::calloc(ulCount, sizeof(tdstA3DTransform)));
    if (!p_stA3D->p_stTransforms) fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "transfos", "fn_p_stReadBinaryA3D");
    p_stA3D->wNbFrames = int16_t(lFrames);
    for (size_t t = 0; t < size_t(lFrames) * size_t(lPerFrame); ++t) {
        int32_t a_l[k_lTransformWords];
        if (!fn_bReadWords(a_l, k_lTransformWords)) return fn_bRefuse("animodel: transforms cut short"), nullptr;
        tdstA3DTransform& stT = p_stA3D->p_stTransforms[t];
        for (int r = 0; r < 3; ++r) stT.stOrientation.a_stRow[r] = {a_l[3 * r], a_l[3 * r + 1], a_l[3 * r + 2]};
        stT.stPosition = {a_l[9], a_l[10], a_l[11]};
    }
    *p_lPerFrame = lPerFrame;
    return p_stA3D;
}

// A file that does not open is no error here: the tables stay as the reset left them. The file is
// closed before the result is looked at, so a refusal closes it too.
void fn_vReadAnim3D(bool bReversed)
{
    fn_vResetAnims3D();
    fn_vSetDataDirectory(g_szTrackDataDir);
    const long lKind = bReversed ? k_lAnimModelReversedKind : k_lAnimModelKind;
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return;
    const bool bRead = fn_bReadModels();
    fn_vCloseDataFile();
    if (!bRead) fn_vResetAnims3D();
}

// Call after fn_vReadAnim3D, as objects are checked against g_lNb3DAnimations, and once the
// sectors are loaded, as placements look up their sector.
void fn_vReadAnimPositions(bool bReversed)
{
    fn_vDropPositions();
    fn_vSetDataDirectory(g_szTrackDataDir);
    const long lKind = bReversed ? k_lAnimPositionReversedKind : k_lAnimPositionKind;
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return;
    const bool bRead = fn_bReadPositions();
    fn_vCloseDataFile();
    if (!bRead) fn_vDropPositions();
}
