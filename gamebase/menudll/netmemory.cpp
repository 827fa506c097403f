// gamebase/menudll/netmemory.cpp — the module "Net" on the memory manager.
#include "netmemory.h"
#include "menudll_internal.h"

#include "menudll.h"
#include "win32_kernel.h"

#include <initializer_list>

namespace {
// Gives the network library one block of the menu engine's memory manager, used through a channel
// of its own. fn_ucReserveNetMemory must come first, since it obtains the channel; until then
// allocation returns null and freeing does nothing. Manager errors are cleared after the calls, so
// that one operation's error is not taken for the next one's.
constexpr const char* k_szNetModule = "Net";
constexpr uint8_t k_ucNetBlock = 0;
uint8_t g_ucNetChannel = 255;

// An error of "Mmg" after a call is cleared; true when there was one.
bool fn_bClearManagerError()
{
    if (!Erm_fn_uwCheckErrorForModule("Mmg", 0)) return false;
    Erm_fn_vClearLastErrorForModule(0);
    return true;
}
}  // namespace

uint8_t fn_ucReserveNetMemory(uint32_t ulSize)
{
    for (const char* szModule : {"Erm", "Mmg", k_szNetModule})
        if (!Erm_fn_bIsModuleInitialized(szModule)) Erm_fn_vInitErrMsgForModule(szModule);
    Mmg_fn_vInitMmgForModule(k_szNetModule);
    // Without this, the failure test further down would take an old error for a refused block.
    fn_bClearManagerError();  // already known from an earlier session
    // The channel outlives fn_vReleaseNetMemory and is used again by the next reservation, until
    // fn_vClearNetMemory forgets it.
    if (g_ucNetChannel == 255) g_ucNetChannel = Mmg_fn_ucGiveChannelId(GetCurrentThreadId(), 1);
    // A block left from an earlier reservation is deleted before the new size is set, which ends
    // all pointers into it.
    if (Mmg_fn_bBlockIsInUseForModule(k_szNetModule, k_ucNetBlock))
        Mmg_fn_vDeleteBlockForModule(k_szNetModule, k_ucNetBlock);
    Mmg_fn_vInitBlockForModule(k_szNetModule, k_ucNetBlock, ulSize);
    bool bFailed = fn_bClearManagerError() || !Mmg_fn_bBlockIsInUseForModule(k_szNetModule, k_ucNetBlock);
    if (bFailed) return 17;
    Mmg_fn_vSetModeForModule(k_szNetModule, k_ucNetBlock, g_ucNetChannel);
    return fn_bClearManagerError() ? 17 : 0;
}

void fn_vReleaseNetMemory()
{
    if (Mmg_fn_bBlockIsInUseForModule(k_szNetModule, k_ucNetBlock))
        Mmg_fn_vDeleteBlockForModule(k_szNetModule, k_ucNetBlock);
    fn_bClearManagerError();
}

void* fn_p_vNetAlloc(size_t ulSize)
{
    // Larger sizes are refused because the cast below would cut them: 0x100000001 would become 1.
    if (ulSize == 0 || ulSize > 0xFFFFFFFFu || g_ucNetChannel == 255) return nullptr;
    Mmg_fn_vSetModeForModule(k_szNetModule, k_ucNetBlock, g_ucNetChannel);
    void* p = fn_p_vGenAlloc(uint32_t(ulSize), g_ucNetChannel);
    fn_bClearManagerError();
    return p;
}

void fn_vNetFree(void* p_vBlock)
{
    if (!p_vBlock || g_ucNetChannel == 255) return;
    Mmg_fn_vSetModeForModule(k_szNetModule, k_ucNetBlock, g_ucNetChannel);
    fn_vGenFree(p_vBlock, g_ucNetChannel);
    fn_bClearManagerError();
}

uint8_t fn_ucNetMemoryChannel() { return g_ucNetChannel; }

void fn_vClearNetMemory() { g_ucNetChannel = 255; }
