// tests/core/game_fixture.h — binds the menu engine table to recording
// entries, so the game core's calls into the menus can be seen, and puts
// the core's modules back to their start through its init and close.
#pragma once
#include "events.h"
#include "gamethread.h"
#include "menudll.h"
#include "startup.h"
#include "multiplayer_internal.h"
#include "netgame.h"
#include "netkq.h"
#include "netkqserver.h"
#include "netlaunch.h"
#include "netmenu.h"
#include "netmenusession.h"
#include "netsetup.h"
#include "hudfonts.h"
#include "menurequests.h"
#include "menustates.h"
#include "racehud.h"
#include "videos.h"
#include "timing.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct tdstMenuCall {
    std::string szEntry;
    int32_t a_lArgs[3];
};

inline std::vector<tdstMenuCall> g_a_stMenuCalls;
inline int32_t g_bFakeMouseActive = 1;

namespace menu_fake {
inline void fn_vButtonDown(int32_t lX, int32_t lY, int32_t lButton)
{
    g_a_stMenuCalls.push_back({"ButtonDown", {lX, lY, lButton}});
}
inline void fn_vButtonUp(int32_t lX, int32_t lY, int32_t lButton)
{
    g_a_stMenuCalls.push_back({"ButtonUp", {lX, lY, lButton}});
}
inline void fn_vInput(const int32_t* a_lMessage)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a_lMessage[i], 0);
    g_a_stMenuCalls.push_back({"Input", {a_lMessage[8], 0, 0}});
}
inline void fn_vEditKey(int32_t lCode, int32_t bCharacter)
{
    g_a_stMenuCalls.push_back({"EditKey", {lCode, bCharacter, 0}});
}
inline int32_t fn_bMouseActive()
{
    return g_bFakeMouseActive;
}
inline void* fn_p_vLookup(HMODULE, const char* szName)
{
    struct Entry {
        const char* szName;
        void* p_vEntry;
    };
    const Entry k_a_stEntries[] = {
        {"_Menu_fn_vProcessButtonDownMessage@12", reinterpret_cast<void*>(&fn_vButtonDown)},
        {"_Menu_fn_vProcessButtonUpMessage@12", reinterpret_cast<void*>(&fn_vButtonUp)},
        {"_Menu_fn_vProcessInputMessages@4", reinterpret_cast<void*>(&fn_vInput)},
        {"_Menu_fn_vProcessKeyInEditBox@8", reinterpret_cast<void*>(&fn_vEditKey)},
        {"_Zelt_fn_bGetZeltMouseActive@0", reinterpret_cast<void*>(&fn_bMouseActive)},
    };
    for (const Entry& stEntry : k_a_stEntries)
        if (std::strcmp(stEntry.szName, szName) == 0)
            return stEntry.p_vEntry;
    return nullptr;
}
[[noreturn]] inline void fn_vUnexpectedCall(const char* szText)
{
    throw std::runtime_error(szText);
}
} // namespace menu_fake

class GameCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_a_stMenuCalls.clear();
        g_bFakeMouseActive = 1;
        fn_vInitGameCore();
        fn_vSetMenuDllLookup(menu_fake::fn_p_vLookup);
        fn_vSetMenuDllFatalHandler(menu_fake::fn_vUnexpectedCall);
        fn_vBindMenuEngine(reinterpret_cast<HMODULE>(&g_a_stMenuCalls));
    }
    void TearDown() override
    {
        fn_vCloseGameCore();
    }

private:
    // Leaving a race saves the current track's records by a relative path;
    // an earlier test in the process may have left a track current.
    TempWorkDir m_stWorkDir{"gamecore"};
};
