// netlib/netsession.h — the session layer's start-up and shut-down, its
// callbacks, the idle functions run by the pump, the blocking wait and the
// iteration over the other players.
#pragma once
#include <cstdint>

#include "netdefs.h"

typedef uint8_t (*tdfnNetIdle)();  // 0 stays in the list

// A start after a shut-down is a first start: start-up begins by putting every
// global of the library back to its start value, and shut-down releases
// everything and leaves those same values.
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
void NetLib_vSetSessionOption(uint32_t ulValue);
void NetLib_vSetBounceResendOption(uint32_t ulFlag);

int32_t NetLib_lTicksToMs(int32_t lTicks, uint32_t ulRate);
int32_t NetLib_lMsToTicks(int32_t lMs, uint32_t ulRate);
uint32_t NetLib_ulDefaultRandom();
