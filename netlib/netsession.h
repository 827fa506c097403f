// netlib/netsession.h — the session layer's start-up and shut-down, its
// callbacks, the idle functions run by the pump, the blocking wait and the
// iteration over the other players.
#pragma once
#include <cstdint>

#include "netdefs.h"

typedef uint8_t (*tdfnNetIdle)();  // 0 stays in the list

extern bool g_bNetInitialised;
extern uint8_t g_ucNetMode;
extern uint32_t g_ulNetFourthValue;
extern tdfnNetClock g_pfnNetClock;
extern uint32_t g_ulNetClockRate;
extern tdfnNetRandom g_pfnNetRandom;
extern tdfnNetCopy g_pfnNetCopy;
extern tdfnNetPlayerRemoved g_pfnNetPlayerRemoved;
extern tdfnNetSessionFilter g_pfnNetSessionFilter;
extern tdfnNetJoinRequest g_pfnNetJoinRequest;
extern tdfnNetJoinHook g_pfnNetOwnJoinHook;
extern tdfnNetJoinHook g_pfnNetOtherJoinHook;

uint8_t NetLib_eInitializeGlobalData(uint32_t ulMemorySize, uint32_t ulSecond, uint8_t ucMode, uint32_t ulFourth);
void NetLib_vDesInitializeGlobalData();
void NetLib_vUpdate();
uint8_t NetLib_eAddIdle(tdfnNetIdle pfnIdle);
void NetLib_vRemoveIdle(tdfnNetIdle pfnIdle);
void NetLib_vClearIdle();
uint8_t NetLib_eWait(const tdstNetWaitRequest* p_stRequest);
uint8_t NetLib_eForEachPlayer(const tdstNetForEachRequest* p_stRequest);
uint8_t NetLib_ucRandomSessionId();

void NetLib_vSetClockCallback(tdfnNetClock pfnClock, uint32_t ulTicksPerSecond);
void NetLib_vSetRandomCallback(tdfnNetRandom pfnRandom);
void NetLib_vSetCopyCallback(tdfnNetCopy pfnCopy);
void NetLib_vSetPlayerRemovedCallback(tdfnNetPlayerRemoved pfn);
void NetLib_vSetSessionFilterCallback(tdfnNetSessionFilter pfn);
void NetLib_vSetJoinRequestCallback(tdfnNetJoinRequest pfn);
void NetLib_vSetJoinHooks(tdfnNetJoinHook pfnOwn, tdfnNetJoinHook pfnOther);
void NetLib_vClearJoinHooks();
void NetLib_vCallJoinHooks();
void NetLib_vSetSessionOption(uint32_t ulValue);
void NetLib_vSetBounceResendOption(uint32_t ulFlag);

int32_t NetLib_lTicksToMs(int32_t lTicks, uint32_t ulRate);
int32_t NetLib_lMsToTicks(int32_t lMs, uint32_t ulRate);
uint32_t NetLib_ulDefaultRandom();

// Clock now (0 without a clock), and whether one is installed.
uint32_t NetLib_ulNow();
bool NetLib_bHasClock();
// Copies through the installed copy callback.
void NetLib_vCopy(void* p_vDest, const void* p_vSrc, uint32_t ulCount);

// Returns every module of the library to its never-started state, freeing
// everything: used by tests between scenarios.
void NetLib_vResetForTest();
