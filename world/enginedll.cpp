// world/enginedll.cpp — the renderer library's entry table and its binding.
#include "enginedll.h"
#include "fatal.h"
#include "win32_module.h"
#include "win32_loaderror.h"

#include <cstddef>
#include <string>

HMODULE g_h3DEngineDll = nullptr;
tdst3DEngineDll g_st3DEngineDll = {};

namespace {

#define DM_3D_ENGINE_OFFSET(lSlot, name, szDecorated, tdResult, params) \
    static_assert(offsetof(tdst3DEngineDll, name) == (lSlot) * sizeof(void*), "slot out of place: " #name);
DM_RENDERER_EXPORTS(DM_3D_ENGINE_OFFSET)
#undef DM_3D_ENGINE_OFFSET

} // namespace

void fn_vLoad3DEngineDll(const char* szFileName)
{
    // A second load must not lose the first library's reference.
    fn_vFree3DEngineDll();
    g_h3DEngineDll = LoadLibraryA(szFileName);
    if (!g_h3DEngineDll) {
        // The game's words, then which library and why, so the player knows
        // what to put back.
        const std::string szText = std::string("Unable to find one DLL needed by this game, try to reinstall the game.\n") +
                                   (szFileName ? szFileName : "") + ": " + w32::fn_szLastLoadFailure();
        fn_vFatalErrorText(szText.c_str());
    }
#define DM_3D_ENGINE_BIND(lSlot, name, szDecorated, tdResult, params) \
    g_st3DEngineDll.name = reinterpret_cast<tdfn_##name>(GetProcAddress(g_h3DEngineDll, szDecorated));
    DM_RENDERER_EXPORTS(DM_3D_ENGINE_BIND)
#undef DM_3D_ENGINE_BIND
}

void fn_vFree3DEngineDll()
{
    if (g_h3DEngineDll)
        FreeLibrary(g_h3DEngineDll);
    g_h3DEngineDll = nullptr;
    g_st3DEngineDll = {};
}
