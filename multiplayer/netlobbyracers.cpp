// multiplayer/netlobbyracers.cpp — the lobby data a newcomer needs (the
// championship so far, the race settings and the opponents), and the
// players' car choices and the opponents written into the racer slots when
// a network race is set up.
#include "netlobbydata.h"

#include "byteio.h"
#include "racecars.h"
#include "racemenu.h"
#include "racetables.h"
#include "menusettings.h"
#include "netgame.h"
#include "netmenu.h"
#include "netmenusettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Brings a newcomer up to date with the session and moves cars and opponents between the network
// records and the racer slots. The master answers with two messages of equal size, first the
// results and standings, then the race settings with the opponents; a joiner takes each part once
// into its own championship, settings and opponent records. For the race, the car choices and
// opponent records are written into Table_Joueurs, and afterwards the opponents' slots can be read
// back into their records. Humans sit at their player index, and the opponents follow them.
uint8_t g_a_ucNetGrid[k_iNetMaxPlayers] = {0, 1, 2, 3, 4, 5, 6, 7};

namespace {
constexpr int k_iIdsAt = 0;
// The offsets follow from eight players: 8 ids of 2 bytes end at 16, 8 result blocks of 28 at 240,
// and 8 standing blocks of 12 at 336. A change to the player count or to a block size moves them
// all.
constexpr int k_iResultsAt = 16;
constexpr int k_iStandingsAt = 240;
constexpr int k_iOpponentCountAt = 336;
constexpr int k_iSubKindAt = 340;
constexpr int k_iSettingsOpponentsAt = 20;
constexpr int k_iSettingsOpponentCountAt = 164;
// Entries 20..163 of sub-kind 1: four whole opponent entries fit.
constexpr int k_iSettingsOpponentsMax = (k_iSettingsOpponentCountAt - k_iSettingsOpponentsAt) / k_iNetOpponentEntrySize;
constexpr int32_t k_lOpponentNitro = 60;

int fn_iSessionOpponents()
{
    const tdstMenuSettings* s = NetMenu_Settings();
    // Without menu settings the count comes from the racer table; either way it is capped at the
    // six records that exist.
    const int n = s ? s->stSession.ucOpponents : Table_Joueurs.ucComputers;
    return std::min(n, k_iNetOpponents);
}

void fn_vResultValues(const tdstChampionshipResult& r, int32_t a[10])
{
    // The index of each value decides its width on the wire: NetMenu_PackResultBlock sends 2, 3,
    // 6, 7 and 8 as 32 bits, 5 as 16 bits and the rest as bytes. fn_vSetResult must use the same
    // order, or fields change places at the joiner.
    const int32_t v[10] = {r.lPosition, r.lPoints,   r.lPrize,   r.lCarId,        r.lRadarPasses,
                           r.lNitroUsed, r.lBestLap, r.lRaceTime, r.lAverageSpeed, r.lLapsLed};
    std::memcpy(a, v, sizeof v);
}

void fn_vSetResult(tdstChampionshipResult& r, const int32_t a[10])
{
    r.lPosition = a[0], r.lPoints = a[1], r.lPrize = a[2], r.lCarId = a[3], r.lRadarPasses = a[4];
    r.lNitroUsed = a[5], r.lBestLap = a[6], r.lRaceTime = a[7], r.lAverageSpeed = a[8], r.lLapsLed = a[9];
}

void fn_vStandingValues(const tdstStanding& s, int32_t a[10])
{
    // The same contract for standings: index 2, the prize, is the one value sent as 32 bits, so it
    // must stay there. fn_vSetStanding reads the same order.
    const int32_t v[10] = {s.lRank,     s.lPoints,   s.lPrize,   s.lRadarPasses, s.lRaces,
                           s.lLapsLed,  s.lMeanSpeed, s.lFirsts, s.lSeconds,     s.lThirds};
    std::memcpy(a, v, sizeof v);
}

void fn_vSetStanding(tdstStanding& s, const int32_t a[10])
{
    s.lRank = a[0], s.lPoints = a[1], s.lPrize = a[2], s.lRadarPasses = a[3], s.lRaces = a[4];
    s.lLapsLed = a[5], s.lMeanSpeed = a[6], s.lFirsts = a[7], s.lSeconds = a[8], s.lThirds = a[9];
}

// Block k of the message into racer slot lSlot's first result row and standing.
void fn_vTakeBlocks(const uint8_t* p, int k, int32_t lSlot)
{
    // k is the block's place in the master's message and lSlot the slot on this machine; they may
    // differ, so each is checked against its own limit.
    if (lSlot < 0 || lSlot >= k_lChampionshipSlots || k < 0 || k >= k_iNetMaxPlayers)
        return;
    int32_t a[10];
    NetMenu_UnpackResultBlock(a, p + k_iResultsAt + k_iNetResultBlockSize * k);
    fn_vSetResult(g_stChampionship.a_a_stResults[0][lSlot], a);
    NetMenu_UnpackStandingBlock(a, p + k_iStandingsAt + k_iNetStandingBlockSize * k);
    fn_vSetStanding(g_stChampionship.a_stStandings[lSlot], a);
}

// A joiner takes each part once, in the lobby, before the start: an answer
// to a repeated request arrives after the first one, maybe in the race, and
// would start the championship again and reset the lobby's ready marks,
// car choices and start under the race.
bool fn_bLobbyDataPartWanted(uint8_t ucKind)
{
    // ucKind indexes g_a_bNetLobbyParts, so the caller must have limited it to 0 or 1.
    return !(NetGame_ContextOf(g_ucNetGameState) & k_uwNetCtxRace) && !NetMenu_RaceStartReceived() &&
           !g_a_bNetLobbyParts[ucKind] && !NetMenu_IsLobbyDataComplete();
}

int fn_iSendLobbyData(uint16_t uwPlayerId, const uint8_t* p)
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_LOBBYDATA, p, k_iNetLobbyDataSize, -1);
    return NetMsg_SendReliable(uwPlayerId, &g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333,
                               NetMsg_AckResend, 0);
}

// The menus' racer slot name copy: 15 characters and a terminator.
void fn_vCopyName(char* szOut, size_t ulOut, const char* szIn)
{
    // The precision limits the reading as well as the writing: no more than 15 characters are
    // taken from szIn.
    std::snprintf(szOut, ulOut, "%.15s", szIn);
}

// Opponent record j into racer slot lSlot (computer kind, pilot record j).
void fn_vOpponentIntoSlot(int j, int32_t lSlot)
{
    if (j < 0 || j >= k_iNetOpponents || lSlot < 0 || lSlot >= k_lMaxRacers || j >= k_lMaxPilots)
        return;
    const tdstNetOpponent& o = g_a_stNetOpponent[j];
    tdstRacer& r = Table_Joueurs.a_stRacer[lSlot];
    tdstPilot* p_stPilot = &g_a_stPilots.a_stPilots[j];
    r.p_stPilot = p_stPilot;
    // Unlinking comes first and in every case, so an opponent with car -1 or an unknown id ends up
    // without a car instead of keeping the one from an earlier race.
    fn_vUnlinkPilotFromCar(p_stPilot);
    if (o.lCarId >= 0)
        if (tdstCarCatalogueEntry* p_stCar = fn_p_stFindCarById(uint32_t(o.lCarId)))
            fn_vLinkPilotToCar(p_stCar, p_stPilot);
    fn_vUnpackDamageLevels(o.ulDamageLevels, r.a_ucStoredDamage);
    r.lNitroAmount = o.lNitroLevel;
    // The low five bits become the computer kind; the upper three keep what the slot had.
    r.ucKind = uint8_t((r.ucKind & 0xE0u) | RACER_AI);
    // Parts 0xC5 fit parts 0 and 2, give tyre level 2 and set option bit 2. Levels 0x1A then add
    // option bit 1, preparation 2 and nitro level 1, so the option bits end as 6.
    // NetMenu_RacersToOpponents packs the same layout.
    for (int k = 0; k < k_lNbSpecialParts; ++k)
        r.a_ucUpgradeLevels[k] = uint8_t((o.ucParts >> k) & 1);
    r.ucTyreLevel = uint8_t((o.ucParts >> 5) & 3);
    r.ucOptionBits = uint8_t((o.ucLevels & 3) | ((o.ucParts >> 7) & 1) << 2);
    r.ucPreparationLevel = uint8_t((o.ucLevels >> 2) & 3);
    r.ucNitroLevel = uint8_t((o.ucLevels >> 4) & 3);
    // A fresh session's records carry no name yet: the driver keeps the one
    // read from the drivers' file, which then travels with the records.
    if (o.szName[0])
        fn_vCopyName(p_stPilot->szName, sizeof p_stPilot->szName, o.szName);
    p_stPilot->lMoney = o.lMoney;
}
} // namespace

// ---- lobby data -------------------------------------------------------------------

void NetMenu_BuildLobbyResults(uint8_t* p)
{
    std::memset(p, 0, k_iNetLobbyDataSize);
    for (int k = 0; k < k_iNetMaxPlayers; ++k) {
        // The id at place k tells the joiner whose blocks k are, since its own player indices need
        // not match the master's.
        fn_vPutU16(p, size_t(k_iIdsAt + 2 * k), g_a_uwNetPlayerIds[k]);
        int32_t a[10];
        fn_vResultValues(g_stChampionship.a_a_stResults[0][k], a);
        NetMenu_PackResultBlock(a, p + k_iResultsAt + k_iNetResultBlockSize * k);
        fn_vStandingValues(g_stChampionship.a_stStandings[k], a);
        NetMenu_PackStandingBlock(a, p + k_iStandingsAt + k_iNetStandingBlockSize * k);
    }
    p[k_iOpponentCountAt] = uint8_t(fn_iSessionOpponents());
    p[k_iSubKindAt] = 0;
}

void NetMenu_BuildLobbySettings(uint8_t* p)
{
    std::memset(p, 0, k_iNetLobbyDataSize);
    NetGame_BuildRaceSettings();
    // Sequence and kind are set on a copy, so g_stNetRaceSettings keeps its own. Each build uses
    // up one number of the shared sequence counter.
    tdstNetGameRaceSettings st = g_stNetRaceSettings;
    st.lSequence = g_a_lNetTiming[NETTIME_NEXT_SEQUENCE]++;
    st.ucKind = 4;
    NetGame_EncodeRaceSettings(&st, p);
    const int iOpponents = fn_iSessionOpponents();
    // Only a championship under way carries its opponents; a fifth does not
    // fit before the count and reaches the joiner with the start check.
    const int iSent = g_stChampionship.ucNetworkRaces > 0 ? std::min(iOpponents, k_iSettingsOpponentsMax) : 0;
    for (int j = 0; j < iSent; ++j)
        NetMenu_EncodeOpponent(&g_a_stNetOpponent[j], p + k_iSettingsOpponentsAt + k_iNetOpponentEntrySize * j);
    // Two counts travel: the entries present and the session's total. Six opponents in a
    // championship under way give 4 and 6; before its first race they give 0 and 6.
    p[k_iSettingsOpponentCountAt] = uint8_t(iSent);
    p[k_iOpponentCountAt] = uint8_t(iOpponents);
    p[k_iSubKindAt] = 1;
}

void NetMenu_SendLobbyData(uint16_t uwPlayerId)
{
    uint8_t a[k_iNetLobbyDataSize];
    NetMenu_BuildLobbyResults(a);
    fn_iSendLobbyData(uwPlayerId, a);
    // The buffer can be used again because each builder clears its full length; nothing of the
    // results remains in the settings message.
    NetMenu_BuildLobbySettings(a);
    fn_iSendLobbyData(uwPlayerId, a);
}

void NetMenu_OnLobbyData(tdstNetGameMessage* p_stMsg, int32_t)
{
    // With the full size assured, the fixed offsets below can be read without further checks.
    if (p_stMsg->uwLength < k_iNetLobbyDataSize)
        return;
    const uint8_t* p = p_stMsg->a_ucPayload;
    const uint8_t ucKind = p[k_iSubKindAt];
    if (ucKind == 2) {
        // A request goes the other way, from joiner to master, so it is handled before the test
        // that the sender is the master. Askers without a player index get no answer.
        if (g_stNetGameTransport.pfnIsMaster() && NetGame_PlayerIndex(p_stMsg->uwPeer) != g_uwNetNoPlayer)
            NetMenu_SendLobbyData(p_stMsg->uwPeer);
        return;
    }
    // The order matters: the kind is limited to 0 or 1 before the last test uses it as an array
    // index.
    if (ucKind > 1 || !NetGame_IsFromMaster(p_stMsg, "LOBBYDATA") || !fn_bLobbyDataPartWanted(ucKind))
        return;
    const int iOpponents = std::min<int>(p[k_iOpponentCountAt], k_iNetOpponents);
    if (ucKind == 0) {
        // Must come before the blocks are taken, as they are written into the championship it
        // starts.
        fn_vNewChampionship();
        int iListed = 0;
        int32_t lHighest = 0;
        for (int k = 0; k < k_iNetMaxPlayers; ++k) {
            const uint16_t uwId = fn_uwGetU16(p, size_t(k_iIdsAt + 2 * k));
            if (uwId == g_uwNetNoPlayer)
                continue;
            // Counted before the local lookup: a player not yet known here still occupies a block
            // in the message, and the opponents' blocks begin after the listed ones.
            ++iListed;
            const int i = NetGame_PlayerIndex(uwId);
            if (i == g_uwNetNoPlayer || i >= k_iNetMaxPlayers)
                continue;
            fn_vTakeBlocks(p, k, i);
            lHighest = std::max(lHighest, g_stChampionship.a_stStandings[i].lRaces);
        }
        // The number of races run is not sent; the highest count among the players found here
        // stands for it. Players with 3 and 2 races give 3. The limit keeps it within a byte.
        g_stChampionship.ucNetworkRaces = uint8_t(std::min<int32_t>(lHighest, 255));
        // Opponents have no id, so their blocks are found by place: with three ids listed,
        // opponent 0 is block 3. It goes into the first slot after the humans known on this
        // machine.
        for (int j = 0; j < iOpponents && iListed + j < k_iNetMaxPlayers; ++j)
            fn_vTakeBlocks(p, iListed + j, Table_Joueurs.ucHumans + j);
        // Marked once the part has been applied; from then on fn_bLobbyDataPartWanted turns a
        // repeat away.
        NetMenu_SetLobbyDataPart(0);
        return;
    }
    // Limited to four whatever the sender wrote, so the entries read end at byte 164.
    const int iEntries = std::min<int>(p[k_iSettingsOpponentCountAt], k_iSettingsOpponentsMax);
    // With no entries in the message, the local number of computer racers stays as it is.
    if (p[k_iSettingsOpponentCountAt])
        Table_Joueurs.ucComputers = uint8_t(iOpponents);
    for (int j = 0; j < iEntries; ++j)
        NetMenu_ApplyOpponentEntry(&g_a_stNetOpponent[j], p + k_iSettingsOpponentsAt + k_iNetOpponentEntrySize * j,
                                   true);
    tdstNetGameRaceSettings st;
    NetGame_DecodeRaceSettings(&st, p);
    NetGame_ApplyRaceSettings(&st);
    NetMenu_SetLobbyDataPart(1);
}

// ---- opponents and racer slots --------------------------------------------------

void NetMenu_OpponentsToRacers()
{
    const int n = fn_iSessionOpponents();
    // Slots past the racer table need no test here; fn_vOpponentIntoSlot ignores them.
    for (int j = 0; j < n; ++j)
        fn_vOpponentIntoSlot(j, Table_Joueurs.ucHumans + j);
}

void NetMenu_RacersToOpponents()
{
    const int n = fn_iSessionOpponents();
    for (int j = 0; j < n; ++j) {
        // Finds the opponents by the present number of humans, so that must still be the number
        // they were placed with.
        const int32_t lSlot = Table_Joueurs.ucHumans + j;
        if (lSlot >= k_lMaxRacers)
            break;
        const tdstRacer& r = Table_Joueurs.a_stRacer[lSlot];
        tdstNetOpponent& o = g_a_stNetOpponent[j];
        o.ulDamageLevels = fn_ulPackDamageLevels(r.a_ucStoredDamage);
        // A slot without a pilot, or a pilot without a car, is recorded as -1, which
        // fn_vOpponentIntoSlot reads as no car.
        o.lCarId = r.p_stPilot && r.p_stPilot->p_stCar ? int32_t(r.p_stPilot->p_stCar->ulCarId) : -1;
        o.lNitroLevel = r.lNitroAmount;
        o.ucFlags = uint8_t(o.ucFlags | 1u);
        uint8_t ucParts = 0;
        for (int k = 0; k < k_lNbSpecialParts; ++k)
            ucParts = uint8_t(ucParts | (r.a_ucUpgradeLevels[k] ? 1u << k : 0u));
        // The option bits are split over two bytes: bit 2 goes to bit 7 here, bits 0-1 to the
        // bottom of ucLevels. Option bits 6 with tyre level 2 and no parts give 0xC0 here.
        o.ucParts = uint8_t(ucParts | (r.ucTyreLevel & 3) << 5 | ((r.ucOptionBits >> 2) & 1) << 7);
        o.ucLevels = uint8_t((o.ucLevels & 0xC0u) | (r.ucOptionBits & 3) | (r.ucPreparationLevel & 3) << 2 |
                             (r.ucNitroLevel & 3) << 4);
        // Without a pilot the record keeps its former money and name.
        if (r.p_stPilot) {
            o.lMoney = r.p_stPilot->lMoney;
            fn_vCopyName(o.szName, sizeof o.szName, r.p_stPilot->szName);
        }
    }
}

void NetMenu_PrepareOpponents()
{
    const tdstMenuSettings* s = NetMenu_Settings();
    // Missing settings count as no championship, so the opponents are then picked afresh instead
    // of shopping with their money.
    const bool bChampionship = s && s->stSession.ucGameMode != 0;
    for (int32_t lSlot = Table_Joueurs.ucHumans; lSlot < Table_Joueurs.ucTotal && lSlot < k_lMaxRacers; ++lSlot) {
        if (bChampionship) {
            fn_vAIChampionshipShopping(lSlot);
        } else {
            fn_vPickOpponent(lSlot);
            Table_Joueurs.a_stRacer[lSlot].lNitroAmount = k_lOpponentNitro;
            Table_Joueurs.a_stRacer[lSlot].lNitroCapacity = k_lOpponentNitro;
        }
    }
}

tdstCarCatalogueEntry* NetMenu_LowestRankedCar()
{
    tdstCarCatalogueEntry* p_stBest = nullptr;
    const int n = std::min<int>(g_stCarCatalogue.ucNbCars, k_lMaxCatalogueCars);
    for (int i = 0; i < n; ++i) {
        tdstCarCatalogueEntry& e = g_stCarCatalogue.a_stCars[i];
        // A rank must be below the number of cars to count: with ten cars, 0 to 9.
        if (e.a_ucBytes[0] >= n)
            continue;
        if (!p_stBest || e.a_ucBytes[0] < p_stBest->a_ucBytes[0])
            p_stBest = &e;
    }
    // Equal ranks leave the earlier car in place. If no rank is valid the first car serves, and
    // null comes back only for an empty catalogue.
    return p_stBest ? p_stBest : n > 0 ? &g_stCarCatalogue.a_stCars[0] : nullptr;
}

void NetMenu_SetupRacers(int32_t lFirstComputerSlot)
{
    for (const tdstNetCarChoice& c : g_a_stNetCarChoice) {
        // The slot comes from the sender's present index, not from the choice's place in the
        // array, which may be out of date once players have left. Cleared choices and senders
        // without an index are passed over.
        const int b = NetGame_PlayerIndex(c.uwSender);
        if (c.uwSender == g_uwNetNoPlayer || b == g_uwNetNoPlayer || b >= k_iNetMaxPlayers || b >= k_lMaxRacers)
            continue;
        const uint8_t ucPilot = fn_ucNetPlayerPilotSlot(b);
        if (ucPilot >= k_lMaxPilots)
            continue;
        tdstPilot* p_stPilot = &g_a_stPilots.a_stPilots[ucPilot];
        tdstNetGamePlayerInfo stInfo{};
        // If the transport can't tell the player's name, the pilot keeps the one it has.
        if (g_stNetGameTransport.pfnGetPlayerInfo && g_stNetGameTransport.pfnGetPlayerInfo(c.uwSender, &stInfo))
            std::snprintf(p_stPilot->szName, sizeof p_stPilot->szName, "%.31s", stInfo.szName);
        tdstCarCatalogueEntry* p_stCar = c.lCarId >= 0 ? fn_p_stFindCarById(uint32_t(c.lCarId)) : nullptr;
        if (!p_stCar)
            p_stCar = NetMenu_LowestRankedCar();
        fn_vUnlinkPilotFromCar(p_stPilot);
        fn_vLinkPilotToCar(p_stCar, p_stPilot);
        tdstRacer& r = Table_Joueurs.a_stRacer[b];
        r.p_stPilot = p_stPilot;
        // Bit 0 is shifted out: flags 0x05 leave gearbox bits 2.
        p_stPilot->ucGearboxBits = uint8_t(c.ucFlags >> 1);
        fn_vCopyName(r.szSkinName, sizeof r.szSkinName, c.szSkin);
        fn_vCopyName(r.szSecondName, sizeof r.szSecondName, c.szSecondName);
        for (int k = 0; k < k_lNbSpecialParts; ++k)
            r.a_ucUpgradeLevels[k] = uint8_t((c.ucParts >> k) & 1);
        r.ucTyreLevel = c.ucTyreLevel;
        r.lNitroAmount = c.lNitroLevel;
        fn_vUnpackDamageLevels(c.ulDamageLevels, r.a_ucStoredDamage);
        r.ucGridSlot = g_a_ucNetGrid[b];
    }
    for (int32_t lSlot = std::max<int32_t>(lFirstComputerSlot, 0); lSlot < Table_Joueurs.ucTotal && lSlot < k_lMaxRacers;
         ++lSlot) {
        fn_vOpponentIntoSlot(int(lSlot - lFirstComputerSlot), lSlot);
        tdstRacer& r = Table_Joueurs.a_stRacer[lSlot];
        std::snprintf(r.szSkinName, sizeof r.szSkinName, "default");
        // The humans share positions 1 to n from the shuffle, so the opponents line up behind
        // them: with three humans, slot 3 takes opponent 0 and grid position 4.
        r.ucGridSlot = uint8_t(lSlot + 1);
    }
}
