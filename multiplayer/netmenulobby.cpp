// multiplayer/netmenulobby.cpp — the lobby page: players' list, ready marks,
// kicks, chat lines and the per-frame work of the network menus. Runs on the
// game thread (menu requests and the lobby frame).
#include "netmenulobby.h"

#include "menusettings.h"
#include "multiplayer_internal.h"
#include "netconn.h"
#include "netenum.h"
#include "netlog.h"
#include "netgame.h"
#include "netkqserver.h"
#include "netlaunch.h"
#include "netlobbydata.h"
#include "netlobbyready.h"
#include "netmenu.h"
#include "netmenukq.h"
#include "netmenusettings.h"
#include "netmenusession.h"
#include "netsetup.h"
#include "options.h"
#include "racenet.h"
#include "racetables.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

// Keeps the menus' lobby page in step with the session. NetMenu_LobbyFrame is the centre: it runs
// the current hook, then the jobs turned on in g_stNetLobbySwitches, namely session polling,
// player list, settings refresh and capacity check. The menu actions for ready, kick and chat
// change the switches or send messages. On the master ready marks are set directly and the list is
// sent out, while a joiner only asks the master. Changes reach the page through the menu settings,
// followed by a request telling the menus to look again.
void (*g_pfnNetLobbyHook)() = nullptr;
tdstNetLobbySwitches g_stNetLobbySwitches = {};
uint32_t g_ulNetLobbyDataRequestTime = 0;

namespace {
constexpr uint32_t k_ulPlayerListPeriod = 6000;

tdstMenuSettings* fn_p_stSettings() { return NetMenu_Settings(); }

// Only bits 0 to 3 of the ready byte are cleared: 0x13 becomes 0x10, so the master mark survives.
void fn_vEmptyEntry(tdstMenuLobbyPlayer& e)
{
    std::memset(e.szName, 0, sizeof e.szName);
    e.ucReady = uint8_t(e.ucReady & ~0x0Fu);
    e.lCarId = -1;
    e.lPlayerId = -1;
}

uint8_t fn_ucOwnReady()
{
    const int i = NetGame_PlayerIndex(g_stNetGameTransport.pfnGetMyId());
    // An unlisted player counts as not ready.
    return i != g_uwNetNoPlayer && i < k_iNetMaxPlayers ? g_a_bNetSyncFlags[i] : 0;
}

void fn_vSetOwnReady(uint8_t ucValue)
{
    const int i = NetGame_PlayerIndex(g_stNetGameTransport.pfnGetMyId());
    if (i == g_uwNetNoPlayer || i >= k_iNetMaxPlayers)
        return;
    // The session's flag and the lobby entry hold the same mark, so they are changed together.
    g_a_bNetSyncFlags[i] = ucValue;
    NetMenu_SetPlayerReady(g_stNetGameTransport.pfnGetMyId(), ucValue);
}

void fn_vClearStartPrepared() { NetMenu_ClearStartFlags(); }

// The byte a READY carries: the saved session's game mode when it is 0 or 1.
uint8_t fn_ucReadyByte()
{
    const tdstMenuSettings* s = fn_p_stSettings();
    const uint8_t ucMode = s ? s->stSavedSession.ucGameMode : 0;
    // Modes above 1 are sent as 0.
    return ucMode <= 1 ? ucMode : 0;
}
} // namespace

void NetMenu_InitMenuSettings()
{
    g_pfnNetLobbyHook = nullptr;
    // Turns off polling, refreshes and the capacity check and zeroes their times, so callers must
    // set the switches they want afterwards.
    g_stNetLobbySwitches = {};
    NetMenu_ClearRaceStartFlag();
    if (tdstMenuSettings* s = fn_p_stSettings())
        for (tdstMenuLobbyPlayer& e : s->a_stLobbyPlayers)
            fn_vEmptyEntry(e);
    NetLib_vLogPrintf(16, "NetMenu_InitMenuSettings");
    // Marks both lobby parts as present, so the data counts as complete until something resets it.
    NetMenu_SetLobbyDataComplete(1);
}

void NetMenu_ResetLobby(int32_t)
{
    NetGame_ResetRaceState();
    g_pfnNetLobbyHook = nullptr;
    g_stNetLobbySwitches.bSessionPolling = false;
    g_stNetLobbySwitches.bPlayerListRefresh = false;
    // 0 stands for no search started, so the next polling begins with a fresh enumeration.
    g_stNetLobbySwitches.ulSessionListTime = 0;
    NetMenu_ClearLobbyReady();
    if (tdstMenuSettings* s = fn_p_stSettings())
        s->lLobbyRefresh = 0;
    NetMenu_ClearRaceStartFlag();
    // The hook was cleared above; only the master gets the start check back. The pointer is tested
    // first because the lobby may be reset before a transport is bound.
    if (g_stNetGameTransport.pfnIsMaster && g_stNetGameTransport.pfnIsMaster())
        g_pfnNetLobbyHook = NetMenu_MasterStartCheck;
    g_stNetLobbySwitches.bPlayerListRefresh = true;
    if (NetMenu_IsKQ())
        NetKQ_StartServerSync();
}

void NetMenu_SetSessionPolling(int32_t lOn)
{
    // Stored even while the network is closed, so the lobby frame can take up polling once it is
    // open.
    g_stNetLobbySwitches.bSessionPolling = lOn != 0;
    if (!g_bNetOpen)
        return;
    if (lOn) {
        // Makes NetMenu_RefreshSessionList start a new search at once instead of waiting for the
        // old one to age.
        g_stNetLobbySwitches.ulSessionListTime = 0;
        if (NetMenu_RefreshSessionList())
            fn_vNetMenuRequest(k_lNetMenuListChanged, "");
    } else {
        NetConn_EndSessionList(false);
    }
}

void NetMenu_SetPlayerListRefresh(int32_t lOn) { g_stNetLobbySwitches.bPlayerListRefresh = lOn != 0; }

void NetMenu_CopyPlayerName()
{
    if (const tdstMenuSettings* s = fn_p_stSettings()) {
        // The length is bounded by the field, so the settings' name needs no terminator.
        const size_t ulLength = strnlen(s->szPlayerName, sizeof s->szPlayerName);
        const size_t ulCopy = ulLength < sizeof g_szNetPlayerName - 1 ? ulLength : sizeof g_szNetPlayerName - 1;
        std::memcpy(g_szNetPlayerName, s->szPlayerName, ulCopy);
        g_szNetPlayerName[ulCopy] = 0;
        // The name the other machines read from this one's player info: the
        // race's results and the lobby's show it.
        std::snprintf(g_stNetLocalInfo.szName, sizeof g_stNetLocalInfo.szName, "%.*s",
                      int(sizeof g_stNetLocalInfo.szName - 1), g_szNetPlayerName);
    }
}

void NetMenu_Nothing() {}

int32_t NetMenu_DrawWeather(uint32_t ulSeed)
{
    // A small congruential generator: only the seeding and the refusal of
    // night are fixed.
    uint32_t ul = ulSeed;
    for (;;) {
        ul = ul * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat quickly. Seed 1
        // gives 1103527590, shifted 16838, modulo 5 the weather 3. A 2 is night and draws again;
        // the same seed always gives the same weather.
        const int32_t lWeather = int32_t((ul >> 16) % 5u);
        if (lWeather != 2)
            return lWeather;
    }
}

void NetMenu_SetReady()
{
    if (!g_bNetSessionActive)
        return;
    const uint8_t ucByte = fn_ucReadyByte();
    // A joiner does not change its own mark here. It sends READY to the master, which keeps the
    // marks and sends the list back.
    if (!g_stNetGameTransport.pfnIsMaster()) {
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_READY, &ucByte, 1, -1);
        NetMsg_SendReliable(g_uwNetMasterId, &g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333,
                            NetMsg_AckResend, 0);
        return;
    }
    // The list goes out only when the mark really changes, so pressing ready twice does not send
    // it again.
    if (!fn_ucOwnReady()) {
        fn_vSetOwnReady(1);
        NetMenu_SendReadyList();
    }
    fn_vClearStartPrepared();
    tdstMenuSettings* s = fn_p_stSettings();
    if (s) {
        // Fixes the track for the coming race as the one chosen at this moment.
        s->lNetChosenTrack = s->lChosenTrack;
        // Game kind 4 keeps the weather already in the settings; the other kinds draw one.
        if (s->ucGameKind != 4) {
            s->lWeather = NetMenu_DrawWeather(uint32_t(NetGame_GetTime()));
            // The start check sends the race configuration as it stands:
            // without this the joiners would race in the weather of the
            // last settings change while the master races in the drawn one.
            g_stRaceValues.ucWeather = uint8_t(s->lWeather);
        }
    }
    // Left on, the check could reopen the session: if it was closed as full and a player then
    // left, NetMenu_CheckCapacity would let joiners in again while the master is ready.
    g_stNetLobbySwitches.bCapacityCheck = false;
    g_stNetGameTransport.pfnCloseToJoiners();
}

void NetMenu_ClearReady(int32_t)
{
    if (!g_bNetSessionActive)
        return;
    if (!g_stNetGameTransport.pfnIsMaster()) {
        NetMsg_Clear(&g_stNetSendMessage);
        // NOTREADY carries no payload; the message type says it all.
        NetMsg_Build(&g_stNetSendMessage, NETMSG_NOTREADY, nullptr, 0, -1);
        NetMsg_SendReliable(g_uwNetMasterId, &g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333,
                            NetMsg_AckResend, 0);
        return;
    }
    // Done even if the master was not marked ready, so no start preparation is left behind.
    fn_vClearStartPrepared();
    if (fn_ucOwnReady()) {
        fn_vSetOwnReady(0);
        NetMenu_SendReadyList();
    }
    // Reverses the end of NetMenu_SetReady: the capacity check runs again and joiners are let in.
    g_stNetLobbySwitches.bCapacityCheck = true;
    g_stNetGameTransport.pfnOpenToJoiners();
}

void NetMenu_KickPlayer()
{
    tdstMenuSettings* s = fn_p_stSettings();
    if (!s)
        return;
    // Outside a session no player can match, so the request ends in the error below, as it does
    // for an unknown id or on a joiner's machine.
    const int i = g_bNetSessionActive ? NetGame_PlayerIndex(s->uwKickPlayerId) : g_uwNetNoPlayer;
    // Only the master ends another player's session.
    if (i != g_uwNetNoPlayer && i < k_iNetMaxPlayers && g_stNetGameTransport.pfnIsMaster()) {
        NetGame_SendEndSession(i, 0);
        return;
    }
    NetMenu_SetError(11);
    fn_vNetMenuRequest(k_lNetMenuSessionFailed, "");
}

void NetMenu_SendChat()
{
    tdstMenuSettings* s = fn_p_stSettings();
    if (!s)
        return;
    // One byte longer than the settings' field and zeroed, so the line is terminated even when the
    // field is full.
    char szLine[sizeof s->szChatLine + 1] = {};
    std::memcpy(szLine, s->szChatLine, sizeof s->szChatLine);
    // The command test comes first, so commands also work outside a session, and a line it takes
    // is not sent to the players.
    if (NetKQServer_ChatCommand(szLine) || !g_bNetSessionActive)
        return;
    const int32_t lMe = g_stNetGameTransport.pfnGetMyId();
    const int iCount = s->stSession.ucLobbyPlayers < k_lMenuLobbyPlayersMax ? s->stSession.ucLobbyPlayers
                                                                             : k_lMenuLobbyPlayersMax;
    for (int k = 0; k < iCount; ++k) {
        const tdstMenuLobbyPlayer& e = s->a_stLobbyPlayers[k];
        // Leaves out empty entries (id -1), the own entry and entries with bit 2 or 3 of the ready
        // byte set.
        if (e.lPlayerId < 0 || e.lPlayerId == lMe || (e.ucReady & 0x0C))
            continue;
        NetGame_SendChat(uint16_t(e.lPlayerId), szLine);
    }
}

void NetMenu_RefreshPlayerList()
{
    tdstMenuSettings* s = fn_p_stSettings();
    if (!s || !g_bNetSessionActive)
        return;
    // The old entries are kept aside so that cars and ready marks can be carried over into the
    // rebuilt list.
    tdstMenuLobbyPlayer a_stOld[k_lMenuLobbyPlayersMax];
    std::memcpy(a_stOld, s->a_stLobbyPlayers, sizeof a_stOld);
    const bool bMaster = g_stNetGameTransport.pfnIsMaster();
    const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
    tdstMenuLobbyPlayer a_stNew[k_lMenuLobbyPlayersMax];
    int iFilled = 0;
    // The master's entry first, the others in player-table order.
    uint16_t a_uwOrder[k_iNetMaxPlayers];
    int iOrder = 0;
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (g_a_uwNetPlayerIds[i] != g_uwNetNoPlayer && g_a_uwNetPlayerIds[i] == g_uwNetMasterId)
            a_uwOrder[iOrder++] = g_a_uwNetPlayerIds[i];
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (g_a_uwNetPlayerIds[i] != g_uwNetNoPlayer && g_a_uwNetPlayerIds[i] != g_uwNetMasterId)
            a_uwOrder[iOrder++] = g_a_uwNetPlayerIds[i];
    for (int k = 0; k < iOrder && iFilled < k_lMenuLobbyPlayersMax; ++k) {
        tdstNetGamePlayerInfo stInfo = {};
        // A player whose info cannot be read is left out, and since iFilled does not move, the
        // list has no gap.
        if (!g_stNetGameTransport.pfnGetPlayerInfo(a_uwOrder[k], &stInfo))
            continue;
        char szName[16] = {};
        // At most 15 characters are taken and the zeroed last byte ends the name.
        std::memcpy(szName, stInfo.szName, 15);
        tdstMenuLobbyPlayer& e = a_stNew[iFilled];
        bool bFound = false;
        // Players are recognised by the first 15 characters of their name, not by id, so one whose
        // name changed counts as new and loses the old car and marks.
        for (const tdstMenuLobbyPlayer& o : a_stOld)
            if (o.szName[0] && std::strncmp(o.szName, szName, 15) == 0) {
                e = o;
                bFound = true;
                break;
            }
        if (!bFound) {
            e = tdstMenuLobbyPlayer{};
            std::memcpy(e.szName, szName, sizeof szName);
            e.lCarId = -1;
            // A newcomer knows nothing of the lobby yet, so the master sends it the lobby data and
            // then everyone's ready marks. The master's own entry and games on the online service
            // are excluded.
            if (bMaster && !NetMenu_IsKQ() && a_uwOrder[k] != uwMe) {
                NetMenu_SendLobbyData(a_uwOrder[k]);
                NetMenu_SendReadyList();
            }
        }
        // Bit 4 marks the master and is worked out again each time, so it follows a change of
        // master: 0x01 becomes 0x11 for the new one, 0x11 becomes 0x01 for the old.
        e.ucReady = uint8_t(a_uwOrder[k] == g_uwNetMasterId ? e.ucReady | 0x10 : e.ucReady & ~0x10u);
        e.lPlayerId = a_uwOrder[k];
        if (a_uwOrder[k] == uwMe)
            s->ucSelectedLobbyEntry = uint8_t(bMaster ? 0 : iFilled);
        ++iFilled;
    }
    // Unused places are zeroed, then given id and car -1; that id is how NetMenu_SendChat skips
    // them.
    for (int k = iFilled; k < k_lMenuLobbyPlayersMax; ++k) {
        a_stNew[k] = tdstMenuLobbyPlayer{};
        fn_vEmptyEntry(a_stNew[k]);
    }
    std::memcpy(s->a_stLobbyPlayers, a_stNew, sizeof a_stNew);
    s->stSession.ucLobbyPlayers = uint8_t(iFilled);
}

int NetMenu_PlayerListChanged()
{
    const tdstMenuSettings* s = fn_p_stSettings();
    if (!s || !g_bNetSessionActive)
        return 0;
    // A different count settles it at once. With equal counts the names are compared, which
    // catches one player replacing another between two frames.
    if (g_stNetGameTransport.pfnGetPlayerCount() != s->stSession.ucLobbyPlayers)
        return 1;
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        if (g_a_uwNetPlayerIds[i] == g_uwNetNoPlayer)
            continue;
        char szName[16] = {};
        // A player whose name cannot be read yet is not reported as a change.
        if (!NetGame_CopyPlayerNameByIndex(i, szName, 16))
            continue;
        bool bListed = false;
        for (const tdstMenuLobbyPlayer& e : s->a_stLobbyPlayers)
            bListed |= std::strncmp(e.szName, szName, 15) == 0;
        if (!bListed)
            return 1;
    }
    return 0;
}

void NetMenu_CheckCapacity()
{
    const tdstMenuSettings* s = fn_p_stSettings();
    if (!s)
        return;
    // ucOpen remembers the last state, so the transport is called only on a crossing. With a
    // maximum of 4, the fourth player sets 2 and closes the session; when one leaves, the count of
    // 3 sets 1 and opens it.
    if (g_stNetSessionData.ucPlayers < s->stSession.ucMaxPlayers && g_stNetSessionData.ucOpen != 1) {
        g_stNetSessionData.ucOpen = 1;
        g_stNetGameTransport.pfnOpenToJoiners();
    } else if (g_stNetSessionData.ucPlayers >= s->stSession.ucMaxPlayers && g_stNetSessionData.ucOpen == 1) {
        g_stNetSessionData.ucOpen = 2;
        g_stNetGameTransport.pfnCloseToJoiners();
    }
    // Rebuilt on every check, whether or not the session was opened or closed.
    NetGame_BuildRaceSettings();
}

void NetMenu_SettingsRefresh()
{
    // Called each lobby frame until all have acknowledged; then it switches itself off, so the
    // menus are told once, and hands over to the capacity check.
    if (!NetGame_AllAcked())
        return;
    g_stNetLobbySwitches.bSettingsRefresh = false;
    fn_vNetMenuRequest(k_lNetMenuAllAcknowledged, "");
    g_stNetLobbySwitches.bCapacityCheck = true;
}

void NetMenu_ResetReadyAndNotify()
{
    NetGame_SetAllAcks(0);
    NetMenu_ClearLobbyReady();
    fn_vNetMenuRequest(k_lNetMenuPlayersChanged, "");
}

void NetMenu_LobbyFrame()
{
    // What the window procedure noted ("WONStart", "LodestarStart").
    NetMenu_RunWindowRequests();
    // Tested before g_bNetOpen because the launch steps close and connect the network themselves;
    // while a launch runs, the rest of the frame is skipped.
    if (g_ucNetLobbyLaunchState != 0) {
        NetMenu_RunLobbyLaunchStep();
        return;
    }
    if (!g_bNetOpen)
        return;
    // The hook may replace itself or change the switches, and the jobs below already see the new
    // switches in the same frame.
    if (g_pfnNetLobbyHook)
        g_pfnNetLobbyHook();
    NetMenu_RequestLobbyData();
    tdstMenuSettings* s = fn_p_stSettings();
    if (s)
        s->lNetSessionActive = g_bNetSessionActive;
    // Only connection kind 1 polls for sessions; the online service sets kind 5 and so is never
    // searched here.
    if (g_stNetLobbySwitches.bSessionPolling && s && s->ucConnectionKind == 1 && NetMenu_RefreshSessionList())
        fn_vNetMenuRequest(k_lNetMenuListChanged, "");
    if (g_stNetLobbySwitches.bPlayerListRefresh) {
        const uint32_t ulNow = NetGame_Now();
        // Must be asked before the refresh, which makes the settings match the session and would
        // hide the change.
        const bool bChanged = NetMenu_PlayerListChanged() != 0;
        NetMenu_RefreshPlayerList();
        // Without changes the menus are still told again once more than 6 seconds have passed.
        if (bChanged || ulNow - g_stNetLobbySwitches.ulPlayerListTime > k_ulPlayerListPeriod) {
            g_stNetLobbySwitches.ulPlayerListTime = ulNow;
            fn_vNetMenuRequest(k_lNetMenuPlayersChanged, "");
        }
    }
    if (g_stNetLobbySwitches.bSettingsRefresh)
        NetMenu_SettingsRefresh();
    if (g_stNetLobbySwitches.bCapacityCheck)
        NetMenu_CheckCapacity();
    // Set each frame, since the master's role can pass to another machine during the session.
    if (g_bNetSessionActive && s)
        s->ucJoiner = g_stNetGameTransport.pfnIsMaster() ? 0 : 1;
}

namespace {
// Whether the current enumeration has been read at least once; s_iLastCount holds how many
// sessions that reading showed, -1 for none.
bool s_bListRead = false;
int s_iLastCount = -1;
} // namespace

void NetMenu_ClearLobbyMenus()
{
    g_pfnNetLobbyHook = nullptr;
    g_stNetLobbySwitches = {};
    g_ulNetLobbyDataRequestTime = 0;
    s_bListRead = false;
    s_iLastCount = -1;
}

bool NetMenu_RefreshSessionList()
{
    const uint32_t ulNow = NetGame_Now();
    const uint32_t ulSince = ulNow - g_stNetLobbySwitches.ulSessionListTime;
    // The first call, or one more than 6 seconds after the last start, drops the old enumeration
    // and begins another. Nothing can have been read from it yet, so no change is reported.
    if (g_stNetLobbySwitches.ulSessionListTime == 0 || ulSince > 6000) {
        NetLib_vFreeSessionEnumeration();
        NetLib_eStartSessionEnumeration(k_iNetMaxSessions, uint32_t(g_a_lNetTiming[NETTIME_ENUM_WAIT]), 255);
        NetConn_Pump();
        // A clock of exactly 0 is stored as 1, because 0 means not started and would restart the
        // search on the next call.
        g_stNetLobbySwitches.ulSessionListTime = ulNow ? ulNow : 1;
        s_bListRead = false;
        s_iLastCount = -1;
        return false;
    }
    // In the first 500 ms, once something was read, the connection is only pumped and the list is
    // not read again.
    if (ulSince <= 500 && s_bListRead) {
        NetConn_Pump();
        return false;
    }
    const int iCount = NetConn_ReadSessions();
    // A negative count means there is no list to show, so the entries already in the settings
    // stay.
    if (iCount < 0)
        return false;
    tdstMenuSettings* s = fn_p_stSettings();
    const int n = iCount < k_lMenuSessionsMax ? iCount : k_lMenuSessionsMax;
    if (s) {
        for (int i = 0; i < n; ++i)
            NetMenu_FillSessionEntry(&s->a_stSessions[i], &g_a_stNetSessions[i]);
        s->ucNbSessions = uint8_t(n);
    }
    // The first reading of each enumeration counts as a change, later ones only when the number of
    // sessions differs.
    const bool bChanged = !s_bListRead || n != s_iLastCount;
    s_bListRead = true;
    s_iLastCount = n;
    return bChanged;
}

void NetMenu_FillSessionEntry(tdstMenuSession* p_stEntry, const tdstNetFoundSession* p_stFound)
{
    // The entry's layout: number, name, "unknown", open, maximum, humans,
    // opponents, rules, race value, track.
    std::memset(p_stEntry, 0, sizeof *p_stEntry);
    // The fields are written at fixed byte offsets, so a change to tdstMenuSession must keep them
    // where they are. The first step zeroes the entry, which also ends the names.
    uint8_t* p = reinterpret_cast<uint8_t*>(p_stEntry);
    const tdstNetGameSessionData& d = p_stFound->stData;
    const int32_t lNumber = p_stFound->stSession.ucId;
    std::memcpy(p + 0, &lNumber, 4);
    // The name cut to the entry's 19 characters (the entry was zeroed).
    std::memcpy(p + 4, d.szName, strnlen(d.szName, std::min<size_t>(k_iNetSessionNameSize, 19)));
    std::snprintf(reinterpret_cast<char*>(p + 24), 20, "unknown");
    // Only the value 1 shows as open; the 2 set by NetMenu_CheckCapacity for a full session shows
    // as closed.
    p[44] = d.ucOpen == 1;
    p[45] = d.ucMaxPlayers;
    p[46] = d.ucPlayers;
    p[47] = d.ucOpponents;
    p[48] = d.ucGameMode != 0;
    std::memcpy(p + 52, &d.lRaceValue, 4);
    // Widened to 32 bits first, because the entry holds the track as four bytes and the session
    // data as one.
    const int32_t lTrack = d.ucTrackId;
    std::memcpy(p + 76, &lTrack, 4);
}

// A shorter lobby frame without launch steps, window requests or capacity check; it rebuilds the
// player list only after a change. It runs the same hook as NetMenu_LobbyFrame, so calling both in
// one frame would run the hook twice.
void NetMenu_LobbyFrameOld()
{
    if (!g_bNetOpen)
        return;
    if (g_pfnNetLobbyHook)
        g_pfnNetLobbyHook();
    NetMenu_RequestLobbyData();
    if (g_stNetLobbySwitches.bSessionPolling && NetMenu_RefreshSessionList())
        fn_vNetMenuRequest(k_lNetMenuListChanged, "");
    if (g_stNetLobbySwitches.bPlayerListRefresh && NetMenu_PlayerListChanged()) {
        NetMenu_RefreshPlayerList();
        fn_vNetMenuRequest(k_lNetMenuPlayersChanged, "");
    }
    if (g_stNetLobbySwitches.bSettingsRefresh)
        NetMenu_SettingsRefresh();
}

bool NetMenu_SessionListDiffers()
{
    const tdstMenuSettings* s = fn_p_stSettings();
    // The sessions are read anew before the comparison, so g_a_stNetSessions is current for the
    // loop below.
    const int iFound = NetConn_ReadSessions();
    if (!s || iFound < 0)
        return false;
    const int n = iFound < k_lMenuSessionsMax ? iFound : k_lMenuSessionsMax;
    if (n != s->ucNbSessions)
        return true;
    for (int i = 0; i < n; ++i) {
        tdstMenuSession st;
        NetMenu_FillSessionEntry(&st, &g_a_stNetSessions[i]);
        // Compares the 20 bytes at offset 4, the session's name. The number before it and the
        // player counts after it are not looked at, so a session that only gained a player does
        // not count as different.
        if (std::strncmp(reinterpret_cast<const char*>(&st) + 4, reinterpret_cast<const char*>(&s->a_stSessions[i]) + 4,
                         20) != 0)
            return true;
    }
    return false;
}
