// core/standins/standins_internal.h — what the stand-ins' own tests and the
// tests of their callers set and read: the network session the restart
// sees.
#pragma once
#include <cstdint>

struct tdstRaceSetupStandIn {
    bool bSessionOpen;                  // false: no session, as in every race yet
    bool bHost;
    bool bKQRaceKind3;
    int32_t lSendResult;                // 0 sent
    int32_t lRestartsSent;
    bool bTwoLocalPlayers;
};
extern tdstRaceSetupStandIn g_stRaceSetupStandIn;
