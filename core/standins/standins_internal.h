// core/standins/standins_internal.h — what the stand-ins' own tests and the
// tests of their callers set and read: the time warnings requested, the
// second local player.
#pragma once
#include <cstdint>

struct tdstRaceSetupStandIn {
    int32_t lTimeWarnings;              // time-warning sounds requested
    bool bTwoLocalPlayers;
};
extern tdstRaceSetupStandIn g_stRaceSetupStandIn;
