// core/stub_netrace.h — stand-ins for what the network session asks of the
// race rules, the participants and the network menus,
// until those are built: each keeps the least state its caller needs, so a
// session can run (and be tested) without a race.
#pragma once
#include <cstdint>

constexpr int k_iNetRaceParticipants = 22;

// The game values the race settings are taken from and applied to.
struct tdstNetGameValues {
    uint8_t ucOpponents;
    uint8_t ucMaxPlayers;
    uint8_t ucGameModeByte;    // low 3 bits the game mode
    uint8_t ucDamage;          // 2 on, 0 off
    int32_t lRaceValue;        // 40000 by default
    uint8_t ucWeather;
    uint8_t ucReversed;
    uint8_t ucMirrored;
    uint8_t ucGameOptions;     // bits 4 and 5 from the settings
    uint8_t ucTrackIndex;      // 255 none chosen
    uint8_t ucGameFlags;       // bit 1: network game
    char szSecondName[256];
    bool bRaceOver;
    int32_t lStartIntroStep;
};
extern tdstNetGameValues g_stNetGameValues;

// The race rules' two per-racer result rows (human racers first, then the
// computer opponents).
extern int32_t g_a_a_lNetRaceResults[2][k_iNetRaceParticipants];

// Tracks known to this machine: index by id, 255 unknown.
uint8_t fn_ucNetTrackIndexById(uint8_t ucId);
uint8_t fn_ucNetTrackIdOfIndex(uint8_t ucIndex);

uint8_t fn_ucNetPlayerPilotSlot(int iNetIndex);

// Network menus: a request with a text; a chat line for the chat box.
void fn_vNetMenuRequest(int32_t lRequest, const char* szText);
void fn_vNetMenuChatLine(uint16_t uwId, const char* szName, const char* szText);
extern int32_t g_lNetMenuLastRequest;
extern char g_szNetMenuLastText[256];
extern char g_szNetMenuLastChat[600];
extern int32_t g_lNetMenuChatLines;
// Sees every chat line too (tools and tests).
extern void (*g_pfnNetChatSeen)(const char* szLine);

void fn_vClearNetRaceStandins();
