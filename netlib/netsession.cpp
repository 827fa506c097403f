// netlib/netsession.cpp — session layer start-up, pump, wait and for-each.
#include "netsession.h"

#include <cstring>

#include "netbarrier.h"
#include "netclock.h"
#include "netenum.h"
#include "netjoin.h"
#include "netlib_internal.h"
#include "netlist.h"
#include "netmem.h"
#include "netplayer.h"
#include "netroute.h"
#include "netsend.h"
#include "nettiming.h"
#include "nettransport.h"

// Start values: those of a library never started, and those shut-down leaves
// (no clock, rate 0); start-up installs the defaults.
bool g_bNetInitialised = false;
// Start-up picks a random session id in mode 0 and passes 0 to NetLib_eInitPlayers in the others.
uint8_t g_ucNetMode = 0;
uint32_t g_ulNetFourthValue = 0;
tdfnNetClock g_pfnNetClock = nullptr;
uint32_t g_ulNetClockRate = 0;
// May be null: NetLib_ucRandomSessionId then falls back to NetLib_ulDefaultRandom.
tdfnNetRandom g_pfnNetRandom = nullptr;
tdfnNetCopy g_pfnNetCopy = nullptr;
tdfnNetPlayerRemoved g_pfnNetPlayerRemoved = nullptr;
tdfnNetSessionFilter g_pfnNetSessionFilter = nullptr;
tdfnNetJoinRequest g_pfnNetJoinRequest = nullptr;
tdfnNetJoinHook g_pfnNetOwnJoinHook = nullptr;
tdfnNetJoinHook g_pfnNetOtherJoinHook = nullptr;

namespace {
// A null p_stHead means the list does not exist yet or any more; the idle functions below test it
// before they touch the list.
tdstNetList g_stNetIdleList = {};

void fn_vPlainCopy(void* d, const void* s, uint32_t n)
{
    // memmove allows the two areas to overlap, and the length test lets an empty copy pass null
    // pointers.
    if (n) std::memmove(d, s, n);
}

uint8_t fn_ePollHooks() { return NetLib_ePollTransportHooks(); }

// Every global of the library back to its start value. Nothing is freed:
// run before the memory block is opened, or after it was closed.
void fn_vForgetEverything()
{
    g_bNetInitialised = false;
    g_ucNetMode = 0;
    g_ulNetFourthValue = 0;
    g_pfnNetClock = nullptr;
    g_ulNetClockRate = 0;
    g_pfnNetRandom = nullptr;
    g_pfnNetCopy = nullptr;
    g_pfnNetPlayerRemoved = nullptr;
    g_pfnNetSessionFilter = nullptr;
    g_pfnNetJoinRequest = nullptr;
    g_pfnNetOwnJoinHook = g_pfnNetOtherJoinHook = nullptr;
    g_stNetIdleList = {};
    NetLib_vClearLevel1();
    NetLib_vClearPlayers();
    NetLib_vClearPendingSends();
    NetLib_vClearEnumeration();
    NetLib_vClearJoin();
    NetLib_vClearTiming();
    NetLib_vClearBarrier();
}
}  // namespace

// Gives 0 without a clock, which is also a possible clock value; NetLib_bHasClock tells the two
// apart.
uint32_t NetLib_ulNow() { return g_pfnNetClock ? g_pfnNetClock() : 0; }
bool NetLib_bHasClock() { return g_pfnNetClock != nullptr; }
void NetLib_vCopy(void* d, const void* s, uint32_t n) { (g_pfnNetCopy ? g_pfnNetCopy : fn_vPlainCopy)(d, s, n); }

namespace {
// Truncated toward zero and wrapped to 32 bits like the clocks themselves;
// a missing rate (0) converts to 0 rather than to infinity.
int32_t fn_lTruncate(double d)
{
    // Written as a negated range test so that NaN fails it too. Converting a value outside the
    // 64-bit range to an integer would be undefined.
    if (!(d > -9.0e18 && d < 9.0e18)) return 0;
    // Going through 64 bits keeps the low 32 bits instead of overflowing: 3000000000.0 becomes
    // -1294967296.
    return int32_t(uint32_t(uint64_t(int64_t(d))));
}
}  // namespace

int32_t NetLib_lTicksToMs(int32_t lTicks, uint32_t ulRate)
{
    // Fractions are cut toward zero on both sides: at rate 4000, 10 ticks are 2.5 ms and give 2,
    // and -10 ticks give -2.
    return ulRate ? fn_lTruncate(double(lTicks) * (1000.0 / ulRate)) : 0;
}
int32_t NetLib_lMsToTicks(int32_t lMs, uint32_t ulRate) { return fn_lTruncate(double(lMs) * (ulRate / 1000.0)); }

// Joins the low 16 bits of two draws, the first in the upper half. Separate statements fix the
// order of the draws, so the same seed gives the same result.
uint32_t NetLib_ulDefaultRandom()
{
    uint32_t ulFirst = NetLib_ulDrawRandom();
    uint32_t ulSecond = NetLib_ulDrawRandom();
    return (ulFirst << 16) | (ulSecond & 0xFFFF);
}

uint8_t NetLib_ucRandomSessionId()
{
    uint32_t ul = g_pfnNetRandom ? g_pfnNetRandom() : NetLib_ulDefaultRandom();
    // Yields 0 to 250, which keeps clear of 255, the id of no session.
    return uint8_t(ul % 251);
}

// A second call while the library runs returns 0 and ignores its arguments, so new settings need a
// shut-down first. Each later step runs only if all before it succeeded, and the first error code
// is returned.
uint8_t NetLib_eInitializeGlobalData(uint32_t ulMemorySize, uint32_t, uint8_t ucMode, uint32_t ulFourth)
{
    if (g_bNetInitialised) return 0;
    fn_vForgetEverything();
    g_bNetInitialised = true;
    g_ucNetMode = ucMode;
    g_ulNetFourthValue = ulFourth;
    NetLib_vClearJoinHooks();
    uint8_t e = NetLib_eInitMemory(ulMemorySize);
    if (e == 0 && NetLib_eListCreate(&g_stNetIdleList) != 0) e = 17;
    // The order of these three is the order in which NetLib_vUpdate runs them.
    if (e == 0) e = NetLib_eAddIdle(NetLib_eDispatchSystemMessages);
    if (e == 0) e = NetLib_eAddIdle(NetLib_vPumpLevel1);
    if (e == 0) e = NetLib_eAddIdle(fn_ePollHooks);
    if (e == 0) {
        g_pfnNetPlayerRemoved = nullptr;
        // The clock must be in place before it seeds the random numbers, and both before the
        // session id is drawn below. Rate 1000 makes one tick a millisecond.
        g_pfnNetClock = NetLib_ulSystemTickCount;
        g_ulNetClockRate = 1000;
        NetLib_vSeedRandom(g_pfnNetClock());
        g_pfnNetRandom = NetLib_ulDefaultRandom;
        g_pfnNetCopy = fn_vPlainCopy;
        g_pfnNetSessionFilter = nullptr;
        g_pfnNetJoinRequest = nullptr;
        e = NetLib_eInitLevel1(ucMode, 0);
    }
    if (e == 0) e = NetLib_eInitPlayers(ucMode == 0 ? NetLib_ucRandomSessionId() : 0);
    if (e == 0) e = NetLib_eInitSend();
    if (e == 0) e = NetLib_eInitTiming();
    if (e == 0) NetLib_vResetBarrier();
    // Failure at any step closes the memory as a whole and resets the globals, so a later attempt
    // starts from the beginning.
    if (e != 0) {
        NetLib_vCloseMemory();
        fn_vForgetEverything();   // session id 255, not initialised
        return e;
    }
    return 0;
}

// Does nothing if the library is not running, so a repeated call is harmless. The parts are
// released while the memory is still open, and the globals are reset last because that step frees
// nothing.
void NetLib_vDesInitializeGlobalData()
{
    if (!g_bNetInitialised) return;
    NetLib_vReleaseBarrier();
    NetLib_vReleaseTiming();
    g_ulNetClockRate = 0;
    NetLib_vReleaseSend();
    NetLib_vReleasePlayers();
    NetLib_vFreeSessionEnumeration();
    NetLib_vReleaseJoin();
    g_pfnNetPlayerRemoved = nullptr;
    g_pfnNetRandom = nullptr;
    g_pfnNetClock = nullptr;
    NetLib_vListDestroy(&g_stNetIdleList);
    NetLib_vShutdownLevel1();
    NetLib_vCloseMemory();
    fn_vForgetEverything();
}

// Runs at most the first 32 idle functions per call. One added during the pass waits for the next
// call, while one removed during it may still run from the snapshot. A nonzero result takes the
// function off the list.
void NetLib_vUpdate()
{
    if (!g_stNetIdleList.p_stHead) return;
    // Idle functions may add or remove idle functions, or pump again: run a
    // snapshot so the walk never stands on a node someone else removed.
    tdfnNetIdle a_pfnRun[32];
    uint32_t n = 0;
    tdstNetListCursor c;
    for (auto* p = static_cast<tdfnNetIdle*>(NetLib_pListBegin(&c, &g_stNetIdleList)); p && n < 32;
         p = static_cast<tdfnNetIdle*>(NetLib_pListNext(&c)))
        a_pfnRun[n++] = *p;
    for (uint32_t i = 0; i < n; ++i)
        if (a_pfnRun[i]() != 0) NetLib_vRemoveIdle(a_pfnRun[i]);
}

// Returns 18 before the list exists, 17 when the insertion fails, and 0 on success or if the
// function is already listed.
uint8_t NetLib_eAddIdle(tdfnNetIdle pfnIdle)
{
    if (!g_stNetIdleList.p_stHead) return 18;
    tdstNetListCursor c;
    for (auto* p = static_cast<tdfnNetIdle*>(NetLib_pListBegin(&c, &g_stNetIdleList)); p;
         p = static_cast<tdfnNetIdle*>(NetLib_pListNext(&c)))
        if (*p == pfnIdle) return 0;
    // Adding at the end keeps functions running in the order they were added.
    NetLib_vListToEnd(&c);
    return NetLib_pListInsertCopy(&c, &pfnIdle, sizeof pfnIdle) ? 0 : 17;
}

void NetLib_vRemoveIdle(tdfnNetIdle pfnIdle)
{
    if (!g_stNetIdleList.p_stHead) return;
    tdstNetListCursor c;
    for (auto* p = static_cast<tdfnNetIdle*>(NetLib_pListBegin(&c, &g_stNetIdleList)); p;
         p = static_cast<tdfnNetIdle*>(NetLib_pListNext(&c)))
        if (*p == pfnIdle) {
            // Leaves right after the removal, so the cursor is not advanced from a removed node.
            // One match is enough because NetLib_eAddIdle admits no duplicates.
            NetLib_pListRemove(&c);
            return;
        }
}

// Also drops the three functions installed at start-up, so NetLib_vUpdate stops pumping level 1
// until they are added again.
void NetLib_vClearIdle()
{
    if (!g_stNetIdleList.p_stHead) return;
    tdstNetListCursor c;
    NetLib_pListBegin(&c, &g_stNetIdleList);
    NetLib_vListClear(&c);
}

// Pumps the library until the test returns something other than ucContinue, and returns that, or
// 28 on time-out. ucContinue must therefore not be 28, or the time-out would not end the loop.
uint8_t NetLib_eWait(const tdstNetWaitRequest* r)
{
    bool bClock = NetLib_bHasClock();
    // A time-out cannot be measured without a clock. A request with time-out 0 is still accepted
    // then and ends only through its test.
    if (!bClock && r->ulTimeOut != 0) return 31;
    uint32_t ulStart = NetLib_ulNow();
    for (bool bFirst = true;; bFirst = false) {
        NetLib_vUpdate();
        uint8_t e;
        // The test always runs once before the deadline counts.
        if (bClock && !bFirst && NetLib_bElapsed(NetLib_ulNow(), ulStart, r->ulTimeOut)) e = 28;
        else e = r->pfnTest(r->ulUserValue);
        if (e != r->ucContinue) return e;
    }
}

// Calls the local player first if asked, then the others, until a result differs from ucContinue.
uint8_t NetLib_eForEachPlayer(const tdstNetForEachRequest* r)
{
    uint8_t ucLocal = NetLib_ucGetMyPlayerId();
    uint8_t e = r->ucWithSelf == 1 ? r->pfnFunction(ucLocal, r->lUserValue) : r->ucContinue;
    // With nobody else present the answer is 15, even if the local call above was made; its result
    // is dropped.
    if (NetLib_uwGetNumberOfPlayers() <= 1) return 15;
    for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
        const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
        if (!p || p->ucId == 255 || i == NetLib_uwGetLocalIndex()) continue;
        // Tested before each call, so a stopping result from the local player also keeps the
        // others from being called.
        if (e != r->ucContinue) break;
        e = r->pfnFunction(p->ucId, r->lUserValue);
    }
    return e;
}

// Function and rate belong together, as tick conversions depend on the rate. Times already taken
// from the old clock are not converted. With a null clock, NetLib_ulNow gives 0.
void NetLib_vSetClockCallback(tdfnNetClock pfnClock, uint32_t ulRate)
{
    g_pfnNetClock = pfnClock;
    g_ulNetClockRate = ulRate;
}
void NetLib_vSetRandomCallback(tdfnNetRandom pfn) { g_pfnNetRandom = pfn; }
// Null is allowed and brings back the plain copy in NetLib_vCopy.
void NetLib_vSetCopyCallback(tdfnNetCopy pfn) { g_pfnNetCopy = pfn; }
void NetLib_vSetPlayerRemovedCallback(tdfnNetPlayerRemoved pfn) { g_pfnNetPlayerRemoved = pfn; }
void NetLib_vSetSessionFilterCallback(tdfnNetSessionFilter pfn) { g_pfnNetSessionFilter = pfn; }
void NetLib_vSetJoinRequestCallback(tdfnNetJoinRequest pfn) { g_pfnNetJoinRequest = pfn; }
void NetLib_vSetJoinHooks(tdfnNetJoinHook pfnOwn, tdfnNetJoinHook pfnOther)
{
    g_pfnNetOwnJoinHook = pfnOwn;
    g_pfnNetOtherJoinHook = pfnOther;
}
void NetLib_vClearJoinHooks() { NetLib_vSetJoinHooks(nullptr, nullptr); }
void NetLib_vSetSessionOption(uint32_t ulValue)
{
    g_ulNetFourthValue = ulValue;
    // The full value is stored, but only its low byte reaches the fan-out setting: 0x102 passes 2.
    NetLib_vSetBroadcastFanOut(uint8_t(ulValue));
}
void NetLib_vSetBounceResendOption(uint32_t ulFlag) { NetLib_vSetBounceResend(uint8_t(ulFlag)); }

// Reports the local player to the own hook first, then each other occupied slot of the joined
// session to the other hook. The hooks receive pointers to the player records themselves, not
// copies.
void NetLib_vCallJoinHooks()
{
    if (g_pfnNetOwnJoinHook) {
        tdstNetPlayer* p = NetLib_pGetMyPlayer();
        if (p) g_pfnNetOwnJoinHook(p);
    }
    if (!g_pfnNetOtherJoinHook) return;
    tdstNetSession* s = NetLib_pGetJoinedSession();
    if (!s || !s->p_stPlayers) return;
    for (uint16_t i = 0; i < s->uwMaxPlayers; ++i) {
        tdstNetPlayer* p = &s->p_stPlayers[i];
        // Id 255 marks an empty slot, and the local player is left to the own hook.
        if (p->ucId == 255 || p->ucId == g_ucNetL1LocalId) continue;
        g_pfnNetOtherJoinHook(p);
    }
}
