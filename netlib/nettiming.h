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

uint8_t NetLib_eMeasureLatency(uint16_t uwSamples, uint32_t ulDuration);
int32_t NetLib_lLocalTimeToPlayer(uint8_t ucPlayer, int32_t lLocalTime);
int32_t NetLib_lGetPlayerLatency(uint8_t ucPlayer, uint16_t* p_uwCount);
void NetLib_vSetSimulatedLatency(uint32_t ulMinimum, uint32_t ulSpread);
