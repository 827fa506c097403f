// multiplayer/netmenukq.cpp — the two ways into a lobby that bypass the
// connection pages: the online service (its transport opened, then a connect
// hook and a wait hook before the normal lobby) and the launch from an
// outside lobby (states 1 to 3 of the lobby frame). Also what the menu start
// asks of the session. Game thread only.
#include "netmenukq.h"

#include "racecars.h"
#include "racenet.h"
#include "racetables.h"
#include "options.h"

#include "fatal.h"
#include "framestate.h"
#include "menusettings.h"
#include "netconn.h"
#include "netgame.h"
#include "netkq.h"
#include "netlaunch.h"
#include "netlobbydata.h"
#include "netmenu.h"
#include "netmenulobby.h"
#include "netmenusession.h"
#include "netmenusettings.h"
#include "netsetup.h"
#include "windowrequests.h"
#include "win32_user.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Leads the player into a lobby without the connection pages. On the service path
// NetMenu_StartKQSession opens the transport and installs a connect hook in g_pfnNetLobbyHook;
// that hook gives way to a wait hook, which gives way to NetMenu_MasterStartCheck. On the launch
// path g_ucNetLobbyLaunchState steps from 1 through 2 and 3 back to 0 for a joiner, and from 1
// straight to 0 for a host. The remaining functions answer the menu start's questions from the
// session flag, the transport and the player tables.
int32_t g_lNetJoinRetryTime = -1;

namespace {
constexpr int32_t k_lMenuConnectionFailed = 100111;
constexpr int32_t k_lMenuLeaveEditBox = 100009;
constexpr int32_t k_lMenuServiceLobby = 100112;
constexpr int32_t k_lMenuServiceLobbyEntered = 100124;
constexpr int32_t k_lMenuLobbyJoinStarted = 100125;
constexpr int32_t k_lMenuLobbyLaunchStarted = 100230;
constexpr uint32_t k_ulConnectPeriod = 1000;
constexpr uint32_t k_ulServiceWait = 20000;
constexpr uint32_t k_ulJoinRetry = 3000;

uint32_t s_ulLastConnect = 0;
// Kept apart from the time so that the first attempt runs at once whatever the clock reads; a
// stored 0 could also be a real time.
bool s_bConnectTried = false;
uint32_t s_ulWaitStart = 0;

// Reuses the current setup or creates one. Role 0 leaves the player type as it was.
void fn_vSetupKind(eNetSetupKind eKind, uint8_t ucRole)
{
    tdstNetGameSetup* p = NetSetup_Get();
    if (!p)
        p = NetSetup_Create();
    if (!p)
        return;
    p->eKind = eKind;
    if (ucRole)
        p->ucPlayerType = ucRole;
}

void fn_vShowWindow(WPARAM wCommand)
{
    // SendMessageA returns only after the window has handled the command.
    if (g_hMainWindow)
        SendMessageA(g_hMainWindow, WM_SYSCOMMAND, wCommand, 0);
}

// A menu edit box with the focus is left first, so the next page is shown.
void fn_vLeaveEditBox()
{
    if (g_ucGameState == GAME_STATE_EDITBOX || g_ucGameState == GAME_STATE_EDITBOX_ENTER) {
        fn_vNetMenuRequest(k_lMenuLeaveEditBox, "");
        g_ucGameState = GAME_STATE_MENU;
    }
}

int32_t fn_lWeatherOfWord(const char* szWord, int32_t lCurrent)
{
    static const char* const k_a_szWords[] = {"daylight", "cloudy", "night", "dusk", "rain/snow"};
    // The match is exact, case included: "night" gives 2, while "Night" or an unknown word keeps
    // the current weather.
    for (int32_t i = 0; i < 5; ++i)
        if (std::strcmp(szWord, k_a_szWords[i]) == 0)
            return i;
    return lCurrent;
}

void fn_vRestartSessionSearch()
{
    // The old search is ended before the new one starts.
    NetConn_EndSessionList(true);
    NetConn_StartSessionList();
}
} // namespace

void NetMenu_ClearServiceLobby()
{
    s_ulLastConnect = 0;
    s_bConnectTried = false;
    s_ulWaitStart = 0;
    g_lNetJoinRetryTime = -1;
}

int32_t NetMenu_StartKQSession()
{
    fn_vSetupKind(eNetSetupKind::OnlineService, 0);
    g_eNetGameMode = eNetGameMode::OnlineService;
    tdstMenuSettings* s = NetMenu_Settings();
    // Stays 0 until NetMenu_KQWaitHook has seen the players arrive and sets it to 1.
    if (s)
        s->lConnectionChosen = 0;
    // Shared exit for a failed open or connect: reports request 100203 as failed and takes back
    // the mode and setup kind set above.
    auto fn_lFail = [] {
        fn_vNetMenuRequest(k_lMenuConnectionFailed, "100203");
        g_eNetGameMode = eNetGameMode::None;
        fn_vSetupKind(eNetSetupKind::None, 0);
        return 0;
    };
    if (!NetGame_Open())
        return fn_lFail();
    if (s)
        s->ucConnectionKind = 5;
    // Remembered here because the global is cleared further down, before the function ends. A
    // launched game keeps a session that is already active instead of leaving it.
    const bool bLaunched = g_bLodestarLaunch;
    if (g_bNetSessionActive && !bLaunched)
        NetGame_LeaveSession();
    if (!NetGame_Connect())
        return fn_lFail();
    if (bLaunched) {
        g_bLodestarLaunch = false;
    } else {
        fn_vShowWindow(SC_MINIMIZE);
        // The message is only queued, so the set-up below goes on without waiting for its
        // handling.
        if (g_hMainWindow)
            PostMessageA(g_hMainWindow, WM_ONLINE_START, 0, 0);
    }
    // Must come before the hook is installed: NetMenu_InitMenuSettings sets g_pfnNetLobbyHook to
    // null and clears the lobby switches.
    NetMenu_InitMenuSettings();
    NetMenu_CopyPlayerName();
    NetMenu_ClearLobbyReady();
    g_stGameMode.bNetwork = 1;
    NetGame_BindNetPilots();
    g_pfnNetLobbyHook = NetMenu_KQConnectHook;
    // Lets the hook connect on its first call instead of waiting out the one-second period.
    s_bConnectTried = false;
    return 1;
}

void NetMenu_ApplyServiceDescription(const char* szDescription)
{
    tdstMenuSettings* s = NetMenu_Settings();
    tdstKQGameDescription stGame;
    // A null description is parsed as an empty one.
    NetKQ_ParseDescription(szDescription ? szDescription : "", &stGame);
    if (!s)
        return;
    // A negative index means no track was chosen: both choices become -1, and the current track
    // falls back to the table's first entry, or null when the table is empty.
    if (stGame.lCatalogueIndex < 0) {
        s->lNetChosenTrack = -1;
        s->lChosenTrack = -1;
        g_a_stTracks.p_stCurrentTrack = g_a_stTracks.ucCount ? &g_a_stTracks.a_stTracks[0] : nullptr;
    } else {
        s->lNetChosenTrack = stGame.lCatalogueIndex;
        s->lChosenTrack = stGame.lCatalogueIndex;
        NetKQ_UseDescriptionTrack(&stGame);
    }
    s->lMirrored = stGame.lMirrored;
    s->stSession.lMirrored = stGame.lMirrored;
    // The service's game takes as many players as the lobby shows: left at
    // 0, the master's capacity check closed the session at once and the
    // master had every later player dropped.
    s->stSession.ucMaxPlayers = uint8_t(k_lMenuLobbyPlayersMax);
    // Race kind 1 becomes game kind 4 with session mode 0 and takes direction and weather from the
    // description. Every other kind becomes game kind 3 with mode 1, is never reversed and leaves
    // the weather alone.
    if (stGame.lRaceKind == 1) {
        s->ucGameKind = 4;
        s->stSession.ucGameMode = 0;
        s->ucReversed = uint8_t(stGame.lReversed != 0);
        s->stSession.lReversed = stGame.lReversed;
        s->lWeather = fn_lWeatherOfWord(stGame.szWeather, s->lWeather);
    } else {
        s->ucGameKind = 3;
        s->stSession.ucGameMode = 1;
        s->ucReversed = 0;
        s->stSession.lReversed = 0;
    }
}

void NetMenu_KQConnectHook()
{
    const uint32_t ulNow = NetGame_Now();
    // The unsigned difference survives the clock's wrap: last 0xFFFFFF00 and now 0x100 give 512
    // ms, still within the period.
    if (s_bConnectTried && ulNow - s_ulLastConnect < k_ulConnectPeriod)
        return;
    s_bConnectTried = true;
    s_ulLastConnect = ulNow;
    // On failure the hook stays installed, so another attempt follows after the period.
    if (NetKQ_Connect() != 1) {
        fn_vNetMenuRequest(k_lMenuConnectionFailed, "");
        return;
    }
    NetKQ_StartServerSync();
    NetGame_SetPhase(1);
    const char* szServiceName = "";
    const char* szDescription = "";
    NetKQ_GetGameInfo(&szServiceName, &szDescription);
    NetMenu_ApplyServiceDescription(szDescription);
    NetMenu_ApplyRaceSettings(1, "");
    tdstMenuSettings* s = NetMenu_Settings();
    // Copied once the description and race settings are applied, so the saved session holds the
    // service's game mode, which the lobby's READY byte is taken from.
    if (s)
        s->stSavedSession = s->stSession;
    // The copy must come first, since NetMenu_SetPlayerName also overwrites the name in the
    // settings.
    NetMenu_SaveNameCopy();
    NetMenu_SetPlayerName(szServiceName);
    g_bNetSessionActive = true;
    if (s)
        s->lNetSessionActive = 1;
    fn_vNewChampionship();
    fn_vLeaveEditBox();
    NetGame_SetAllAcks(0);
    NetMenu_ClearLobbyReady();
    fn_vNetMenuRequest(k_lMenuServiceLobby, "");
    fn_vNetMenuRequest(k_lMenuServiceLobbyEntered, "");
    g_stNetLobbySwitches.bPlayerListRefresh = true;
    fn_vNetMenuRequest(k_lNetMenuPlayersChanged, "");
    // From the next lobby frame on the wait hook runs; its 20 seconds count from the time this
    // call began.
    g_pfnNetLobbyHook = NetMenu_KQWaitHook;
    s_ulWaitStart = ulNow;
    fn_vShowWindow(SC_RESTORE);
}

bool NetMenu_KQWaitOver(uint32_t ulNow)
{
    const int iPlayers = g_stNetGameTransport.pfnGetPlayerCount();
    // With four players expected and three present, the wait goes on until 20000 ms have passed.
    // The time limit does not replace the other two conditions: an unknown master or a lone player
    // keeps waiting.
    const bool bExpected = iPlayers >= NetKQ_GetExpectedPlayers() || ulNow - s_ulWaitStart >= k_ulServiceWait;
    return bExpected && NetKQ_IsMasterKnown() && iPlayers > 1;
}

void NetMenu_KQWaitHook()
{
    if (!NetMenu_KQWaitOver(NetGame_Now()))
        return;
    tdstMenuSettings* s = NetMenu_Settings();
    const int iPlayers = g_stNetGameTransport.pfnGetPlayerCount();
    if (g_stNetGameTransport.pfnIsMaster()) {
        if (s)
            s->ucJoiner = 0;
        // All players of a service race are human, so total and human count are equal and no
        // computer racers are added.
        Table_Joueurs.ucTotal = uint8_t(iPlayers);
        Table_Joueurs.ucHumans = uint8_t(iPlayers);
        Table_Joueurs.ucComputers = 0;
    } else if (s) {
        s->ucJoiner = 1;
    }
    g_stNetGameTransport.pfnRefreshPlayers(g_uwNetNoPlayer);
    NetGame_SetAllAcks(0);
    // This hook has done its work and is replaced, so the steps here run once.
    g_pfnNetLobbyHook = NetMenu_MasterStartCheck;
    if (s)
        s->lConnectionChosen = 1;
    NetMenu_RefreshPlayerList();
    fn_vNetMenuRequest(k_lNetMenuPlayersChanged, "");
    const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        const uint16_t uwId = g_a_uwNetPlayerIds[i];
        if (uwId == g_uwNetNoPlayer || uwId == uwMe)
            continue;
        // The id goes out low byte first in four bytes: 0x0102 is sent as 02 01 00 00. The own id
        // and empty places are skipped.
        uint8_t a[4] = {uint8_t(uwId), uint8_t(uwId >> 8), 0, 0};
        NetKQ_SendToServer(12, a, sizeof a);
    }
}

// ---- lobby launches ----------------------------------------------------------------

void NetMenu_RunLobbyLaunchStep()
{
    tdstMenuSettings* s = NetMenu_Settings();
    switch (g_ucNetLobbyLaunchState) {
    case 1: {
        // The launch flags are dropped before the network is closed, so NetMenu_CloseNetwork
        // already runs with no launch pending.
        g_bNetLobbyLaunch = false;
        g_bNetLobbyHost = false;
        g_bNetLobbyCommandLine = false;
        NetMenu_CloseNetwork();
        if (s)
            s->lLobbyLaunched = 1;
        fn_vNetMenuRequest(k_lMenuLobbyLaunchStarted, "");
        // The role is read only after the connection was chosen. A joiner goes on to state 2; a
        // host creates its session at once and is finished, as is a failed choice.
        if (!NetMenu_ChooseConnection(100200, 3)) {
            g_ucNetLobbyLaunchState = 0;
        } else if (s && s->ucJoiner) {
            g_ucNetLobbyLaunchState = 2;
        } else {
            NetMenu_ChooseCreateSession();
            g_ucNetLobbyLaunchState = 0;
        }
        return;
    }
    case 2: {
        fn_vNetMenuRequest(k_lMenuLobbyJoinStarted, "");
        fn_vSetupKind(eNetSetupKind::Udp, 1);
        g_eNetGameMode = eNetGameMode::Internet;
        if (tdstNetGameSetup* p = NetSetup_Get(); p && s)
            NetMenu_CopyText(p->szMasterAddress, sizeof p->szMasterAddress, s->szHostAddress,
                             sizeof s->szHostAddress);
        // Success starts the session search and moves to state 3 with no retry time set. After a
        // failure the state stays 2, so the next lobby frame repeats the whole step.
        if (NetGame_Connect()) {
            NetConn_StartSessionList();
            g_lNetJoinRetryTime = -1;
            g_ucNetLobbyLaunchState = 3;
        } else {
            fn_vNetMenuRequest(k_lNetMenuSessionFailed, "");
        }
        return;
    }
    case 3: {
        // A found session is joined and ends the launch; if the join fails, the search starts anew
        // and the state stays 3.
        if (NetConn_PollSessionList() > 0) {
            if (NetMenuJoinSession())
                g_ucNetLobbyLaunchState = 0;
            else
                fn_vRestartSessionSearch();
            return;
        }
        const int32_t lNow = int32_t(NetGame_Now());
        // The first pass without a session only sets the retry time: at 5000 it becomes 8000. At
        // 8000 the search restarts and the time moves to 11000. Comparing the signed difference
        // keeps this working across a clock wrap.
        if (g_lNetJoinRetryTime != -1 && lNow - g_lNetJoinRetryTime >= 0)
            fn_vRestartSessionSearch();
        if (g_lNetJoinRetryTime == -1 || lNow - g_lNetJoinRetryTime >= 0)
            g_lNetJoinRetryTime = lNow + int32_t(k_ulJoinRetry);
        return;
    }
    default: g_ucNetLobbyLaunchState = 0; return;
    }
}

void NetMenu_SetLobbyLaunchState(int32_t lState)
{
    // Values outside 0 to 3 become 0, which means the normal lobby frame runs.
    g_ucNetLobbyLaunchState = uint8_t(lState >= 0 && lState <= 3 ? lState : 0);
    // The menu start served the launch: it is no longer waiting (a launch
    // flag left set would also close the game when a session is left).
    g_bNetLobbyLaunch = false;
}

int32_t NetMenu_LobbyLaunchWaiting()
{
    if (!g_bNetLobbyLaunch)
        return 0;
    return g_bNetLobbyHost ? 1 : 2;
}

bool NetMenu_LaunchedByKQClient() { return g_bLodestarLaunch; }

void NetMenu_StartKQClient()
{
    // Connecting is tried only after a successful initialisation.
    if (NetKQ_Initialise())
        NetKQ_Connect();
}

// ---- what the menu start asks of the session ---------------------------------------

bool NetMenu_InSession() { return g_bNetSessionActive; }

void NetMenu_PrepareMenuSession()
{
    // Callable before the network exists: without an open network and a bound refresh function it
    // does nothing.
    if (!g_bNetOpen || !g_stNetGameTransport.pfnRefreshPlayers)
        return;
    g_stNetGameTransport.pfnRefreshPlayers(g_stNetGameTransport.pfnGetMyId());
    NetGame_BuildPlayerList();
    NetGame_SetPhase(1);
}

void NetMenu_MasterAfterRace()
{
    if (!g_bNetSessionActive || !g_stNetGameTransport.pfnIsMaster())
        return;
    NetGame_SetAllAcks(0);
    // The master marks itself right after the reset. bSettingsRefresh below then has the lobby
    // frame wait until NetGame_AllAcked holds for the rest.
    NetGame_MarkOwnAck(g_stNetGameTransport.pfnGetMyId());
    NetGame_SendEndRace();
    g_stNetLobbySwitches.bSettingsRefresh = true;
    NetMenu_RefreshPlayerList();
}

int32_t NetMenu_LocalRacerSlot()
{
    if (!g_bNetSessionActive)
        return 0;
    const int i = NetGame_PlayerIndex(g_stNetGameTransport.pfnGetMyId());
    // An unlisted player also gives 0, so the result cannot be told apart from the first racer's
    // slot.
    return i == g_uwNetNoPlayer || i >= k_iNetMaxPlayers ? 0 : i;
}

int32_t NetMenu_PlayerCount()
{
    return g_bNetOpen && g_stNetGameTransport.pfnGetPlayerCount ? g_stNetGameTransport.pfnGetPlayerCount() : 1;
}

bool NetMenu_AllPlayersFinished()
{
    if (g_eNetGameMode == eNetGameMode::OnlineService || !g_bNetSessionActive || !g_stNetGameTransport.pfnIsMaster())
        return false;
    // No finish time is looked at here: the answer depends on each human slot having a player id
    // and a clear left bit. With no humans the loop does not run and the result is true.
    const int iHumans = Table_Joueurs.ucHumans;
    for (int i = 0; i < iHumans && i < k_iNetMaxPlayers; ++i) {
        if (g_a_uwNetPlayerIds[i] == g_uwNetNoPlayer)
            return false;
        // Bit 3 of the left-race bits: set with the others when that
        // player's machine left the race or the session.
        if (g_a_stJoueurs[i].ulLeftFlags & 8)
            return false;
    }
    return true;
}
