// gamebase/menudll/menudll.h — the game's one table of menu engine library
// entries (g_stMenuDll), its binding by decorated name, and one call stub
// per entry named as the entry. Every other part of the game calls the
// library through these stubs only.
#pragma once
#include "menudll_entries.h"
#include "win32_types.h"

struct tdstMenuSettings;
// The block the menu library shares with the game (null until the start-up
// asks the library for it); the race set-up reads the player's choices there.
extern tdstMenuSettings* g_p_stMenuSettings;   // owned by menudll.cpp, set by the start-up

struct tdstMenuDll {
    void* a_p_vEntry[k_lMenuDllSlots]; // null until bound; some never are
    bool bBound;
};
extern tdstMenuDll g_stMenuDll; // owned by menudll.cpp

// Fills the table from the loaded library, once; a null module binds
// nothing. A name the library lacks leaves its slot null.
void fn_vBindMenuEngine(HMODULE hModule);
// The entry's address, or null (reported on standard error with the
// library's file name).
void* fn_p_vGetMenuDllEntry(HMODULE hModule, const char* szDecoratedName);

// Names of a slot: "Menu_fn_vGoTo" and "_Menu_fn_vGoTo@12".
const char* fn_szMenuDllEntryName(int lSlot);
const char* fn_szMenuDllDecoratedName(int lSlot);
bool fn_bMenuDllSlotIsBound(int lSlot); // false for the never-bound slots

// Where a call through an empty slot goes: a fatal stop naming the entry.
// Start-up connects the game's fatal-error routine; it must not return.
typedef void (*tdfn_vMenuDllFatal)(const char* szText);
void fn_vSetMenuDllFatalHandler(tdfn_vMenuDllFatal pfnFatal);

// How names are looked up (GetProcAddress, also for null); tests may
// replace it.
typedef void* (*tdfn_p_vMenuDllLookup)(HMODULE hModule, const char* szDecoratedName);
void fn_vSetMenuDllLookup(tdfn_p_vMenuDllLookup pfnLookup);

// The binding's life: init puts the entry table, the lookup and fatal
// hooks, the game and network memory records and the engine start record
// back to their start, so the program binds afresh; the game core runs it
// at start and again at close.
// The hooks are installed after init.
void fn_vInitMenuDll();

// The call stubs.
#define DM_MENU_STUB_DECLARE(lSlot, name, lBytes, bBound, tdRet, params, args) tdRet name params;
DM_MENU_DLL_ENTRIES(DM_MENU_STUB_DECLARE)
#undef DM_MENU_STUB_DECLARE

// Posts a game-to-menu request: the code, the first integer and an integer
// at 8 (the rest of the record zero).
void fn_vPostGameToMenu(int32_t lCode, int32_t lArgument = 0, int32_t lArgument8 = 0, bool bWithArgument8 = false);
