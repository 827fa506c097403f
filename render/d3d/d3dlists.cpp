// render/d3d/d3dlists.cpp — polygons drawn after the opaque scene: the
// transparent list, replayed back to front, and the chrome (environment)
// lists drawn over the car faces already in the depth buffer.
#include <algorithm>
#include <cstring>

#include "d3d_internal.h"
#include "radix_sort.h"
#include "win32.h"

// Polygons are copied into fixed-size lists and drawn when the matching flush is called.
// Transparent ones are sorted by their mean rhw and handed to fn_lDrawPolygon with the flags and
// slot they arrived with. Environment copies carry their own texture coordinates and colour and
// are drawn as plain fans under a single texture and blend state.
tdstDeferredList g_stTransparentList, g_stEnvironmentList, g_stCarEnvironmentList;
uint8_t g_bFlushingTransparent = 0;

namespace {

float g_a_fKeys[NB_MAX_TRANSPARENT_POLYS];
int32_t g_a_lOrder[NB_MAX_TRANSPARENT_POLYS];
bool g_bFullTraced = false;

void fn_vDrawEnvironmentList(const tdstDeferredList& stList)
{
    if (!g_stPrism.bEnvironmentPass) return;
    fn_vSetCurrentTexture(g_stSubmission.lEnvSlot, 0x60000);
    fn_vSetBlendGroup(1);
    fn_vSetTextureGroup(6);
    const bool bFog = g_stPrismFog.lOn != 0;
    // With fog on, distant chrome has to fade towards black instead of the fog colour. The real
    // colour is put back after the loop, since later drawing relies on it.
    if (bFog && D3D_gpD3DDevice) D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0);
    // Under an equal test a pixel passes only where its depth matches the stored one exactly, so
    // the sz given to the copies must equal what the car face wrote.
    fn_vSetDepthFunction(D3DCMP_EQUAL);
    for (int32_t i = 0; i < std::min(stList.lCount, NB_MAX_TRANSPARENT_POLYS); ++i)
        fn_hDrawFan(stList.a_stPolys[i].a_stVertices, stList.a_stPolys[i].lCount);
    fn_vSetDepthFunction(D3DCMP_LESSEQUAL);
    if (bFog && D3D_gpD3DDevice) D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_FOGCOLOR, g_stPrismFog.ulColor);
}

} // namespace

bool fn_bAppendTransparentPoly(const tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulFlags,
                               int32_t lSlotOrColor)
{
    if (lCount < 3 || lCount > k_lMaxPolyVertices) return false;
    tdstDeferredList& l = g_stTransparentList;
    // A full list returns false and leaves the polygon with the caller. The message goes out once,
    // until a flush or a clear rearms it.
    if (l.lCount >= NB_MAX_TRANSPARENT_POLYS) {
        if (!g_bFullTraced) {
            OutputDebugStringA("Too many transparent polygons: drawn at once\n");
            g_bFullTraced = true;
        }
        return false;
    }
    tdstTransparentPoly& e = l.a_stPolys[l.lCount++];
    e = tdstTransparentPoly{};
    std::memcpy(e.a_stVertices, p_stVertices, sizeof(tdstRenderVertex) * size_t(lCount));
    e.lCount = lCount, e.ulFlags = ulFlags, e.lSlotOrColor = lSlotOrColor;
    return true;
}

void fn_vAppendEnvironmentCopy(tdstDeferredList& stList, const tdstRenderVertex* p_stVertices, int32_t lCount)
{
    if (stList.lCount >= NB_MAX_TRANSPARENT_POLYS || lCount < 3 || lCount > k_lMaxPolyVertices) return;
    tdstTransparentPoly& e = stList.a_stPolys[stList.lCount++];
    e = tdstTransparentPoly{};
    for (int32_t k = 0; k < lCount; ++k) {
        D3DTLVERTEX& t = e.a_stVertices[k].stTL;
        const tdstRenderVertex& v = p_stVertices[k];
        t.sx = v.stTL.sx, t.sy = v.stTL.sy, t.rhw = v.stTL.rhw;
        // Depth is rebuilt from rhw, so rhw 0.25 gives sz 0.75; nearer points have larger rhw and
        // smaller depth.
        t.sz = 1.0f - t.rhw;
        t.tu = v.fEnvU, t.tv = v.fEnvV;
        t.color = g_stSubmission.ulEnvColor;
    }
    e.lCount = lCount;
}

void fn_vFlushTransparentPolys()
{
    tdstDeferredList& l = g_stTransparentList;
    g_stSubmission.bNoDeferral = 0;
    g_bFlushingTransparent = 1;
    const int32_t lCount = std::min(l.lCount, NB_MAX_TRANSPARENT_POLYS);
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstTransparentPoly& e = l.a_stPolys[i];
        float fSum = 0.0f;
        for (int32_t k = 0; k < e.lCount; ++k) fSum += e.a_stVertices[k].stTL.rhw;
        // The append refuses fewer than three vertices, so the division has a nonzero count. For
        // rhw values 0.5, 0.25 and 0.25 the key is 1.0 / 3, about 0.333.
        g_a_fKeys[i] = fSum / float(e.lCount);
        // The sort permutes these indices; the polygons themselves stay where they were appended.
        g_a_lOrder[i] = i;
    }
    // Smallest mean rhw, the farthest polygon, first.
    fn_vRadixSortDepths(g_a_fKeys, lCount, g_a_lOrder);
    for (int32_t j = 0; j < lCount; ++j) {
        tdstTransparentPoly& e = l.a_stPolys[g_a_lOrder[j]];
        fn_lDrawPolygon(e.a_stVertices, e.lCount, e.ulFlags, e.lSlotOrColor);
    }
    l.lCount = 0;
    g_bFlushingTransparent = 0;
    g_bFullTraced = false;
}

void fn_vFlushEnvironmentPolys()
{
    fn_vDrawEnvironmentList(g_stEnvironmentList);
    g_stEnvironmentList.lCount = 0;
}

void fn_vFlushCarEnvironmentPolys()
{
    fn_vDrawEnvironmentList(g_stCarEnvironmentList);
}

void fn_vClearDeferredLists()
{
    g_stTransparentList.lCount = g_stEnvironmentList.lCount = g_stCarEnvironmentList.lCount = 0;
    g_bFlushingTransparent = 0;
    g_bFullTraced = false;
    std::memset(g_a_fKeys, 0, sizeof g_a_fKeys);
    std::memset(g_a_lOrder, 0, sizeof g_a_lOrder);
}
