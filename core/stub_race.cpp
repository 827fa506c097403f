// core/stub_race.cpp — stand-ins for the race rules and opponents: each does
// the least its caller needs (state changes only) until the race subsystem
// replaces this file.
#include "stub_race.h"
#include "gamethread.h"
#include "core_internal.h"
#include "cameras.h"

#include <algorithm>

int32_t g_lExtraParticipantSlots = 0;
bool g_bRaceKeyPending = false;
bool g_bDebugDisplay = false;

void fn_vClearRaceState()
{
    g_lExtraParticipantSlots = 0;
    g_stGameMode = {};
    g_bRaceKeyPending = false;
    g_bDebugDisplay = false;
}
