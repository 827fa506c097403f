// world/texset.h — the loaded texture sets: the page directory and the set
// list handed to the renderer at engine start, which the texture project
// loader fills and the race and menus clear.
#pragma once
#include "render_interface.h"

#include <cstdint>

extern tdstTextureProjectDirectory g_stTextureProjectDirectory;   // owned by texset.cpp
extern tdstTextureSetList g_stTextureSetList;                     // owned by texset.cpp
// Distinct 16-bit swap indices handed out so far; each project's indices
// are moved past it.
extern int32_t g_lDistinctTextureIndexCount;

// Empty directory and set list, no palette or index counted; the page
// descriptors of earlier sets are freed.
void fn_vAllocTextureSets();
void fn_vClearTextureSets();

// A page's descriptor array, zero-filled (null for 0 or no memory); the
// clear frees it.
tdstTextureDescriptor* fn_p_stAllocTextureDescriptors(int32_t lCount);
void fn_vFreeTextureDescriptors(tdstTextureDescriptor* p_stDescriptors);
