// multiplayer/netsetup.cpp — the network set-up without the menus: the
// record read from "DMR.ini" [PNET] when "net" is on the command line, its
// start in the chosen role and the per-step functions the game thread runs
// in state 31. The same record carries the network menus' connection choice.
#include "netsetup.h"
#include "netsetupdlg.h"

#include "racenet.h"
#include "racetables.h"
#include "framestate.h"
#include "netconn.h"
#include "netenum.h"
#include "netgame.h"
#include "netkq.h"
#include "netlog.h"
#include "netmenu.h"
#include "netplayer.h"
#include "options.h"
#include "win32_file.h"
#include "win32_kernel.h"
#include "win32_user.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Runs a network set-up from a single record: created, filled from the ini file, started in a role
// and then stepped until the race can begin. NetSetup_ReadIni chooses the start and step
// functions, and NetSetup_Step calls the chosen step while the record is in use. The starts share
// NetSetup_Start, which moves the record's choices into the game's globals and opens the network.
// Steps keep their progress in lJoined and take their cues from the g_bNet flags. NetSetup_Create
// must come first, because without it the step function is not called.
tdstNetGameSetup s_stSetup;
// True while s_stSetup is handed out. It guards NetSetup_Get, NetSetup_Create and NetSetup_Step,
// so a released record is neither returned nor stepped.
bool s_bCreated = false;
// Remembers the request apart from the record, so it can be made before NetSetup_Create, which
// then copies it in.
bool s_bRequested = false;
bool s_bQuit = false;
int s_iExitCode = 0;

// Cut to the field's size.
void fn_vCopyText(char* szOut, size_t ulSize, const char* szIn)
{
    if (ulSize == 0) return;
    // A null source counts as an empty text. One byte is kept back for the terminator: a field of
    // 32 takes at most 31 characters.
    const size_t ulLength = szIn ? strnlen(szIn, ulSize - 1) : 0;
    if (ulLength) std::memcpy(szOut, szIn, ulLength);
    szOut[ulLength] = '\0';
}

// Copies the full buffer, not just the text, so szOut must have k_iNetSetupTextSize bytes. Smaller
// fields have to go through a local buffer and fn_vCopyText, as the master address does.
void fn_vReadText(const char* szSection, const char* szKey, const char* szDefault, char* szOut)
{
    char szValue[k_iNetSetupTextSize] = {};
    GetPrivateProfileStringA(szSection, szKey, szDefault, szValue, sizeof szValue, k_szNetSetupIni);
    std::memcpy(szOut, szValue, sizeof szValue);
    szOut[k_iNetSetupTextSize - 1] = 0;
}

// The default is text because it goes through the same read as the value. A value that does not
// start with a number gives 0 from atoi, not the default.
int32_t fn_lReadInt(const char* szKey, const char* szDefault)
{
    char szValue[k_iNetSetupTextSize];
    fn_vReadText("PNET", szKey, szDefault, szValue);
    return std::atoi(szValue);
}

bool fn_bSame(const char* szA, const char* szB) { return strcasecmp(szA, szB) == 0; }

// Whether this step ended the set-up on a cancel.
bool fn_bCancelled()
{
    // The flag stays set after a cancel; NetSetup_Create and NetSetup_ClearSetup reset it.
    if (!g_bNetSetupCancel)
        return false;
    NetGame_LeaveSession();
    NetSetup_Quit();
    return true;
}

// Creates the session and announces it. Returns 0 if hosting fails, and then nothing is written to
// the session data here.
long fn_lHostAsMaster(tdstNetGameSetup* p_stSetup)
{
    if (!NetGame_HostOrJoin(true, 0))
        return 0;
    // The limit is changed after the session exists, so the data must be encoded and handed to
    // NetLib again for it to take effect there.
    g_stNetSessionData.ucMaxPlayers = 8;
    uint8_t a_ucWire[k_iNetSessionDataSize];
    NetGame_EncodeSessionData(&g_stNetSessionData, a_ucWire);
    NetLib_eSetSessionData(k_iNetSessionDataSize, a_ucWire, 1);
    NetGame_MarkSynced(g_stNetGameTransport.pfnGetMyId());
    // Only a UDP game logs the local address; szAddress starts zeroed, so the log prints an empty
    // text if no address is filled in.
    if (p_stSetup->eKind == eNetSetupKind::Udp) {
        char szAddress[32] = {};
        NetConn_GetLocalAddress(szAddress, sizeof szAddress);
        NetLib_vLogPrintf(18, "...in MasterConn, master ip = %s.", szAddress);
    }
    return 1;
}
} // namespace

bool g_bNetSetupCancel = false;
bool g_bNetStartRequested = false;
bool g_bNetSetupStartPressed = false;

void NetSetup_SetRequested(bool bRequested)
{
    s_bRequested = bRequested;
    // A record already in use is updated at once; otherwise the flag waits for NetSetup_Create.
    if (s_bCreated)
        s_stSetup.lStartWithoutMenus = bRequested;
}

tdstNetGameSetup* NetSetup_Get() { return s_bCreated ? &s_stSetup : nullptr; }

// Gives the record its starting values. The address text is a placeholder, which NetSetup_ReadIni
// also uses as its default, so it remains when the ini has no MasterIP.
void NetSetup_Reset(tdstNetGameSetup* p_stSetup)
{
    *p_stSetup = tdstNetGameSetup{};
    fn_vCopyText(p_stSetup->szMasterAddress, sizeof p_stSetup->szMasterAddress, "xxx.xxx.xxx.xxx");
    p_stSetup->pfnEnd = NetSetup_Release;
    p_stSetup->ulLatency = 200;
    p_stSetup->ulLatencyVariation = 200;
    p_stSetup->lTimeBetweenMsgs = -1;
}

// Hands out the one static record. While it is in use a second call gets null, and callers wanting
// the current record use NetSetup_Get. The caller does not own the memory and gives the record
// back with NetSetup_Release.
tdstNetGameSetup* NetSetup_Create()
{
    if (s_bCreated)
        return nullptr;
    s_bCreated = true;
    NetSetup_Reset(&s_stSetup);
    // Must follow the reset, which would otherwise wipe the flag.
    s_stSetup.lStartWithoutMenus = s_bRequested;
    g_bNetSetupCancel = false;
    g_bNetSetupStartPressed = false;
    for (int i = 0; i < g_stCarCatalogue.ucNbCars; ++i)
        NetLib_vLogPrintf(18, "car %s has the id %i", g_stCarCatalogue.a_stCars[i].szFolder,
                          int(g_stCarCatalogue.a_stCars[i].ulCarId));
    return &s_stSetup;
}

// Empties the texts and, for the static record, makes NetSetup_Create possible again. The other
// fields keep their values until that call resets them. Null is accepted.
void NetSetup_Release(tdstNetGameSetup* p_stSetup)
{
    if (!p_stSetup)
        return;
    p_stSetup->szSessionName[0] = p_stSetup->szPlayerName[0] = p_stSetup->szCarName[0] = 0;
    p_stSetup->szMasterAddress[0] = 0;
    if (p_stSetup == &s_stSetup)
        s_bCreated = false;
}

// Replaces only zero counts and empty names, so anything already given is kept. An ini with
// NbPlayers=0, or with a word there, ends up with 2 players.
void NetSetup_ApplyDefaults(tdstNetGameSetup* p_stSetup)
{
    if (p_stSetup->lPlayers == 0)
        p_stSetup->lPlayers = 2;
    if (p_stSetup->lPilots == 0)
        p_stSetup->lPilots = 3;
    // The name depends on the role, 2 for master and 1 for slave; with no role an empty name stays
    // empty.
    if (!p_stSetup->szPlayerName[0] && p_stSetup->ucPlayerType == 2)
        fn_vCopyText(p_stSetup->szPlayerName, sizeof p_stSetup->szPlayerName, "Master");
    if (!p_stSetup->szPlayerName[0] && p_stSetup->ucPlayerType == 1)
        fn_vCopyText(p_stSetup->szPlayerName, sizeof p_stSetup->szPlayerName, "Slave");
}

// Reads the whole record and then picks its start and step functions. The record should have been
// through NetSetup_Reset, since the current address serves as a default.
void NetSetup_ReadIni(tdstNetGameSetup* p_stSetup)
{
    char szText[k_iNetSetupTextSize];
    fn_vReadText("PNET", "SessionName", "Undefined", p_stSetup->szSessionName);
    fn_vReadText("PNET", "PlayerName", "", p_stSetup->szPlayerName);
    // Read into a local buffer because the current field is itself the default, and because
    // fn_vReadText writes a full k_iNetSetupTextSize bytes.
    fn_vReadText("PNET", "MasterIP", p_stSetup->szMasterAddress, szText);
    fn_vCopyText(p_stSetup->szMasterAddress, sizeof p_stSetup->szMasterAddress, szText);

    fn_vReadText("PNET", "PlayerType", "", szText);
    // Case does not matter here: "Master" gives 2 and "SLAVE" gives 1. Any other word gives 0, no
    // role.
    p_stSetup->ucPlayerType = fn_bSame(szText, "master") ? 2 : fn_bSame(szText, "slave") ? 1 : 0;

    fn_vReadText("PNET", "ConnectMode", "", szText);
    static const struct { const char* szWord; eNetSetupKind eKind; } a_stModes[] = {
        {"standalone", eNetSetupKind::None}, {"link", eNetSetupKind::Serial},  {"modem", eNetSetupKind::Modem},
        {"lan", eNetSetupKind::Ipx},         {"ipx", eNetSetupKind::Ipx},      {"internet", eNetSetupKind::Udp},
        {"tcp", eNetSetupKind::Udp},         {"kq", eNetSetupKind::OnlineService},
    };
    // Set before the search, so an empty or unknown word means no connection kind. Several words
    // share a kind: "lan" and "ipx" both give Ipx, "internet" and "tcp" both give Udp.
    p_stSetup->eKind = eNetSetupKind::None;
    for (const auto& stMode : a_stModes)
        if (fn_bSame(szText, stMode.szWord))
            p_stSetup->eKind = stMode.eKind;

    p_stSetup->lPlayers = fn_lReadInt("NbPlayers", "2");
    p_stSetup->lPilots = fn_lReadInt("NbPilots", "3");
    p_stSetup->lOpponents = fn_lReadInt("NbConcu", "0");

    fn_vReadText("PNET", "GameMode", "", szText);
    if (fn_bSame(szText, "timeattack"))
        g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    else if (fn_bSame(szText, "arcade"))
        g_stGameMode.eGameMode = GAMEMODE_ARCADE;

    fn_vReadText("PNET", "Latency", "", szText);
    // Only the exact text "1" switches it on; "yes" or "01" leaves it off.
    p_stSetup->ucSimulateLatency = std::strcmp(szText, "1") == 0 ? 1 : 0;
    p_stSetup->ulLatency = uint32_t(fn_lReadInt("LatencyValue", "200"));
    p_stSetup->ulLatencyVariation = uint32_t(fn_lReadInt("LatencyVariation", "200"));
    fn_vReadText("PREFERENCES", "CAR", "NULL", p_stSetup->szCarName);
    fn_vReadText("PNET", "TYPEOFSIMU", "", szText);
    p_stSetup->lSimulationType = fn_bSame(szText, "plaquage") ? 0 : 1;
    p_stSetup->lTimeBetweenMsgs = fn_lReadInt("TimeBetweenMsgs", "-1");
    p_stSetup->lDemoNumber = fn_lReadInt("E3NETDEMO", "0");
    fn_vReadText("PNET", "SKIPMPLAYERWINDOW", "", szText);
    p_stSetup->lDialogs = fn_bSame(szText, "yes") ? 0 : 1;
    // Has to come after the counts, names and role have been read, as it fills in what they left
    // empty.
    NetSetup_ApplyDefaults(p_stSetup);

    // Cleared first because one combination sets neither: dialogs on, no online service and no
    // role. NetSetup_Step copes with the missing step function by testing it.
    p_stSetup->pfnStart = nullptr;
    p_stSetup->pfnStep = nullptr;
    // The order of these tests decides: skipping the dialogs wins over everything, and the online
    // service wins over the role. With SKIPMPLAYERWINDOW=yes and PlayerType=master the set-up
    // still runs the functions without dialogs.
    if (!p_stSetup->lDialogs) {
        p_stSetup->pfnStart = NetSetup_StartNoDialog;
        p_stSetup->pfnStep = NetSetup_StepNoDialog;
    } else if (p_stSetup->eKind == eNetSetupKind::OnlineService) {
        p_stSetup->pfnStart = NetSetup_StartKQ;
        p_stSetup->pfnStep = NetSetup_StepKQ;
    } else if (p_stSetup->ucPlayerType == 2) {
        p_stSetup->pfnStart = NetSetup_StartMaster;
        p_stSetup->pfnStep = NetSetup_StepMaster;
    } else if (p_stSetup->ucPlayerType == 1) {
        p_stSetup->pfnStart = NetSetup_StartJoiner;
        p_stSetup->pfnStep = NetSetup_StepJoiner;
    }
}

// Stops at the terminator or after iLength characters, whichever is first. The cast to unsigned
// char matters for accented letters, since toupper is undefined for negative values other than
// EOF.
void NetSetup_ToUpper(char* szText, int iLength)
{
    for (int i = 0; i < iLength && szText[i]; ++i)
        szText[i] = char(std::toupper(static_cast<unsigned char>(szText[i])));
}

// The common first half of the starts. Copies the record's choices into the game, then opens and
// connects. Returns 1 only when both worked; on 0 the globals have been changed all the same.
long NetSetup_Start(tdstNetGameSetup* p_stSetup)
{
    g_stGameMode.eGameMode = int8_t(p_stSetup->ucGameMode & 7u);
    NetGame_ClearRacerSlots();
    g_stGameMode.bNetwork = 1;
    switch (p_stSetup->eKind) {
    case eNetSetupKind::Ipx: g_eNetGameMode = eNetGameMode::Lan; break;
    case eNetSetupKind::Udp: g_eNetGameMode = eNetGameMode::Internet; break;
    case eNetSetupKind::OnlineService: g_eNetGameMode = eNetGameMode::OnlineService; break;
    case eNetSetupKind::Serial: g_eNetGameMode = eNetGameMode::Serial; break;
    case eNetSetupKind::Modem: g_eNetGameMode = eNetGameMode::Modem; break;
    // A record without a connection kind leaves g_eNetGameMode as it was.
    default: break;
    }
    fn_vCopyText(g_szNetPlayerName, k_iNetNameSize, p_stSetup->szPlayerName);
    fn_vCopyText(g_stNetSessionData.szName, sizeof g_stNetSessionData.szName, p_stSetup->szSessionName);
    NetGame_BindNetPilots();
    // With no role the start ends here, before the network is opened and without a message to the
    // player.
    if (p_stSetup->ucPlayerType == 0)
        return 0;
    if (NetGame_Open()) {
        // A session still active from before is left before the new connection is made.
        if (g_bNetSessionActive)
            NetGame_LeaveSession();
        if (NetGame_Connect())
            return 1;
    }
    MessageBoxA(nullptr, "Network support failed to init.", "Network", MB_OKCANCEL);
    return 0;
}

// Opens nothing and always succeeds; from then on the step only watches for a cancel.
long NetSetup_StartNoDialog(tdstNetGameSetup* p_stSetup)
{
    p_stSetup->pfnStep = NetSetup_StepNoDialog;
    return 1;
}

void NetSetup_StepNoDialog() { fn_bCancelled(); }

long NetSetup_StartKQ(tdstNetGameSetup* p_stSetup)
{
    if (NetSetup_Start(p_stSetup) != 1)
        return 0;
    return KQ_StartLodestarInterface() == 1 ? 1 : 0;
}

long NetSetup_StartMaster(tdstNetGameSetup* p_stSetup)
{
    if (NetSetup_Start(p_stSetup) != 1)
        return 0;
    // Without dialogs the network is up at this point but no session is hosted.
    if (!p_stSetup->lDialogs)
        return 1;
    return fn_lHostAsMaster(p_stSetup);
}

long NetSetup_StartJoiner(tdstNetGameSetup* p_stSetup)
{
    if (NetSetup_Start(p_stSetup) != 1)
        return 0;
    // The search for sessions is for direct connections; the online service is left out. An
    // earlier search is freed before the new one starts, and NetSetup_StepJoiner reads the
    // results.
    if (p_stSetup->eKind != eNetSetupKind::OnlineService) {
        NetLib_vFreeSessionEnumeration();
        NetLib_eStartSessionEnumeration(16, 400, 255);
    }
    return 1;
}

void NetSetup_Step()
{
    // Dialog requests run even when no record is in use. The record is tested afterwards, so its
    // state after the dialog is what counts.
    NetSetup_RunDialogRequest();
    if (s_bCreated && s_stSetup.pfnStep)
        s_stSetup.pfnStep();
}

// Moves the game on to the race once a start has been requested and NetGame_CountSynced is not
// zero. Until both hold it does nothing and is meant to be called again on the next step.
void NetSetup_WaitStart()
{
    if (!g_bNetStartRequested)
        return;
    if (NetGame_CountSynced()) {
        NetGame_SetPhase(2);
        g_ucGameState = GAME_STATE_RACE_ENTER;
    }
}

// Works in two stages told apart by lJoined. Until the start is pressed it does nothing; the press
// fixes the racers and tells the others, and later steps wait for the race to start.
void NetSetup_StepMaster()
{
    if (fn_bCancelled())
        return;
    tdstNetGameSetup* p_stSetup = &s_stSetup;
    if (p_stSetup->lJoined) {
        NetSetup_WaitStart();
        return;
    }
    if (!g_bNetSetupStartPressed)
        return;
    const int iPlayers = g_stNetGameTransport.pfnGetPlayerCount();
    // Three players and two opponents give 5 racers, 2 of them computers. A negative opponent
    // count is lifted back to the number of players, and a total above the limit is cut at the
    // cost of the computer racers.
    int iTotal = iPlayers + p_stSetup->lOpponents;
    if (iTotal < iPlayers)
        iTotal = iPlayers;
    if (iTotal > k_lMaxNetRacers)
        iTotal = k_lMaxNetRacers;
    Table_Joueurs.ucTotal = uint8_t(iTotal);
    Table_Joueurs.ucComputers = uint8_t(iTotal - iPlayers);
    NetGame_AfterRaceRefresh();
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_JOINED, nullptr, 0, -1);
    NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 10000, 3333, NetMsg_AckResend, 0);
    g_stNetGameTransport.pfnPump();
    NetGame_SetupLocalRacer();
    // Set last, so the table and the message are dealt with once and the next step goes to
    // NetSetup_WaitStart.
    p_stSetup->lJoined = 1;
}

// Looks for the session by name on each step until it is in. No sessions, no match (255) or a
// failed join all leave lJoined at 0, so the next step tries again.
void NetSetup_StepJoiner()
{
    if (fn_bCancelled())
        return;
    // Pumped before the lJoined test, so messages keep flowing after the join.
    g_stNetGameTransport.pfnPump();
    tdstNetGameSetup* p_stSetup = &s_stSetup;
    if (p_stSetup->lJoined)
        return;
    if (NetConn_ReadSessions() < 1)
        return;
    const int iSession = NetConn_FindSessionByName(p_stSetup->szSessionName);
    if (iSession == 255)
        return;
    if (NetGame_HostOrJoin(false, iSession))
        p_stSetup->lJoined = 1;
}

void NetSetup_StepKQ()
{
    tdstNetGameSetup* p_stSetup = &s_stSetup;
    // Only the master waits for the start here, once its local racer is set up by the last part of
    // this function.
    if (p_stSetup->lJoined && g_stNetGameTransport.pfnIsMaster())
        NetSetup_WaitStart();
    if (!g_bNetSessionActive) {
        char szName[k_iNetNameSize] = {};
        char szDescription[k_iKQDescriptionSize] = {};
        // Until the service allows a game this returns with the session inactive, and the next
        // step asks again.
        if (!NetKQ_IsGameAllowed(szName, szDescription))
            return;
        // Set before connecting, so this part runs once; later steps go on to the player count
        // below.
        g_bNetSessionActive = true;
        tdstKQGameDescription stGame;
        // The track is taken from the description only if it parses and names a catalogue entry; a
        // negative index leaves the current track.
        if (NetKQ_ParseDescription(szDescription, &stGame) && stGame.lCatalogueIndex >= 0)
            NetKQ_UseDescriptionTrack(&stGame);
        NetKQ_ConnectGame();
        fn_vCopyText(p_stSetup->szPlayerName, sizeof p_stSetup->szPlayerName, szName);
        // A failed registration sends the game to the end of the race instead of retrying.
        if (NetKQ_Register(p_stSetup->szPlayerName) != 1)
            g_ucGameState = GAME_STATE_RACE_END;
        return;
    }
    // Waits until the expected number of players is present. The refresh is the master's task,
    // while each machine sets up its own racer.
    if (!p_stSetup->lJoined && g_stNetGameTransport.pfnGetPlayerCount() >= NetKQ_GetExpectedPlayers()) {
        if (g_stNetGameTransport.pfnIsMaster())
            NetGame_AfterRaceRefresh();
        NetGame_SetupLocalRacer();
        p_stSetup->lJoined = 1;
    }
}

// Asks for the end of the program with code -1. The request stays set until NetSetup_ClearSetup.
void NetSetup_Quit()
{
    // The game loop ends at state 0 and the program returns the code.
    g_ucGameState = GAME_STATE_NONE;
    s_bQuit = true;
    s_iExitCode = -1;
}

bool NetSetup_QuitRequested() { return s_bQuit; }

int NetSetup_ExitCode() { return s_iExitCode; }

// Returns the set-up to its state at program start, including the request and the exit code, which
// NetSetup_Release leaves alone. Pointers from NetSetup_Create still point at the static record,
// now reset.
void NetSetup_ClearSetup()
{
    NetSetup_ClearDialogs();
    s_stSetup = tdstNetGameSetup{};
    s_bCreated = false;
    s_bRequested = false;
    s_bQuit = false;
    s_iExitCode = 0;
    g_bNetSetupCancel = false;
    g_bNetSetupStartPressed = false;
    g_bNetStartRequested = false;
}
