// multiplayer/netkqserver.h — the online service's server messages: the
// player's statistics and five cars kept on the server, the race results of
// championship races, setting changes and the chat commands ":stat" and
// ":ranking". Wire forms are little-endian and packed.
#pragma once
#include <cstdint>

#include "netkq.h"

constexpr int k_iKQCarWireSize = 70;
constexpr int k_iKQRecordWireSize = 399;
constexpr int k_iKQResultEntrySize = 61;
constexpr int k_iKQResultsSize = 489;
constexpr int k_iKQCarStateSize = 31;
constexpr int k_iKQPriceItemSize = 12;
constexpr int k_iKQCars = 5;

struct tdstKQCarData {
    uint8_t cCarId;          // 0: empty slot
    int32_t lItems;          // bits 0-4: the optional parts fitted
    uint8_t cTires;          // tyre level + 1
    uint8_t cNitroRsv;       // engine upgrade level
    uint8_t cMecaLevel;      // preparation level
    uint16_t TireWear;       // damage value, integer part
    uint16_t a_uwDamages[12];// bits 14-15 level, 0-13 amount
    int32_t lNitroLevel;
    char skinName[33];
};

struct tdstKQServiceRecord {
    tdstKQPlayerStats stStats;
    uint8_t ucFlags;
    tdstKQCarData a_stCars[k_iKQCars];
};
extern tdstKQServiceRecord g_stKQOwnRecord;

void NetKQServer_RegisterCallbacks();
// Unpacks the own 399-byte record (shorter data is ignored) and copies its
// statistics to the own player's.
// In a championship (game kind 3) it also applies the car records; then the
// session cup.
void NetKQServer_ApplyOwnRecord(const uint8_t* p_ucRecord, uint32_t ulSize);
struct tdstMenuSettings;
// The session's highest cup: the player's, or one below the latest cup in
// which a car of the own record is sold when that is later than the next.
void NetKQServer_UpdateSessionCup(tdstMenuSettings* p_stSettings);

// A car-state damage word: the level (0-3) in bits 14-15, the whole damage
// amount below (kept to 14 bits).
constexpr uint16_t k_uwKQDamageAmountMask = 0x3FFF;
constexpr uint16_t NetKQServer_DamageWord(int32_t lLevel, int32_t lAmount)
{
    return uint16_t((uint32_t(lLevel) & 3u) << 14 |
                    uint32_t(lAmount < 0 ? 0 : lAmount > k_uwKQDamageAmountMask ? k_uwKQDamageAmountMask : lAmount));
}

// The 31-byte car state of a racer.
struct tdstKQCarState {
    uint8_t ucRecordIndex;
    uint16_t uwDamage;
    uint16_t a_uwDamages[12];
    int32_t lNitro;
};

// One race result entry.
struct tdstKQResultEntry {
    uint16_t uwPlayerId;
    int32_t lPrize;
    int32_t lLaps;
    int32_t a_lLapRecord[3];
    int32_t lRaceValue;
    int32_t lRaceCounter;
    tdstKQCarState stCar;
};

void NetKQServer_UnpackCar(tdstKQCarData* p_stCar, const uint8_t* p_ucWire);
void NetKQServer_UnpackRecord(tdstKQServiceRecord* p_stRecord, const uint8_t* p_ucWire);
void NetKQServer_PackCarState(const tdstKQCarState* p_stState, uint8_t* p_ucWire);
void NetKQServer_PackResultEntry(const tdstKQResultEntry* p_stEntry, uint8_t* p_ucWire);
// Count byte, then the entries at their finishing positions (below 8);
// always 489 bytes, zero after the last entry.
void NetKQServer_PackResults(const tdstKQResultEntry* a_stEntries, const int* a_iPositions, int iCount,
                             uint8_t* p_ucWire);

// The server messages 101-107 (personal callbacks).
void NetKQServer_OnCarRecord(uint16_t uwSender, const void* p_vData, uint32_t ulSize);
void NetKQServer_OnPlayerStats(uint16_t uwSender, const void* p_vData, uint32_t ulSize);
void NetKQServer_OnPriceList(uint16_t uwSender, const void* p_vData, uint32_t ulSize);
void NetKQServer_OnSettingAnswer(uint16_t uwSender, const void* p_vData, uint32_t ulSize);
void NetKQServer_OnCarValue(uint16_t uwSender, const void* p_vData, uint32_t ulSize);
void NetKQServer_OnResultsAnswer(uint16_t uwSender, const void* p_vData, uint32_t ulSize);
void NetKQServer_OnRecordFlags(uint16_t uwSender, const void* p_vData, uint32_t ulSize);

// A price-list item's kind, index and value, when the kind and index name
// something (kinds 5 and 7 by their mask's lowest bit, none for mask 0).
struct tdstKQPriceTarget {
    int32_t lKind;
    int32_t lSlot;      // car identifier, item number or part number
    int32_t lValue;
};
bool NetKQServer_PriceTarget(int32_t lKind, int32_t lIndex, int32_t lValue, tdstKQPriceTarget* p_stOut);
// Writes a named price into the menus' catalogues in the settings block.
void NetKQServer_ApplyPrice(tdstMenuSettings* p_stSettings, const tdstKQPriceTarget& stTarget);

void NetKQServer_RequestOwnCars();
// The pending setting change (kind and two ints); 0 kind: none.
struct tdstKQSettingChange {
    uint8_t ucKind;
    int32_t lFirst;
    int32_t lSecond;
};
extern tdstKQSettingChange g_stKQPendingRequest;
// Sends a setting change; the skin name is that of kind 13's chosen
// variant. 1 when the server took it.
int NetKQServer_SendSettingChange(const tdstKQSettingChange* p_stChange, const char* szSkinName);
// The menu request 100225: the setting kind at 4, the two ints at 8 and 12.
struct tdstMenuRequest;
int NetKQServer_SendSettingChange(const tdstMenuRequest* p_stRequest);
// Connection kind 5 only: the own record's statistics, flags and five cars
// into the menus, the local car record into the car choice.
void NetKQServer_ApplyCarRecords();
// The menus' other answer to the car records (request 100012 with 4): nothing.
void NetKQServer_IgnoreRequest();
// Connection kind 5 only: the results of a championship race that ended
// (message 11, 489 bytes), else the local car's state (17) and, after a
// checkpoint, the early leave (15); the local car record keeps the state.
void NetKQServer_SendRaceResults();
// The answer of a chat command, or 0 for a line that is none.
int NetKQServer_ChatCommand(const char* szText);
// Builds the answer into szOut (at most iSize - 1 characters).
int NetKQServer_ChatAnswer(const char* szText, char* szOut, int iSize);
