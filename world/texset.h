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
// A project's distinct indices handed out: the next project's go past them.
void fn_vCountDistinctTextureIndices(int32_t lCount);

// Empty directory and set list, no palette or index counted; the page
// descriptors of earlier sets are freed.
void fn_vAllocTextureSets();
void fn_vClearTextureSets();

// A page's descriptor array, zero-filled (null for 0 or no memory); the
// clear frees it.
tdstTextureDescriptor* fn_p_stAllocTextureDescriptors(int32_t lCount);
void fn_vFreeTextureDescriptors(tdstTextureDescriptor* p_stDescriptors);

// The slot of a texture by name: the first loaded set, in load order, for
// which the renderer knows it; -1 when none does.
int32_t fn_lFindTextureSlot(const char* szTextureName);
// The descriptor of a texture of a loaded set (names ignoring case) and its
// page; null and page -1 when none.
tdstTextureDescriptor* fn_p_stFindTexture(const char* szSetName, const char* szTextureName, int32_t* p_lPage);
// Frees the most recently loaded set when its name is szSetName (ignoring
// case): the renderer drops its pages and the directory and list forget it.
// A set of that name further down the list would leave a hole the count no
// longer covers: it is refused with a trace. No set of the name: nothing.
void fn_vUnloadTextureSet(const char* szSetName);
