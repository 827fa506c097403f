// multiplayer/netlobbydata.h — what the lobby exchanges before a race: each
// player's car choice, the computer opponents, the championship results and
// standings, and the grid of the start message. Wire forms little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

#include "netmsg.h"

constexpr int k_iNetCarChoiceSize = 56;
constexpr int k_iNetOpponentEntrySize = 36;
constexpr int k_iNetLobbyDataSize = 344;
constexpr int k_iNetOpponents = 6;
constexpr int k_iNetResultBlockSize = 28;
constexpr int k_iNetStandingBlockSize = 12;

struct tdstNetCarChoice {
    int32_t lCarId;
    uint32_t ulDamageLevels;   // twelve two-bit levels
    int32_t lNitroLevel;
    uint8_t ucFlags;
    uint16_t uwSender;         // written by the receiver
    uint8_t ucParts;           // bits 0-4 fitted parts
    uint8_t ucTyreLevel;       // 0-3
    uint8_t ucPreparation;     // 0-3
    uint8_t ucEngineLevel;     // 0-7 (nitro level of the menus)
    char szSkin[16];
    char szSecondName[16];
};
void NetMenu_EncodeCarChoice(const tdstNetCarChoice* p_stChoice, uint8_t* p_ucWire);
void NetMenu_DecodeCarChoice(tdstNetCarChoice* p_stChoice, const uint8_t* p_ucWire);
// Each player index's last choice (the sender id stored with it).
extern tdstNetCarChoice g_a_stNetCarChoice[k_iNetMaxPlayers];
void NetMenu_OnCarChoice(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetMenu_ClearLobbyCarChoices();

struct tdstNetOpponent {
    int32_t lCarId;            // -1 none
    uint32_t ulDamageLevels;
    int32_t lNitroLevel;
    int32_t lMoney;
    uint8_t ucFlags;           // bit 0 filled
    uint8_t ucParts;           // bits 0-4 parts, 5-6 tyre level, 7 an option bit
    uint8_t ucLevels;          // bits 0-1 options, 2-3 preparation, 4-5 engine level
    char szName[17];
};
extern tdstNetOpponent g_a_stNetOpponent[k_iNetOpponents];
void NetMenu_EncodeOpponent(const tdstNetOpponent* p_stOpponent, uint8_t* p_ucWire);
// Entry j into record j: the money only when bWithMoney, the local option
// bits kept, the name terminated.
void NetMenu_ApplyOpponentEntry(tdstNetOpponent* p_stOpponent, const uint8_t* p_ucWire, bool bWithMoney);
void NetMenu_OnOpponents(tdstNetGameMessage* p_stMsg, int32_t lUser);

// Championship result and standing blocks: the ten values of each.
void NetMenu_PackResultBlock(const int32_t a_lResult[10], uint8_t* p_ucWire);
void NetMenu_UnpackResultBlock(int32_t a_lResult[10], const uint8_t* p_ucWire);
void NetMenu_PackStandingBlock(const int32_t a_lStanding[10], uint8_t* p_ucWire);
void NetMenu_UnpackStandingBlock(int32_t a_lStanding[10], const uint8_t* p_ucWire);

// The grid: positions 1..n shuffled from the network time.
void NetMenu_BuildGrid(int iCount, uint32_t ulSeed, uint8_t* a_ucGrid);
// n, then n grid positions; 0 when n does not fit.
size_t NetMenu_BuildStartRace(int iCount, uint32_t ulSeed, uint8_t* p_ucPayload, size_t ulCapacity);
int NetMenu_SendStartRace();
void NetMenu_OnStartRace(tdstNetGameMessage* p_stMsg, int32_t lUser);
bool NetMenu_RaceStartReceived();
// A new race may start again (the race state is reset).
void NetMenu_ClearRaceStartFlag();
void NetMenu_ClearLobbyData();
// Each player index's grid position (1-based), from the start message.
extern uint8_t g_a_ucNetGrid[k_iNetMaxPlayers];

// The lobby data (344 bytes, sub-kind at 340): the master sends a newcomer
// the championship so far (0) and the race settings with the opponents (1);
// a joiner without them asks with sub-kind 2. Only the master's 0 and 1
// are taken.
void NetMenu_BuildLobbyResults(uint8_t* p_ucWire);
void NetMenu_BuildLobbySettings(uint8_t* p_ucWire);
void NetMenu_SendLobbyData(uint16_t uwPlayerId);
void NetMenu_OnLobbyData(tdstNetGameMessage* p_stMsg, int32_t lUser);

// The session's opponents into their racer slots (after the humans) and
// back after a race; their cars picked or bought before a race.
void NetMenu_OpponentsToRacers();
void NetMenu_RacersToOpponents();
void NetMenu_PrepareOpponents();
// Every player's car choice into its racer slot, the opponents from
// lFirstComputerSlot on; an unknown car gives the lowest-ranked car.
void NetMenu_SetupRacers(int32_t lFirstComputerSlot);
struct tdstCarCatalogueEntry;
tdstCarCatalogueEntry* NetMenu_LowestRankedCar();
