// tests/multiplayer/netlaunch_test.cpp — the outside lobby's "WONStart" and
// the service's "LodestarStart": noted by the window procedure, applied by
// the game thread.
#include <gtest/gtest.h>

#include "gamethread.h"
#include "netlaunch.h"
#include "netmenu.h"
#include "startup.h"
#include "multiplayer_internal.h"
#include "netgame.h"
#include "netkq.h"
#include "netkqserver.h"
#include "netlaunch.h"
#include "netmenu.h"
#include "netmenusession.h"
#include "netsetup.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace {

// The start message id and the game state are globals, so the fixture saves or resets them around
// each test.
class NetLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetGame_ClearSession();
        m_uiOld = g_uiLodestarStartMsg;
        // A fixed id lets a case send a matching message (0xC123) or a foreign one (0xC124).
        g_uiLodestarStartMsg = 0xC123;
    }
    void TearDown() override
    {
        NetGame_ClearSession();
        g_uiLodestarStartMsg = m_uiOld;
        g_ucGameState = GAME_STATE_NONE;
    }
    UINT m_uiOld = 0;
};

TEST_F(NetLaunch, WONStartIsAppliedByTheGameThread)
{
    struct {
        bool bHost;
        int32_t lJoiner;
        const char* szAddress;
    } a_stCases[] = {{false, 1, "127.0.0.1"}, {true, 0, ""}};
    for (const auto& c : a_stCases) {
        // The first case ends with the launch state at 1; the check for 0 below needs it reset.
        NetGame_ClearSession();
        NetMenu_OnWONStart(c.bHost);
        EXPECT_EQ(g_ucNetLobbyLaunchState, 0);   // nothing before the game thread's step
        NetMenu_RunWindowRequests();
        EXPECT_EQ(g_ucNetLobbyLaunchState, 1);
        EXPECT_EQ(g_lNetLaunchJoiner, c.lJoiner);
        EXPECT_STREQ(g_szNetLaunchAddress, c.szAddress);
        EXPECT_STREQ(g_szNetPlayerName, "Player");
    }
}

TEST_F(NetLaunch, LodestarStartOnlyInTheMenus)
{
    // A race or a foreign id posts nothing; the edit box takes two posts, ends in the menu state
    // and has 100017 as its last request.
    struct {
        uint8_t ucState;
        UINT uiMessage;
        int iPosted;
        uint8_t ucStateAfter;
        int32_t lLastRequest;
    } a_stCases[] = {
        {GAME_STATE_RACE, 0xC123, 0, GAME_STATE_RACE, 0},
        {GAME_STATE_MENU, 0xC124, 0, GAME_STATE_MENU, 0},
        {GAME_STATE_MENU, 0xC123, 1, GAME_STATE_MENU, 100017},
        {GAME_STATE_EDITBOX, 0xC123, 2, GAME_STATE_MENU, 100017},
    };
    for (const auto& c : a_stCases) {
        // Without this, the 100017 left by the third case would let the fourth pass unaided.
        g_lNetMenuLastRequest = 0;
        g_ucGameState = c.ucState;
        NetMenu_OnKQServiceStart(c.uiMessage, 0, 0);
        // The cast prints the state as a number, since a uint8_t streams as a character.
        EXPECT_EQ(NetMenu_RunWindowRequests(), c.iPosted) << int(c.ucState);
        EXPECT_EQ(g_ucGameState, c.ucStateAfter) << int(c.ucState);
        EXPECT_EQ(g_lNetMenuLastRequest, c.lLastRequest) << int(c.ucState);
    }
}

} // namespace
