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

// A 640x480 view over the whole screen.
inline tdstViewport fn_stFullView(uint32_t ulFlags)
{
    tdstViewport st{};
    st.ulFlags = ulFlags;
    st.lFieldOfView = 110000;
    st.lWidth = 640, st.lHeight = 480;
    st.lRight = 639, st.lBottom = 479;
    st.lNear = 65536, st.lFar = 1000 * 65536;
    return st;
}
