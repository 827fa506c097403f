// The Glide 3 renderer's exports, bound by decorated name from the library
// loaded from the install tree; shared by the renderer's test programs.
#pragma once
#include "render_interface.h"
#include "win32.h"

struct tdstFalconExports {
#define DM_SLOT(lSlot, name, szDecorated, tdResult, params) tdfn_##name name = nullptr;
    DM_RENDERER_EXPORTS(DM_SLOT)
    DM_RENDERER_EXTRA_EXPORTS(DM_SLOT)
#undef DM_SLOT
};

inline void fn_vBindFalconExports(HMODULE hModule, tdstFalconExports& stExports)
{
#define DM_BIND(lSlot, name, szDecorated, tdResult, params) \
    stExports.name = reinterpret_cast<tdfn_##name>(reinterpret_cast<void*>(GetProcAddress(hModule, szDecorated)));
    DM_RENDERER_EXPORTS(DM_BIND)
    DM_RENDERER_EXTRA_EXPORTS(DM_BIND)
#undef DM_BIND
}
