// core/standins/standins_internal.h — what the stand-ins' own tests and the
// tests of their callers set and read: the second local player.
#pragma once
#include <cstdint>

struct tdstRaceSetupStandIn {
    bool bTwoLocalPlayers;
};
extern tdstRaceSetupStandIn g_stRaceSetupStandIn;
