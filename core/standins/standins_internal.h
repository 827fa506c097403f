// core/standins/standins_internal.h — what the stand-ins' own tests and the
// tests of their callers set and read: the network session the restart
// sees, the time warnings requested.
#pragma once
#include <cstdint>

struct tdstRaceSetupStandIn {
    bool bSessionOpen;                  // false: no session, as in every race yet
    bool bHost;
    bool bKQRaceKind3;
    int32_t lSendResult;                // 0 sent
    int32_t lRestartsSent;
    int32_t lTimeWarnings;              // time-warning sounds requested
    bool bTwoLocalPlayers;
};
extern tdstRaceSetupStandIn g_stRaceSetupStandIn;
