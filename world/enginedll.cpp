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

struct tdstSlotName {
    int lSlot;
    const char* szDecorated;
};
#define DM_3D_ENGINE_NAME(lSlot, name, szDecorated, tdResult, params) {lSlot, szDecorated},
constexpr tdstSlotName k_a_stSlotNames[] = {DM_RENDERER_EXPORTS(DM_3D_ENGINE_NAME)};
#undef DM_3D_ENGINE_NAME
static_assert(sizeof(k_a_stSlotNames) / sizeof(k_a_stSlotNames[0]) == k_lRendererBoundCount);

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

void* fn_p_vGet3DEngineSlot(int lSlot)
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

const char* fn_sz3DEngineSlotName(int lSlot)
{
    for (const tdstSlotName& stName : k_a_stSlotNames)
        if (stName.lSlot == lSlot)
            return stName.szDecorated;
    return "";
}
