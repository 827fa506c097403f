// multiplayer/netmenurace.cpp — the race settings between the lobby page's
// session record and the game's race configuration, and the lobby's side of
// a change of master.
#include "netmenulobby.h"

#include "racecars.h"
#include "racemenu.h"
#include "racenet.h"
#include "racetables.h"
#include "menusettings.h"
#include "netgame.h"
#include "netconn.h"
#include "netkq.h"
#include "netlobbydata.h"
#include "netlobbyready.h"
#include "netstartsync.h"
#include "netmenu.h"
#include "netmenusettings.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"
#include "netmenusession.h"
#include "netsetup.h"
#include "options.h"
#include "win32_kernel.h"

#include <cstring>

namespace {
constexpr int32_t k_lMenuSettingsChanged = 100108;
constexpr int32_t k_lMenuGameKindChanged = 100110;
constexpr int32_t k_lMenuMasterChanged = 100114;

// The race settings go out only from the lobby pages.
bool fn_bMenusSend() { return g_ucNetGameState == 3 || g_ucNetGameState == 6; }

// The saved copy is the last session that was agreed on: NetMenu_OnRaceSettingsReceived compares
// the game mode with it, and NetMenu_OnMasterChanged restores it on the machine that becomes
// master.
void fn_vSaveSession(tdstMenuSettings* s) { s->stSavedSession = s->stSession; }
} // namespace

// Copies the session record into the globals first, then picks one of three ways out: unchanged
// settings send kind 0 and stop, a non-empty change text resets the lobby and sends kind 2, and a
// null or empty text sends kind 1 without a reset. Each send needs this machine to be master and
// on a lobby page; the copying happens regardless.
void NetMenu_ApplyRaceSettings(int32_t lChanged, const char* szChange)
{
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return;
    tdstRaceValues& v = g_stRaceValues;
    tdstGameMode& m = g_stGameMode;
    const tdstMenuSession& st = s->stSession;
    // Capped at one below k_lMaxRacers, so that the opponents can't take up every racer place.
    const uint8_t ucOpponents = st.ucOpponents < k_lMaxRacers - 1 ? st.ucOpponents : uint8_t(k_lMaxRacers - 1);
    Table_Joueurs.ucComputers = ucOpponents;
    v.ucMaxPlayers = st.ucMaxPlayers;
    m.eGameMode = st.ucGameMode == 1 ? GAMEMODE_CHAMPIONSHIP : GAMEMODE_ARCADE;
    v.ucDamageMode = st.lDamageOn ? 2 : 0;
    v.lRaceValue = st.lRaceValue;
    // The network track: a track the game's table does not know is none.
    const int32_t lTrack = s->lNetChosenTrack;
    // The range is tested before the cast because the index is kept in one byte with 255 as "no
    // track": -1 and 255 both end as 255, and 256 would otherwise wrap to track 0.
    v.ucTrackIndex = lTrack >= 0 && lTrack < 255 && fn_ucNetTrackIdOfIndex(uint8_t(lTrack)) != 255 ? uint8_t(lTrack)
                                                                                                  : 255;
    v.ucWeather = uint8_t(s->lWeather);
    m.bReverse = st.lReversed != 0;
    m.bMirror = st.lMirrored != 0;
    m.bNoCarCollisions = st.lOption4 != 0;
    m.bNoObjectCollisions = st.lOption5 != 0;
    if (!lChanged) {
        if (fn_bMenusSend() && g_bNetSessionActive && g_stNetGameTransport.pfnIsMaster())
            NetGame_SendRaceSettings(0);
        return;
    }
    NetGame_BuildRaceSettings();
    g_stNetRaceSettings.ucKind = 5;
    // The session flag is tested first, so the transport is asked about the master only while a
    // session is active.
    const bool bMaster = g_bNetSessionActive && g_stNetGameTransport.pfnIsMaster();
    if (szChange && szChange[0]) {
        NetMenu_ResetLobby(0);
        // Acknowledgements given for the earlier settings no longer count. The own mark is set
        // after the clearing, which would otherwise wipe it, since this machine sends itself no
        // message to acknowledge.
        NetGame_SetAllAcks(0);
        if (g_bNetSessionActive)
            NetGame_MarkOwnAck(g_stNetGameTransport.pfnGetMyId());
        g_stNetLobbySwitches.bSettingsRefresh = true;
        if (fn_bMenusSend() && bMaster)
            NetGame_SendRaceSettings(2);
    } else if (fn_bMenusSend() && bMaster) {
        NetGame_SendRaceSettings(1);
    }
}

// Works in the opposite direction to NetMenu_ApplyRaceSettings: it reads the race globals, which
// must already hold the received values, and writes them into the menus' session record.
void NetMenu_OnRaceSettingsReceived(uint8_t ucKind)
{
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return;
    const tdstRaceValues& v = g_stRaceValues;
    const tdstGameMode& m = g_stGameMode;
    tdstMenuSession& st = s->stSession;
    st.ucOpponents = Table_Joueurs.ucComputers;
    st.ucMaxPlayers = v.ucMaxPlayers;
    st.ucGameMode = m.eGameMode == GAMEMODE_CHAMPIONSHIP ? 1 : 0;
    // The new mode is compared with the saved session because the current one was overwritten just
    // above. With saved mode 0 and received mode 1, kind 1 resets the lobby, while kind 0 never
    // does. This has to run before the saved copy is refreshed below, or the two modes would
    // always be equal.
    if (ucKind == 2 || ucKind == 4 || (ucKind != 0 && st.ucGameMode != s->stSavedSession.ucGameMode)) {
        NetMenu_ResetLobby(0);
        fn_vNetMenuRequest(k_lMenuGameKindChanged, ucKind == 4 ? "1" : "0");
        NetMenu_ResetReadyAndNotify();
    }
    st.lDamageOn = v.ucDamageMode ? 1 : 0;
    st.lRaceValue = v.lRaceValue;
    // 255 stands for no track and becomes -1 in both track fields, the value
    // NetMenu_MasterStartCheck tests before it starts a race. The weather then keeps its previous
    // value.
    if (v.ucTrackIndex != 255) {
        s->lChosenTrack = v.ucTrackIndex;
        s->lNetChosenTrack = v.ucTrackIndex;
        s->lWeather = v.ucWeather;
    } else {
        s->lChosenTrack = -1;
        s->lNetChosenTrack = -1;
    }
    st.lReversed = m.bReverse;
    st.lOption4 = m.bNoCarCollisions;
    st.lOption5 = m.bNoObjectCollisions;
    // Kinds 1 to 5 make the received session the saved one; kind 0 and unknown kinds only refresh
    // the menus and leave the saved copy as it was.
    switch (ucKind) {
    case 0: fn_vNetMenuRequest(k_lMenuSettingsChanged, ""); break;
    case 1:
        fn_vSaveSession(s);
        fn_vNetMenuRequest(k_lMenuSettingsChanged, "");
        fn_vNetMenuChatLine(255, NetMenu_Text("CHATSYS"), NetMenu_Text("CHGSET"));
        break;
    case 2:
    case 4:
    case 5: fn_vSaveSession(s); break;
    case 3:
        fn_vSaveSession(s);
        fn_vNetMenuRequest(k_lMenuSettingsChanged, "");
        break;
    default: fn_vNetMenuRequest(k_lMenuSettingsChanged, ""); break;
    }
}

void NetMenu_OnMasterChanged()
{
    tdstMenuSettings* s = NetMenu_Settings();
    const bool bLobby = fn_bMenusSend();
    if (g_stNetGameTransport.pfnIsMaster()) {
        if (s) {
            s->ucJoiner = 0;
            if (bLobby)
                g_stNetLobbySwitches.bCapacityCheck = true;
            // A new master goes back to the last saved session, dropping whatever was changed
            // since. It must be restored before NetMenu_ApplyRaceSettings, which reads it; the
            // empty text there leads to kind 1, so the lobby isn't reset.
            s->stSession = s->stSavedSession;
        }
        NetMenu_ApplyRaceSettings(1, "");
    } else if (s) {
        s->ucJoiner = 1;
    }
    // Set on joiners too: NetMenu_MasterStartCheck returns at once on a machine that isn't master.
    g_pfnNetLobbyHook = NetMenu_MasterStartCheck;
    if (bLobby)
        fn_vNetMenuRequest(k_lMenuMasterChanged, "");
}

void NetMenu_ShowChatLine(uint16_t uwPlayerId, const char* szName, const char* szText)
{
    fn_vNetMenuChatLine(NetMenu_FindLobbyEntry(uwPlayerId), szName, szText);
}

namespace {
constexpr int32_t k_lMenuLeaveForRace = 100001;

// Every listed player other than this machine has the mark(s).
bool fn_bAllOthers(const uint8_t* a_bFirst, const uint8_t* a_bSecond = nullptr)
{
    const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
    // With nobody else listed the loop finds nothing missing and the result is true, so a caller
    // that needs a second player has to count them itself, as NetMenu_MasterStartCheck does.
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        if (g_a_uwNetPlayerIds[i] == g_uwNetNoPlayer || g_a_uwNetPlayerIds[i] == uwMe)
            continue;
        if (!a_bFirst[i] || (a_bSecond && !a_bSecond[i]))
            return false;
    }
    return true;
}


void fn_vMarkOwn(uint8_t* a_b)
{
    const int i = NetGame_PlayerIndex(g_stNetGameTransport.pfnGetMyId());
    if (i != g_uwNetNoPlayer && i < k_iNetMaxPlayers)
        a_b[i] = 1;
}
} // namespace

// Kind 0 marks nothing and asks for the message to go out again. Any other kind marks the
// answering player for NetMenu_AllOpponentsAcked and ends the wait for that player.
uint8_t NetMenu_OnOpponentsAck(uint8_t ucKind, tdstNetGamePending*, int32_t, tdstNetGameMessage* p_stAck)
{
    if (ucKind == 0)
        return k_ucNetAckResendNow;
    const int i = NetGame_PlayerIndex(p_stAck->uwPeer);
    if (i != g_uwNetNoPlayer && i < k_iNetMaxPlayers)
        g_a_bNetLobbyFlagsC[i] = 1;
    return k_ucNetAckDrop;
}

// The own mark goes as well, and with it NetMenu_MasterStartCheck is back at its first pass.
void NetMenu_ClearStartFlags()
{
    for (uint8_t& b : g_a_bNetSettingsAckFlags)
        b = 0;
}

bool NetMenu_AllStartPrepared() { return fn_bAllOthers(g_a_bNetSettingsAckFlags); }
bool NetMenu_AllOpponentsAcked() { return fn_bAllOthers(g_a_bNetLobbyFlagsC); }
// A player counts only with both marks, the car choice received from them and the own choice
// acknowledged by them.
bool NetMenu_AllCarChoicesAcked() { return fn_bAllOthers(g_a_bNetLobbyFlagsA, g_a_bNetLobbyFlagsB); }

void NetMenu_ResetOpponents(int iFrom)
{
    const tdstMenuSettings* s = NetMenu_Settings();
    // A negative start is taken as 0; a start at or past the last record changes nothing.
    for (int j = iFrom < 0 ? 0 : iFrom; j < k_iNetOpponents; ++j) {
        tdstNetOpponent& o = g_a_stNetOpponent[j];
        o.lCarId = -1;
        o.ucFlags = uint8_t(o.ucFlags | 1u);
        o.ulDamageLevels = 0;
        o.lNitroLevel = 0;
        o.ucParts = 0;
        // Clears the low six bits and keeps the top two: 0xFF becomes 0xC0.
        o.ucLevels = uint8_t(o.ucLevels & 0xC0u);
        o.lMoney = s ? s->stSession.lRaceValue : 0;
    }
}

int NetMenu_SendOpponents()
{
    const tdstMenuSettings* s = NetMenu_Settings();
    // The old marks are cleared before sending, so that acknowledgements of an earlier list can't
    // pass for this one.
    for (uint8_t& b : g_a_bNetLobbyFlagsC)
        b = 0;
    fn_vMarkOwn(g_a_bNetLobbyFlagsC);
    // The count is limited to what the buffer below holds. Without menu settings it is 0 and the
    // message goes out with no entries.
    const int n = s ? (s->stSession.ucOpponents < k_iNetOpponents ? s->stSession.ucOpponents : k_iNetOpponents) : 0;
    uint8_t a[k_iNetOpponents * k_iNetOpponentEntrySize] = {};
    for (int j = 0; j < n; ++j)
        NetMenu_EncodeOpponent(&g_a_stNetOpponent[j], a + j * k_iNetOpponentEntrySize);
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_OPPONENTS, a, uint16_t(n * k_iNetOpponentEntrySize), -1);
    return NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333, NetMenu_OnOpponentsAck,
                                    0);
}

void NetMenu_RequestLobbyData()
{
    if (!g_bNetSessionActive || g_stNetGameTransport.pfnIsMaster() || NetMenu_IsLobbyDataComplete())
        return;
    // The signed difference keeps the test right when the 32-bit clock wraps: with the clock at
    // 4294967000 and the request due at 100, it is -396, so the request still waits.
    if (int32_t(NetGame_Now() - g_ulNetLobbyDataRequestTime) < 0)
        return;
    uint8_t a[k_iNetLobbyDataSize] = {};
    a[340] = 2;
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_LOBBYDATA, a, sizeof a, -1);
    NetMsg_SendReliable(g_uwNetMasterId, &g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333, NetMsg_AckResend,
                        0);
    g_ulNetLobbyDataRequestTime = NetGame_Now() + 5000;
}

// Runs as the lobby hook and returns at once until the car choices are in. After that it holds the
// lobby frame for the whole wait, which is why the network is pumped inside the loop.
void NetMenu_RaceStartCountdown()
{
    if (!NetMenu_AllCarChoicesAcked())
        return;
    const uint32_t ulWait = g_eNetGameMode == eNetGameMode::OnlineService ? 6666 : 4333;
    const uint32_t ulStart = NetGame_Now();
    while (NetGame_Now() - ulStart < ulWait) {
        NetGame_Pump(g_ucNetGameState);
        if (g_pfnNetIdle)
            g_pfnNetIdle();
        // A sleep, not a spin: the game clock goes on while the thread waits
        // (a stepped clock only then), and the other threads get the processor.
        Sleep(1);
    }
    fn_vNetMenuRequest(k_lMenuLeaveForRace, "");
    // Without this the next lobby frame would run the countdown again.
    g_pfnNetLobbyHook = nullptr;
    NetMenu_ClearLobbyReady();
    NetGame_ResetStartSync();
    if (g_eNetGameMode == eNetGameMode::OnlineService)
        NetKQ_StopServerSync();
}

namespace {
// Works as NetMenu_OnOpponentsAck does, but marks the car choice.
uint8_t fn_ucMarkCarChoiceAck(uint8_t ucKind, tdstNetGamePending*, int32_t, tdstNetGameMessage* p_stAck)
{
    if (ucKind == 0)
        return k_ucNetAckResendNow;
    NetMenu_OnCarChoiceAck(p_stAck->uwPeer);
    return k_ucNetAckDrop;
}

template <size_t N> void fn_vCopyName(char (&szOut)[N], const char* szIn, size_t ulInSize)
{
    NetMenu_CopyText(szOut, N, szIn, ulInSize);
}
} // namespace

void NetMenu_OnCarChoiceAck(uint16_t uwPlayerId)
{
    const int i = NetGame_PlayerIndex(uwPlayerId);
    // An id that isn't in the player list gives no usable index, so nothing is written for it.
    if (i != g_uwNetNoPlayer && i < k_iNetMaxPlayers)
        g_a_bNetLobbyFlagsB[i] = 1;
}

void NetMenu_BuildCarChoice(tdstNetCarChoice* c)
{
    *c = tdstNetCarChoice{};
    const tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return;
    // The chosen car, else the first car with its first skin.
    int32_t lCar = s->lChosenCar >= 0 && s->lChosenCar < g_stCarCatalogue.ucNbCars ? s->lChosenCar : -1;
    int32_t lSkin = s->lChosenSkin;
    // The chosen skin is an index into the chosen car's skins, so it is dropped together with the
    // car. With an empty catalogue the car id stays -1 and the skin name empty.
    if (lCar < 0) {
        lCar = g_stCarCatalogue.ucNbCars > 0 ? 0 : -1;
        lSkin = 0;
    }
    c->lCarId = lCar >= 0 ? int32_t(g_stCarCatalogue.a_stCars[lCar].ulCarId) : -1;
    uint8_t a_ucLevels[k_lDamageLevelBytes];
    // Only the low two bits of each level are kept, giving 0 to 3: a 5 would become 1.
    for (int k = 0; k < k_lDamageLevelBytes; ++k)
        a_ucLevels[k] = uint8_t(s->a_lDamageLevels[k] & 3);
    c->ulDamageLevels = fn_ulPackDamageLevels(a_ucLevels);
    c->lNitroLevel = s->lNitroReserve;
    c->ucFlags = 0;
    // One bit for each fitted part: parts 0 and 3 give 1 + 8 = 9.
    for (int k = 0; k < 5; ++k)
        c->ucParts = uint8_t(c->ucParts | (s->a_ucFittedParts[k] ? 1u << k : 0u));
    c->ucTyreLevel = uint8_t(s->ucTyreLevel & 3);
    c->ucPreparation = uint8_t(s->ucPreparationLevel & 3);
    c->ucEngineLevel = uint8_t(s->ucNitroLevel & 3);
    if (lCar >= 0) {
        const tdstCarCatalogueEntry& e = g_stCarCatalogue.a_stCars[lCar];
        // A skin index outside this car's list falls back to the first skin, before it is used to
        // read the file name.
        if (lSkin < 0 || lSkin >= e.ucNbSkins)
            lSkin = 0;
        if (e.ucNbSkins > 0)
            fn_vCopyName(c->szSkin, e.a_stSkins[lSkin].szFile, sizeof e.a_stSkins[lSkin].szFile);
    }
    fn_vCopyName(c->szSecondName, s->szSecondName, sizeof s->szSecondName);
}

int NetMenu_SendCarChoice()
{
    tdstNetCarChoice c;
    NetMenu_BuildCarChoice(&c);
    const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
    const int i = NetGame_PlayerIndex(uwMe);
    // The own choice goes into the table directly, because the message is for the other players.
    // The sender id is filled in before the record is encoded below.
    if (i != g_uwNetNoPlayer && i < k_iNetMaxPlayers) {
        c.uwSender = uwMe;
        g_a_stNetCarChoice[i] = c;
        g_a_bNetLobbyFlagsA[i] = g_a_bNetLobbyFlagsB[i] = 1;
    }
    uint8_t a[k_iNetCarChoiceSize];
    NetMenu_EncodeCarChoice(&c, a);
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_CARCHOICE, a, sizeof a, -1);
    return NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333, fn_ucMarkCarChoiceAck,
                                    0);
}

// Called every lobby frame and works in two passes, told apart by the master's own mark in
// g_a_bNetSettingsAckFlags. The conditions are tested anew each time, so a player who is no longer
// ready holds up the second pass too.
void NetMenu_MasterStartCheck()
{
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s || !g_bNetSessionActive || !g_stNetGameTransport.pfnIsMaster() || !NetMenu_AllPlayersReady() ||
        s->lChosenTrack == -1 || NetGame_CountPlayers() < 2)
        return;
    s->lLobbyRefresh = 1;
    g_stNetGameTransport.pfnCloseToJoiners();
    const int iMe = NetGame_PlayerIndex(g_stNetGameTransport.pfnGetMyId());
    if (iMe == g_uwNetNoPlayer || iMe >= k_iNetMaxPlayers)
        return;
    if (!g_a_bNetSettingsAckFlags[iMe]) {
        // First pass: the final settings, the opponents, then wait for
        // every acknowledgement.
        NetMenu_ClearStartFlags();
        // Set after the clearing, so that the next frame goes on to the waiting part instead of
        // sending everything again.
        g_a_bNetSettingsAckFlags[iMe] = 1;
        NetGame_SendRaceSettings(3);
        Table_Joueurs.ucTotal = uint8_t(Table_Joueurs.ucHumans + Table_Joueurs.ucComputers);
        fn_vLoadPilots();
        // In the first championship race, or outside a championship, every opponent is reset.
        // Later races keep those in use: with 3 computer racers, records 0 to 2 stay and the reset
        // begins at 3.
        const bool bFresh = g_stChampionship.ucNetworkRaces == 0 || s->stSession.ucGameMode == 0;
        NetMenu_ResetOpponents(bFresh ? 0 : Table_Joueurs.ucComputers);
        NetMenu_OpponentsToRacers();
        NetMenu_PrepareOpponents();
        NetMenu_RacersToOpponents();
        // Comes last because it encodes the opponent records as they stand, and they must already
        // hold the prepared values.
        NetMenu_SendOpponents();
        return;
    }
    // Nothing is sent while acknowledgements are missing; the hook simply tries again next frame.
    if (!NetMenu_AllStartPrepared() || !NetMenu_AllOpponentsAcked())
        return;
    NetMenu_SendCarChoice();
    NetMenu_SendStartRace();
    g_stNetGameTransport.pfnRefreshPlayers(g_uwNetNoPlayer);
    NetGame_SetAllAcks(0);
    NetGame_MarkOwnAck(g_stNetGameTransport.pfnGetMyId());
    // Replacing the hook makes the car choice and the start go out once; from the next lobby frame
    // the countdown waits for the car choices.
    g_pfnNetLobbyHook = NetMenu_RaceStartCountdown;
    NetGame_SetPhase(2);
    if (g_eNetGameMode == eNetGameMode::OnlineService && s->ucGameKind == 3)
        NetKQ_SendToServer(20, nullptr, 0);
}
