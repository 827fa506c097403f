// tests/world/renderer_slots.h — the renderer entry table read slot by slot,
// for the binding tests: a slot's entry as an untyped pointer (null for 34,
// 35 and numbers outside the table) and the decorated name it binds (""
// for 34, 35 and numbers outside).
#pragma once
#include "enginedll.h"

inline void* fn_p_vGet3DEngineSlot(int lSlot)
{
    switch (lSlot) {
#define DM_3D_ENGINE_SLOT(lSlot, name, szDecorated, tdResult, params) \
    case lSlot:                                                      \
        return reinterpret_cast<void*>(g_st3DEngineDll.name);
        DM_RENDERER_EXPORTS(DM_3D_ENGINE_SLOT)
#undef DM_3D_ENGINE_SLOT
    case 34:
    case 35:
        return g_st3DEngineDll.stGapBefore_fn_WMMOVE.a_p_vNeverBound[lSlot - 34];
    default:
        return nullptr;
    }
}

inline const char* fn_sz3DEngineSlotName(int lSlot)
{
    switch (lSlot) {
#define DM_3D_ENGINE_NAME(lSlot, name, szDecorated, tdResult, params) \
    case lSlot:                                                      \
        return szDecorated;
        DM_RENDERER_EXPORTS(DM_3D_ENGINE_NAME)
#undef DM_3D_ENGINE_NAME
    default:
        return "";
    }
}
