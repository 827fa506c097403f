// tests/ui/menu_fixture.h — our menu engine library loaded and bound, the
// game core and memory manager started, and a runner for the menu states
// driven by the library's script.
#pragma once
#include "datapath.h"
#include "enginedll.h"
#include "events.h"
#include "fixture_tree.h"
#include "gamememory.h"
#include "gamethread.h"
#include "menudll.h"
#include "menusettings.h"
#include "menustates.h"
#include "startup.h"
#include "tempdir.h"
#include "win32_kernel.h"
#include "win32_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Starts the game core, loads the menu library and binds it to the game, then lets a test play the
// menu states from a script. SetUp and TearDown mirror each other, as the library must stay loaded
// until the last call into it. Run steps the global game state by hand and records the path. This
// counter totals the page copies made through the replaced engine entry.
inline int32_t s_lPagesCopied = 0;
inline void fn_vCountPage(const uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    ++s_lPagesCopied;
}

class MenuEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests may point the global install directory at a temporary tree, so it is saved here
        // and put back last.
        std::memcpy(m_szInstallDir, g_szInstallDir, sizeof m_szInstallDir);
        fn_vInitGameCore();
        m_hMenu = LoadLibraryA((fn_GetStagedGameDir() / "kvx/dll/menu.dll").string().c_str());
        ASSERT_NE(m_hMenu, nullptr);
        m_pfnInit = reinterpret_cast<void (*)()>(GetProcAddress(m_hMenu, "MenuDll_Init"));
        m_pfnShutdown = reinterpret_cast<void (*)()>(GetProcAddress(m_hMenu, "MenuDll_Shutdown"));
        ASSERT_NE(m_pfnInit, nullptr);
        m_pfnInit();
        fn_vInitMenuDll();
        fn_vBindMenuEngine(m_hMenu);
        fn_vInitMemoryManager(nullptr);
        Menu_fn_vGetMenuSettings(&g_p_stMenuSettings);
        g_bWindowHasFocus = false;
        s_lPagesCopied = 0;
        // Stands in for the engine's page display, so menu frames run without a real 3D engine.
        g_st3DEngineDll.AffichePageEcran = fn_vCountPage;
    }
    void TearDown() override
    {
        unsetenv("DASHMOOR_MENU_SCRIPT");
        g_st3DEngineDll.AffichePageEcran = nullptr;
        // Menus left open by a test are finished here, before the memory manager stops and the
        // library goes.
        if (g_bMenuEngineOpened) fn_vApplyMenuResults();
        fn_vStopMemoryManager();
        // TearDown also runs after a failed ASSERT in SetUp, so the pointer and the handle may
        // still be null.
        if (m_pfnShutdown) m_pfnShutdown();
        if (m_hMenu) FreeLibrary(m_hMenu);
        g_p_stMenuSettings = nullptr;
        fn_vCloseGameCore();
        std::memcpy(g_szInstallDir, m_szInstallDir, sizeof m_szInstallDir);
    }
    // Runs the menu states from the menu start until the menus hand over
    // (state 7 or 2) or start again after their results; answers the
    // states passed through, repeats folded.
    std::vector<int> Run(const std::string& szScript)
    {
        setenv("DASHMOOR_MENU_SCRIPT", m_stTemp.write("script.txt", szScript).string().c_str(), 1);
        std::vector<int> a_iStates;
        g_ucGameState = GAME_STATE_MENU_ENTER;
        // The limit turns a script that never leaves the menus into a failure instead of an
        // endless loop.
        for (int i = 0; i < 400; ++i) {
            const uint8_t ucState = g_ucGameState;
            if (a_iStates.empty() || a_iStates.back() != ucState) a_iStates.push_back(ucState);
            switch (ucState) {
            case GAME_STATE_MENU_ENTER: fn_vMenuStart(); break;
            case GAME_STATE_MENU: fn_vMenuFrame(); break;
            case GAME_STATE_EDITBOX_ENTER: fn_vMenuEditStart(); break;
            case GAME_STATE_EDITBOX: fn_vMenuEditFrame(); break;
            case GAME_STATE_MENU_LEAVE: fn_vApplyMenuResults(); break;
            default: return a_iStates;
            }
            // Stops before the menus begin a second round. The new state is added by hand because
            // the loop will not come round to record it.
            if (ucState == GAME_STATE_MENU_LEAVE && g_ucGameState == GAME_STATE_MENU_ENTER) {
                a_iStates.push_back(GAME_STATE_MENU_ENTER);
                return a_iStates;
            }
        }
        ADD_FAILURE() << "the menus never handed over";
        return a_iStates;
    }
    HMODULE m_hMenu = nullptr;
    void (*m_pfnInit)() = nullptr;
    void (*m_pfnShutdown)() = nullptr;
    TempDir m_stTemp;
    char m_szInstallDir[sizeof g_szInstallDir];
};
