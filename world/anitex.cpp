// world/anitex.cpp — the animated texture table.
#include "anitex.h"

#include <cstdlib>
#include <strings.h>

tdstAnimatedTexture g_a_stAnimatedTextures[k_lAnimatedTextureCount];

namespace {

void fn_vReleaseAnimatedTexture(tdstAnimatedTexture& st)
{
    std::free(st.p_p_stTriangles);
    std::free(st.p_p_stQuads);
    std::free(st.p_p_stSprites);
    std::free(st.p_a_lTriangleUV);
    std::free(st.p_a_lQuadUV);
    if (st.p_stFrames) std::free(st.p_stFrames->p_lFrameSlots);
    std::free(st.p_stFrames);
    st = tdstAnimatedTexture{};
}

} // namespace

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
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures)
        if (st.ucState == k_ucAnimatedFree) return &st;
    return nullptr;
}

tdstAnimatedTexture* fn_p_stFindAnimatedTexture(const char* szName)
{
    if (!szName) return nullptr;
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures)
        if (st.ucState != k_ucAnimatedFree && strcasecmp(st.szName, szName) == 0) return &st;
    return nullptr;
}

tdstAnimatedFrames* fn_p_stAllocAnimatedFrames(int32_t lSlots)
{
    tdstAnimatedFrames* p_st = static_cast<tdstAnimatedFrames*>(std::calloc(1, sizeof(tdstAnimatedFrames)));
    if (!p_st || lSlots <= 0) return p_st;
    p_st->p_lFrameSlots = static_cast<int32_t*>(std::calloc(size_t(lSlots), sizeof(int32_t)));
    if (!p_st->p_lFrameSlots) {
        std::free(p_st);
        return nullptr;
    }
    return p_st;
}
