// world/skid.cpp — skid marks.
#include "skid.h"
#include "enginedll.h"
#include "objdisplay.h"
#include "world_internal.h"

#include "fatal.h"

#include <cstring>
#include <new>

// Keeps a ring of road strips per skid record and draws each record as one object. Create_Skid
// allocates a record or sets an existing one up again. fn_vAddSkidPoint then runs a small state
// machine: the first pair of points is only stored, the next opens a quadrilateral, and later
// pairs drag its far edge until it is long enough for another to be opened. fn_vEndSkid goes back
// to idle, so the next pair starts a separate strip while the old ones stay visible.
// fn_vDisplaySkids draws the whole ring, and fn_vClearSkids frees the records and switches drawing
// off.
tdstSkid* g_a_p_stSkids[4 * k_lMaxSkidCars] = {};

namespace {

// Gates drawing only: fn_vAddSkidPoint does not look at it, so points are still laid while it is
// off.
bool s_bSkidMarksOn = false;

constexpr int32_t k_lSegmentLength = 0xC000;   // 0.75
constexpr uint32_t k_ulObjectDrawnSide = 1u << 1;
constexpr tdstVertexColor k_stStripColour = {128, 128, 128};
constexpr tdstVertexColor k_stStripStart = {0, 0, 0};

// The ring position n places behind the newest point.
int32_t fn_lBehind(const tdstSkid* p_stSkid, int32_t n)
{
    // lPointIndex is the next slot to write, hence the extra 1. With lPointIndex 2, n = 0 gives
    // slot 1, the last right point, and n = 3 gives -2, which wraps to 126.
    int32_t l = p_stSkid->lPointIndex - 1 - n;
    if (l < 0) l += k_lSkidPoints;
    return l;
}

int32_t fn_lAppendPoint(tdstSkid* p_stSkid, const tdstVector3D& stPoint, const tdstVertexColor& stColour)
{
    // The wrap is put off until the next write, so 128 is a legal resting value and fn_lBehind
    // still finds slot 127 as the newest.
    if (p_stSkid->lPointIndex >= k_lSkidPoints) p_stSkid->lPointIndex = 0;
    const int32_t l = p_stSkid->lPointIndex++;
    p_stSkid->stObject.p_stVertices[l] = stPoint;
    p_stSkid->a_stColours[l] = stColour;
    return l;
}

// The next quadrilateral of the ring; the one after it is collapsed so the
// newest and the oldest segments never join.
tdstQuadrilatere& fn_stTakeSegment(tdstSkid* p_stSkid)
{
    int32_t lTaken = p_stSkid->lSegmentIndex;
    if (lTaken >= k_lSkidSegments) lTaken = 0;
    p_stSkid->lSegmentIndex = lTaken + 1;
    // With lSegmentIndex 31, quadrilateral 31 is taken and 0 is collapsed, so at most 31 segments
    // show at once. The collapse also frees points in time: 32 strips of one segment use all 128
    // points, and the next strip's first pair overwrites points 0 and 1 before it takes a segment.
    // Quadrilateral 0, which used them, has no area by then.
    tdstQuadrilatere& stNext = p_stSkid->stObject.p_stQuads[(lTaken + 1) % k_lSkidSegments];
    stNext.a_uwVertex[0] = stNext.a_uwVertex[1] = stNext.a_uwVertex[2] = stNext.a_uwVertex[3];
    return p_stSkid->stObject.p_stQuads[lTaken];
}

void fn_vSetUpFaces(tdstSkid* p_stSkid, const char* szTextureProject)
{
    static const int32_t a_lFractions[8] = {0, 0, FIX_ONE, 0, FIX_ONE, 5 * FIX_ONE, 0, 5 * FIX_ONE};
    const bool bTextured =
        fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, szTextureProject, "skid") >= 0;
    p_stSkid->lTextureSlot = -1;
    for (int32_t q = 0; q < k_lSkidSegments; ++q) {
        tdstQuadrilatere& stQuad = p_stSkid->stObject.p_stQuads[q];
        std::memset(stQuad.a_uwVertex, 0, sizeof stQuad.a_uwVertex);
        // The blocks are addressed in bytes by fn_ulFaceUVSize(4), not by sizeof(tdstFaceUV), so
        // the stride must match the size Create_Skid allocated with.
        tdstFaceUV* p_stBlock = reinterpret_cast<tdstFaceUV*>(reinterpret_cast<uint8_t*>(p_stSkid->p_stTextureBlocks) +
                                                              size_t(q) * fn_ulFaceUVSize(4));
        if (bTextured) {
            stQuad.ulFlags = k_ulSkidTexturedFlags;
            // ulMapping holds the block's address for a textured face and a colour for a flat one,
            // so it must change together with ulFlags.
            stQuad.ulMapping = reinterpret_cast<uintptr_t>(p_stBlock);
            const int32_t lSlot = fn_xCall3DEngine(g_st3DEngineDll.InitFaceDll, static_cast<void*>(&stQuad),
                                                   szTextureProject, "skid", 4, a_lFractions);
            if (lSlot >= 0) p_stSkid->lTextureSlot = lSlot;
            if ((stQuad.ulFlags & k_ulShadingMask) != TEXTURE) {
                // The renderer turned the face flat after all: the flat strip.
                stQuad.ulFlags = k_ulSkidFlatFlags;
                stQuad.ulMapping = k_ulSkidFlatColour;
            }
        } else {
            stQuad.ulFlags = k_ulSkidFlatFlags;
            stQuad.ulMapping = k_ulSkidFlatColour;
        }
    }
}

void fn_vEmptyStrip(tdstSkid* p_stSkid)
{
    p_stSkid->lPointIndex = 0;
    p_stSkid->ucState = E_SKID_IDLE;
    tdstObject3D& stObject = p_stSkid->stObject;
    stObject.wNbVertices = stObject.wNbTriangles = stObject.wNbQuads = 0;
    stObject.lKind = k_lObjectSkid;
    // Four equal corner indices give a face without area, which is why fn_vDisplaySkids can submit
    // all 32 quadrilaterals even when few or none have been laid.
    for (int32_t q = 0; q < k_lSkidSegments; ++q)
        std::memset(stObject.p_stQuads[q].a_uwVertex, 0, sizeof stObject.p_stQuads[q].a_uwVertex);
}

} // namespace

tdstSkid* Create_Skid(tdstSkid* p_stSkid, const char* szTextureProject)
{
    if (!p_stSkid) {
        p_stSkid = new (std::nothrow) tdstSkid{};
        if (!p_stSkid) return nullptr;
        tdstObject3D& stObject = p_stSkid->stObject;
        stObject.p_stQuads = new (std::align_val_t(16), std::nothrow) tdstQuadrilatere[k_lSkidSegments]{};
        stObject.p_stVertices = new (std::nothrow) tdstVertex3D[k_lSkidPoints + 1]{};
        stObject.p_stVertexNormals = new (std::nothrow) tdstVertex3D[k_lSkidPoints + 1]{};
        // The record was value-initialised, so arrays that failed or were not reached are null and
        // fn_vFreeSkid can release a half-built record.
        if (!stObject.p_stQuads || !stObject.p_stVertices || !stObject.p_stVertexNormals) {
            fn_vFreeSkid(p_stSkid);
            return nullptr;
        }
        for (tdstVertexColor& st : p_stSkid->a_stColours) st = k_stStripColour;
        p_stSkid->p_stTextureBlocks = static_cast<tdstFaceUV*>(
            ::operator new(fn_ulFaceUVSize(4) * k_lSkidSegments, std::nothrow));
        if (!p_stSkid->p_stTextureBlocks) fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "SKID", "Create_Skid");
        std::memset(p_stSkid->p_stTextureBlocks, 0, fn_ulFaceUVSize(4) * k_lSkidSegments);
    }
    // From here on new and reused records take the same path. A reused one keeps its arrays but
    // loses its strips, its ring position and its old face set-up.
    p_stSkid->lSegmentIndex = 0;
    tdstObject3D& stObject = p_stSkid->stObject;
    stObject.p_stTriangles = nullptr;
    fn_vEmptyStrip(p_stSkid);
    fn_vSetUpFaces(p_stSkid, szTextureProject);
    stObject.ulFlags &= ~k_ulObjectDrawnSide;
    for (int32_t i = 0; i < k_lSkidPoints; ++i) stObject.p_stVertices[i] = {0, 0, 10000};   // 10000/65536 units
    fn_vInitObject3D(&stObject);
    return p_stSkid;
}

void fn_vFreeSkid(tdstSkid* p_stSkid)
{
    // The quadrilaterals were allocated with 16-byte alignment and the texture blocks as raw
    // bytes, so each must go back through the matching operator delete. The record goes last
    // because it holds the pointers.
    if (!p_stSkid) return;
    ::operator delete[](p_stSkid->stObject.p_stQuads, std::align_val_t(16));
    delete[] p_stSkid->stObject.p_stVertices;
    delete[] p_stSkid->stObject.p_stVertexNormals;
    ::operator delete(p_stSkid->p_stTextureBlocks);
    delete p_stSkid;
}

void fn_vResetSkid(tdstSkid* p_stSkid)
{
    if (p_stSkid) fn_vEmptyStrip(p_stSkid);
}

void fn_vAddSkidPoint(tdstSkid* p_stSkid, const tdstVector3D& stCentre, const tdstVector3D& stSide,
                      const tdstVector3D& stGroundNormal, int32_t lHalfWidth)
{
    if (!p_stSkid) return;
    tdstVector3D s;
    fn_vScaleVectorTo(lHalfWidth, stSide, s);
    const tdstVector3D stLeft = {fn_lWrapSub(stCentre.x, s.x), fn_lWrapSub(stCentre.y, s.y),
                                 fn_lWrapSub(stCentre.z, s.z)};
    const tdstVector3D stRight = {fn_lWrapAdd(stCentre.x, s.x), fn_lWrapAdd(stCentre.y, s.y),
                                  fn_lWrapAdd(stCentre.z, s.z)};
    tdstVertex3D* a_st = p_stSkid->stObject.p_stVertices;
    switch (p_stSkid->ucState) {
    case E_SKID_IDLE:
        // The start of a strip is black.
        fn_lAppendPoint(p_stSkid, stLeft, k_stStripStart);
        fn_lAppendPoint(p_stSkid, stRight, k_stStripStart);
        p_stSkid->stLastSide = stSide;
        p_stSkid->ucState = E_SKID_FIRST_PAIR;
        return;
    case E_SKID_DRAWING: {
        // No points are added here: the newest pair is moved to the wheel's present place, which
        // stretches the open quadrilateral without using up the ring.
        a_st[fn_lBehind(p_stSkid, 1)] = stLeft;
        a_st[fn_lBehind(p_stSkid, 0)] = stRight;
        // The length is measured along the left edge only. Points are stored left then right, so
        // three behind the newest is the left point of the pair before: with the open pair in
        // slots 2 and 3, that is slot 0.
        const tdstVertex3D& stNear = a_st[fn_lBehind(p_stSkid, 3)];
        const tdstVector3D d = {fn_lWrapSub(stLeft.x, stNear.x), fn_lWrapSub(stLeft.y, stNear.y),
                                fn_lWrapSub(stLeft.z, stNear.z)};
        if (Norme(d) >= k_lSegmentLength) p_stSkid->ucState = E_SKID_SEGMENT_DONE;
        return;
    }
    case E_SKID_FIRST_PAIR:
    case E_SKID_SEGMENT_DONE: {
        p_stSkid->stLastSide = stSide;
        tdstQuadrilatere& stQuad = fn_stTakeSegment(p_stSkid);
        // The previous pair must be looked up before the two appends, which move lPointIndex.
        // Sharing that pair joins the segments without a gap. On a fresh ring the corners are 1,
        // 0, 2, 3, going round the outline; at the ring's end they are 127, 126, 0, 1.
        const int32_t lPreviousRight = fn_lBehind(p_stSkid, 0);
        const int32_t lPreviousLeft = fn_lBehind(p_stSkid, 1);
        const int32_t lLeft = fn_lAppendPoint(p_stSkid, stLeft, k_stStripColour);
        const int32_t lRight = fn_lAppendPoint(p_stSkid, stRight, k_stStripColour);
        stQuad.a_uwVertex[0] = uint16_t(lPreviousRight);
        stQuad.a_uwVertex[1] = uint16_t(lPreviousLeft);
        stQuad.a_uwVertex[2] = uint16_t(lLeft);
        stQuad.a_uwVertex[3] = uint16_t(lRight);
        stQuad.stNormal = stGroundNormal;
        p_stSkid->ucState = E_SKID_DRAWING;
        return;
    }
    default: return;
    }
}

void fn_vEndSkid(tdstSkid* p_stSkid)
{
    // Giving back a lone pair keeps the ring's budget of four points per quadrilateral. Without
    // it, repeated brief contacts would use up points without taking segments and overwrite strips
    // still on show.
    if (!p_stSkid) return;
    // The lone first pair is dropped; the ring wraps, so step back modulo 128.
    if (p_stSkid->ucState == E_SKID_FIRST_PAIR)
        p_stSkid->lPointIndex = ((p_stSkid->lPointIndex - 2) % k_lSkidPoints + k_lSkidPoints) % k_lSkidPoints;
    p_stSkid->ucState = E_SKID_IDLE;
}

void fn_vDisplaySkids(const tdstCameraFrame* p_stFrame)
{
    if (!s_bSkidMarksOn) return;
    for (tdstSkid* p_stSkid : g_a_p_stSkids) {
        if (!p_stSkid) continue;
        // The counts are set to the full ring on each draw because fn_vEmptyStrip zeroes them and
        // adding points does not raise them.
        p_stSkid->stObject.wNbQuads = k_lSkidSegments;
        p_stSkid->stObject.wNbVertices = k_lSkidPoints;
        fn_vDisplayQuadObject(&p_stSkid->stObject, p_stFrame, p_stSkid->a_stColours);
    }
}

void fn_vEnableSkidMarks()
{
    s_bSkidMarksOn = true;
}

bool fn_bSkidMarksOn()
{
    return s_bSkidMarksOn;
}

void fn_vClearSkids()
{
    for (tdstSkid*& p_stSkid : g_a_p_stSkids) {
        fn_vFreeSkid(p_stSkid);
        // Nulling the entry makes a second clear, or a draw after this one, skip it instead of
        // using a freed record.
        p_stSkid = nullptr;
    }
    s_bSkidMarksOn = false;
}
