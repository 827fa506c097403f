// netlib/netlevel1.cpp — level-1 globals, start and shut-down.
#include "netlib_internal.h"

#include "netqueue.h"
#include "netroute.h"
#include "nettransport.h"

// Holds the state level 1 shares with the rest of the library and takes it through its life.
// Start-up records the mode, resets options and creates the send, system and user queues;
// shut-down releases routes, queued messages and transports. The clear routine only puts values
// back, so queue memory must be released or given up before it runs. The one-line setters store
// their argument with no range check.
uint8_t g_ucNetL1LocalId = 255;
uint8_t g_ucNetL1SessionByte = 0;
uint8_t g_ucNetL1ByteOrder = 0;
uint8_t g_ucNetL1Mode = 0;
uint8_t g_ucNetL1BroadcastFanOut = 0;
uint8_t g_ucNetL1BounceResend = 0;
uint32_t g_ulNetL1QueueLimit = 200;
tdstNetList g_stNetSendQueue = {};
tdstNetList g_stNetSystemQueue = {};
tdstNetList g_stNetUserQueue = {};

uint8_t NetLib_eInitLevel1(uint8_t ucMode, uint8_t ucBroadcastFanOut)
{
    g_ucNetL1Mode = ucMode;
    g_ucNetL1BroadcastFanOut = ucBroadcastFanOut;
    NetLib_vClearRouteState();
    g_ucNetL1LocalId = 255;
    g_ulNetL1QueueLimit = 200;
    g_ucNetL1BounceResend = 0;
    g_ucNetL1ByteOrder = 0;
    NetLib_vClearTransports();
    // Each list takes two sentinel nodes from NetLib_pAlloc, so the library's memory must be ready
    // by now. A 17 rolls nothing back: if the third list fails, the first two stay allocated.
    if (NetLib_eListCreate(&g_stNetSendQueue) != 0) return 17;
    if (NetLib_eListCreate(&g_stNetSystemQueue) != 0) return 17;
    if (NetLib_eListCreate(&g_stNetUserQueue) != 0) return 17;
    return 0;
}

void NetLib_vShutdownLevel1()
{
    NetLib_vReleaseGroups();
    NetLib_vReleaseRouteTable();
    g_ucNetL1LocalId = 255;
    // Queued messages go with the memory block; each entry's blocks are still
    // released so a restarted library inside one block starts clean.
    NetLib_vReleaseQueue(&g_stNetSystemQueue);
    NetLib_vReleaseQueue(&g_stNetUserQueue);
    NetLib_vReleaseQueue(&g_stNetSendQueue);
    NetLib_vReleaseRouteSets();
    NetLib_vShutdownTransports();
    NetLib_vFreeTransports();
}

void NetLib_vClearLevel1()
{
    g_ucNetL1LocalId = 255;
    g_ucNetL1SessionByte = 0;
    g_ucNetL1ByteOrder = 0;
    g_ucNetL1Mode = 0;
    g_ucNetL1BroadcastFanOut = 0;
    g_ucNetL1BounceResend = 0;
    g_ulNetL1QueueLimit = 200;
    // Forgets the sentinels without freeing them. NetLib_vListDestroy accepts the null head this
    // leaves, but no cursor may start on the list until NetLib_eListCreate has run again.
    g_stNetSendQueue = g_stNetSystemQueue = g_stNetUserQueue = {};
    NetLib_vClearRouteState();
    NetLib_vSeedRandom(0);
    NetLib_vClearTransports();
    NetLib_vClearTransportHooks();
}

void NetLib_vSetLevel1Id(uint8_t ucId) { g_ucNetL1LocalId = ucId; }
void NetLib_vSetSessionByte(uint8_t ucValue) { g_ucNetL1SessionByte = ucValue; }
uint8_t NetLib_ucGetByteOrder() { return g_ucNetL1ByteOrder; }
void NetLib_vResetByteOrder() { g_ucNetL1ByteOrder = 0; }
void NetLib_vSetQueueLimit(uint32_t ulLimit) { g_ulNetL1QueueLimit = ulLimit; }
void NetLib_vSetBroadcastFanOut(uint8_t ucFlag) { g_ucNetL1BroadcastFanOut = ucFlag; }
void NetLib_vSetBounceResend(uint8_t ucFlag) { g_ucNetL1BounceResend = ucFlag; }
uint8_t NetLib_bGetBounceResend() { return g_ucNetL1BounceResend; }
