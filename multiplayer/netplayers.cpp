// multiplayer/netplayers.cpp — network players on racer slots, opponents
// shared out among the machines, players leaving the race or the session,
// and the race control messages: left race, end of race, restart, chat and
// the cheat notice.
#include <cstdio>
#include <cstring>
#include <string>

#include "dictionary.h"
#include "race.h"
#include "racecars.h"
#include "racemenu.h"
#include "racenet.h"
#include "racetables.h"
#include "multiplayer_internal.h"
#include "netgame.h"
#include "netsetup.h"
#include "netmenu.h"
#include "netmenusettings.h"
#include "pause.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"
#include "netmenulobby.h"
#include "options.h"
#include "racerestart.h"
#include "options.h"

// The machine entry owning each racer slot.
tdstNetParticipant* g_a_p_stNetRacerOwner[k_lMaxRacers];

namespace {
// Round-robin position in g_a_uwNetPlayerIds, kept between calls so that successive orphaned cars
// go to different machines. It is advanced before it is read, so after a reset to 0 the first
// entry tried is index 1.
int s_iReassignCursor = 0;
// Stored in ulLeftRace once a departure has been handled; NetGame_OnPlayerLeftRace tests for it so
// that a second notice for the same player does nothing.
constexpr uint16_t k_uwLeftRaceMarker = 256;
constexpr int32_t k_lLeftRaceFinishKey = 100000;
constexpr int k_iFinishedLeft = 4;

// Falls back to the key itself when the dictionary gives null or an empty text, so a missing entry
// still shows something readable.
std::string fn_szText(const char* szSection, const char* szKey)
{
    const char* s = fn_szGetDictionnaryText(&g_stGameDictionnary, szSection, szKey);
    return s && *s ? s : szKey;
}

// A pilot already bound to the racer is kept, and its name overwritten; the slot's network pilot
// is looked up just for a racer that has none. If that lookup is out of range too, no name is
// written. Long names are cut to the pilot's buffer.
void fn_vSetPilotName(tdstRacer* r, int iSlot, const char* szName)
{
    if (!r->p_stPilot) {
        const uint8_t ucPilot = fn_ucNetPlayerPilotSlot(iSlot);
        if (ucPilot < k_lMaxPilots)
            r->p_stPilot = &g_a_stPilots.a_stPilots[ucPilot];
    }
    if (r->p_stPilot)
        std::snprintf(r->p_stPilot->szName, sizeof r->p_stPilot->szName, "%s", szName);
}

// Binds the machine's one or two players to the next racer slots.
void fn_vBindMachine(tdstNetParticipant* e, const tdstNetGamePlayerInfo& stInfo, bool bRemote, int& iCursor)
{
    const int iPlayers = stInfo.ucTwoPlayers ? 2 : 1;
    e->ucFlags = uint8_t(stInfo.ucTwoPlayers ? 1 : 0);
    // Both pointers are cleared first, so a one-player machine keeps a null second entry, which
    // NetGame_AssignRacerSlots skips.
    e->a_p_stRacers[0] = e->a_p_stRacers[1] = nullptr;
    // The cursor belongs to the caller and moves on by one per human, which packs machines into
    // consecutive slots. If the first machine has two players they take slots 0 and 1, and the
    // next machine starts at slot 2.
    for (int k = 0; k < iPlayers && iCursor < k_lMaxRacers; ++k, ++iCursor) {
        tdstRacer* r = &Table_Joueurs.a_stRacer[iCursor];
        r->ucKind = uint8_t(k_ucRacerHuman | (bRemote ? k_ucRacerRemote : 0));
        g_a_p_stNetRacerOwner[iCursor] = e;
        fn_vSetPilotName(r, iCursor, k ? stInfo.szSecondName : stInfo.szName);
        e->a_p_stRacers[k] = r;
    }
}

// The returned pointer may lead into the live pilot record, so copy the text before changing the
// player tables.
const char* fn_szPilotName(uint16_t uwId)
{
    const tdstNetParticipant* e = fn_p_stFindNetPlayer(uwId);
    if (e && e->a_p_stRacers[0] && e->a_p_stRacers[0]->p_stPilot)
        return e->a_p_stRacers[0]->p_stPilot->szName;
    return NetGame_PlayerFirstName(uwId);
}

bool fn_bRaceState() { return g_ucNetGameState == 4 || g_ucNetGameState == 7; }
}  // namespace

void NetGame_ClearPlayers()
{
    g_stNetParticipants.stLocal = tdstNetParticipant{255, 0, {nullptr, nullptr}, {}};
    for (auto& e : g_stNetParticipants.a_stRemote)
        e = tdstNetParticipant{255, 0, {nullptr, nullptr}, {}};
    g_stNetParticipants.lNbRemote = 0;
    for (auto& p : g_a_p_stNetRacerOwner)
        p = nullptr;
    s_iReassignCursor = 0;
}

// Rebuilds the machine entries from the id table, which is read up to its first free entry. Slots
// are given out in id order, so the order of that table decides which racer belongs to whom.
void NetGame_BuildPlayerList()
{
    const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
    int iCursor = 0, iRemote = 0, iIds = 0;
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        const uint16_t uwId = g_a_uwNetPlayerIds[i];
        if (uwId == g_uwNetNoPlayer)
            break;
        ++iIds;
        tdstNetGamePlayerInfo stInfo{};
        if (uwId == uwMe) {
            // This machine can fall back on its own stored info when the transport has none. A
            // remote machine without info gets no entry and no slot.
            if (!g_stNetGameTransport.pfnGetPlayerInfo(uwId, &stInfo))
                stInfo = g_stNetLocalInfo;
            g_stNetParticipants.stLocal.uwPlayerId = uwId;
            fn_vBindMachine(&g_stNetParticipants.stLocal, stInfo, false, iCursor);
        } else if (g_stNetGameTransport.pfnGetPlayerInfo(uwId, &stInfo) && iRemote < 7) {
            tdstNetParticipant* e = &g_stNetParticipants.a_stRemote[iRemote++];
            e->uwPlayerId = uwId;
            fn_vBindMachine(e, stInfo, true, iCursor);
        }
    }
    // In state 4 the entries are rebound but the counts stay as they were. Otherwise 3 humans and
    // 2 computer cars give a total of 5, capped at k_lMaxRacers.
    if (g_ucNetGameState != 4) {
        g_stNetSessionData.ucPlayers = uint8_t(iCursor);
        Table_Joueurs.ucHumans = uint8_t(iCursor);
        const int iTotal = Table_Joueurs.ucComputers + iCursor;
        Table_Joueurs.ucTotal = uint8_t(iTotal < k_lMaxRacers ? iTotal : k_lMaxRacers);
        g_stNetParticipants.lNbRemote = uint8_t(iIds > 0 ? iIds - 1 : 0);
    }
}

void NetGame_SetupLocalRacer()
{
    const int i = NetGame_PlayerIndex(g_stNetGameTransport.pfnGetMyId());
    if (i == g_uwNetNoPlayer)
        return;
    tdstRacer* r = &Table_Joueurs.a_stRacer[i];
    // The pilot of the local slot is set before the name is written, because fn_vSetPilotName
    // writes into whichever pilot the racer already holds.
    Table_Joueurs.p_stCurrentRacer = r;
    const uint8_t ucPilot = fn_ucNetPlayerPilotSlot(i);
    if (ucPilot < k_lMaxPilots)
        r->p_stPilot = &g_a_stPilots.a_stPilots[ucPilot];
    fn_vSetPilotName(r, i, g_stNetLocalInfo.szName);
    if (ucPilot < k_lMaxPilots)
        fn_vLinkPilotToCar(fn_p_stPlayerChosenCar(), &g_a_stPilots.a_stPilots[ucPilot]);
    r->ucKind = k_ucRacerHuman;
    r->ucGridSlot = g_a_ucNetGrid[i];
    std::snprintf(r->szSecondName, sizeof r->szSecondName, "%s", g_stRaceValues.szSecondName);
    NetMenu_SetupRacers(Table_Joueurs.ucHumans);
    NetGame_BuildPlayerList();
    NetCar_ResetControls();
}

// Slots whose pilot number is out of range keep the pilot they had.
void NetGame_BindNetPilots()
{
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        const uint8_t ucPilot = fn_ucNetPlayerPilotSlot(i);
        if (ucPilot < k_lMaxPilots)
            Table_Joueurs.a_stRacer[i].p_stPilot = &g_a_stPilots.a_stPilots[ucPilot];
    }
}

void NetGame_ClearRacerSlots()
{
    // Starts at 1, so racer slot 0 keeps its grid slot, kind and pilot.
    for (int i = 1; i <= 20 && i < k_lMaxRacers; ++i) {
        Table_Joueurs.a_stRacer[i].ucGridSlot = 255;
        Table_Joueurs.a_stRacer[i].ucKind = 0;
        Table_Joueurs.a_stRacer[i].p_stPilot = nullptr;
    }
    // Bit 0 is the two-player flag that fn_vBindMachine sets; the other flag bits survive.
    g_stNetParticipants.stLocal.ucFlags = uint8_t(g_stNetParticipants.stLocal.ucFlags & ~1u);
    g_stNetParticipants.lNbRemote = 0;
    fn_vResetLevelDefaults();
}

// Gives every bound human car its owner's id, then shares the computer cars out among the machines
// in the slots that follow. It relies on NetGame_BuildPlayerList having filled the racer pointers;
// entries without racers add no human cars.
void NetGame_AssignRacerSlots()
{
    const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
    int iCursor = 0, iRemote = 0, iMachines = 0;
    uint16_t a_uwMachines[k_iNetMaxPlayers];
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        const uint16_t uwId = g_a_uwNetPlayerIds[i];
        if (uwId == g_uwNetNoPlayer)
            break;
        a_uwMachines[iMachines++] = uwId;
        tdstNetParticipant* e = uwId == uwMe ? &g_stNetParticipants.stLocal : iRemote < 7 ? &g_stNetParticipants.a_stRemote[iRemote++] : nullptr;
        if (!e)
            continue;
        e->uwPlayerId = uwId;
        for (tdstRacer* r : e->a_p_stRacers) {
            if (!r)
                continue;
            r->ucKind = uint8_t(k_ucRacerHuman | (uwId != uwMe ? k_ucRacerRemote : 0));
            // The racers are elements of Table_Joueurs.a_stRacer, so the pointer difference is the
            // slot number, which also indexes the owner table and g_a_stJoueurs.
            const int iSlot = int(r - Table_Joueurs.a_stRacer);
            g_a_p_stNetRacerOwner[iSlot] = e;
            tdstJoueur& J = g_a_stJoueurs[iSlot];
            J.uwNetCarId = uwId;
            J.ulFlags = uwId != uwMe ? k_ulParticipantHuman | k_ulParticipantRemote : k_ulParticipantHuman;
            ++iCursor;
        }
    }
    const int m = g_stNetParticipants.lNbRemote + 1;
    const int iOpponents = Table_Joueurs.ucComputers;
    for (int k = 0; k < iMachines && k < m; ++k) {
        // Even split, with the remainder going one each to the first machines. For 7 opponents and
        // 3 machines, 7 / 3 is 2 and 7 % 3 is 1, so the shares are 3, 2 and 2.
        const int n = iOpponents / m + (k < iOpponents % m ? 1 : 0);
        for (int j = 0; j < n && iCursor < k_lMaxRacers; ++j, ++iCursor) {
            tdstRacer* r = &Table_Joueurs.a_stRacer[iCursor];
            r->ucKind = uint8_t(k_ucRacerOpponent | (a_uwMachines[k] != uwMe ? k_ucRacerRemote : 0));
            tdstNetParticipant* e = fn_p_stFindNetPlayer(a_uwMachines[k]);
            g_a_p_stNetRacerOwner[iCursor] = e ? e : &g_stNetParticipants.stLocal;
            tdstJoueur& J = g_a_stJoueurs[iCursor];
            J.uwNetCarId = a_uwMachines[k];
            J.ulFlags = a_uwMachines[k] != uwMe ? k_ulParticipantAI | k_ulParticipantRemote : k_ulParticipantAI;
        }
    }
    // The total is raised to cover the slots just filled, but not lowered here.
    if (iCursor > Table_Joueurs.ucTotal)
        Table_Joueurs.ucTotal = uint8_t(iCursor);
    g_bNetSlotsAssigned = true;
}

// Master only. The ids are refreshed before the list is rebuilt from them, and the rebuild updates
// the session's player count before the session is published.
void NetGame_AfterRaceRefresh()
{
    if (!g_stNetGameTransport.pfnIsMaster())
        return;
    g_stNetGameTransport.pfnRefreshPlayers(g_uwNetNoPlayer);
    NetGame_ClearSyncFlags();
    NetGame_BuildPlayerList();
    g_stNetGameTransport.pfnPublishSession();
    NetGame_SendRaceSettings(0);
}

namespace {
// Hands the remote humans of that machine to automatic driving (parked out
// of the race).
void fn_vParkRemoteHumans(uint16_t uwId)
{
    for (int i = 0; i < Table_Joueurs.ucTotal && i < k_lMaxCars; ++i) {
        tdstJoueur& J = g_a_stJoueurs[i];
        // The flags must match exactly. Once NetGame_ReassignOpponents has added the
        // out-of-simulation bit and cleared the car's id, a later call for the same player passes
        // over that car.
        if (J.ulFlags == (k_ulParticipantHuman | k_ulParticipantRemote) && J.uwNetCarId == uwId) {
            fn_vParkCarOutOfRace(&J);
            J.ulLeftRace = k_uwLeftRaceMarker;
            J.ulLeftFlags |= 0x0F;
        }
    }
}
}  // namespace

// Takes a remote player out of a running race: parks the cars, hands on the computer cars, shows
// the news line and enters a finish. Ignored for this machine's own id, for unknown ids, outside
// the race states and when the departure is already marked.
void NetGame_OnPlayerLeftRace(uint16_t uwId)
{
    if (uwId == g_uwNetNoPlayer || uwId == g_stNetGameTransport.pfnGetMyId())
        return;
    const int iIndex = NetGame_PlayerIndex(uwId);
    if (iIndex == g_uwNetNoPlayer || !fn_bRaceState())
        return;
    if (g_a_stJoueurs[iIndex].ulLeftRace == k_uwLeftRaceMarker)
        return;
    // Copied now because the reassignment below changes the owner entry through which the name is
    // looked up.
    const std::string szName = fn_szPilotName(uwId);
    // Parking must come before NetGame_ReassignOpponents, which clears the car id that parking
    // matches on.
    fn_vParkRemoteHumans(uwId);
    g_a_stJoueurs[iIndex].ulLeftRace = k_uwLeftRaceMarker;
    NetGame_ReassignOpponents(uwId);
    fn_vNetOverlayShow(k_iNetOverlayNews, (szName + " " + fn_szText("NETWORK", "LEFTRCE")).c_str());
    // Adding the index gives every leaver a distinct key: index 2 gets 100002. The key is in place
    // before fn_vPlayerFinished is called.
    g_a_stRaceProgress[iIndex].lFinishKey = k_lLeftRaceFinishKey + iIndex;
    fn_vPlayerFinished(iIndex, uint8_t(k_iFinishedLeft));
    NetGame_TakeRaceEvents();
}

// Removes the leaver's human cars from the simulation and passes its computer cars to the
// remaining machines in turn. It sends no message itself, so machines agree on the new owners only
// if their id tables, car ids and cursors match.
void NetGame_ReassignOpponents(uint16_t uwId)
{
    const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
    for (int i = 0; i < Table_Joueurs.ucTotal && i < k_lMaxCars; ++i) {
        tdstJoueur& J = g_a_stJoueurs[i];
        if (J.uwNetCarId != uwId)
            continue;
        if (J.ulFlags & k_ulParticipantHuman) {
            // Out of the simulation, nobody's.
            J.ulFlags |= k_ulParticipantOutOfSimulation;
            J.ulInitialFlags |= k_ulParticipantOutOfSimulation;
            if (g_a_p_stNetRacerOwner[i])
                g_a_p_stNetRacerOwner[i]->uwPlayerId = g_uwNetNoPlayer;
            J.uwNetCarId = g_uwNetNoPlayer;
            continue;
        }
        uint16_t uwNew = g_uwNetNoPlayer;
        for (int k = 0; k < k_iNetMaxPlayers; ++k) {
            // Tries at most one full turn of the table. With the cursor at 0, players at 0, 1 and
            // 2 and player 1 leaving, the first car goes to index 2; the next search passes the
            // free entries 3 to 7 and wraps to index 0.
            s_iReassignCursor = (s_iReassignCursor + 1) % k_iNetMaxPlayers;
            const uint16_t uwCandidate = g_a_uwNetPlayerIds[s_iReassignCursor];
            if (uwCandidate != uwId && uwCandidate != g_uwNetNoPlayer) {
                uwNew = uwCandidate;
                break;
            }
        }
        // With no other player left, the car keeps the leaver's id.
        if (uwNew == g_uwNetNoPlayer)
            continue;
        J.uwNetCarId = uwNew;
        // The local entry can own such a car as the fallback in NetGame_AssignRacerSlots; writing
        // the new id there would give this machine another player's id.
        if (g_a_p_stNetRacerOwner[i] && g_a_p_stNetRacerOwner[i] != &g_stNetParticipants.stLocal)
            g_a_p_stNetRacerOwner[i]->uwPlayerId = uwNew;
        // The machine that receives the car switches it to local AI driving and physics; the
        // others just record the new id.
        if (uwNew == uwMe) {
            // A local computer car: the opponents' driver steps it here from now on.
            J.ulFlags = J.ulInitialFlags = k_ulParticipantAI;
            Table_Joueurs.a_stRacer[i].ucKind = k_ucRacerOpponent;
            J.eControlMode = CONTROL_MODE_AI;
            J.pfnPreStep = fn_vAIDriverStep;
            J.pfnPhysicsStep = fn_vCarPhysicsCallback;
        }
    }
}

void NetGame_OnPlayerLeftSession(uint16_t uwId)
{
    if (uwId == g_uwNetNoPlayer || uwId == g_stNetGameTransport.pfnGetMyId())
        return;
    const int iIndex = NetGame_PlayerIndex(uwId);
    if (iIndex == g_uwNetNoPlayer)
        return;
    if (fn_bRaceState()) {
        // If no left-race notice came first, the race departure is handled here, while the id
        // table can still resolve the player.
        if (g_a_stJoueurs[iIndex].ulLeftRace != k_uwLeftRaceMarker)
            NetGame_OnPlayerLeftRace(uwId);
        fn_vParkRemoteHumans(uwId);
        fn_vNetOverlayShow(k_iNetOverlayNews,
                           (std::string(fn_szPilotName(uwId)) + " " + fn_szText("NETWORK", "LFTSESS")).c_str());
        // The entry is blanked in place rather than the table refreshed, so the other players keep
        // their indices, which the race code also uses as car slots.
        g_a_uwNetPlayerIds[iIndex] = g_uwNetNoPlayer;
    } else {
        g_stNetGameTransport.pfnRefreshPlayers(uwId);
        NetGame_BuildPlayerList();
    }
    // On a serial or modem link, a departing player also counts as a lost connection, in or out of
    // a race.
    if (g_eNetGameMode == eNetGameMode::Serial || g_eNetGameMode == eNetGameMode::Modem)
        NetGame_OnConnectionLost(0);
}

void NetGame_SendLeftRace()
{
    // g_stNetSendMessage is one buffer shared by the senders, so it is cleared and built anew
    // before each send.
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_LEFTRACE, nullptr, 0, -1);
    // The time-out of 10000 holds three resend periods of 3333. The pump follows only when the
    // send was accepted, while the start sync is reset and the transport told in either case.
    if (NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 10000, 3333, NetMsg_AckResend, 0) ==
        k_iNetOk)
        g_stNetGameTransport.pfnPump();
    NetGame_ResetStartSync();
    g_stNetGameTransport.pfnOnRaceLeft();
}

void NetGame_OnLeftRace(tdstNetGameMessage* p_stMsg, int32_t) { NetGame_OnPlayerLeftRace(p_stMsg->uwPeer); }

int NetGame_SendEndRace()
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_ENDRACE, nullptr, 0, -1);
    if (NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333, NetGame_AckMark, 0) !=
        k_iNetOk)
        return 0;
    g_stNetGameTransport.pfnPump();
    return 1;
}

void NetGame_OnEndRace(tdstNetGameMessage* p_stMsg, int32_t)
{
    // Obeyed only in state 4 and only from the master.
    if (g_ucNetGameState != 4 || !NetGame_IsFromMaster(p_stMsg, "end of race"))
        return;
    // Bit 32 is added only where bit 8 is set, and before fn_vQuitRace runs.
    if (g_ucNetStartSync & 8)
        g_ucNetStartSync = uint8_t(g_ucNetStartSync | 32);
    fn_vQuitRace();
    NetGame_TakeRaceEvents();
    fn_vUpdateRacersNitro();
}

void NetGame_OnRestartRace(tdstNetGameMessage* p_stMsg, int32_t)
{
    if (!NetGame_IsFromMaster(p_stMsg, "restart"))
        return;
    fn_vRestartRace();
    NetGame_TakeRaceEvents();
}

int NetGame_SendChat(uint16_t uwId, const char* szText)
{
    if (!NetGame_IsPlayer(uwId))
        return 0;
    NetMsg_Clear(&g_stNetSendMessage);
    // The text and its zero, cut to leave room for the reliable tag.
    const size_t ulMax = size_t(g_uwNetPayloadLimit - k_uwNetTagSize - 1);
    // With a payload limit of 512 the text is cut to 507 bytes, and its zero and the 4-byte tag
    // fill the rest; with 507 the cut is at 502. The scan does not read past that bound.
    const size_t ulLength = strnlen(szText, ulMax);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_CHAT, szText, uint16_t(ulLength), -1);
    // Appended separately because the length passed to the build excludes the terminator, and a
    // cut text has none at that point.
    const uint8_t ucZero = 0;
    NetMsg_Append(&g_stNetSendMessage, &ucZero, 1);
    NetMsg_SendReliable(uwId, &g_stNetSendMessage, NetGame_SixthPriority(), 10000, 5000, NetMsg_AckDrop, 0);
    g_stNetGameTransport.pfnPump();
    return 1;
}

void NetGame_OnChat(tdstNetGameMessage* p_stMsg, int32_t)
{
    if (!NetGame_IsPlayer(p_stMsg->uwPeer))
        return;
    // The text ends within its payload whatever the sender put there.
    char szText[k_uwNetPayloadMax + 1];
    // Relies on uwLength being at most 512, the payload bound of the wire form; the buffer has one
    // byte more for the final zero.
    std::memcpy(szText, p_stMsg->a_ucPayload, p_stMsg->uwLength);
    szText[p_stMsg->uwLength] = 0;
    // The lobby shows the line against the sender's place in its list.
    NetMenu_ShowChatLine(p_stMsg->uwPeer, fn_szPilotName(p_stMsg->uwPeer), szText);
}

void NetGame_SendCheatNotice()
{
    if (!g_bNetOpen)
        return;
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_CHEAT, nullptr, 0, -1);
    // Goes straight through the transport instead of NetMsg_SendReliableToAll, so no time-out,
    // resend period or acknowledgement callback is set up.
    g_stNetGameTransport.pfnSendToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 0);
}

void NetGame_OnCheat(tdstNetGameMessage* p_stMsg, int32_t)
{
    fn_vNetOverlayShow(k_iNetOverlayNews,
                       (std::string(fn_szPilotName(p_stMsg->uwPeer)) + " IS USING A CHEAT CODE").c_str());
}

int NetGame_SendStartRequest()
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_STARTREQUEST, nullptr, 0, -1);
    return NetMsg_SendReliable(g_uwNetMasterId, &g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333,
                               NetMsg_AckResend, 0);
}

// Records the request and answers all players, not just the one who asked. The time-out of 150000
// spans 30 resend periods of 5000, far longer than for the other messages here.
void NetGame_OnStartRequest(tdstNetGameMessage*, int32_t)
{
    g_bNetStartRequested = true;
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_STARTREPLY, nullptr, 0, -1);
    NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 150000, 5000, NetGame_AckStartReply, 0);
}

bool fn_bNetSessionOpen() { return g_bNetSessionActive; }

bool fn_bNetIsHost()
{
    // The session flag and the function pointer are tested before the call, so this also works
    // while no transport is set.
    return g_bNetSessionActive && g_stNetGameTransport.pfnIsMaster && g_stNetGameTransport.pfnIsMaster();
}

int32_t fn_lNetSendRestart()
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_RESTARTRACE, nullptr, 0, -1);
    return g_stNetGameTransport.pfnSendToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 0);
}

// True with no session open, since there is nobody to tell. In a session it is true only when this
// machine is the host, NetMenu_IsKQRaceKind3 is false and the send returns 0.
bool fn_bBroadcastRestart()
{
    if (!fn_bNetSessionOpen()) return true;
    if (!fn_bNetIsHost() || NetMenu_IsKQRaceKind3()) return false;
    return fn_lNetSendRestart() == 0;
}
