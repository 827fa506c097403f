// tests/core/race_engine.h — the game's engine started in process as a race
// needs it, without a renderer: the game core on a stepped clock, our menu
// library loaded from an install tree and bound, the data layer, the
// dictionaries, input, cars, sound and catalogues, and the game states'
// handlers. Shared by the in-process race tests and the whole race bench.
#pragma once
#include "cheats.h"
#include "controls.h"
#include "datafile.h"
#include "dictionary.h"
#include "eventactions.h"
#include "events.h"
#include "fixmath.h"
#include "gamememory.h"
#include "gamesound.h"
#include "gamethread.h"
#include "inputops.h"
#include "menudll.h"
#include "objdisplay.h"
#include "skid.h"
#include "startup.h"
#include "timing.h"
#include "carcatalogue.h"
#include "win32_kernel.h"
#include "win32_module.h"

#include <cstdint>
#include <filesystem>

// The menu library of the tree at root, or null when it does not load (the
// game core is started then, nothing else). The Win32 layer's clock starts
// at ulStartMs and steps ulFrameMs a frame with the game's clock pfnClock,
// so every run reads the same times.
inline HMODULE fn_hStartRaceEngine(const std::filesystem::path& root, uint32_t ulStartMs, uint32_t ulFrameMs,
                                   tdfn_ulGetTimeMs pfnClock)
{
    w32::fn_vUseSteppedClock(ulStartMs, uint64_t(ulFrameMs) * 1000000u);
    fn_vInitGameCore();
    g_pfnGetTimeMs = pfnClock;
    fn_vInitMenuDll();
    HMODULE hMenu = LoadLibraryA((root / "kvx/dll/menu.dll").string().c_str());
    if (!hMenu) return nullptr;
    if (auto pfnInitMenus = reinterpret_cast<void (*)()>(GetProcAddress(hMenu, "MenuDll_Init"))) pfnInitMenus();
    fn_vBindMenuEngine(hMenu);
    fn_vInitMemoryManager(nullptr);
    Mmg_fn_vSetModeForModule("Q7r", k_ucGameMemoryStartup, g_ucQ7rChannel);
    fn_vInitDataLayer();
    fn_bReadDictionnaryBin(&g_stErrDictionnary, "DIC_ERR");
    fn_bReadDictionnaryBin(&g_stGameDictionnary, "DIC_GAM");
    fn_bReadDictionnaryBin(&g_stMenuDictionnary, "DIC_MNU");
    fn_vInitKeyboardLayout();
    fn_vInitCheatCodes();
    g_hSemAffichage = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    g_hSemGameEngine = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    g_bWindowHasFocus = true;
    // The engine start without a renderer: what the race needs of it.
    fn_vInstallInputOps(nullptr);
    fn_vBuildFixedTables();
    fn_vSetDefaultControls();
    fn_vEnableSkidMarks();
    fn_vRegisterEventActions();
    fn_p_stAllocModelInstances();
    fn_vInitGameSound();
    fn_vLoadCatalogues();
    fn_vFillGameStateHandlers();
    return hMenu;
}
