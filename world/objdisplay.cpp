// world/objdisplay.cpp — object drawing and lighting.
#include "objdisplay.h"
#include "camera.h"
#include "enginedll.h"
#include "halo.h"
#include "lighting.h"
#include "particles.h"
#include "viewport.h"
#include "world_internal.h"

#include "options.h"

#include <algorithm>
#include <cstring>

// Turns one mesh object into calls of the 3D engine. A draw function tests the object, copies its
// fields into a descriptor, has the engine project the vertices and then hands the descriptor and
// one colour per vertex to the face calls. Those colours come from fills that add or copy the
// light colours held here, so the light colours have to be set before an object is drawn. The
// vertex colour array is shared by all draws and keeps the last object's values until the next
// fill. The ground light query reads the same light colours, while the model instance registry
// stands apart from the drawing.
tdstVertexColor g_a_stVertexColours[NB_MAX_POINTS];
tdstVertexColor g_a_stLightColours[3];
tdstVertexColor g_stCarLightColour;

void fn_vSetLightColour(int32_t lIndex, const tdstVertexColor& stColour) { g_a_stLightColours[lIndex] = stColour; }
void fn_vSetCarLightColour(const tdstVertexColor& stColour) { g_stCarLightColour = stColour; }
tdstModelInstances g_a_stModelInstances;

namespace {

int32_t s_lFrameDelta = 0;
uint8_t s_ucFrameTag = 0;

constexpr int32_t k_lMaxLight = 1023;
// These two are bits of g_ulTrackOptions, not of the descriptor: bit 2 means reflections there but
// chrome in the descriptor flags below.
constexpr uint32_t k_ulTrackParticles = 1u << 0;
constexpr uint32_t k_ulTrackReflections = 1u << 2;

// Descriptor bits the game decides.
constexpr uint32_t k_ulDrawOpaqueNow = 1u << 1;
// The mapped draw only clears this bit and the next one and never sets them, so an object gets a
// map only if its own ulFlags already ask for it.
constexpr uint32_t k_ulDrawChrome = 1u << 2;
constexpr uint32_t k_ulDrawEnvironment = 1u << 3;
constexpr uint32_t k_ulDrawGeneratedEnv = 1u << 4;
constexpr uint32_t k_ulDrawReverseCull = 1u << 5;

int32_t fn_lClampLight(int32_t lValue)
{
    return std::clamp(lValue, 0, k_lMaxLight);
}

tdstVertexColor fn_stClamped(const tdstVertexColor& st)
{
    return {fn_lClampLight(st.lRed), fn_lClampLight(st.lGreen), fn_lClampLight(st.lBlue)};
}

// A null object or a negative count gives 0 and a larger count stops at NB_MAX_POINTS, so a fill
// cannot run past g_a_stVertexColours.
int32_t fn_lVertexCount(const tdstObject3D* p_stObject)
{
    return p_stObject ? std::clamp<int32_t>(p_stObject->wNbVertices, 0, NB_MAX_POINTS) : 0;
}

// Subtracts in 64 bits because two far apart 32-bit coordinates could overflow a signed
// subtraction; the result is then cut back to 32 bits.
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {int32_t(int64_t(a.x) - b.x), int32_t(int64_t(a.y) - b.y), int32_t(int64_t(a.z) - b.z)};
}

// Reads both pointers untested and passes the raw vertex count to the engine, so callers go
// through fn_bDrawable first.
void fn_vProject(const tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame)
{
    tdstProjectionParams stParams{};
    stParams.lCount = p_stObject->wNbVertices;
    stParams.p_stVertices = p_stObject->p_stVertices;
    fn_vObjectToCameraSpace(p_stObject->stOrientation, p_stObject->stPosition, *p_stFrame, stParams);
    stParams.lFlags = 7;
    fn_xCall3DEngine(g_st3DEngineDll.ComputeProjections, stParams);
}

// Builds the descriptor from zero, so a field not set here stays 0. The flags are a copy the draw
// functions may change without touching the object, but the vertex, normal and face pointers still
// refer to the object's own arrays.
tdstDisplayObject fn_stDescriptor(tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame)
{
    tdstDisplayObject st{};
    st.ulFlags = p_stObject->ulFlags;
    st.lShadingKind = p_stObject->lKind;
    st.lVertexCount = p_stObject->wNbVertices;
    st.lTriangleCount = p_stObject->wNbTriangles;
    st.lQuadCount = p_stObject->wNbQuads;
    st.p_stVertices = p_stObject->p_stVertices;
    st.p_stNormals = p_stObject->p_stVertexNormals;
    st.p_stTriangles = p_stObject->p_stTriangles;
    st.p_stQuads = p_stObject->p_stQuads;
    // The vector from the camera to the object is turned by the transposed orientation, which for
    // a pure rotation is its inverse, so the offset ends up in the object's axes like the
    // vertices.
    fn_vMulTransposeMatrixVector(p_stObject->stOrientation, fn_stSub(p_stObject->stPosition, p_stFrame->stPosition),
                                 st.stEyeOffset);
    st.stViewDirection = p_stFrame->stOrientation.a_stRow[2];
    // -1 stands for no texture. The plain and quad draws keep it; the mapped draw puts the
    // object's own textures in its place.
    st.lChromeTexture = -1;
    st.lEnvTexture = -1;
    return st;
}

// The renderer arrays and the colour array hold NB_MAX_POINTS vertices.
bool fn_bDrawable(const tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame)
{
    // A count of exactly NB_MAX_POINTS passes; one vertex more and the whole object is left out
    // rather than drawn in part.
    return p_stObject && p_stFrame && p_stObject->wNbVertices <= NB_MAX_POINTS;
}

} // namespace

// The values stay in force for every later fn_vDisplayObject3D call until they are set again or
// cleared.
void fn_vSetDisplayFrameStamp(int32_t lFrameDelta, uint8_t ucFrameTag)
{
    s_lFrameDelta = lFrameDelta;
    s_ucFrameTag = ucFrameTag;
}

// Also empties the model instance registry, so pointers that fn_p_stRegisterModelInstance gave out
// earlier then point to zeroed slots.
void fn_vClearObjectDisplay()
{
    std::fill(std::begin(g_a_stVertexColours), std::end(g_a_stVertexColours), tdstVertexColor{});
    std::fill(std::begin(g_a_stLightColours), std::end(g_a_stLightColours), tdstVertexColor{});
    g_stCarLightColour = {};
    s_lFrameDelta = 0;
    s_ucFrameTag = 0;
    g_a_stModelInstances = {};
}

tdstVertexColor* fn_vFillConstantLight(const tdstObject3D* p_stObject, tdstVertexColor* a_stColours)
{
    if (!a_stColours) return a_stColours;
    // The second light colour serves objects with vertex lights or ucSecondLight set, the first
    // all others. When fn_vFillVertexLight falls back to this fill there are no vertex lights, so
    // ucSecondLight alone decides.
    const tdstVertexColor stColour = fn_stClamped(g_a_stLightColours[p_stObject && (p_stObject->p_stVertexLights || p_stObject->ucSecondLight) ? 1 : 0]);
    return std::fill_n(a_stColours, fn_lVertexCount(p_stObject), stColour);
}

void fn_vFillVertexLight(const tdstObject3D* p_stObject, tdstVertexColor* a_stColours)
{
    if (!a_stColours) return;
    // A null object takes this path too; its vertex count is 0, so the constant fill writes
    // nothing.
    if (!p_stObject || !p_stObject->p_stVertexLights) {
        fn_vFillConstantLight(p_stObject, a_stColours);
        return;
    }
    for (int32_t v = 0; v < fn_lVertexCount(p_stObject); ++v) {
        const tdstVertexLight& stLight = p_stObject->p_stVertexLights[v];
        const tdstVertexColor& stBase = g_a_stLightColours[stLight.wSelector != 0 ? 1 : 0];
        // The vertex's own light is added to the base colour its selector picks, and the sum is
        // clamped: a base red of 900 with 200 added gives 1100, stored as 1023.
        a_stColours[v] = fn_stClamped({stBase.lRed + stLight.wRed, stBase.lGreen + stLight.wGreen,
                                       stBase.lBlue + stLight.wBlue});
    }
}

tdstVertexColor* fn_vFillCarLight(const tdstObject3D* p_stObject, tdstVertexColor* a_stColours)
{
    if (!a_stColours) return a_stColours;
    return std::fill_n(a_stColours, fn_lVertexCount(p_stObject), fn_stClamped(g_stCarLightColour));
}

void fn_vComputeObjectLight(const tdstObject3D* p_stObject, const tdstCameraFrame*)
{
    if (!p_stObject) return;
    // A kind without a case leaves the shared array as it is, so the draw that follows uses
    // whatever colours were last written there.
    switch (p_stObject->lKind) {
    case k_lObjectSector: fn_vFillVertexLight(p_stObject, g_a_stVertexColours); break;
    case k_lObjectCarPart: fn_vFillCarLight(p_stObject, g_a_stVertexColours); break;
    case k_lObjectDecor:
    case 64:
    case k_lObjectAnimation: fn_vFillConstantLight(p_stObject, g_a_stVertexColours); break;
    default: break;
    }
}

namespace {

// The object's sphere against the working camera's pyramid, forward.
bool fn_bObjectInView(const tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame)
{
    // The pyramid test takes the sphere's centre relative to the camera position, so the offset is
    // formed first.
    const tdstVector3D d = fn_stSub(p_stObject->stPosition, p_stFrame->stPosition);
    return fn_bSphereInViewPyramid(d.x, d.y, d.z, p_stObject->lRadius, p_stFrame, k_ulSphereForward) != 0;
}

} // namespace

void fn_vDisplayObject3D(tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame, const tdstSector*,
                         uint32_t ulFlags)
{
    // Bit 0 of ulFlags is the draw switch; without it nothing happens, neither halos nor emitters.
    if (!(ulFlags & 1) || !fn_bDrawable(p_stObject, p_stFrame)) return;
    if (p_stObject->lKind != k_lObjectSector && p_stObject->lKind != k_lObjectMenuView &&
        !fn_bObjectInView(p_stObject, p_stFrame))
        return;
    tdstDisplayObject stDisplay = fn_stDescriptor(p_stObject, p_stFrame);
    stDisplay.ulFlags &= ~k_ulDrawOpaqueNow;
    // The object's own bit for the generated environment is dropped and the track option decides
    // alone: option bit 2 set gives descriptor bit 4 set.
    stDisplay.ulFlags = (stDisplay.ulFlags & ~k_ulDrawGeneratedEnv) |
                        ((g_ulTrackOptions & k_ulTrackReflections) ? k_ulDrawGeneratedEnv : 0);
    fn_vProject(p_stObject, p_stFrame);
    // The fill has to come before the two draw calls, since both read g_a_stVertexColours and it
    // may still hold another object's light.
    fn_vComputeObjectLight(p_stObject, p_stFrame);
    fn_xCall3DEngine(g_st3DEngineDll.DisplayTriangles, &stDisplay, g_a_stVertexColours);
    fn_xCall3DEngine(g_st3DEngineDll.DisplayQuadrilateres, &stDisplay, g_a_stVertexColours);
    // Halos and emitters are reached only by objects that passed the tests above, so one outside
    // the view adds neither in this call.
    fn_vCollectObjectHalos(p_stObject, &p_stObject->stOrientation, &p_stObject->stPosition, nullptr);
    if (g_ulTrackOptions & k_ulTrackParticles) fn_vRunObjectEmitters(p_stObject, s_lFrameDelta, p_stFrame, s_ucFrameTag);
}

void fn_vDisplayObject3DMapped(tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame, const tdstSector*,
                               bool bChrome, bool bTransparency, uint32_t ulFlags)
{
    if (!fn_bDrawable(p_stObject, p_stFrame)) return;
    tdstDisplayObject stDisplay = fn_stDescriptor(p_stObject, p_stFrame);
    uint32_t& ulDraw = stDisplay.ulFlags;
    // A transparent draw clears the bit and any other sets it, whatever the object's flags held.
    ulDraw = bTransparency ? ulDraw & ~k_ulDrawOpaqueNow : ulDraw | k_ulDrawOpaqueNow;
    // Chrome needs three things at once: the bit in the object's flags, bChrome, and a chrome
    // texture other than -1.
    if (!bChrome || p_stObject->lChromeTexture == -1) ulDraw &= ~k_ulDrawChrome;
    if (p_stObject->lEnvTexture == -1 || !g_bViewEnvironmentMaps) ulDraw &= ~k_ulDrawEnvironment;
    // Bit 0 of ulFlags means reversed culling here, not the draw switch it is in
    // fn_vDisplayObject3D.
    ulDraw = (ulDraw & ~k_ulDrawReverseCull) | ((ulFlags & 1) ? k_ulDrawReverseCull : 0);

    // The light in the object's axes and the two chrome axes across it.
    fn_lNormalizeVector(g_stLightDirection);
    tdstVector3D L, U, V;
    fn_vMulTransposeMatrixVector(p_stObject->stOrientation, g_stLightDirection, L);
    // U is perpendicular to the light and to the object's z axis, V to the light and to U. The
    // 65535 is 1.0 in 16.16 less one unit.
    fn_vCrossProduct(L, tdstVector3D{0, 0, 65535}, U);
    fn_vCrossProduct(L, U, V);
    stDisplay.a_stChromeAxis[0] = U;
    stDisplay.a_stChromeAxis[1] = V;
    for (int a = 0; a < 3; ++a) stDisplay.a_lGameWords[6 + a] = L[a];
    stDisplay.p_stOrientation = &p_stObject->stOrientation;
    // The shift divides by 32: a coordinate of 0x10000 becomes 2048.
    for (int a = 0; a < 3; ++a) stDisplay.a_lPositionBy32[a] = p_stObject->stPosition[a] >> 5;
    stDisplay.lChromeTexture = p_stObject->lChromeTexture;
    stDisplay.lEnvTexture = p_stObject->lEnvTexture;

    fn_vProject(p_stObject, p_stFrame);
    fn_vComputeObjectLight(p_stObject, p_stFrame);
    fn_xCall3DEngine(g_st3DEngineDll.DisplayTrianglesCar, &stDisplay, g_a_stVertexColours);
    fn_xCall3DEngine(g_st3DEngineDll.DisplayQuadrilateresCar, &stDisplay, g_a_stVertexColours);
}

// Draws quads only and does no light fill of its own: with null a_stColours the caller must have
// filled g_a_stVertexColours for this object beforehand.
void fn_vDisplayQuadObject(tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame,
                           const tdstVertexColor* a_stColours)
{
    if (!fn_bDrawable(p_stObject, p_stFrame)) return;
    const int32_t lKind = p_stObject->lKind;
    // Sectors, decor and skids are drawn without the sphere test; other kinds must be in view.
    if (lKind != k_lObjectSector && lKind != k_lObjectDecor && lKind != k_lObjectSkid &&
        !fn_bObjectInView(p_stObject, p_stFrame))
        return;
    tdstDisplayObject stDisplay = fn_stDescriptor(p_stObject, p_stFrame);
    stDisplay.ulFlags &= ~k_ulDrawOpaqueNow;
    fn_vProject(p_stObject, p_stFrame);
    fn_xCall3DEngine(g_st3DEngineDll.DisplayQuadrilateres, &stDisplay,
                     a_stColours ? a_stColours : static_cast<const tdstVertexColor*>(g_a_stVertexColours));
}

// The colour is written only at the very end, so each false return leaves it as it was.
bool fn_bComputeGroundFaceLight(const tdstObject3D* p_stGround, int32_t lFace, const tdstVector3D& stContact,
                                tdstVertexColor* p_stColour)
{
    if (!p_stGround || !p_stColour || !p_stGround->p_stVertices || !p_stGround->p_stVertexLights) return false;
    const int32_t lVertices = p_stGround->wNbVertices;
    // One number carries both face kinds: 0x10003 is quad 3, plain 3 is triangle 3.
    const bool bQuad = (lFace & k_lGroundFaceQuad) != 0;
    const int32_t lIndex = lFace & ~k_lGroundFaceQuad;
    uint16_t a_uwCorner[3];
    if (bQuad) {
        if (!p_stGround->p_stQuads || lIndex < 0 || lIndex >= p_stGround->wNbQuads) return false;
        const tdstQuadrilatere& stQuad = p_stGround->p_stQuads[lIndex];
        // All four corners are checked before one is used, because the choice of the half already
        // reads vertices 0 and 2.
        for (uint16_t uw : stQuad.a_uwVertex)
            if (uw >= lVertices) return false;
        const tdstVertex3D* q = p_stGround->p_stVertices;
        const uint16_t* i = stQuad.a_uwVertex;
        tdstVector3D stCross;
        fn_vCrossProduct(fn_stSub(q[i[2]], q[i[0]]), fn_stSub(stContact, q[i[0]]), stCross);
        // The sign tells on which side of the diagonal from corner 0 to corner 2 the contact lies.
        // On corner 3's side, or on the diagonal itself, the half 0, 2, 3 is taken, otherwise 0,
        // 1, 2.
        if (fn_lDotProduct(stCross, stQuad.stNormal) >= 0) {
            a_uwCorner[0] = i[0], a_uwCorner[1] = i[2], a_uwCorner[2] = i[3];
        } else {
            a_uwCorner[0] = i[0], a_uwCorner[1] = i[1], a_uwCorner[2] = i[2];
        }
    } else {
        if (!p_stGround->p_stTriangles || lIndex < 0 || lIndex >= p_stGround->wNbTriangles) return false;
        const tdstTriangle& stTriangle = p_stGround->p_stTriangles[lIndex];
        for (int c = 0; c < 3; ++c) {
            if (stTriangle.a_uwVertex[c] >= lVertices) return false;
            a_uwCorner[c] = stTriangle.a_uwVertex[c];
        }
    }

    const tdstVertex3D* v = p_stGround->p_stVertices;
    const tdstVector3D e1 = fn_stSub(v[a_uwCorner[1]], v[a_uwCorner[0]]);
    const tdstVector3D e2 = fn_stSub(v[a_uwCorner[2]], v[a_uwCorner[0]]);
    const tdstVector3D p = fn_stSub(stContact, v[a_uwCorner[0]]);
    // Only x and y enter, so the position is solved in plan and the contact's height has no
    // influence on the weights.
    const int32_t D = fn_lFixMul(e1.y, e2.x) - fn_lFixMul(e1.x, e2.y);
    // A face vertical in plan has no position across it: keep the colour.
    if (D == 0) return false;
    const float k = 65536.0f / float(D);
    // u is the weight of the second corner and w that of the third, both 16.16. With e1 = (2, 0),
    // e2 = (0, 2) and p = (0.5, 1), D is -4, u is -1 / -4 = 0.25 and w is -2 / -4 = 0.5.
    const int32_t u = int32_t(k * float(fn_lFixMul(p.y, e2.x) - fn_lFixMul(p.x, e2.y)));
    const int32_t w = int32_t(k * float(fn_lFixMul(e1.y, p.x) - fn_lFixMul(e1.x, p.y)));

    tdstVertexColor a_stCorner[3];
    for (int c = 0; c < 3; ++c) {
        const tdstVertexLight& stLight = p_stGround->p_stVertexLights[a_uwCorner[c]];
        const tdstVertexColor& stBase = g_a_stLightColours[stLight.wSelector != 0 ? 1 : 0];
        // The corner sums stay unclamped here; only the interpolated result is limited.
        a_stCorner[c] = {stBase.lRed + stLight.wRed, stBase.lGreen + stLight.wGreen, stBase.lBlue + stLight.wBlue};
    }
    const auto fn_lChannel = [&](int32_t tdstVertexColor::*pChannel) {
        const int32_t a = a_stCorner[0].*pChannel;
        // With corners 100, 300 and 500, u = 0.25 and w = 0.5 the channel is 100 + 50 + 200 = 350.
        // A contact outside the triangle extrapolates, and the clamp then holds the channel in
        // range.
        return fn_lClampLight(a + fn_lFixMul(u, a_stCorner[1].*pChannel - a) + fn_lFixMul(w, a_stCorner[2].*pChannel - a));
    };
    *p_stColour = {fn_lChannel(&tdstVertexColor::lRed), fn_lChannel(&tdstVertexColor::lGreen),
                   fn_lChannel(&tdstVertexColor::lBlue)};
    return true;
}

// Nothing is allocated: the registry is emptied and its static storage returned, so the caller
// must not free it.
tdstModelInstances* fn_p_stAllocModelInstances()
{
    g_a_stModelInstances = {};
    return &g_a_stModelInstances;
}

tdstModelInstance* fn_p_stRegisterModelInstance(const tdstModelInstance* p_stInstance)
{
    tdstModelInstances& st = g_a_stModelInstances;
    if (!p_stInstance || st.lCount < 0 || st.lCount >= k_lMaxModelInstances) return nullptr;
    const int32_t i = st.lCount++;
    tdstModelInstance& stSlot = st.a_stSlot[i];
    // The whole record is copied first and the two pointers replaced afterwards; the other way
    // round the copy would bring the caller's pointers back.
    stSlot = *p_stInstance;
    // A null block or frame is replaced by a zeroed one, so both pointers of a registered copy can
    // be followed.
    st.a_stBlock[i] = p_stInstance->p_stBlock ? *p_stInstance->p_stBlock : std::array<uint8_t, 60>{};
    st.a_stFrame[i] = p_stInstance->p_stFrame ? *p_stInstance->p_stFrame : tdstFrame3D{};
    stSlot.p_stBlock = &st.a_stBlock[i];
    stSlot.p_stFrame = &st.a_stFrame[i];
    return &stSlot;
}

// Resets the count only. Old slots keep their contents until new registrations overwrite them,
// unlike fn_p_stAllocModelInstances, which zeroes them.
void fn_vClearModelInstances()
{
    g_a_stModelInstances.lCount = 0;
}
