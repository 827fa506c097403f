// core/stub_netrace.cpp — stand-ins for the race rules, participants and
// network menus as the network session uses them.
#include "stub_netrace.h"

#include <cstdio>
#include <cstring>

#include "stub_race.h"

tdstNetGameValues g_stNetGameValues;
int32_t g_a_a_lNetRaceResults[2][k_iNetRaceParticipants];
int32_t g_lNetMenuLastRequest = 0;
char g_szNetMenuLastText[256];
char g_szNetMenuLastChat[600];
int32_t g_lNetMenuChatLines = 0;
void (*g_pfnNetChatSeen)(const char* szLine) = nullptr;

namespace {
// The default data set's tracks carry ids 0 to 15 in index order.
constexpr uint8_t k_ucKnownTracks = 16;
}  // namespace

uint8_t fn_ucNetTrackIndexById(uint8_t ucId) { return ucId < k_ucKnownTracks ? ucId : 255; }
uint8_t fn_ucNetTrackIdOfIndex(uint8_t ucIndex) { return ucIndex < k_ucKnownTracks ? ucIndex : 255; }

void fn_vNetMenuRequest(int32_t lRequest, const char* szText)
{
    g_lNetMenuLastRequest = lRequest;
    std::snprintf(g_szNetMenuLastText, sizeof g_szNetMenuLastText, "%s", szText ? szText : "");
}

void fn_vNetMenuChatLine(uint16_t uwId, const char* szName, const char* szText)
{
    ++g_lNetMenuChatLines;
    std::snprintf(g_szNetMenuLastChat, sizeof g_szNetMenuLastChat, "%u %s: %s", unsigned(uwId), szName, szText);
    if (g_pfnNetChatSeen)
        g_pfnNetChatSeen(g_szNetMenuLastChat);
}

void fn_vClearNetRaceStandins()
{
    for (auto& a : g_a_a_lNetRaceResults)
        for (int32_t& l : a)
            l = 0;
    g_stNetGameValues = tdstNetGameValues{};
    g_stNetGameValues.lRaceValue = 40000;
    g_stNetGameValues.ucTrackIndex = 255;
    g_lNetMenuLastRequest = 0;
    g_szNetMenuLastText[0] = 0;
    g_szNetMenuLastChat[0] = 0;
    g_lNetMenuChatLines = 0;
}

#include "car.h"
#include "core_internal.h"
#include "stub_multiplayer.h"
#include "timing.h"

void fn_vClearNetGame()
{
    NetGame_ClearSession();
    // The session's waits and time-outs read the game's own clock.
    g_pfnNetTimeMs = [] { return g_pfnGetTimeMs(); };
    fn_vClearNetRaceStandins();
    fn_vClearNetMenuStandInCalls();
    NetSetup_ClearSetup();
}

void fn_vShareRacerSlots() {}
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer) { p_stPlayer->eControlMode = CONTROL_MODE_SAMPLES; }
