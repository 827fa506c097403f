// world/texset.cpp — the page directory and the texture set list.
#include "texset.h"
#include "enginedll.h"
#include "fatal.h"

#include <algorithm>
#include <strings.h>

#include <cstdlib>

// Holds the loaded texture sets as two linked tables: each set in the list names a run of pages in
// the directory, and each page points to its own array of descriptors. Lookups go from set to
// pages to descriptors, while fn_lFindTextureSlot asks the renderer instead. Sets behave as a
// stack, since only the last one can be unloaded, and fn_vClearTextureSets drops them all.
tdstTextureProjectDirectory g_stTextureProjectDirectory;
tdstTextureSetList g_stTextureSetList;
int32_t g_lDistinctTextureIndexCount = 0;

void fn_vClearTextureSets()
{
    // The arrays must be freed before the directory is overwritten, as the assignment drops its
    // pointers to them. Pages without an array hold null, which free accepts.
    for (tdstTexturePage& stPage : g_stTextureProjectDirectory.a_stPage)
        fn_vFreeTextureDescriptors(stPage.p_stDescriptors);
    g_stTextureProjectDirectory = tdstTextureProjectDirectory{};
    g_stTextureSetList = tdstTextureSetList{};
    g_lDistinctTextureIndexCount = 0;
}

void fn_vCountDistinctTextureIndices(int32_t lCount) { g_lDistinctTextureIndexCount += lCount; }

// Allocates nothing itself: descriptor arrays are made one at a time by
// fn_p_stAllocTextureDescriptors.
void fn_vAllocTextureSets()
{
    fn_vClearTextureSets();
}

tdstTextureDescriptor* fn_p_stAllocTextureDescriptors(int32_t lCount)
{
    if (lCount <= 0) return nullptr;
    return static_cast<tdstTextureDescriptor*>(std::calloc(size_t(lCount), sizeof(tdstTextureDescriptor)));
}

void fn_vFreeTextureDescriptors(tdstTextureDescriptor* p_stDescriptors)
{
    std::free(p_stDescriptors);
}

int32_t fn_lFindTextureSlot(const char* szTextureName)
{
    if (!szTextureName) return -1;
    for (int32_t s = 0; s < std::clamp(g_stTextureSetList.lCount, 0, NB_MAX_TEXTURE_SETS); ++s) {
        int32_t lSlot = fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, g_stTextureSetList.a_stSet[s].szName,
                                         szTextureName);
        // An unbound renderer answers 0 for every name: only a bound one is asked.
        if (g_st3DEngineDll.Material2IdTextureDll && lSlot != -1) return lSlot;
    }
    return -1;
}

tdstTextureDescriptor* fn_p_stFindTexture(const char* szSetName, const char* szTextureName, int32_t* p_lPage)
{
    if (p_lPage) *p_lPage = -1;
    if (!szSetName || !szTextureName) return nullptr;
    const tdstTextureSetList& stList = g_stTextureSetList;
    for (int32_t s = 0; s < std::clamp(stList.lCount, 0, NB_MAX_TEXTURE_SETS); ++s) {
        const tdstTextureSet& stSet = stList.a_stSet[s];
        // The search goes on past a set without the texture, so when two sets share a name both
        // are tried in load order. The pointer returned is good only until that set is unloaded or
        // cleared.
        if (strcasecmp(stSet.szName, szSetName) != 0) continue;
        for (int32_t p = stSet.lFirstPage; p < stSet.lFirstPage + stSet.lPageCount; ++p) {
            if (p < 0 || p >= NB_MAX_TEXTURE_PAGES) break;
            tdstTexturePage& stPage = g_stTextureProjectDirectory.a_stPage[p];
            for (int32_t t = 0; t < stPage.lTextureCount && stPage.p_stDescriptors; ++t)
                if (strcasecmp(stPage.p_stDescriptors[t].szName, szTextureName) == 0) {
                    if (p_lPage) *p_lPage = p;
                    return &stPage.p_stDescriptors[t];
                }
        }
    }
    return nullptr;
}

void fn_vUnloadTextureSet(const char* szSetName)
{
    if (!szSetName) return;
    tdstTextureSetList& stList = g_stTextureSetList;
    const int32_t lCount = std::clamp(stList.lCount, 0, NB_MAX_TEXTURE_SETS);
    int32_t lFound = -1;
    // Searches from the end, so of two sets with the same name the later one is found, the only
    // one that could be removed.
    for (int32_t s = lCount - 1; s >= 0 && lFound < 0; --s)
        if (strcasecmp(stList.a_stSet[s].szName, szSetName) == 0) lFound = s;
    if (lFound < 0) return;
    if (lFound != lCount - 1) {
        fn_p_vDebugTrace("Texture set not unloaded: a later set is still loaded");
        return;
    }
    tdstTextureSet& stSet = stList.a_stSet[lFound];
    // The renderer is told first, while stSet still holds the name; the record is wiped at the
    // end.
    fn_xCall3DEngine(g_st3DEngineDll.fn_vFreeTextureProject, stSet.szName);
    for (int32_t p = stSet.lFirstPage; p < stSet.lFirstPage + stSet.lPageCount; ++p) {
        if (p < 0 || p >= NB_MAX_TEXTURE_PAGES) break;
        fn_vFreeTextureDescriptors(g_stTextureProjectDirectory.a_stPage[p].p_stDescriptors);
        g_stTextureProjectDirectory.a_stPage[p] = tdstTexturePage{};
    }
    // Being last, the set owns the tail of the pages and palettes, so subtracting its counts is
    // enough. With first page 4 and 3 pages, pages 4 to 6 are emptied and the count falls by 3.
    g_stTextureProjectDirectory.lPageCount = std::max(0, g_stTextureProjectDirectory.lPageCount - stSet.lPageCount);
    g_stTextureProjectDirectory.lPaletteBase -= stSet.lPaletteCount;
    --stList.lCount;
    stSet = tdstTextureSet{};
}
