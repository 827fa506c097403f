// multiplayer/netstartsync.h — start synchronisation: every machine waits
// until all have loaded the race, then all agree on one start moment (the
// transport's SyncStart; on NetLib a blocking exchange of start times).
#pragma once
#include <cstdint>

#include "netmsg.h"

extern uint8_t g_ucNetStartStep;
extern uint8_t g_a_ucNetStartWait[8];

// Waits of the step machine (ms of the injectable clock).
constexpr int32_t k_lNetStartWaitResend = 3000;
constexpr int32_t k_lNetSyncSettle = 2000;
constexpr int32_t k_lNetSyncShow = 5000;
// Waits of the NetLib exchange.
constexpr int32_t k_lNetSyncStartResend = 1000;
constexpr int32_t k_lNetSyncTimeAckLimit = 20000;
constexpr uint16_t k_uwNetLatencyProbes = 30;
constexpr uint32_t k_ulNetLatencyDuration = 7000;

void NetGame_ResetForRaceStart();
void NetGame_ResetStartSync();
bool NetGame_IsStartSyncDone();
int NetGame_StartSyncStep();
void NetGame_OnStartWait(tdstNetGameMessage* p_stMsg, int32_t lUser);

// NetLib exchange.
extern uint8_t g_a_ucNetSyncAcks[8];
extern uint8_t g_a_ucNetSyncTimeAcks[8];
int NetConn_SyncStart();
int NetConn_RegisterSyncHandlers();
void NetConn_OnSyncAck(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetConn_OnSyncTimeAck(tdstNetGameMessage* p_stMsg, int32_t lUser);
int NetConn_MeasureLatency();
void NetConn_SendStartTimes();
