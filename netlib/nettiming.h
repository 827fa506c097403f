// netlib/nettiming.h — latency and clock-offset probes between players, and
// simulated latency for testing (every send delayed by a fixed plus random
// time, which also reorders messages).
#pragma once
#include <cstdint>

struct tdstNetLatency {
    uint8_t ucPlayer;
    double dOffset;        // ms, local minus the player's time
    uint32_t ulDelay;      // ms
    uint32_t ulRate;       // the player's ticks per second
    uint16_t uwCount;
    uint16_t uwLastSequence;
};

uint8_t NetLib_eInitTiming();   // the delay queue
void NetLib_vReleaseTiming();
void NetLib_vResetTimingForTest();

uint8_t NetLib_eMeasureLatency(uint16_t uwSamples, uint32_t ulDuration);
int32_t NetLib_lLocalTimeToPlayer(uint8_t ucPlayer, int32_t lLocalTime);
int32_t NetLib_lGetPlayerLatency(uint8_t ucPlayer, uint16_t* p_uwCount);
const tdstNetLatency* NetLib_pGetLatencyEntry(uint8_t ucPlayer);
void NetLib_vSetSimulatedLatency(uint32_t ulMinimum, uint32_t ulSpread);
bool NetLib_bSimulatingLatency();
uint8_t NetLib_eDelaySend(uint8_t ucDestination, uint8_t* m);
uint32_t NetLib_ulCountDelayed();

uint8_t NetLib_eHandleTimeProbe(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleTimeAnswer(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
