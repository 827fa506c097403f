// platform/menu/menulib.h — declarations of every entry our menu engine
// library defines, taken from the one entry list the game binds by, so a
// definition that strays from the game's signature does not build.
#pragma once
#include "menudll_entries.h"

#define DM_MENU_LIB_DECLARE(lSlot, name, lBytes, bBound, tdRet, params, args) tdRet name params;
DM_MENU_DLL_ENTRIES(DM_MENU_LIB_DECLARE)
#undef DM_MENU_LIB_DECLARE

// The library's own life cycle, beside the entries the game binds: init puts
// every record back to its state at load, shutdown gives back what the
// memory manager still holds and leaves the same state, so init after
// shutdown equals a first init and one process can run many scenarios.
extern "C" void MenuDll_Init();
extern "C" void MenuDll_Shutdown();
