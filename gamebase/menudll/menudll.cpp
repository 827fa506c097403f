// gamebase/menudll/menudll.cpp — the menu engine entry table, its binding and
// the call stubs.
#include "menudll.h"
#include "menudll_internal.h"
#include "win32_module.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Keeps one table of library entry addresses and expands the entry list twice: into the slot names
// and into the call stubs. fn_vBindMenuEngine fills the table by decorated name through a
// replaceable lookup. A stub then fetches its slot, casts the address to the entry's signature and
// calls it, and an empty slot ends in the fatal handler instead. Resetting the table also puts
// both hooks back to their defaults, so hooks set before fn_vInitMenuDll are lost.
tdstMenuSettings* g_p_stMenuSettings = nullptr;
tdstMenuDll g_stMenuDll;

namespace {

struct tdstMenuDllName {
    const char* szName;
    const char* szDecorated;
    bool bBound;
};

// The # operator takes the byte count exactly as the list spells it, so the list must give a plain
// number there, not a macro or an expression.
#define DM_MENU_NAME(lSlot, name, lBytes, bBound, tdRet, params, args) {#name, "_" #name "@" #lBytes, bBound != 0},
constexpr tdstMenuDllName k_a_stMenuDllNames[k_lMenuDllSlots] = {DM_MENU_DLL_ENTRIES(DM_MENU_NAME)};
#undef DM_MENU_NAME

[[noreturn]] void fn_vDefaultMenuDllFatal(const char* szText)
{
    std::fprintf(stderr, "%s\n", szText);
    std::fflush(stderr);
    std::exit(255);
}

tdfn_vMenuDllFatal s_pfnFatal = fn_vDefaultMenuDllFatal;
void* fn_p_vLookupByGetProcAddress(HMODULE hModule, const char* szDecoratedName)
{
    return reinterpret_cast<void*>(GetProcAddress(hModule, szDecoratedName));
}

tdfn_p_vMenuDllLookup s_pfnLookup = fn_p_vLookupByGetProcAddress;

// The slot's entry; an empty slot is a fatal error naming the entry, never
// a jump to null.
void* fn_p_vMenuDllSlot(int lSlot)
{
    void* p_vEntry = g_stMenuDll.a_p_vEntry[lSlot];
    if (p_vEntry)
        return p_vEntry;
    std::string szText = std::string("The menu engine library has no entry ") + k_a_stMenuDllNames[lSlot].szName;
    s_pfnFatal(szText.c_str());
    std::abort(); // a fatal handler must not return
}

} // namespace

// Counts the bound names at compile time, so switching a list entry between bound and unbound
// stops the build until k_lMenuDllBoundSlots agrees.
static_assert([] {
    int lBound = 0;
    for (const tdstMenuDllName& stName : k_a_stMenuDllNames)
        lBound += stName.bBound ? 1 : 0;
    return lBound;
}() == k_lMenuDllBoundSlots);

// A missing name is only reported here; the program stops later, and only if a stub calls through
// the slot left null.
void* fn_p_vGetMenuDllEntry(HMODULE hModule, const char* szDecoratedName)
{
    void* p_vEntry = s_pfnLookup(hModule, szDecoratedName);
    if (!p_vEntry) {
        char szFile[256] = "";
        GetModuleFileNameA(hModule, szFile, sizeof(szFile));
        std::fprintf(stderr, "%s: entry %s not found\n", szFile, szDecoratedName);
    }
    return p_vEntry;
}

void fn_vBindMenuEngine(HMODULE hModule)
{
    // A second call changes nothing, even with a different module, until the table is cleared.
    if (g_stMenuDll.bBound)
        return;
    if (hModule) {
        for (int lSlot = 0; lSlot < k_lMenuDllSlots; ++lSlot)
            if (k_a_stMenuDllNames[lSlot].bBound)
                g_stMenuDll.a_p_vEntry[lSlot] = fn_p_vGetMenuDllEntry(hModule, k_a_stMenuDllNames[lSlot].szDecorated);
    }
    // Set for a null module too, so a later call with a real module is ignored unless the table is
    // cleared first.
    g_stMenuDll.bBound = true;
}

const char* fn_szMenuDllEntryName(int lSlot)
{
    return (lSlot >= 0 && lSlot < k_lMenuDllSlots) ? k_a_stMenuDllNames[lSlot].szName : "";
}

const char* fn_szMenuDllDecoratedName(int lSlot)
{
    return (lSlot >= 0 && lSlot < k_lMenuDllSlots) ? k_a_stMenuDllNames[lSlot].szDecorated : "";
}

bool fn_bMenuDllSlotIsBound(int lSlot)
{
    return lSlot >= 0 && lSlot < k_lMenuDllSlots && k_a_stMenuDllNames[lSlot].bBound;
}

void fn_vSetMenuDllFatalHandler(tdfn_vMenuDllFatal pfnFatal)
{
    s_pfnFatal = pfnFatal ? pfnFatal : fn_vDefaultMenuDllFatal;
}

void fn_vSetMenuDllLookup(tdfn_p_vMenuDllLookup pfnLookup)
{
    s_pfnLookup = pfnLookup ? pfnLookup : fn_p_vLookupByGetProcAddress;
}

void fn_vClearMenuDllTable()
{
    g_stMenuDll = tdstMenuDll{};
    s_pfnLookup = fn_p_vLookupByGetProcAddress;
    s_pfnFatal = fn_vDefaultMenuDllFatal;
}

void fn_vInitMenuDll()
{
    fn_vClearMenuDllTable();
    fn_vClearGameMemory();
    fn_vClearNetMemory();
    fn_vClearMenuEngineRecord();
}

// The slot is read at each call, not kept in the stub, so a cleared or newly bound table takes
// effect at once.
#define DM_MENU_STUB_DEFINE(lSlot, name, lBytes, bBound, tdRet, params, args) \
    tdRet name params                                                         \
    {                                                                         \
        using tdfn_Entry = tdRet(*) params;                                   \
        return reinterpret_cast<tdfn_Entry>(fn_p_vMenuDllSlot(lSlot)) args;   \
    }
DM_MENU_DLL_ENTRIES(DM_MENU_STUB_DEFINE)
#undef DM_MENU_STUB_DEFINE

void fn_vPostGameToMenu(int32_t lCode, int32_t lArgument, int32_t lArgument8, bool bWithArgument8)
{
    // The braces zero the whole record, so the integer at 8 stays zero unless bWithArgument8 is
    // set.
    tdstMenuRequest stRequest{};
    stRequest.lCode = lCode;
    stRequest.lArgument = lArgument;
    if (bWithArgument8) fn_vSetMenuRequestInt(stRequest, 8, lArgument8);
    Menu_fn_bAddGameToMenuRequest(&stRequest);
}
