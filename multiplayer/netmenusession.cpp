// multiplayer/netmenusession.cpp — the network menus' connection and
// session commands: choose a connection, host, join (listed, first found or
// by typed address), leave and close. Runs on the game thread.
#include "netmenusession.h"

#include "fatal.h"
#include "win32_user.h"
#include "menusettings.h"
#include "netconn.h"
#include "netgame.h"
#include "netkq.h"
#include "netlaunch.h"
#include "netlobbydata.h"
#include "netlog.h"
#include "netmenu.h"
#include "netmenuconn.h"
#include "netmenulobby.h"
#include "netmenusettings.h"
#include "adrbook.h"
#include "racenet.h"
#include "racetables.h"
#include "netmenusession.h"
#include "netsetup.h"
#include "options.h"

#include <cstdio>
#include <cstring>

namespace {
// Turns the player's connection and session choices into network calls and reports the outcome to
// the menus as numbered requests. NetMenu_ChooseConnection comes first: it records which links are
// available and, for the LAN choice, the connection kind. The create and join commands switch on
// that kind (1 IPX, 2 serial, 3 TCP/IP, 4 modem). Hosting takes two steps:
// NetMenu_ChooseCreateSession prepares the session record and NetMenu_HostSession opens it, except
// over a modem, where the first step already hosts. The commands share the menus' block and the
// network setup record; either may be null and is tested before use.
constexpr int32_t k_lMenuConnectionReady = 100100;
constexpr int32_t k_lMenuSessionReady = 100101;
constexpr int32_t k_lMenuConnectionFailed = 100111;
constexpr int32_t k_lDefaultRaceValue = 40000;

// The menus take a request's value as text, so the number is sent in decimal. Sixteen characters
// hold the longest case, "-2147483648" and its terminator.
void fn_vPost(int32_t lRequest, int32_t lValue = 0)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%d", int(lValue));
    fn_vNetMenuRequest(lRequest, sz);
}

// A text number of 0 leaves lNetErrorText as it was. Any other is stored before the request goes
// out, so the number is in place when the menus react.
void fn_vFailSession(int32_t lText = 0)
{
    if (lText)
        NetMenu_SetError(lText);
    fn_vPost(k_lNetMenuSessionFailed);
}

// Unlike a session failure, this request carries the connection code that was tried, e.g. 100202
// for the modem.
void fn_vFailConnection(int32_t lCode, int32_t lText = 0)
{
    if (lText)
        NetMenu_SetError(lText);
    fn_vPost(k_lMenuConnectionFailed, lCode);
}

// Creates the setup record on first use. The result can still be null when creation fails, so
// callers test it.
tdstNetGameSetup* fn_p_stSetup()
{
    tdstNetGameSetup* p = NetSetup_Get();
    return p ? p : NetSetup_Create();
}

// A role of 0 keeps the player type already in the record. The create command writes 2 there
// itself, the join commands 1.
void fn_vSetupKind(eNetSetupKind eKind, uint8_t ucRole = 0)
{
    if (tdstNetGameSetup* p = fn_p_stSetup()) {
        p->eKind = eKind;
        if (ucRole)
            p->ucPlayerType = ucRole;
    }
}

// The destination size is deduced from the array, so it cannot disagree with the field being
// filled.
template <size_t N> void fn_vCopyText(char (&szOut)[N], const char* szIn, size_t ulInSize)
{
    NetMenu_CopyText(szOut, N, szIn, ulInSize);
}

// The session a host starts with: one player, no opponents, single race.
void fn_vNewSessionRecord(tdstMenuSession& st, uint8_t ucMax, bool bEmptyName)
{
    if (bEmptyName)
        std::memset(st.szName, 0, sizeof st.szName);
    st.ucLobbyPlayers = 1;
    st.ucOpponents = 0;
    st.ucMaxPlayers = ucMax;
    st.ucGameMode = 0;
    st.lRaceValue = k_lDefaultRaceValue;
    st.lDamageOn = 1;
}

// Writes the local player into the lobby list. The search covers only the entries in use, so
// before this player is listed it returns 255 and entry 0 is taken. The ready byte is replaced
// whole: the host passes 0x10, a joiner 0.
void fn_vOwnLobbyEntry(tdstMenuSettings* s, uint8_t ucFlags)
{
    const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
    uint8_t ucEntry = NetMenu_FindLobbyEntry(uwMe);
    if (ucEntry == 255)
        ucEntry = 0;
    tdstMenuLobbyPlayer& e = s->a_stLobbyPlayers[ucEntry];
    fn_vCopyText(e.szName, g_szNetPlayerName, sizeof g_szNetPlayerName);
    e.ucReady = ucFlags;
    e.lCarId = -1;
    e.lPlayerId = uwMe;
}
} // namespace

int32_t NetMenu_ChooseConnection(int32_t lCode, int32_t lVariant)
{
    NetMenu_InitMenuSettings();
    NetMenu_CopyPlayerName();
    tdstMenuSettings* s = NetMenu_Settings();
    // The setup record gets its kind before NetGame_Open runs. An unknown code resets the kind to
    // None and returns 0 without posting a failure.
    switch (lCode) {
    case 100200: fn_vSetupKind(eNetSetupKind::Ipx); break;
    case 100201: fn_vSetupKind(eNetSetupKind::Serial); break;
    case 100202: fn_vSetupKind(eNetSetupKind::Modem); break;
    case 100203: fn_vSetupKind(eNetSetupKind::OnlineService); break;
    default: fn_vSetupKind(eNetSetupKind::None); return 0;
    }
    if (!NetGame_Open()) {
        fn_vFailConnection(lCode);
        return 0;
    }
    // A session left from an earlier choice is ended before the new link is set up.
    if (g_bNetSessionActive)
        NetGame_LeaveSession();
    // The probe's order: online service, serial, modem, IPX, TCP/IP.
    const bool bIpx = g_a_bNetKindAvailable[3], bSerial = g_a_bNetKindAvailable[1];
    const bool bUdp = g_a_bNetKindAvailable[4], bModem = g_a_bNetKindAvailable[2];
    const bool bService = g_a_bNetKindAvailable[0];
    if (s) {
        // The menus' order differs from the probe's: slot n holds connection kind n + 1, so TCP/IP
        // (kind 3) goes from probe index 4 to slot 2.
        s->a_ucConnectionAvailable[0] = bIpx;
        s->a_ucConnectionAvailable[1] = bSerial;
        s->a_ucConnectionAvailable[2] = bUdp;
        s->a_ucConnectionAvailable[3] = bModem;
        s->a_ucConnectionAvailable[4] = bService;
        s->lConnectionChosen = 1;
    }
    auto fn_vLan = [&](uint8_t ucKind) {
        if (s) {
            s->ucConnectionKind = ucKind;
            s->stSession.ucMaxPlayers = 4;
        }
    };
    switch (lCode) {
    case 100200:
        NetMenu_ReadAddressBook(k_lAdrBookAddresses);
        // Variant 3 demands TCP/IP and never tries IPX. If it is missing, error text 20 is set.
        if (lVariant == 3) {
            if (!bUdp) {
                fn_vFailConnection(lCode, 20);
                return 0;
            }
            fn_vSetupKind(eNetSetupKind::Udp);
            fn_vLan(3);
            break;
        }
        if (bIpx) {
            g_eNetGameMode = eNetGameMode::Lan;
            fn_vSetupKind(eNetSetupKind::Ipx);
            // The probe finding IPX does not mean it connects. Only variant -1 may then fall back
            // to TCP/IP; with variant 1, as NetMenu_RechooseConnection can pass, a failed connect
            // ends in 100111 with value 100200.
            if (NetGame_Connect()) {
                fn_vLan(1);
            } else if (lVariant == -1 && bUdp) {
                // UDP broadcast on the LAN.
                fn_vSetupKind(eNetSetupKind::Udp);
                fn_vLan(3);
            } else {
                fn_vFailConnection(lCode);
                return 0;
            }
        } else if (lVariant == -1 && bUdp) {
            fn_vSetupKind(eNetSetupKind::Udp);
            fn_vLan(3);
        } else {
            fn_vFailConnection(lCode, 1);
            return 0;
        }
        break;
    case 100201:
        if (!bSerial) {
            fn_vFailConnection(lCode, 22);
            return 0;
        }
        // Port flags 0 to 3 go to options 1 to 4, because option 0 holds the chosen port, which
        // the create and join commands read.
        if (s)
            for (int i = 0; i < 4; ++i)
                s->a_ucSerialOptions[1 + i] = NetConn_PortFlags()[i];
        g_eNetGameMode = eNetGameMode::Serial;
        break;
    case 100202:
        NetMenu_ReadAddressBook(k_lAdrBookPhones);
        // Posted before the modem test, so the menus are told of the stored numbers even when no
        // modem is available.
        fn_vPost(k_lNetMenuListChanged);
        if (!bModem) {
            fn_vFailConnection(lCode, 30);
            return 0;
        }
        g_eNetGameMode = eNetGameMode::Modem;
        break;
    default:
        if (!bService) {
            fn_vFailConnection(lCode);
            return 0;
        }
        break;
    }
    NetMenu_ClearLobbyReady();
    g_stGameMode.bNetwork = 1;
    NetGame_BindNetPilots();
    // Posted last, once the game is marked as networked and the net pilots are bound.
    fn_vPost(k_lMenuConnectionReady);
    return 1;
}

// Prepares a session to host on the chosen link. Serial, TCP/IP and modem connect here, and a
// failed connect posts the session failure; IPX was already connected by NetMenu_ChooseConnection.
// An unknown kind returns 0 without a request.
int32_t NetMenu_ChooseCreateSession()
{
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return 0;
    tdstNetGameSetup* p = fn_p_stSetup();
    if (p)
        p->ucPlayerType = 2;
    switch (s->ucConnectionKind) {
    case 1:
        g_eNetGameMode = eNetGameMode::Lan;
        fn_vSetupKind(eNetSetupKind::Ipx);
        s->stSession.ucMaxPlayers = 6;
        break;
    case 2:
        g_eNetGameMode = eNetGameMode::Serial;
        fn_vSetupKind(eNetSetupKind::Serial);
        // The mask keeps the port number within 0 to 3.
        if (p)
            p->ucComPort = uint8_t(s->a_ucSerialOptions[0] & 3);
        s->stSession.ucMaxPlayers = 2;
        if (!NetGame_Connect()) {
            fn_vFailSession();
            return 0;
        }
        fn_vNewSessionRecord(s->stSession, 2, true);
        break;
    case 3:
        g_eNetGameMode = eNetGameMode::Internet;
        fn_vSetupKind(eNetSetupKind::Udp);
        s->stSession.ucMaxPlayers = 6;
        if (!NetGame_Connect()) {
            fn_vFailSession();
            return 0;
        }
        break;
    case 4:
        g_eNetGameMode = eNetGameMode::Modem;
        fn_vSetupKind(eNetSetupKind::Modem);
        s->stSession.ucMaxPlayers = 2;
        if (!NetGame_Connect()) {
            fn_vFailSession();
            return 0;
        }
        // Set before answering, so that call states arising during the answer already reach the
        // menus.
        NetConn_SetCallStateCallback(NetMenu_OnModemCallState);
        if (!NetConn_Answer()) {
            fn_vFailSession(36);
            return 0;
        }
        fn_vNewSessionRecord(s->stSession, 2, true);
        // A modem session is opened at once, after its record is filled; the other kinds wait for
        // NetMenu_HostSession.
        if (!NetGame_HostOrJoin(true, 0)) {
            fn_vFailSession(38);
            return 0;
        }
        NetMenu_ResetLobby(0);
        break;
    default:
        return 0;
    }
    s->ucJoiner = 0;
    // The modem record is already complete. For the rest, a non-zero maximum in g_stNetSessionData
    // wins over the one set above: with 4 there, an IPX session gets 4 places instead of 6. An
    // empty name is replaced by the player's name, which also covers serial, whose name was just
    // cleared.
    if (s->ucConnectionKind != 4) {
        fn_vNewSessionRecord(s->stSession, g_stNetSessionData.ucMaxPlayers ? g_stNetSessionData.ucMaxPlayers
                                                                            : s->stSession.ucMaxPlayers,
                             false);
        if (!s->stSession.szName[0])
            fn_vCopyText(s->stSession.szName, g_szNetPlayerName, sizeof g_szNetPlayerName);
    }
    NetLib_vLogPrintf(16, "NetMenu_ChooseCreateSession");
    NetMenu_SetLobbyDataComplete(1);
    s->lNetSessionActive = 1;
    fn_vPost(k_lMenuSessionReady);
    return 1;
}

// Opens the session prepared by NetMenu_ChooseCreateSession and makes this machine the lobby's
// master. The lobby steps come only after NetGame_HostOrJoin succeeds, so a failure leaves the
// lobby hook and switches untouched.
int32_t NetMenu_HostSession()
{
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return 0;
    // The precision stops the read after as many characters as the destination can hold, even if
    // the menu's name has no terminator by then.
    std::snprintf(g_stNetSessionData.szName, sizeof g_stNetSessionData.szName, "%.*s",
                  int(sizeof g_stNetSessionData.szName - 1), s->stSession.szName);
    if (!NetGame_HostOrJoin(true, 0)) {
        fn_vFailSession();
        return 0;
    }
    fn_vPost(k_lMenuSessionReady);
    // A network game begins: the joiners start theirs from the master's
    // lobby data; without it the master's points and prize tables stay empty.
    fn_vNewChampionship();
    g_stNetGameTransport.pfnRefreshPlayers(g_uwNetNoPlayer);
    // Installs the master's start check as the lobby hook; a joiner sets the same hook to null.
    g_pfnNetLobbyHook = NetMenu_MasterStartCheck;
    NetMenu_ClearRaceStartFlag();
    NetGame_SetAllAcks(1);
    g_stNetLobbySwitches.bSettingsRefresh = true;
    NetMenu_ApplyRaceSettings(0, nullptr);
    fn_vOwnLobbyEntry(s, 0x10);
    // Players on the Internet join by typed address, so the host is shown its own in the chat.
    if (g_eNetGameMode == eNetGameMode::Internet) {
        char szAddress[64] = {};
        NetConn_GetLocalAddress(szAddress, sizeof szAddress);
        char szLine[160];
        std::snprintf(szLine, sizeof szLine, "%s %s", NetMenu_Text("IPAMSG"), szAddress);
        fn_vNetMenuChatLine(255, NetMenu_Text("CHATSYS"), szLine);
    }
    g_stNetLobbySwitches.bCapacityCheck = true;
    return 1;
}

// Joins the chosen session on the current link. The typed address or phone number must be in the
// setup record before connecting or joining, so it is copied there first.
int32_t NetMenuJoinSession()
{
    tdstMenuSettings* s = NetMenu_Settings();
    tdstNetGameSetup* p = fn_p_stSetup();
    if (!s || !p)
        return 0;
    p->ucPlayerType = 1;
    switch (s->ucConnectionKind) {
    case 1:
        g_eNetGameMode = eNetGameMode::Lan;
        fn_vSetupKind(eNetSetupKind::Ipx);
        break;
    case 2:
        g_eNetGameMode = eNetGameMode::Serial;
        fn_vSetupKind(eNetSetupKind::Serial);
        p->ucComPort = uint8_t(s->a_ucSerialOptions[0] & 3);
        if (!NetGame_Connect()) {
            fn_vFailSession();
            return 0;
        }
        break;
    case 3: {
        fn_vSetupKind(eNetSetupKind::Udp);
        g_eNetGameMode = eNetGameMode::Internet;
        // The extra zero byte terminates an address that fills its whole field.
        char szTyped[sizeof s->szHostAddress + 1] = {};
        std::memcpy(szTyped, s->szHostAddress, sizeof s->szHostAddress);
        if (!NetMenu_IsValidAddress(szTyped)) {
            fn_vFailSession(10);
            return 0;
        }
        fn_vCopyText(p->szMasterAddress, szTyped, sizeof szTyped);
        NetMenu_SaveAddressBook();
        break;
    }
    case 4: {
        fn_vSetupKind(eNetSetupKind::Modem);
        g_eNetGameMode = eNetGameMode::Modem;
        fn_vCopyText(p->szPhoneNumber, s->szPhoneNumber, sizeof s->szPhoneNumber);
        if (!NetGame_Connect()) {
            fn_vFailSession();
            return 0;
        }
        NetConn_SetCallStateCallback(NetMenu_OnModemCallState);
        break;
    }
    default: break;
    }
    NetLib_vLogPrintf(16, "NetMenuJoinSession");
    // The lobby data counts as incomplete until the master sends it. The request time is set 5000
    // ahead of now, before the join, so it is already valid when the join returns.
    NetMenu_SetLobbyDataComplete(0);
    g_ulNetLobbyDataRequestTime = NetGame_Now() + 5000;
    if (!NetGame_HostOrJoin(false, s->ucChosenSession)) {
        // After a lobby launch a failed join posts nothing; the caller sees only the 0.
        if (!g_bNetLobbyLaunch)
            fn_vFailSession();
        return 0;
    }
    s->ucJoiner = 1;
    // A modem join has no listed session to copy, so it ends here. The number is stored only now
    // that the join has succeeded, whereas a typed address is stored before the attempt.
    if (s->ucConnectionKind == 4) {
        fn_vPost(k_lMenuSessionReady);
        NetMenu_SaveAddressBook();
        return 1;
    }
    // Only IPX uses the chosen list entry, and only within the list's bounds; the other kinds take
    // entry 0. For example, choice 2 over IPX copies entry 2, over TCP/IP entry 0.
    const int iEntry = s->ucConnectionKind == 1 && s->ucChosenSession < k_lMenuSessionsMax ? s->ucChosenSession : 0;
    s->stSession = s->a_stSessions[iEntry];
    s->stSavedSession = s->stSession;
    fn_vPost(k_lMenuSessionReady);
    g_pfnNetLobbyHook = nullptr;
    NetMenu_ClearRaceStartFlag();
    NetMenu_RefreshPlayerList();
    fn_vOwnLobbyEntry(s, 0);
    s->lNetSessionActive = 1;
    return 1;
}

// Looks for a session at the typed address and puts the first one found in list entry 0. It does
// not call NetGame_HostOrJoin; NetMenuJoinSession does that and then copies entry 0 into the
// current session.
int32_t NetMenu_JoinInternetSession()
{
    tdstMenuSettings* s = NetMenu_Settings();
    tdstNetGameSetup* p = fn_p_stSetup();
    if (!s || !p)
        return 0;
    g_eNetGameMode = eNetGameMode::Internet;
    p->ucPlayerType = 1;
    p->eKind = eNetSetupKind::Udp;
    char szTyped[sizeof s->szHostAddress + 1] = {};
    std::memcpy(szTyped, s->szHostAddress, sizeof s->szHostAddress);
    if (!NetMenu_IsValidAddress(szTyped)) {
        fn_vFailSession(10);
        return 0;
    }
    fn_vCopyText(p->szMasterAddress, szTyped, sizeof szTyped);
    if (!NetGame_Connect()) {
        fn_vFailSession();
        return 0;
    }
    // Zero means nothing answered and a negative result is an error; both show text 12.
    if (NetConn_FindSessions() <= 0) {
        fn_vFailSession(12);
        return 0;
    }
    s->ucNbSessions = 1;
    NetMenu_FillSessionEntry(&s->a_stSessions[0], &g_a_stNetSessions[0]);
    s->ucJoiner = 1;
    s->stSession.lRaceValue = s->a_stSessions[0].lRaceValue;
    fn_vPost(k_lMenuSessionReady);
    return 1;
}

void NetMenu_LeaveSession()
{
    // The lobby's refresh work is switched off before the session goes, so none of it runs against
    // a session that has ended.
    g_stNetLobbySwitches.bPlayerListRefresh = false;
    g_stNetLobbySwitches.bCapacityCheck = false;
    g_stNetLobbySwitches.ulSessionListTime = 0;
    g_stNetLobbySwitches.ulPlayerListTime = 0;
    NetMenu_ClearRaceStartFlag();
    // End reporting is off while the session is left, so leaving by choice is not reported as a
    // game's end.
    const bool bWasOn = NetKQ_SetReportEnd(false);
    NetGame_LeaveSession();
    NetKQ_SetReportEnd(true);
    (void)bWasOn;
    if (NetMenu_IsKQ() && NetKQ_IsInitialised()) {
        // SendMessageA returns only after the window has handled the command, so minimising comes
        // before the service is told the game is over.
        if (g_hMainWindow)
            SendMessageA(g_hMainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        NetKQ_InformGameFinished();
    }
}

void NetMenu_CloseNetwork()
{
    NetMenu_InitMenuSettings();
    if (g_bNetOpen)
        NetGame_Close();
    // Without this a late modem event would still call into the menus.
    NetConn_SetCallStateCallback(nullptr);
    g_eNetGameMode = eNetGameMode::None;
    g_stGameMode.bNetwork = 0;
}

void NetMenu_RechooseConnection()
{
    NetConn_CloseConnections();
    const tdstMenuSettings* s = NetMenu_Settings();
    // The current kind serves as the variant: 3 allows TCP/IP alone, 1 IPX without fallback, and
    // -1, used when there is no block, tries both.
    NetMenu_ChooseConnection(100200, s ? s->ucConnectionKind : -1);
}

void NetMenu_QuitGame()
{
    NetMenu_CloseNetwork();
    NetMenu_ResetLobbyLaunch();
    // Posting only queues the close, so this function returns to its caller before the window acts
    // on it.
    if (g_hMainWindow)
        PostMessageA(g_hMainWindow, WM_CLOSE, 0, 0);
}

// The launch flags are cleared even without a menu block; only the block's own mark depends on it.
void NetMenu_ResetLobbyLaunch()
{
    g_bNetLobbyLaunch = false;
    g_bNetLobbyHost = false;
    g_bNetLobbyCommandLine = false;
    g_ucNetLobbyLaunchState = 0;
    if (tdstMenuSettings* s = NetMenu_Settings())
        s->lLobbyLaunched = 0;
}

void NetMenu_JoinFirstSession()
{
    if (NetConn_JoinFirstFound() > 0)
        fn_vPost(k_lMenuSessionReady);
    else
        fn_vFailSession(35);
}

void NetMenu_ShowModemSpeed()
{
    char szLine[160];
    std::snprintf(szLine, sizeof szLine, "%s %ld", NetMenu_Text("MDMSPD"), long(NetConn_ConnectionSpeed()));
    fn_vNetMenuChatLine(255, NetMenu_Text("CHATSYS"), szLine);
}
