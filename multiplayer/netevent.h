// multiplayer/netevent.h — race events over the network: damage,
// checkpoint and finish crossings, autopilot hand-overs and radar results,
// queued from the race's news in the order it happened, sent by a periodic
// task, applied by the receivers (crossings in checkpoint order).
#pragma once
#include <cstdint>

#include "netmsg.h"
#include "raceevents.h"

constexpr uint8_t k_ucNetEvDamage = 1;
constexpr uint8_t k_ucNetEvCheckpoint = 4;
constexpr uint8_t k_ucNetEvAutopilot = 5;
constexpr uint8_t k_ucNetEvRadar = 6;
constexpr int k_iNetEventData = 16;
constexpr int k_iNetEventQueue = 20;
constexpr int k_iNetCheckpointsPerLap = 4;

struct tdstNetGameEvent {
    uint8_t ucType;
    uint8_t a_ucData[k_iNetEventData];
};
extern tdstNetGameEvent g_a_stNetEvents[k_iNetEventQueue];
extern int32_t g_lNetEventCount;
extern int32_t g_lNetEventFlushCounter;

// Payload size of an event of a type (type byte included), 0 for an unknown type.
int NetEvent_Size(uint8_t ucType);
// The damage event's 18 levels of 2 bits into 5 bytes, in the wire's order (the
// menus' 12-level packing is the damage model's fn_ulPackDamageLevels).
uint32_t NetEvent_PackDamageLevels(const uint8_t a_ucLevels[18], uint8_t a_ucOut[5]);
void NetEvent_UnpackDamageLevels(const uint8_t a_ucIn[5], uint8_t a_ucLevels[18]);

// Crossings, finishes and damage carry what the race knew when it posted them.
void NetEvent_QueueCarDamage(const tdstRaceNetEvent& stNews);
void NetEvent_QueueCheckpoint(const tdstRaceNetEvent& stNews);
void NetEvent_QueueFinish(const tdstRaceNetEvent& stNews);
void NetEvent_QueueAutopilot(int32_t lRacer, int32_t lValue);
void NetEvent_QueueRadarResult(int32_t lRacer, int32_t lRadar, int32_t lFirst, int32_t lSecond, bool bCount);
void NetEvent_Queue(const tdstNetGameEvent* p_stEvent);
void NetEvent_Flush();
int NetEvent_FlushTask(int32_t lUser);
void NetEvent_OnMessage(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetEvent_ApplyDamage(const uint8_t* p_ucData);
void NetEvent_ApplyCheckpoint(const uint8_t* p_ucData);
void NetEvent_ClearReorder();
void NetEvent_ClearQueue();
int NetEvent_RegisterHandlers();
