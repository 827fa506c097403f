// core/stub_netrace.cpp — stand-ins for the race rules, participants and
// network menus as the network session uses them.
#include "stub_netrace.h"

#include <cstdio>
#include <cstring>

#include "eventactions.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "options.h"
#include "cheats.h"
#include "drivers.h"

tdstNetGameValues g_stNetGameValues;
int32_t g_a_a_lNetRaceResults[2][k_iNetRaceParticipants];


void fn_vClearNetRaceStandins()
{
    for (auto& a : g_a_a_lNetRaceResults)
        for (int32_t& l : a)
            l = 0;
    g_stNetGameValues = tdstNetGameValues{};
    g_stNetGameValues.lRaceValue = 40000;
    g_stNetGameValues.ucTrackIndex = 255;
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
