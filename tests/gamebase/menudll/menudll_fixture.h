// tests/gamebase/menudll/menudll_fixture.h — loads the staged menu engine
// library once per test program, starts it through its own init and binds
// the game's table before each test, and shuts both down after.
#pragma once
#include "fixture_tree.h"
#include "gamememory.h"
#include "menudll.h"
#include "win32_kernel.h"
#include "win32_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline HMODULE fn_hLoadStagedMenuDll()
{
    static HMODULE s_hMenu = LoadLibraryA((fn_GetStagedGameDir() / "kvx/dll/menu.dll").string().c_str());
    return s_hMenu;
}

class MenuDllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hMenu = fn_hLoadStagedMenuDll();
        ASSERT_NE(m_hMenu, nullptr) << "the staged kvx/dll/menu.dll does not load";
        m_pfnInit = reinterpret_cast<void (*)()>(GetProcAddress(m_hMenu, "MenuDll_Init"));
        m_pfnShutdown = reinterpret_cast<void (*)()>(GetProcAddress(m_hMenu, "MenuDll_Shutdown"));
        ASSERT_NE(m_pfnInit, nullptr);
        ASSERT_NE(m_pfnShutdown, nullptr);
        m_pfnInit();
        unsetenv("DASHMOOR_MENU_SCRIPT");
        unsetenv("DASHMOOR_MENU_TIME_LIMIT");
        fn_vInitMenuDll();
        fn_vBindMenuEngine(m_hMenu);
    }
    void TearDown() override
    {
        if (m_pfnShutdown)
            m_pfnShutdown(); // gives back what the test left allocated
        fn_vInitMenuDll();
        w32::fn_vUseRealClock();
        unsetenv("DASHMOOR_MENU_SCRIPT");
        unsetenv("DASHMOOR_MENU_TIME_LIMIT");
    }

    HMODULE m_hMenu = nullptr;
    void (*m_pfnInit)() = nullptr;
    void (*m_pfnShutdown)() = nullptr;
};
