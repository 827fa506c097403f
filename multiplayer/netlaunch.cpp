// multiplayer/netlaunch.cpp — "WONStart" and "LodestarStart": noted on the
// window thread, applied on the game thread.
#include "netlaunch.h"

#include "framestate.h"
#include "netkq.h"
#include "menusettings.h"
#include "netmenu.h"
#include "netmenusettings.h"
#include "netmenusession.h"
#include "options.h"

#include <atomic>
#include <cstdio>
#include <cstring>

UINT g_uiLodestarStartMsg = 0;
bool g_bLodestarLaunch = false;
bool g_bNetLobbyLaunch = false;
bool g_bNetLobbyHost = false;
bool g_bNetLobbyCommandLine = false;
uint8_t g_ucNetLobbyLaunchState = 0;
char g_szNetLaunchAddress[16];
int32_t g_lNetLaunchJoiner = 0;

void NetLaunch_SetLobbySwitches(bool bHost, bool bCommandLine)
{
    g_bNetLobbyHost = bHost;
    g_bNetLobbyCommandLine = bCommandLine;
}

void NetLaunch_SetLaunches(bool bLodestar, bool bLobby, UINT uiLodestarStartMsg)
{
    g_bLodestarLaunch = bLodestar;
    g_bNetLobbyLaunch = bLobby;
    g_uiLodestarStartMsg = uiLodestarStartMsg;
}

// Setting the message id back to 0 also makes NetMenu_OnKQServiceStart drop every later message.
void NetLaunch_ClearCommandLine()
{
    NetLaunch_SetLaunches(false, false, 0);
    NetLaunch_SetLobbySwitches(false, false);
}

namespace {
// Bit 0: a "WONStart" is pending, bit 1 its host flag; bit 2 a
// "LodestarStart" is pending.
std::atomic<uint8_t> s_ucPending{0};
constexpr int32_t k_lMenuLeaveEditBox = 100009;
constexpr int32_t k_lMenuServiceStart = 100017;
} // namespace

void NetMenu_OnWONStart(bool bHost)
{
    // A later call overrides the host flag of one still pending: host then join goes from 3 to 1,
    // since the join clears bit 1.
    s_ucPending.fetch_or(uint8_t(1 | (bHost ? 2 : 0)));
    if (!bHost)
        s_ucPending.fetch_and(uint8_t(~2u));
}

LRESULT NetMenu_OnKQServiceStart(UINT ulMessage, WPARAM, LPARAM)
{
    // Outside the menus the message is dropped, not held for the next menus.
    const uint8_t ucState = g_ucGameState;
    // The id is 0 until a launch sets it, so without the zero test message 0 would match.
    if (ulMessage != 0 && ulMessage == g_uiLodestarStartMsg &&
        (ucState == GAME_STATE_MENU || ucState == GAME_STATE_EDITBOX))
        s_ucPending.fetch_or(4);
    return 0;
}

// Returns the number of menu requests posted: 2 from the edit box, 1 from the menu, otherwise 0. A
// "WONStart" only fills in launch state and adds nothing.
int NetMenu_RunWindowRequests()
{
    // Reading and clearing in one atomic step keeps a request noted meanwhile for the next call.
    const uint8_t ucPending = s_ucPending.exchange(0);
    int iPosted = 0;
    if (ucPending & 1) {
        g_ucNetLobbyLaunchState = 1;
        NetMenu_SetPlayerName(k_szNetLaunchName);
        const bool bHost = (ucPending & 2) != 0;
        g_lNetLaunchJoiner = bHost ? 0 : 1;
        if (!bHost)
            std::snprintf(g_szNetLaunchAddress, sizeof g_szNetLaunchAddress, "%s", k_szNetLaunchAddress);
        // Without a settings block, the globals still hold the joiner flag and address.
        if (tdstMenuSettings* s = NetMenu_Settings()) {
            s->ucJoiner = uint8_t(g_lNetLaunchJoiner);
            if (!bHost)
                std::memcpy(s->szHostAddress, g_szNetLaunchAddress, sizeof s->szHostAddress);
        }
    }
    if (ucPending & 4) {
        // The state may have changed since the message was noted; outside the menus the request is
        // lost, its bit being already cleared.
        const uint8_t ucState = g_ucGameState;
        if (ucState == GAME_STATE_MENU || ucState == GAME_STATE_EDITBOX) {
            if (ucState == GAME_STATE_EDITBOX) {
                // The edit box is left before the service start is requested.
                fn_vNetMenuRequest(k_lMenuLeaveEditBox, "");
                g_ucGameState = GAME_STATE_MENU;
                ++iPosted;
            }
            fn_vNetMenuRequest(k_lMenuServiceStart, "");
            ++iPosted;
        }
    }
    return iPosted;
}

// Also drops requests not yet run, but leaves the command-line switches alone.
void NetMenu_ClearLaunch()
{
    s_ucPending = 0;
    g_ucNetLobbyLaunchState = 0;
    g_szNetLaunchAddress[0] = 0;
    g_lNetLaunchJoiner = 0;
}
