// world/anitex.cpp — the animated texture table.
#include "anitex.h"
#include "anim3d.h"
#include "enginedll.h"
#include "object3d.h"
#include "sector.h"
#include "world_internal.h"

#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <strings.h>

// Animates textures by changing the faces and sprites that use them. Binding looks up the
// animation name behind each texture slot and lists the matching faces and sprites in that
// animation's record, counting on a first walk and storing on a second. The update then advances a
// timer per record and either gives the listed items another texture slot or shifts the faces'
// coordinates. The lists hold plain pointers into sector, model and callback objects, so binding
// must be run again after those objects are replaced and before the next update.
tdstAnimatedTexture g_a_stAnimatedTextures[k_lAnimatedTextureCount];

namespace {

tdfn_vVisitBindables s_pfnVisitBindables = nullptr;
// Kept as a global because the bind functions are also handed to the outside visitor, whose calls
// pass nothing but the object or sprite.
bool s_bBindingPass = false;   // false: counting
constexpr uint32_t k_ulTextureAddressing = (1u << 17) | (1u << 18);
constexpr int32_t k_lTenInFix = 10 * 65536;
constexpr int32_t k_lTwoInFix = 2 * 65536;
constexpr uint32_t k_ulTrackAnimatedTextures = 1u << 1;   // TRACK_ShowAnimatedTextures

void fn_vReleaseAnimatedTexture(tdstAnimatedTexture& st)
{
    std::free(st.p_p_stTriangles);
    std::free(st.p_p_stQuads);
    std::free(st.p_p_stSprites);
    std::free(st.p_a_lTriangleUV);
    std::free(st.p_a_lQuadUV);
    // The slot list hangs from the frames block, so it has to go first.
    if (st.p_stFrames) std::free(st.p_stFrames->p_lFrameSlots);
    std::free(st.p_stFrames);
    st = tdstAnimatedTexture{};
}

} // namespace

// Releases each record whatever its state, whereas fn_vFreeAnimatedTextures passes over those
// marked free.
void fn_vClearAnimatedTextures()
{
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures) fn_vReleaseAnimatedTexture(st);
}

void fn_vFreeAnimatedTextures()
{
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures)
        if (st.ucState != k_ucAnimatedFree) fn_vReleaseAnimatedTexture(st);
}

tdstAnimatedTexture* fn_p_stGetFreeAnimatedTexture()
{
    // The record is returned without being claimed: until the caller changes ucState, another call
    // returns the same one.
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures)
        if (st.ucState == k_ucAnimatedFree) return &st;
    return nullptr;
}

tdstAnimatedTexture* fn_p_stFindAnimatedTexture(const char* szName)
{
    if (!szName) return nullptr;
    // Case is ignored, and with duplicate names the first record in the table wins.
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures)
        if (st.ucState != k_ucAnimatedFree && strcasecmp(st.szName, szName) == 0) return &st;
    return nullptr;
}

tdstAnimatedFrames* fn_p_stAllocAnimatedFrames(int32_t lSlots)
{
    tdstAnimatedFrames* p_st = static_cast<tdstAnimatedFrames*>(std::calloc(1, sizeof(tdstAnimatedFrames)));
    // With no slots asked for, the block comes back with a null slot list, which is enough for
    // scrolling; flipping is refused without one.
    if (!p_st || lSlots <= 0) return p_st;
    p_st->p_lFrameSlots = static_cast<int32_t*>(std::calloc(size_t(lSlots), sizeof(int32_t)));
    if (!p_st->p_lFrameSlots) {
        // Gives back the outer block too, so the caller gets either a complete result or null.
        std::free(p_st);
        return nullptr;
    }
    return p_st;
}

void fn_vSetAnimatedTextureSources(tdfn_vVisitBindables pfnVisit)
{
    s_pfnVisitBindables = pfnVisit;
}

void fn_vClearAnimatedTextureSources()
{
    s_pfnVisitBindables = nullptr;
}

namespace {

// The record of a face's texture slot, or null (no descriptor, no
// animation name, no such record).
tdstAnimatedTexture* fn_p_stRecordOfSlot(int32_t lSlot)
{
    const tdstTextureDescriptor* p_stD = fn_xCall3DEngine(g_st3DEngineDll.IdTexture2AttrMapDll, lSlot);
    if (!p_stD || !p_stD->szAnimationName[0]) return nullptr;
    // One byte longer than the field and zero-filled, so a name that occupies the whole field
    // still ends in a zero for the comparison.
    char szName[sizeof(p_stD->szAnimationName) + 1] = {};
    std::memcpy(szName, p_stD->szAnimationName, sizeof(p_stD->szAnimationName));
    return fn_p_stFindAnimatedTexture(szName);
}

// Runs once per face in each pass: the first raises the capacity, the second stores the pointer.
// Faces without texture, mapping or matching record are passed over both times.
template <typename tdFace>
void fn_vBindFace(tdFace& stFace, int32_t lCorners)
{
    if (!(stFace.ulFlags & TEXTURE)) return;
    tdstFaceUV* p_stUV = fn_p_stFaceUV(stFace.ulMapping);
    if (!p_stUV) return;
    tdstAnimatedTexture* p_st = fn_p_stRecordOfSlot(p_stUV->lTextureSlot);
    if (!p_st) return;
    const bool bTriangle = lCorners == 3;
    int32_t& lCapacity = bTriangle ? p_st->lTriangleCapacity : p_st->lQuadCapacity;
    if (!s_bBindingPass) {
        ++lCapacity;
        return;
    }
    int32_t& lCount = bTriangle ? p_st->lTriangleCount : p_st->lQuadCount;
    // Stops a second walk that meets more faces than the first, and also stores nothing when
    // allocation failed and the capacities were set to 0.
    if (lCount >= lCapacity) return;
    int32_t (*a_lUV)[8] = bTriangle ? p_st->p_a_lTriangleUV : p_st->p_a_lQuadUV;
    if constexpr (std::is_same_v<tdFace, tdstTriangle>)
        p_st->p_p_stTriangles[lCount] = &stFace;
    else
        p_st->p_p_stQuads[lCount] = &stFace;
    if (p_st->ucMode == k_ucAnimatedScroll) {
        stFace.ulFlags |= k_ulTextureAddressing;
        // The record's own slot is preferred because scrolling later converts the coordinates back
        // with that slot.
        const int32_t lSlot = p_st->p_stFrames ? p_st->p_stFrames->lTextureSlot : p_stUV->lTextureSlot;
        // Fills the integer entry that scrolling accumulates in, at the same index as the face
        // pointer. An entry has room for four corners of u and v; a triangle uses six of the eight
        // values. Binding again starts from the coordinates the face has by then.
        fn_xCall3DEngine(g_st3DEngineDll.fn_vGetTexCoords, lSlot, lCorners, &p_stUV->a_fUV[0][0], a_lUV[lCount]);
    }
    ++lCount;
}

void fn_vBindObject(tdstObject3D* p_stObject)
{
    if (!p_stObject) return;
    for (int32_t i = 0; p_stObject->p_stTriangles && i < p_stObject->wNbTriangles; ++i)
        fn_vBindFace(p_stObject->p_stTriangles[i], 3);
    for (int32_t i = 0; p_stObject->p_stQuads && i < p_stObject->wNbQuads; ++i)
        fn_vBindFace(p_stObject->p_stQuads[i], 4);
}

void fn_vBindSprite(tdstDesSprite* p_stSprite)
{
    if (!p_stSprite) return;
    tdstAnimatedTexture* p_st = fn_p_stRecordOfSlot(p_stSprite->lTextureSlot);
    if (!p_st) return;
    if (!s_bBindingPass) {
        ++p_st->lSpriteCapacity;
        return;
    }
    // The counting pass counts sprites for any mode, but only flipping ones are stored, so
    // lSpriteCount can stay below the capacity.
    if (p_st->ucMode == k_ucAnimatedFlip && p_st->lSpriteCount < p_st->lSpriteCapacity)
        p_st->p_p_stSprites[p_st->lSpriteCount++] = p_stSprite;
}

// Both passes come through here and must meet the same objects, or the lists are sized wrongly.
// The outside visitor is optional.
void fn_vVisitAll()
{
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s) fn_vBindObject(g_a_stSectors[s].p_stObject);
    for (int32_t m = 0; m < g_lNb3DAnimModels; ++m) {
        const tdst3DAnimModel& stModel = g_ax_st3DAnimModels[m];
        for (int32_t i = 0; stModel.pp_stObjects && i < stModel.lNbObjects; ++i) fn_vBindObject(stModel.pp_stObjects[i]);
    }
    if (s_pfnVisitBindables) s_pfnVisitBindables(fn_vBindObject, fn_vBindSprite);
}

template <typename T>
T* fn_p_Alloc(int32_t lCount)
{
    // Asks for at least one element, because calloc of zero may return null and the caller would
    // take that for lack of memory.
    return static_cast<T*>(std::calloc(size_t(std::max(lCount, 1)), sizeof(T)));
}

bool fn_bAnimated(const tdstAnimatedTexture& st)
{
    // A positive period is required because the update divides by it; flipping also needs a
    // positive frame count for its modulo and a slot list to read.
    if (st.ucState < k_ucAnimatedInUse || st.lPeriod <= 0 || !st.p_stFrames) return false;
    if (st.ucMode == k_ucAnimatedFlip)
        return st.p_stFrames->lVStepOrFrameCount > 0 && st.p_stFrames->p_lFrameSlots;
    return true;
}

} // namespace

void fn_vBindAnimatedTextures()
{
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures) {
        // Old lists are dropped first, so binding can be repeated without leaking them.
        std::free(st.p_p_stTriangles);
        std::free(st.p_p_stQuads);
        std::free(st.p_p_stSprites);
        std::free(st.p_a_lTriangleUV);
        std::free(st.p_a_lQuadUV);
        st.p_p_stTriangles = nullptr;
        st.p_p_stQuads = nullptr;
        st.p_p_stSprites = nullptr;
        st.p_a_lTriangleUV = st.p_a_lQuadUV = nullptr;
        // The counting pass only adds, so capacities left from an earlier binding would inflate
        // the new sizes.
        st.lTriangleCapacity = st.lQuadCapacity = st.lSpriteCapacity = 0;
        st.lTriangleCount = st.lQuadCount = st.lSpriteCount = 0;
    }
    s_bBindingPass = false;
    fn_vVisitAll();
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures) {
        if (st.ucState == k_ucAnimatedFree) continue;
        st.p_p_stTriangles = fn_p_Alloc<tdstTriangle*>(st.lTriangleCapacity);
        st.p_p_stQuads = fn_p_Alloc<tdstQuadrilatere*>(st.lQuadCapacity);
        st.p_p_stSprites = fn_p_Alloc<tdstDesSprite*>(st.lSpriteCapacity);
        st.p_a_lTriangleUV = static_cast<int32_t(*)[8]>(std::calloc(size_t(std::max(st.lTriangleCapacity, 1)), sizeof(int32_t[8])));
        st.p_a_lQuadUV = static_cast<int32_t(*)[8]>(std::calloc(size_t(std::max(st.lQuadCapacity, 1)), sizeof(int32_t[8])));
        // One failed allocation disables the record's lists altogether; the arrays that did
        // succeed stay attached and are freed by the next bind or release.
        if (!st.p_p_stTriangles || !st.p_p_stQuads || !st.p_p_stSprites || !st.p_a_lTriangleUV || !st.p_a_lQuadUV)
            st.lTriangleCapacity = st.lQuadCapacity = st.lSpriteCapacity = 0;   // no memory: nothing bound
    }
    s_bBindingPass = true;
    fn_vVisitAll();
    s_bBindingPass = false;
}

namespace {

// Keeps coordinates from growing without limit, then adds the step. The check runs per axis and
// before the addition, so a value may sit above 10.0 until the next call.
void fn_vScrollEntry(int32_t* a_lUV, int32_t lCorners, int32_t lDu, int32_t lDv)
{
    for (int32_t lAxis = 0; lAxis < 2; ++lAxis) {
        bool bOver = false;
        for (int32_t c = 0; c < lCorners; ++c) bOver = bOver || a_lUV[2 * c + lAxis] > k_lTenInFix;
        // All corners drop together, which preserves the differences between them and so the
        // texture's stretch over the face. Values of u 10.25, 9.25 and 9.25 become 8.25, 7.25 and
        // 7.25.
        if (bOver)
            for (int32_t c = 0; c < lCorners; ++c) a_lUV[2 * c + lAxis] -= k_lTwoInFix;
    }
    for (int32_t c = 0; c < lCorners; ++c) {
        a_lUV[2 * c] = fn_lWrapAdd(a_lUV[2 * c], lDu);
        a_lUV[2 * c + 1] = fn_lWrapAdd(a_lUV[2 * c + 1], lDv);
    }
}

template <typename tdFace>
void fn_vScrollFace(tdFace* p_stFace, int32_t* a_lUV, int32_t lCorners, int32_t lSlot, int32_t lDu, int32_t lDv)
{
    // Flags are tested again at each step, so a face that has lost its texture since binding is
    // skipped and its entry stands still meanwhile.
    if (!p_stFace || !(p_stFace->ulFlags & TEXTURE)) return;
    tdstFaceUV* p_stUV = fn_p_stFaceUV(p_stFace->ulMapping);
    if (!p_stUV) return;
    fn_vScrollEntry(a_lUV, lCorners, lDu, lDv);
    // The integer entry stays the master copy; the face's float coordinates are rewritten from it
    // each time, so conversion error does not build up.
    fn_xCall3DEngine(g_st3DEngineDll.RescaleTexCoordsDll, lSlot, lCorners, a_lUV, &p_stUV->a_fUV[0][0]);
    p_stUV->lTextureSlot = lSlot;
}

template <typename tdFace>
void fn_vFlipFace(tdFace* p_stFace, int32_t lSlot)
{
    if (!p_stFace || !(p_stFace->ulFlags & TEXTURE)) return;
    if (tdstFaceUV* p_stUV = fn_p_stFaceUV(p_stFace->ulMapping)) p_stUV->lTextureSlot = lSlot;
}

} // namespace

void fn_vUpdateAnimatedTextures(int32_t lFrameTime)
{
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures) {
        if (!fn_bAnimated(st)) continue;
        st.lTimer = fn_lWrapAdd(st.lTimer, lFrameTime);
        // Several periods may pass in one frame. With a period of 100, a timer at 30 and a frame
        // of 250, the sum 280 gives 2 steps and leaves 80 for later.
        const int32_t lSteps = st.lTimer / st.lPeriod;
        if (lSteps == 0) continue;
        st.lTimer -= st.lPeriod * lSteps;
        tdstAnimatedFrames& stF = *st.p_stFrames;
        if (st.ucMode == k_ucAnimatedFlip) {
            // The same field is the frame count when flipping and the v step when scrolling, so it
            // must be read according to the mode.
            const int32_t lFrames = stF.lVStepOrFrameCount;
            // With 4 frames, frame 3 and 2 steps lead to 5 % 4 = 1. The sum is taken in 64 bits so
            // that many steps cannot overflow it.
            stF.lCurrentFrame = int32_t((int64_t(stF.lCurrentFrame) + lSteps) % lFrames);
            // A negative timer gives negative steps, and the remainder keeps that sign; adding the
            // count brings the index back into the list.
            if (stF.lCurrentFrame < 0) stF.lCurrentFrame += lFrames;
            // Placed after the frame advance: while the option is off the faces keep their slot
            // but the count runs on, so they rejoin at the current frame.
            if (stF.ucWaitForOption && !(g_ulTrackOptions & k_ulTrackAnimatedTextures)) continue;
            const int32_t lSlot = stF.p_lFrameSlots[stF.lCurrentFrame];
            for (int32_t i = 0; i < st.lTriangleCount; ++i) fn_vFlipFace(st.p_p_stTriangles[i], lSlot);
            for (int32_t i = 0; i < st.lQuadCount; ++i) fn_vFlipFace(st.p_p_stQuads[i], lSlot);
            for (int32_t i = 0; i < st.lSpriteCount; ++i)
                if (st.p_p_stSprites[i]) st.p_p_stSprites[i]->lTextureSlot = lSlot;
        } else if (st.ucMode == k_ucAnimatedScroll) {
            // All steps due are applied in one shift, so a long frame scrolls as far as several
            // short ones.
            const int32_t lDu = int32_t(int64_t(stF.lUStep) * lSteps);
            const int32_t lDv = int32_t(int64_t(stF.lVStepOrFrameCount) * lSteps);
            for (int32_t i = 0; i < st.lTriangleCount; ++i)
                fn_vScrollFace(st.p_p_stTriangles[i], st.p_a_lTriangleUV[i], 3, stF.lTextureSlot, lDu, lDv);
            for (int32_t i = 0; i < st.lQuadCount; ++i)
                fn_vScrollFace(st.p_p_stQuads[i], st.p_a_lQuadUV[i], 4, stF.lTextureSlot, lDu, lDv);
        }
    }
}
