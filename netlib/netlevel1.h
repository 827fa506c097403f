// netlib/netlevel1.h — level 1's state: local id, session byte, byte order,
// mode and options, the three queues; start and shut-down.
#pragma once
#include <cstdint>

#include "netlist.h"

extern uint8_t g_ucNetL1LocalId;
extern uint8_t g_ucNetL1SessionByte;
extern uint8_t g_ucNetL1ByteOrder;
extern uint8_t g_ucNetL1Mode;
extern uint8_t g_ucNetL1BroadcastFanOut;
extern uint8_t g_ucNetL1BounceResend;
extern uint32_t g_ulNetL1QueueLimit;
extern tdstNetList g_stNetSendQueue;
extern tdstNetList g_stNetSystemQueue;
extern tdstNetList g_stNetUserQueue;

uint8_t NetLib_eInitLevel1(uint8_t ucMode, uint8_t ucBroadcastFanOut);  // 0 or 17
void NetLib_vShutdownLevel1();
void NetLib_vSetLevel1Id(uint8_t ucId);
void NetLib_vSetSessionByte(uint8_t ucValue);
uint8_t NetLib_ucGetByteOrder();
void NetLib_vResetByteOrder();
void NetLib_vSetQueueLimit(uint32_t ulLimit);
void NetLib_vSetBroadcastFanOut(uint8_t ucFlag);
void NetLib_vSetBounceResend(uint8_t ucFlag);
uint8_t NetLib_bGetBounceResend();
