// world/enginedll.h — the game's one table of renderer library entries
// (g_st3DEngineDll), its binding by decorated name, and the one safe way to
// call through it.
#pragma once
#include "render_interface.h"
#include "win32_types.h"

#include <type_traits>

// Most slots follow each other; two slots before the window-move handler
// are never bound.
template <int lSlot>
struct tdst3DEngineSlotGap {};
template <>
struct tdst3DEngineSlotGap<36> {
    void* a_p_vNeverBound[2]; // slots 34 and 35
};

// 44 routine pointers in slot order, each named as its export.
struct tdst3DEngineDll {
#define DM_3D_ENGINE_MEMBER(lSlot, name, szDecorated, tdResult, params) \
    [[no_unique_address]] tdst3DEngineSlotGap<lSlot> stGapBefore_##name;  \
    tdfn_##name name;
    DM_RENDERER_EXPORTS(DM_3D_ENGINE_MEMBER)
#undef DM_3D_ENGINE_MEMBER
};
static_assert(sizeof(tdst3DEngineDll) == k_lRendererSlotCount * sizeof(void*));

extern HMODULE g_h3DEngineDll;           // owned by enginedll.cpp; null when none is loaded
extern tdst3DEngineDll g_st3DEngineDll;  // owned by enginedll.cpp

// Loads the renderer library and binds every slot by its decorated name (a
// name the library lacks leaves its slot null). A library that does not
// load is a fatal error.
void fn_vLoad3DEngineDll(const char* szFileName);
// Unloads the library when one is loaded and empties every slot, so a late
// window message cannot call into the unloaded library.
void fn_vFree3DEngineDll();

// The one way to call a slot: an empty slot does nothing and answers the
// neutral value (0, null). The pointer is read once, so a slot emptied by
// another thread is never called half-way.
template <typename tdResult, typename... tdArgs>
tdResult fn_xCall3DEngine(tdResult (*pfnEntry)(tdArgs...), std::type_identity_t<tdArgs>... args)
{
    if (!pfnEntry) {
        if constexpr (std::is_void_v<tdResult>)
            return;
        else
            return tdResult{};
    }
    return pfnEntry(args...);
}

