// world/texset.cpp — the page directory and the texture set list.
#include "texset.h"

#include <cstdlib>

tdstTextureProjectDirectory g_stTextureProjectDirectory;
tdstTextureSetList g_stTextureSetList;
int32_t g_lDistinctTextureIndexCount = 0;

void fn_vClearTextureSets()
{
    for (tdstTexturePage& stPage : g_stTextureProjectDirectory.a_stPage)
        fn_vFreeTextureDescriptors(stPage.p_stDescriptors);
    g_stTextureProjectDirectory = tdstTextureProjectDirectory{};
    g_stTextureSetList = tdstTextureSetList{};
    g_lDistinctTextureIndexCount = 0;
}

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
