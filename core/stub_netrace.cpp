// core/stub_netrace.cpp — stand-ins for the race rules, participants, HUD
// overlays and network menus as the network session uses them.
#include "stub_netrace.h"

#include <cstdio>
#include <cstring>

#include "stub_race.h"

tdstNetRaceSlotStandin g_a_stNetParticipants[k_iNetRaceParticipants];
int32_t g_lNetParticipantCount = 0;
tdstNetGameValues g_stNetGameValues;
int32_t g_a_a_lNetRaceResults[2][k_iNetRaceParticipants];
char g_szNetOverlayText[256];
int g_iNetOverlayGroup = -1;



void fn_vSetOpponentCallbacks(int i)
{
    if (i >= 0 && i < k_iNetRaceParticipants)
        g_a_stNetParticipants[i].bOpponentCallbacks = true;
}

void fn_vLinkPilotToCar(int) {}
void fn_vUpdateNitroDisplay() {}
int32_t fn_lNetInputDeviceCount() { return 0; }

void fn_vNetOverlayShow(int iGroup, const char* szText)
{
    g_iNetOverlayGroup = iGroup;
    std::snprintf(g_szNetOverlayText, sizeof g_szNetOverlayText, "%s", szText);
}


void fn_vClearNetRaceStandins()
{
    for (auto& p : g_a_stNetParticipants)
        p = tdstNetRaceSlotStandin{0xFFFF, 0, 0, 0, 0, 0, false};
    g_lNetParticipantCount = 0;
    for (auto& a : g_a_a_lNetRaceResults)
        for (int32_t& l : a)
            l = 0;
    g_stNetGameValues = tdstNetGameValues{};
    g_stNetGameValues.lRaceValue = 40000;
    g_stNetGameValues.ucTrackIndex = 255;
    g_szNetOverlayText[0] = 0;
    g_iNetOverlayGroup = -1;
}

#include "car.h"
#include "core_internal.h"
#include "netgame.h"
#include "netsetup.h"
#include "timing.h"

void fn_vClearNetGame()
{
    NetGame_ClearSession();
    // The session's waits and time-outs read the game's own clock.
    g_pfnNetTimeMs = [] { return g_pfnGetTimeMs(); };
    fn_vClearNetRaceStandins();
    NetSetup_ClearSetup();
}

void fn_vShareRacerSlots() {}
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer) { p_stPlayer->eControlMode = CONTROL_MODE_SAMPLES; }
