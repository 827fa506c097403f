// world/object3d.cpp — whole-object operations of the mesh record: the
// preparation after loading, the face order for drawing and the car parts'
// mirror and maps.
#include "object3d.h"
#include "enginedll.h"
#include "texset.h"

#include "fatal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

// Works on whole mesh records in place, through templates that treat triangles and quads alike.
// Preparation drops faces without a usable normal, builds vertex normals from the drawn faces left
// and takes the radius from the bounding box computed here, which is all zero for an object
// without vertices. Sorting reorders the face arrays by shading kind and texture and needs the
// texture pages loaded, since it looks descriptors up in them. Car parts can be mirrored across y
// and given map flags by name, and a static one-quad object can be built as a default shape.
void fn_vGetObjectBoundingBox(const tdstObject3D* p_stObject, tdstVector3D* p_stMin, tdstVector3D* p_stMax)
{
    tdstVector3D stMin = {INT32_MAX, INT32_MAX, INT32_MAX};
    tdstVector3D stMax = {-INT32_MAX, -INT32_MAX, -INT32_MAX};
    const int32_t lCount = p_stObject && p_stObject->p_stVertices ? p_stObject->wNbVertices : 0;
    if (lCount <= 0) {
        stMin = stMax = {0, 0, 0};
    }
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstVertex3D& v = p_stObject->p_stVertices[i];
        for (int a = 0; a < 3; ++a) {
            stMin[a] = std::min(stMin[a], v[a]);
            stMax[a] = std::max(stMax[a], v[a]);
        }
    }
    if (p_stMin) *p_stMin = stMin;
    if (p_stMax) *p_stMax = stMax;
}

namespace {

// The corner count is a compile-time constant, so the if constexpr branches below keep only the
// call that fits the face type.
template <typename tdFace>
constexpr int k_iCorners = std::is_same_v<tdFace, tdstQuadrilatere> ? 4 : 3;

// The second parameter only selects the overload; callers pass a typed null. The results are
// references, which lets the templates lower the object's own face count.
tdstTriangle*& fn_rFaces(tdstObject3D* p_stObject, tdstTriangle*) { return p_stObject->p_stTriangles; }
tdstQuadrilatere*& fn_rFaces(tdstObject3D* p_stObject, tdstQuadrilatere*) { return p_stObject->p_stQuads; }
int16_t& fn_rFaceCount(tdstObject3D* p_stObject, tdstTriangle*) { return p_stObject->wNbTriangles; }
int16_t& fn_rFaceCount(tdstObject3D* p_stObject, tdstQuadrilatere*) { return p_stObject->wNbQuads; }

// Repeated or out-of-range indices, or two corners at one place (whose edge
// the normal routine could not normalise): no face to keep. Otherwise the
// normal routine decides, and its normal stays in the face.
template <typename tdFace>
bool fn_bFaceIsDegenerate(tdFace& stFace, const tdstObject3D* p_stObject)
{
    constexpr int n = k_iCorners<tdFace>;
    const tdstVertex3D* a_stV = p_stObject->p_stVertices;
    for (int i = 0; i < n; ++i) {
        // A negative vertex count is taken as 0, which puts every index out of range. This test
        // comes before the position comparison, so no vertex is read through a bad index.
        if (stFace.a_uwVertex[i] >= uint16_t(std::max<int16_t>(p_stObject->wNbVertices, 0)) || !a_stV) return true;
        for (int j = 0; j < i; ++j)
            if (stFace.a_uwVertex[i] == stFace.a_uwVertex[j] ||
                a_stV[stFace.a_uwVertex[i]] == a_stV[stFace.a_uwVertex[j]])
                return true;
    }
    // The record carries the address of the face's own stNormal, which is how the computed normal
    // gets into the face.
    const tdstGroundFace stGround{&stFace.stNormal, stFace.ulFlags, stFace.a_uwVertex, nullptr};
    if constexpr (n == 4)
        return !fn_bQuadFaceNormal(stGround, a_stV);
    else
        return !fn_bFaceNormal(stGround, a_stV);
}

template <typename tdFace>
void fn_vRemoveDegenerateFaces(tdstObject3D* p_stObject)
{
    tdFace* a_stFace = fn_rFaces(p_stObject, (tdFace*)nullptr);
    int16_t& wCount = fn_rFaceCount(p_stObject, (tdFace*)nullptr);
    // Without an array the count is forced to 0, so later loops over the count find no faces.
    if (!a_stFace) {
        wCount = 0;
        return;
    }
    int32_t i = 0;
    while (i < wCount) {
        if (!fn_bFaceIsDegenerate(a_stFace[i], p_stObject)) {
            ++i;
            continue;
        }
        // The number traced is the index in the array as already shortened, so after a deletion it
        // is lower than the face's place in the loaded data.
        char szTrace[96];
        if constexpr (k_iCorners<tdFace> == 4)
            std::snprintf(szTrace, sizeof szTrace, "Quadrilatere %d of object %.32s deleted", int(i),
                          p_stObject->szName);
        else
            std::snprintf(szTrace, sizeof szTrace, "Triangle %d of object %.32s deleted.", int(i), p_stObject->szName);
        fn_p_vDebugTrace(szTrace);
        // Closes the gap and keeps the order. i stays put because the next face has moved into it:
        // with A, B, C and B bad, the array becomes A, C and index 1 is tested again for C.
        std::move(a_stFace + i + 1, a_stFace + wCount, a_stFace + i);
        --wCount;
    }
}

// Adds each drawn face's stored normal to its corners, with no weight for the face's size. The
// corner indices are used unchecked, so fn_vRemoveDegenerateFaces has to run before.
template <typename tdFace>
void fn_vAddFaceNormals(tdstObject3D* p_stObject, std::vector<int64_t>& a_lSum)
{
    const tdFace* a_stFace = fn_rFaces(p_stObject, (tdFace*)nullptr);
    const int32_t lCount = fn_rFaceCount(p_stObject, (tdFace*)nullptr);
    for (int32_t f = 0; a_stFace && f < lCount; ++f) {
        if (!(a_stFace[f].ulFlags & k_ulFaceDrawn)) continue;
        for (int c = 0; c < k_iCorners<tdFace>; ++c)
            for (int a = 0; a < 3; ++a)
                a_lSum[size_t(a_stFace[f].a_uwVertex[c]) * 3 + size_t(a)] += a_stFace[f].stNormal[a];
    }
}

// Triangles and quads go into one common sum before anything is normalised, so a vertex shared by
// both kinds gets one smooth normal. The 64-bit sums keep many faces at one vertex from
// overflowing.
void fn_vComputeVertexNormals(tdstObject3D* p_stObject)
{
    const int32_t lVertices = p_stObject->wNbVertices;
    if (lVertices <= 0 || !p_stObject->p_stVertexNormals) return;
    std::vector<int64_t> a_lSum(size_t(lVertices) * 3, 0);
    fn_vAddFaceNormals<tdstTriangle>(p_stObject, a_lSum);
    fn_vAddFaceNormals<tdstQuadrilatere>(p_stObject, a_lSum);
    for (int32_t v = 0; v < lVertices; ++v) {
        tdstVector3D stSum;
        for (int a = 0; a < 3; ++a)
            stSum[a] = int32_t(std::clamp<int64_t>(a_lSum[size_t(v) * 3 + size_t(a)], -INT32_MAX, INT32_MAX));
        const int32_t lLength = Norme(stSum);
        tdstVector3D& stNormal = p_stObject->p_stVertexNormals[v];
        // A vertex that no drawn face uses, or whose face normals cancel out, has no direction; it
        // gets the unit x axis, which also avoids a division by zero.
        if (lLength == 0) {
            stNormal = {FIX_ONE, 0, 0};
            continue;
        }
        // Scales the sum to length 1.0 in 16.16, in 64 bits because the product exceeds 32.
        // Normals along x and z sum to (65536, 0, 65536) with a length of about 92681, and each of
        // the two parts becomes about 46341, or 0.707.
        for (int a = 0; a < 3; ++a) stNormal[a] = int32_t((int64_t(stSum[a]) * 65536) / lLength);
    }
}

} // namespace

void fn_vInitObject3D(tdstObject3D* p_stObject)
{
    if (!p_stObject) return;
    // The order matters: the removal also computes the face normals and checks the indices, and
    // the vertex normals rely on both.
    fn_vRemoveDegenerateFaces<tdstTriangle>(p_stObject);
    fn_vRemoveDegenerateFaces<tdstQuadrilatere>(p_stObject);
    fn_vComputeVertexNormals(p_stObject);

    // An object without vertices has no extent at all.
    p_stObject->lRadius = 0;
    if (p_stObject->wNbVertices > 0 && p_stObject->p_stVertices) {
        tdstVector3D stMin, stMax, stHalf;
        fn_vGetObjectBoundingBox(p_stObject, &stMin, &stMax);
        for (int a = 0; a < 3; ++a) stHalf[a] = int32_t((int64_t(stMax[a]) - stMin[a]) >> 1);
        // The radius is half the diagonal of the bounding box: a box of 6 by 8 by 0 has halves 3,
        // 4 and 0 and a radius of 5.
        p_stObject->lRadius = Norme(stHalf);
    }
    // Placement, prism and vertex lights are reset here, so they must be assigned after this call.
    // The two pointers are dropped without being freed.
    p_stObject->stOrientation = k_stIdentityMatrix;
    p_stObject->stPosition = {0, 0, 0};
    p_stObject->p_stPrisme = nullptr;
    p_stObject->p_stVertexLights = nullptr;
}

namespace {

template <typename tdFace>
bool fn_bDrawnTextured(const tdFace& stFace)
{
    return (stFace.ulFlags & k_ulFaceDrawn) && (stFace.ulFlags & TEXTURE);
}

template <typename tdFace>
uint16_t fn_uwFaceSlot(const tdFace& stFace)
{
    const tdstFaceUV* p_stUV = fn_p_stFaceUV(stFace.ulMapping);
    // A face without a mapping record gets the highest slot number and so sorts behind the other
    // textured faces.
    return p_stUV ? uint16_t(p_stUV->lTextureSlot) : uint16_t(0xFFFF);
}

// The set-local number of the page whose descriptor array holds the
// descriptor; -1 when no loaded page holds it.
int32_t fn_lTexturePageOf(const tdstTextureDescriptor* p_stDescriptor)
{
    if (!p_stDescriptor) return -1;
    const tdstTextureProjectDirectory& stDir = g_stTextureProjectDirectory;
    const int32_t lPages = std::clamp(stDir.lPageCount, 0, NB_MAX_TEXTURE_PAGES);
    for (int32_t p = 0; p < lPages; ++p) {
        const tdstTexturePage& stPage = stDir.a_stPage[p];
        if (!stPage.p_stDescriptors || stPage.lTextureCount <= 0) continue;
        // The pages are told apart by address: the descriptor belongs to the page whose array, end
        // excluded, contains it.
        if (p_stDescriptor < stPage.p_stDescriptors || p_stDescriptor >= stPage.p_stDescriptors + stPage.lTextureCount)
            continue;
        const int32_t lSets = std::clamp(g_stTextureSetList.lCount, 0, NB_MAX_TEXTURE_SETS);
        for (int32_t s = 0; s < lSets; ++s) {
            const tdstTextureSet& stSet = g_stTextureSetList.a_stSet[s];
            // Page 6 in a set that starts at page 4 gives 2. A page that lies in no set keeps its
            // overall number instead.
            if (p >= stSet.lFirstPage && p < stSet.lFirstPage + stSet.lPageCount) return p - stSet.lFirstPage;
        }
        return p;
    }
    return -1;
}

template <typename tdFace>
void fn_vSortFacesForDrawing(tdstObject3D* p_stObject)
{
    if (!p_stObject) return;
    tdFace* a_stFace = fn_rFaces(p_stObject, (tdFace*)nullptr);
    const int32_t lCount = fn_rFaceCount(p_stObject, (tdFace*)nullptr);
    // An object with more than k_lMaxSortedFaces faces is left in its present order.
    if (!a_stFace || lCount <= 0 || lCount > k_lMaxSortedFaces) return;

    std::vector<tdFace> a_stOrder;
    a_stOrder.reserve(size_t(lCount));
    const auto fn_vTake = [&](auto fnWanted) {
        for (int32_t f = 0; f < lCount; ++f)
            if (fnWanted(a_stFace[f])) a_stOrder.push_back(a_stFace[f]);
    };
    const auto fn_bDrawnOfKind = [](uint32_t ulKind) {
        return [ulKind](const tdFace& st) {
            return (st.ulFlags & k_ulFaceDrawn) && (st.ulFlags & k_ulShadingMask) == ulKind;
        };
    };
    // First pass: flat faces, then Gouraud, then textured, with undrawn faces last. Each take
    // keeps the order the faces had among themselves.
    fn_vTake(fn_bDrawnOfKind(FLAT));
    fn_vTake(fn_bDrawnOfKind(GOURAUD));
    const size_t ulTexturedFirst = a_stOrder.size();
    fn_vTake([](const tdFace& st) { return fn_bDrawnTextured(st); });
    // Only the textured tail is sorted, by texture slot; the stable sort keeps faces of one slot
    // in their earlier order.
    std::stable_sort(a_stOrder.begin() + ptrdiff_t(ulTexturedFirst), a_stOrder.end(),
                     [](const tdFace& a, const tdFace& b) { return fn_uwFaceSlot(a) < fn_uwFaceSlot(b); });
    fn_vTake([](const tdFace& st) { return !(st.ulFlags & k_ulFaceDrawn); });
    // The groups must account for each face exactly once. A drawn face whose shading bits fit no
    // group, or two, shows up here as a wrong total, before the object's array is overwritten.
    if (a_stOrder.size() != size_t(lCount)) fn_vFatalErrorText("Polygon forgotten _ Error _");
    std::copy(a_stOrder.begin(), a_stOrder.end(), a_stFace);

    // Then by texture page; a face without a descriptor or whose page is
    // not loaded is no drawn textured face and follows in its order.
    std::vector<int32_t> a_lPage(size_t(lCount), -1);
    for (int32_t f = 0; f < lCount; ++f) {
        if (!fn_bDrawnTextured(a_stFace[f])) continue;
        const tdstFaceUV* p_stUV = fn_p_stFaceUV(a_stFace[f].ulMapping);
        if (!p_stUV) continue;
        // The engine translates the slot to a descriptor and the descriptor's address gives the
        // page; -1 leaves the face to the last loop.
        a_lPage[size_t(f)] =
            fn_lTexturePageOf(fn_xCall3DEngine(g_st3DEngineDll.IdTexture2AttrMapDll, p_stUV->lTextureSlot));
    }
    a_stOrder.clear();
    std::vector<bool> a_bPlaced(size_t(lCount), false);
    // Second pass: faces of pages 0 to 63 come first in page order, and within a page the slot
    // order of the first pass survives. A flat F, then A on page 1 and B on page 0, end up as B,
    // A, F.
    for (int32_t p = 0; p < 64; ++p)
        for (int32_t f = 0; f < lCount; ++f)
            if (a_lPage[size_t(f)] == p) {
                a_stOrder.push_back(a_stFace[f]);
                a_bPlaced[size_t(f)] = true;
            }
    // The rest follows in first pass order, including faces whose page number is 64 or more.
    for (int32_t f = 0; f < lCount; ++f)
        if (!a_bPlaced[size_t(f)]) a_stOrder.push_back(a_stFace[f]);
    std::copy(a_stOrder.begin(), a_stOrder.end(), a_stFace);
}

} // namespace

void fn_vSortTrianglesForDrawing(tdstObject3D* p_stObject)
{
    fn_vSortFacesForDrawing<tdstTriangle>(p_stObject);
}

void fn_vSortQuadrilateresForDrawing(tdstObject3D* p_stObject)
{
    fn_vSortFacesForDrawing<tdstQuadrilatere>(p_stObject);
}

// The match is exact and case matters, unlike the part name tests below; null or an unknown name
// gives 0.
uint32_t fn_ulShadingKindFromName(const char* szName)
{
    static constexpr std::pair<const char*, uint32_t> k_a_stKinds[] = {
        {"FLAT", FLAT}, {"GOURAUD", GOURAUD}, {"TEXTURE", TEXTURE}, {"TEXGOU", TEXGOU}};
    for (const auto& [szKind, ulKind] : k_a_stKinds)
        if (szName && std::strcmp(szName, szKind) == 0) return ulKind;
    return 0;
}

bool fn_bIsInteriorPartName(const char* szName)
{
    return szName && strcasecmp(szName, "int") == 0;
}

// Only the start of the name counts, in any case: "Roue1" is a wheel part here, "avroue" is not.
bool fn_bIsWheelPartName(const char* szName)
{
    return szName && strncasecmp(szName, "roue", 4) == 0;
}

// Looks for "ROUE" anywhere in the name, so it also catches names fn_bIsWheelPartName refuses,
// such as "avroue".
bool fn_bIsUnmirroredPartName(const char* szName)
{
    if (!szName) return false;
    // One byte more than the name field, all zero, so the copy is terminated for strstr even when
    // the name fills its field.
    char szUpper[sizeof tdstObject3D::szName + 1] = {};
    for (size_t i = 0; i < sizeof tdstObject3D::szName && szName[i]; ++i)
        szUpper[i] = char(std::toupper(static_cast<unsigned char>(szName[i])));
    return std::strstr(szUpper, "ROUE") != nullptr;
}

namespace {

// The texture coordinates move with the corners, so each vertex keeps its place in the texture.
// They are changed in the record ulMapping leads to, not in the face.
template <typename tdFace>
void fn_vSwapCorners(tdFace& stFace, int i, int j)
{
    std::swap(stFace.a_uwVertex[i], stFace.a_uwVertex[j]);
    if (!(stFace.ulFlags & TEXTURE)) return;
    if (tdstFaceUV* p_stUV = fn_p_stFaceUV(stFace.ulMapping)) {
        std::swap(p_stUV->a_fUV[i][0], p_stUV->a_fUV[j][0]);
        std::swap(p_stUV->a_fUV[i][1], p_stUV->a_fUV[j][1]);
    }
}

} // namespace

void fn_vMirrorCarPart(tdstObject3D* p_stPart)
{
    if (!p_stPart || fn_bIsUnmirroredPartName(p_stPart->szName)) return;
    fn_vMirrorObjectGeometry(p_stPart);
}

// Negating y reverses the winding of each face as seen from its front, so the corner order is
// reversed too. A second call restores the geometry, which means a part must be mirrored once
// only.
void fn_vMirrorObjectGeometry(tdstObject3D* p_stPart)
{
    if (!p_stPart) return;
    // The normals turn with the vertices, so the back-face test and the
    // chrome coordinates of a mirrored part stay right.
    for (int32_t v = 0; p_stPart->p_stVertices && v < p_stPart->wNbVertices; ++v) {
        p_stPart->p_stVertices[v].y = -p_stPart->p_stVertices[v].y;
        if (p_stPart->p_stVertexNormals) p_stPart->p_stVertexNormals[v].y = -p_stPart->p_stVertexNormals[v].y;
    }
    for (int32_t f = 0; p_stPart->p_stTriangles && f < p_stPart->wNbTriangles; ++f) {
        fn_vSwapCorners(p_stPart->p_stTriangles[f], 1, 2);
        p_stPart->p_stTriangles[f].stNormal.y = -p_stPart->p_stTriangles[f].stNormal.y;
    }
    for (int32_t f = 0; p_stPart->p_stQuads && f < p_stPart->wNbQuads; ++f) {
        // The two swaps turn corners 0, 1, 2, 3 into 3, 2, 1, 0; a triangle needs only corners 1
        // and 2 exchanged.
        fn_vSwapCorners(p_stPart->p_stQuads[f], 0, 3);
        fn_vSwapCorners(p_stPart->p_stQuads[f], 1, 2);
        p_stPart->p_stQuads[f].stNormal.y = -p_stPart->p_stQuads[f].stNormal.y;
    }
}

void fn_vSetCarPartMaps(tdstObject3D* p_stPart, int32_t lChromeTexture, int32_t lEnvTexture)
{
    if (!p_stPart) return;
    // The texture numbers are stored for every part, even those whose map bits are cleared below;
    // there the flags keep the maps from being drawn.
    p_stPart->lChromeTexture = lChromeTexture;
    p_stPart->lEnvTexture = lEnvTexture;
    // The same bits as k_ulDrawChrome and k_ulDrawEnvironment, which fn_vDisplayObject3DMapped
    // reads from its copy of the object's flags.
    constexpr uint32_t k_ulMaps = (1u << 2) | (1u << 3);
    // The interior gets bit 0 and no maps, the shadow and wheels neither bit 0 nor maps, and any
    // other part both maps without bit 0. Bits outside these three are kept.
    if (fn_bIsInteriorPartName(p_stPart->szName))
        p_stPart->ulFlags = (p_stPart->ulFlags | 1u) & ~k_ulMaps;
    else if (strcasecmp(p_stPart->szName, "shadow") == 0 || fn_bIsWheelPartName(p_stPart->szName))
        p_stPart->ulFlags &= ~(1u | k_ulMaps);
    else
        p_stPart->ulFlags = (p_stPart->ulFlags & ~1u) | k_ulMaps;
}

namespace {

// One quadrilateral a metre wide in the ground plane, facing up, flat
// white: the stand-in shape of an object that has none of its own.
tdstVertex3D s_a_stDefaultQuadVertices[4];
tdstQuadrilatere s_stDefaultQuad;
tdstObject3D s_stDefaultQuadObject;

} // namespace

// Null until fn_vCreateDefaultQuadObject has run; afterwards it points to static storage that must
// not be freed.
tdstObject3D* g_p_stDefaultQuadObject = nullptr;

// Rebuilds the same static object on each call, so a second call undoes changes made to it and
// leaves earlier pointers valid.
void fn_vCreateDefaultQuadObject()
{
    constexpr int32_t k_lHalf = 0x8000;   // half a metre, 16.16
    // The corners run counter-clockwise seen from above, which agrees with the normal along
    // positive z set below.
    const int32_t a_lCorner[4][2] = {{-k_lHalf, -k_lHalf}, {k_lHalf, -k_lHalf}, {k_lHalf, k_lHalf}, {-k_lHalf, k_lHalf}};
    for (int32_t i = 0; i < 4; ++i) s_a_stDefaultQuadVertices[i] = {a_lCorner[i][0], a_lCorner[i][1], 0};
    s_stDefaultQuad = {};
    s_stDefaultQuad.stNormal = {0, 0, 0x10000};
    s_stDefaultQuad.ulFlags = FLAT;
    s_stDefaultQuad.ulMapping = 0xFFFFFF;
    for (uint16_t i = 0; i < 4; ++i) s_stDefaultQuad.a_uwVertex[i] = i;
    s_stDefaultQuad.wNextFace = -1;
    // Cleared before it is filled, so pointers not set below, such as the vertex normals and
    // vertex lights, are null.
    s_stDefaultQuadObject = {};
    std::snprintf(s_stDefaultQuadObject.szName, sizeof s_stDefaultQuadObject.szName, "%s", "DEFAULT_QUAD");
    s_stDefaultQuadObject.wNbVertices = 4;
    s_stDefaultQuadObject.wNbQuads = 1;
    s_stDefaultQuadObject.lKind = k_lObjectDecor;
    // The root of 0.5 squared plus 0.5 squared is 0.7071, times 65536 gives 46341, which is
    // 0xB505. It is written by hand because fn_vInitObject3D is not called here.
    s_stDefaultQuadObject.lRadius = 0xB505;   // the half diagonal
    s_stDefaultQuadObject.p_stVertices = s_a_stDefaultQuadVertices;
    s_stDefaultQuadObject.p_stQuads = &s_stDefaultQuad;
    s_stDefaultQuadObject.lChromeTexture = -1;
    g_p_stDefaultQuadObject = &s_stDefaultQuadObject;
}
