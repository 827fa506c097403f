// The recording renderer library: every renderer export, generated from the
// interface's list, logs its call with copies of what it was given; texture
// look-ups come from the test's table; the frame routine runs the callbacks
// (background, scene, objects, 2D, overlay) and the projection is the
// renderers' shared one, so the game's culling sees a real pyramid.
#include "recording_renderer.h"

#include "exports.h"
#include "projection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>
#include <type_traits>

namespace {

// One texture the test declared: the set and name it is looked up by, the slot that answers, and
// the descriptor handed out for that slot.
struct tdstTextureRow {
    std::string szSet, szName;
    int32_t lSlot;
    tdstTextureDescriptor stDescriptor;
};

// The log in call order. Appending may move its elements, so a reference to an entry holds only
// until the next call is logged.
std::vector<tdstRecordedCall> s_a_stCalls;
std::vector<tdstTextureRow> s_a_stTextures;
// Stamped on each logged call; the frame routine changes it round every callback.
eRecordedPhase s_ePhase = E_PHASE_OUTSIDE;
tdst3DEngineCaps s_stCaps = {RES_640X480, 0};
tdstAvailableAdapters s_stAdapters;
// Links several entries: the frame routine (slot 19) sets the view values, and the projection
// (slot 13) uses them to fill the arrays that slots 1 to 5 hand out.
tdstProjectionFrame s_stFrame;
tdstProjectionArrays s_stArrays;
// Last mode given to slot 31; its width and height go into the pyramid calculation of slot 14.
tdstViewport s_stMode;

// Built at compile time by expanding the interface's list once, with each name stored at its slot
// number, so the order of the list does not matter.
constexpr std::array<const char*, k_lRendererSlotCount> k_a_szNames = [] {
    std::array<const char*, k_lRendererSlotCount> a_sz{};
#define DM_RECORDER_NAME(lSlot, name, szDecorated, tdResult, params) a_sz[lSlot] = #name;
    DM_RENDERER_EXPORTS(DM_RECORDER_NAME)
#undef DM_RECORDER_NAME
    return a_sz;
}();

// Keeps a bad count from the game from driving a huge copy: -3 becomes 0, and anything above
// NB_MAX_POINTS becomes NB_MAX_POINTS.
int32_t fn_lClampCount(int32_t lCount)
{
    return std::clamp(lCount, 0, NB_MAX_POINTS);
}

// The log needs copies because the caller may reuse its buffers after the call. Null or a count of
// zero or less gives an empty vector.
template <typename T>
std::vector<T> fn_a_xCopy(const T* p_x, int32_t lCount)
{
    if (!p_x || lCount <= 0) return {};
    return std::vector<T>(p_x, p_x + lCount);
}

// Slot -1 marks a face without a mapping, which is one with bit 4 of the flags clear or a zero
// mapping value. Otherwise just the size for the given corner count is copied over the zeroed
// record.
tdstFaceUV fn_stCopyFaceUV(uint32_t ulFlags, uintptr_t ulMapping, int32_t lCorners)
{
    tdstFaceUV st{};
    st.lTextureSlot = -1;
    if ((ulFlags & 4u) && ulMapping) std::memcpy(&st, fn_p_stFaceUV(ulMapping), fn_ulFaceUVSize(lCorners));
    return st;
}

// One overload per kind of argument the interface passes.
template <typename T>
    requires std::is_integral_v<T>
void fn_vRecordArg(tdstRecordedCall& st, T x)
{
    st.a_lInts.push_back(int64_t(x));
}
void fn_vRecordArg(tdstRecordedCall& st, float f) { st.a_fFloats.push_back(f); }
// A null text still takes a place, so the positions of the texts match the arguments.
void fn_vRecordArg(tdstRecordedCall& st, const char* sz) { st.a_szTexts.push_back(sz ? sz : "(null)"); }
void fn_vRecordArg(tdstRecordedCall& st, tdstViewport* p)
{
    if (p) st.stViewport = *p;
}
void fn_vRecordArg(tdstRecordedCall& st, const tdstCameraFrame* p)
{
    if (p) st.stFrame = *p;
}
void fn_vRecordArg(tdstRecordedCall& st, const tdstFogColor* p)
{
    if (p) st.stFogColour = *p;
}
void fn_vRecordArg(tdstRecordedCall& st, tdstPoliceQuad* p)
{
    if (p) st.stPoliceQuad = *p;
}
// Keeps the parameters as passed, pointers included, and copies the vertices separately; tests
// should read the copy.
void fn_vRecordArg(tdstRecordedCall& st, tdstProjectionParams stParams)
{
    st.stProjection = stParams;
    st.a_stVertices = fn_a_xCopy(stParams.p_stVertices, fn_lClampCount(stParams.lCount));
}
// Texture coordinates of triangles and quads share one list, triangles first: with 2 triangles,
// the first quad's are at index 2. A null object records nothing.
void fn_vRecordArg(tdstRecordedCall& st, tdstDisplayObject* p)
{
    if (!p) return;
    st.stObject = *p;
    st.a_stVertices = fn_a_xCopy(p->p_stVertices, fn_lClampCount(p->lVertexCount));
    st.a_stTriangles = fn_a_xCopy(p->p_stTriangles, fn_lClampCount(p->lTriangleCount));
    st.a_stQuads = fn_a_xCopy(p->p_stQuads, fn_lClampCount(p->lQuadCount));
    for (const tdstTriangle& stFace : st.a_stTriangles)
        st.a_stFaceUV.push_back(fn_stCopyFaceUV(stFace.ulFlags, stFace.ulMapping, 3));
    for (const tdstQuadrilatere& stFace : st.a_stQuads)
        st.a_stFaceUV.push_back(fn_stCopyFaceUV(stFace.ulFlags, stFace.ulMapping, 4));
}
// Follows the object in every display call: one colour per vertex.
void fn_vRecordArg(tdstRecordedCall& st, const tdstVertexColor* p)
{
    // The array carries no length of its own, so the count comes from the object recorded just
    // before. This relies on arguments being recorded from left to right.
    if (p && st.stObject) st.a_stColours = fn_a_xCopy(p, fn_lClampCount(st.stObject->lVertexCount));
}
// Catches the pointers without an overload of their own, such as callbacks and contexts, and logs
// the address as an integer without reading what it points to.
template <typename T>
void fn_vRecordArg(tdstRecordedCall& st, T* p)
{
    st.a_lInts.push_back(int64_t(reinterpret_cast<intptr_t>(p)));
}

// Adds the entry before its arguments are recorded, stamped with the current phase. The reference
// is good until the next call is logged.
tdstRecordedCall& fn_stLog(int32_t lSlot)
{
    tdstRecordedCall& st = s_a_stCalls.emplace_back();
    st.lSlot = lSlot;
    st.szName = k_a_szNames[lSlot];
    st.ePhase = s_ePhase;
    return st;
}

// What an entry does besides logging: by default nothing, answering the
// neutral value.
template <int lSlot>
struct tdstBehaviour {
    // Neutral means a value-initialised result: 0 for numbers, null for pointers, and nothing for
    // void. Slots that need more have a specialisation below.
    template <typename tdResult, typename... tdArgs>
    static tdResult Answer(tdstRecordedCall&, tdArgs...)
    {
        if constexpr (!std::is_void_v<tdResult>) return tdResult{};
    }
};

// Reports a single adapter, rebuilt at each call so that changes made by a caller do not last.
template <>
struct tdstBehaviour<0> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&)
    {
        s_stAdapters = {};
        s_stAdapters.ucCount = 1;
        std::strcpy(s_stAdapters.a_szName[0], "Recorder");
        return &s_stAdapters;
    }
};
// This and the next four hand out the shared projection arrays themselves, so the pointers stay
// the same while slot 13 rewrites the contents.
template <>
struct tdstBehaviour<1> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&) { return s_stArrays.a_lX3D; }
};
template <>
struct tdstBehaviour<2> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&) { return s_stArrays.a_lY3D; }
};
template <>
struct tdstBehaviour<3> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&) { return s_stArrays.a_lZ3D; }
};
template <>
struct tdstBehaviour<4> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&) { return s_stArrays.a_fX2D; }
};
template <>
struct tdstBehaviour<5> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&) { return s_stArrays.a_fY2D; }
};
// Uses the view values left by the last frame call; after a clear these are zero until slot 19 has
// run with a viewport.
template <>
struct tdstBehaviour<13> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&, tdstProjectionParams stParams)
    {
        fn_vComputeProjections(stParams, s_stFrame, s_stArrays);
    }
};
// Needs the mode from slot 31 first, as its size is what the pyramid is computed for. If either
// pointer is null, the caller's pyramid is left untouched.
template <>
struct tdstBehaviour<14> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&, const tdstCameraFrame* p_stFrame, tdstViewPyramid* p_stPyramid)
    {
        if (p_stFrame && p_stPyramid)
            fn_vCalculNormalesPyramideVision(*p_stFrame, s_stFrame, float(s_stMode.lWidth), float(s_stMode.lHeight),
                                             *p_stPyramid);
    }
};

// The frame values the renderers derive from a view (no letterbox).
void fn_vSetUpView(const tdstViewport& stView)
{
    // About 0.575, the share of the view height that a field of view of 65536 turns into focal
    // length.
    constexpr double k_dHeightFactor = 65536.0 * 8.7738536e-6;
    tdstProjectionFrame& p = s_stFrame;
    p.fClipLeft = float(stView.lLeft);
    p.fClipTop = float(stView.lTop);
    p.fClipRight = float(stView.lRight);
    p.fClipBottom = float(stView.lBottom);
    // The edges are inclusive, hence the added 1: left 0 and right 639 give a centre of 320.
    p.fCentreX = float((double(stView.lLeft) + stView.lRight + 1.0) * 0.5);
    p.fCentreY = float((double(stView.lTop) + stView.lBottom + 1.0) * 0.5);
    p.lNear = stView.lNear;
    p.lFar = stView.lFar;
    p.lFocal = int32_t(double(stView.lFieldOfView) * (double(stView.lBottom) - stView.lTop + 1.0) * k_dHeightFactor);
    p.fFocalX = p.fFocalY = float(double(p.lFocal) / 65536.0);
}

// Runs one whole frame. The view is set up before any callback, because callbacks project points
// with it. The drawing order differs from the parameter order: the background comes before the
// scene, and 2D before the overlay.
template <>
struct tdstBehaviour<19> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall& st, tdstViewport* p_stViewport, void* p_vContext,
                           tdfn_vViewCallback pfnScene, tdfn_vViewCallback pfnBackground,
                           tdfn_vViewCallback pfnObjects, tdfn_vViewCallback pfnOverlay, tdfn_v2DCallback pfn2D)
    {
        // The context is read as a camera frame, so a caller must pass one or null.
        if (p_vContext) st.stFrame = *static_cast<const tdstCameraFrame*>(p_vContext);
        if (p_stViewport) fn_vSetUpView(*p_stViewport);
        // A missing callback is skipped and leaves the phase as it was.
        const auto fn_vRun = [&](eRecordedPhase ePhase, tdfn_vViewCallback pfn) {
            if (!pfn) return;
            s_ePhase = ePhase;
            pfn(p_vContext);
        };
        fn_vRun(E_PHASE_BACKGROUND, pfnBackground);
        fn_vRun(E_PHASE_SCENE, pfnScene);
        fn_vRun(E_PHASE_OBJECTS, pfnObjects);
        if (pfn2D) {
            s_ePhase = E_PHASE_2D;
            pfn2D();
        }
        fn_vRun(E_PHASE_OVERLAY, pfnOverlay);
        // Calls logged between frames must not count as part of the overlay.
        s_ePhase = E_PHASE_OUTSIDE;
    }
};
template <>
struct tdstBehaviour<25> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&, const char* szSet, const char* szTexture)
    {
        // Names match without regard to case, and the first matching row wins. An unknown or null
        // name falls through to -1.
        for (const tdstTextureRow& stRow : s_a_stTextures)
            if (szSet && szTexture && strcasecmp(stRow.szSet.c_str(), szSet) == 0 &&
                strcasecmp(stRow.szName.c_str(), szTexture) == 0)
                return stRow.lSlot;
        return -1;
    }
};
template <>
struct tdstBehaviour<26> {
    // The pointer leads into the test's table, so it holds until the table is replaced or cleared.
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&, int32_t lSlot)
    {
        for (tdstTextureRow& stRow : s_a_stTextures)
            if (stRow.lSlot == lSlot) return &stRow.stDescriptor;
        return nullptr;
    }
};
template <>
struct tdstBehaviour<29> {
    template <typename tdResult, typename... tdArgs>
    static tdResult Answer(tdstRecordedCall&, tdArgs...) { return &s_stCaps; }
};
template <>
struct tdstBehaviour<31> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall&, tdstViewport* p_stViewport)
    {
        if (p_stViewport) s_stMode = *p_stViewport;
        return 1;
    }
};
// The sprite pointer itself is logged as a mere address, so the sprites are copied here, where the
// count is known.
template <>
struct tdstBehaviour<39> {
    template <typename tdResult>
    static tdResult Answer(tdstRecordedCall& st, tdstSprite3D* p_stSprites, int32_t lCount, int32_t)
    {
        st.a_stSprites = fn_a_xCopy(p_stSprites, std::clamp(lCount, 0, NB_MAX_POINTS));
    }
};

template <int lSlot, typename tdFn>
struct tdstRecorder;
// Takes a function pointer type apart into result and arguments, so each export gets a Call with
// exactly the signature the interface lists.
template <int lSlot, typename tdResult, typename... tdArgs>
struct tdstRecorder<lSlot, tdResult (*)(tdArgs...)> {
    static tdResult Call(tdArgs... args)
    {
        // The entry is logged and its arguments recorded before the behaviour runs, so a frame
        // call stands ahead of the calls its callbacks make.
        tdstRecordedCall& st = fn_stLog(lSlot);
        (fn_vRecordArg(st, args), ...);
        // The callbacks of a frame log more calls: work on a stable index.
        const size_t ulIndex = s_a_stCalls.size() - 1;
        // Callbacks may grow the log and move its entries while slot 19 is still running, so it
        // works on a copy. Afterwards the camera frame, the one field it fills, is written back by
        // index.
        if constexpr (lSlot == 19) {
            tdstRecordedCall stCopy = st;
            tdstBehaviour<lSlot>::template Answer<tdResult>(stCopy, args...);
            s_a_stCalls[ulIndex].stFrame = stCopy.stFrame;
        } else {
            return tdstBehaviour<lSlot>::template Answer<tdResult>(s_a_stCalls[ulIndex], args...);
        }
    }
};

// Gives the live log, not a snapshot: later calls and a clear show through the same pointer.
const std::vector<tdstRecordedCall>* fn_p_stRecorderCalls()
{
    return &s_a_stCalls;
}

// Returns the recorder to its starting state between tests, including the textures and
// capabilities a test set. The projection arrays keep their old contents until the next
// projection.
void fn_vRecorderClear()
{
    s_a_stCalls.clear();
    s_a_stTextures.clear();
    s_ePhase = E_PHASE_OUTSIDE;
    s_stCaps = {RES_640X480, 0};
    s_stFrame = {};
    s_stMode = {};
}

// Replaces the whole table; a null row pointer just empties it. Set and texture names must not be
// null, as they are copied into strings.
void fn_vRecorderTextures(const tdstRecorderTexture* a_stRows, int32_t lCount)
{
    s_a_stTextures.clear();
    for (int32_t i = 0; a_stRows && i < lCount; ++i) {
        tdstTextureRow stRow{a_stRows[i].szSet, a_stRows[i].szName, a_stRows[i].lSlot, {}};
        // One byte less than the field is copied, and the descriptor starts zeroed, so a long name
        // is cut but still ends in a zero.
        std::strncpy(stRow.stDescriptor.szName, a_stRows[i].szName, sizeof stRow.stDescriptor.szName - 1);
        stRow.stDescriptor.lRight = stRow.stDescriptor.lBottom = 255;
        stRow.stDescriptor.wSwapGroup = -1;
        s_a_stTextures.push_back(stRow);
    }
}

void fn_vRecorderCaps(uint8_t ucFeatures)
{
    // Changes the features alone and keeps the resolution; a clear puts them back to 0.
    s_stCaps.ucFeatures = ucFeatures;
}

} // namespace

// The extra parentheses keep the comma between the template arguments from splitting the macro's
// argument in two.
#define DM_RECORDER_EXPORT(lSlot, name, szDecorated, tdResult, params) \
    DM_EXPORT(szDecorated, (tdstRecorder<lSlot, tdfn_##name>::Call))
// Besides the renderer's own entries, the library exports four that let a test read the log, clear
// it, and set textures and capabilities.
DM_EXPORTS_BEGIN
DM_RENDERER_EXPORTS(DM_RECORDER_EXPORT)
DM_EXPORT(DM_RECORDER_CALLS, fn_p_stRecorderCalls)
DM_EXPORT(DM_RECORDER_CLEAR, fn_vRecorderClear)
DM_EXPORT(DM_RECORDER_TEXTURES, fn_vRecorderTextures)
DM_EXPORT(DM_RECORDER_CAPS, fn_vRecorderCaps)
DM_EXPORTS_END
#undef DM_RECORDER_EXPORT

DM_VERSION_BEGIN("04090000")
DM_VERSION("FileDescription", "Recording renderer")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS()
