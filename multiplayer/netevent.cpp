// multiplayer/netevent.cpp — race events over the network.
#include "netevent.h"
#include "options.h"
#include <algorithm>
#include "race.h"
#include "racecars.h"
#include "racemenu.h"
#include "racetables.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "byteio.h"
#include "dictionary.h"
#include "netcar.h"
#include "netgame.h"
#include "multiplayer_internal.h"

// Entries 0 to g_lNetEventCount - 1 wait to be sent, in the order they were queued; what lies
// beyond is stale.
tdstNetGameEvent g_a_stNetEvents[k_iNetEventQueue];
int32_t g_lNetEventCount = 0;
// Each append raises this together with the count, and both go back to zero together, so it is at
// least as large as the count. NetEvent_Flush relies on that to tell an idle queue from one with
// news.
int32_t g_lNetEventFlushCounter = 0;

namespace {
// Wire order of the 18 damage entries, two bits each.
constexpr uint8_t k_a_ucDamageOrder[18] = {0, 1, 2, 3, 4, 5, 8, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17};
constexpr uint8_t k_ucReverseGear = 8;
constexpr uint8_t k_ucDamageOn = 2;   // the race choice's damage mode

// a_ucData holds a crossing's 16 bytes and means something while bPending is set; bApplied tells
// later crossings that this checkpoint has been passed on to the race.
struct tdstReorderEntry {
    bool bPending;
    bool bApplied;
    uint8_t a_ucData[k_iNetEventData];
};
tdstReorderEntry s_a_a_stReorder[k_iNetCars][k_iNetCheckpointsPerLap];

// Both limits are needed: the table's total says which racers exist, k_iNetCars bounds the arrays
// indexed by racer here.
bool fn_bRacerOk(int i) { return i >= 0 && i < Table_Joueurs.ucTotal && i < k_iNetCars; }

// Only the machine simulating a racer speaks for it.
bool fn_bSenderOwns(int iRacer, uint16_t uwPeer)
{
    return g_a_stJoueurs[iRacer].uwNetCarId == uwPeer;
}

// iSize must not exceed k_iNetEventData, since the copy is unchecked; the bytes after it stay
// zero.
void fn_vQueue(uint8_t ucType, const uint8_t* p_ucData, int iSize)
{
    tdstNetGameEvent st{};
    st.ucType = ucType;
    std::memcpy(st.a_ucData, p_ucData, size_t(iSize));
    NetEvent_Queue(&st);
}

// The racer's progress as the race rules report it; -1 before its first
// crossing.
struct tdstProgress {
    int32_t lLaps = -1, lCheckpoint = -1, lTime = 0, lFinished = 0;
    int32_t lResult = -1;
};
tdstProgress fn_stProgress(int iRacer)
{
    tdstProgress p;
    p.lResult = fn_lGetRaceProgress(iRacer, &p.lLaps, &p.lCheckpoint, &p.lTime, &p.lFinished);
    return p;
}

// The crossing as the race posted it: laps and checkpoint when it happened.
void fn_vQueueCrossing(const tdstRaceNetEvent& stNews, uint8_t ucKind, int32_t lTime, int32_t lResult, int32_t lSpeed)
{
    uint8_t a[16];
    // The layout is racer, laps, checkpoint and kind in one byte each, then three 32-bit values at
    // 4, 8 and 12, which fills all 16 bytes. Kind 0 is a plain crossing and 1 a finishing one;
    // NetEvent_QueueFinish passes its own kind and puts the finish key in the time's place.
    // NetEvent_ApplyCheckpoint reads the same offsets.
    a[0] = uint8_t(stNews.lRacer);
    a[1] = uint8_t(stNews.lLaps);
    a[2] = uint8_t(stNews.lCheckpoint);
    a[3] = ucKind;
    fn_vPutS32(a, 4, lTime);
    fn_vPutS32(a, 8, lResult);
    fn_vPutS32(a, 12, lSpeed);
    fn_vQueue(k_ucNetEvCheckpoint, a, 16);
}

// While this is false nothing has been applied for the racer, and its first crossing is accepted
// at whatever checkpoint it names.
bool fn_bHasApplied(int iRacer)
{
    for (const auto& e : s_a_a_stReorder[iRacer])
        if (e.bApplied)
            return true;
    return false;
}

// Racer and checkpoint index the table unchecked: NetEvent_OnMessage has tested the racer,
// NetEvent_ApplyCheckpoint the checkpoint.
void fn_vApplyCrossing(const uint8_t* d)
{
    const int iRacer = d[0];
    const int iCheckpoint = d[2];
    s_a_a_stReorder[iRacer][iCheckpoint].bApplied = true;
    s_a_a_stReorder[iRacer][iCheckpoint].bPending = false;
    fn_vApplyRemoteCheckpoint(iRacer, d[1], iCheckpoint, fn_lGetS32(d, 4));
    if (d[3] == 1) {
        // The racer finished: its car is driven here from now on.
        NetCar_SwitchToSimplified(iRacer);
        fn_vGiveCarToAI(&g_a_stJoueurs[iRacer]);
        g_a_stJoueurs[iRacer].ulFlags &= ~k_ulParticipantRemote;
        // A car caught in reverse gear is put in gear 2 at the hand-over; a racer without a car is
        // skipped.
        if (tdstCar* p_stCar = g_a_stJoueurs[iRacer].p_stCar; p_stCar && p_stCar->stDynamics.ucGear == k_ucReverseGear)
            p_stCar->stDynamics.ucGear = 2;
    }
}
}  // namespace

bool fn_bNetRacerFinished(int iRacer)
{
    return fn_stProgress(iRacer).lFinished != 0;
}

// Sender and receiver both depend on these sizes: the flush copies size - 1 data bytes, and
// NetEvent_OnMessage steps from event to event by them. They must match what the queueing
// functions write, for example 1 racer byte and 5 packed bytes for damage, plus the type, making
// 7.
int NetEvent_Size(uint8_t ucType)
{
    switch (ucType) {
    case k_ucNetEvDamage: return 7;
    case k_ucNetEvCheckpoint: return 17;
    case k_ucNetEvAutopilot: return 2;
    case k_ucNetEvRadar: return 13;
    default: return 0;
    }
}

// Entry i goes to byte i / 4 at bit 2 * (i % 4). Entry 6, for example, carries level 8 in bits 4
// and 5 of byte 1. The 36 bits leave the upper half of the fifth byte zero, and the returned word
// covers the first 16 entries, lowest byte first.
uint32_t NetEvent_PackDamageLevels(const uint8_t a_ucLevels[18], uint8_t a_ucOut[5])
{
    std::memset(a_ucOut, 0, 5);
    for (int i = 0; i < 18; ++i)
        a_ucOut[i / 4] = uint8_t(a_ucOut[i / 4] | (a_ucLevels[k_a_ucDamageOrder[i]] & 3) << (2 * (i % 4)));
    return uint32_t(a_ucOut[0]) | uint32_t(a_ucOut[1]) << 8 | uint32_t(a_ucOut[2]) << 16 | uint32_t(a_ucOut[3]) << 24;
}

// The order table names each of the 18 levels once, so every output is written and this exactly
// undoes the packing.
void NetEvent_UnpackDamageLevels(const uint8_t a_ucIn[5], uint8_t a_ucLevels[18])
{
    for (int i = 0; i < 18; ++i)
        a_ucLevels[k_a_ucDamageOrder[i]] = uint8_t((a_ucIn[i / 4] >> (2 * (i % 4))) & 3);
}

// ---------------------------------------------------------------- queueing

void NetEvent_Queue(const tdstNetGameEvent* p_stEvent)
{
    // A damage event carries all levels of its car, so a newer one replaces the one still waiting.
    // It keeps the old place in the queue, and neither counter moves.
    if (p_stEvent->ucType == k_ucNetEvDamage) {
        for (int i = 0; i < g_lNetEventCount; ++i) {
            tdstNetGameEvent& e = g_a_stNetEvents[i];
            if (e.ucType == k_ucNetEvDamage && e.a_ucData[0] == p_stEvent->a_ucData[0]) {
                e = *p_stEvent;
                return;
            }
        }
    }
    // A full queue is sent on the spot rather than losing an event. Twenty appends have raised the
    // flush counter, so the flush does not take its early return.
    if (g_lNetEventCount >= k_iNetEventQueue)
        NetEvent_Flush();
    g_a_stNetEvents[g_lNetEventCount++] = *p_stEvent;
    ++g_lNetEventFlushCounter;
}

void NetEvent_QueueCarDamage(const tdstRaceNetEvent& stNews)
{
    // The racer becomes a single byte below, so the range is tested on the full value first.
    if (stNews.lRacer < 0 || stNews.lRacer >= k_iNetCars || g_stMenuRaceChoice.ucDamageMode != k_ucDamageOn)
        return;
    uint8_t a[6];
    a[0] = uint8_t(stNews.lRacer);
    NetEvent_PackDamageLevels(stNews.a_ucDamageLevels, a + 1);
    fn_vQueue(k_ucNetEvDamage, a, 6);
}

void NetEvent_QueueCheckpoint(const tdstRaceNetEvent& stNews)
{
    if (!g_stGameMode.bNetwork || !fn_bRacerOk(stNews.lRacer) || stNews.lProgress < 0)
        return;
    if (stNews.lFinished) {
        // Average speed in km/h: distance over time times 3.6; no time, no speed.
        int32_t lSpeed = 0;
        if (stNews.lTime != 0) {
            // The course length is 16.16 metres.
            const int64_t llDistance = int64_t(fn_lGetCourseLength(0)) * g_lRaceLaps;
            // 235930 is 3.6 in 16.16 (3.6 * 65536 = 235929.6). The product needs 64 bits: 15000 m
            // is 983040000 in 16.16, already near the 32-bit limit before the multiplication.
            lSpeed = int32_t(llDistance * 235930 / stNews.lTime);
        }
        fn_vQueueCrossing(stNews, 1, stNews.lTime, stNews.lResultTime, lSpeed);
        return;
    }
    fn_vQueueCrossing(stNews, 0, stNews.lTime, 0, 0);
}

// The race's value becomes the kind byte. The receiver treats kinds 2 and 3 as a finish and takes
// the result time as the racer's finish key.
void NetEvent_QueueFinish(const tdstRaceNetEvent& stNews)
{
    if (fn_bRacerOk(stNews.lRacer))
        fn_vQueueCrossing(stNews, uint8_t(stNews.lValue), stNews.lResultTime, 0, 0);
}

void NetEvent_QueueAutopilot(int32_t lRacer, int32_t lValue)
{
    // Racer in the low six bits, value in the top two: racer 5 with value 2 gives 0x85. Racers
    // from 64 up would not fit.
    const uint8_t uc = uint8_t((lRacer & 0x3F) | (lValue & 3) << 6);
    fn_vQueue(k_ucNetEvAutopilot, &uc, 1);
}

void NetEvent_QueueRadarResult(int32_t lRacer, int32_t lRadar, int32_t lFirst, int32_t lSecond, bool bCount)
{
    if (!g_stGameMode.bNetwork)
        return;
    uint8_t a[12] = {};
    a[0] = uint8_t(lRacer);
    // The top bit tells the receiver whether to count a radar pass: radar 2 counted is sent as
    // 0x82. Bytes 2 and 3 stay zero.
    a[1] = uint8_t((lRadar & 0x7F) | (bCount ? 0x80 : 0));
    fn_vPutS32(a, 4, lFirst);
    fn_vPutS32(a, 8, lSecond);
    fn_vQueue(k_ucNetEvRadar, a, 12);
}

// ---------------------------------------------------------------- sending

void NetEvent_Flush()
{
    // With nothing queued since the last flush, the first call just arms the counter. Queued
    // events have raised it already and go out at the first call.
    if (g_lNetEventFlushCounter == 0) {
        g_lNetEventFlushCounter = 1;
        return;
    }
    // Indexed by event type. Types without an id have size 0 and are skipped before the lookup.
    static const uint8_t k_a_ucIds[7] = {0, NETMSG_EVDAMAGE, 0, 0, NETMSG_EVCHECKPOINT, NETMSG_EVAUTOPILOT,
                                         NETMSG_EVRADAR};
    for (int i = 0; i < g_lNetEventCount; ++i) {
        const tdstNetGameEvent& e = g_a_stNetEvents[i];
        const int iSize = NetEvent_Size(e.ucType);
        if (!iSize)
            continue;
        uint8_t a[1 + k_iNetEventData];
        a[0] = e.ucType;
        std::memcpy(a + 1, e.a_ucData, size_t(iSize - 1));
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, k_a_ucIds[e.ucType], a, uint16_t(iSize), -1);
        // Damage goes out once without acknowledgement, as a later event repeats all levels. The
        // other events happen once, so they are sent reliably.
        if (e.ucType == k_ucNetEvDamage)
            g_stNetGameTransport.pfnSendToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 0);
        else
            NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 10000, 3333, NetMsg_AckResend, 0);
    }
    g_lNetEventCount = 0;
    g_lNetEventFlushCounter = 0;
}

int NetEvent_FlushTask(int32_t)
{
    NetEvent_Flush();
    return k_iNetOk;
}

// ---------------------------------------------------------------- receiving

void NetEvent_ApplyDamage(const uint8_t* d)
{
    const int iCar = d[0];
    uint8_t a_ucLevels[18];
    NetEvent_UnpackDamageLevels(d + 1, a_ucLevels);
    // The car number indexes the damage table, whose limit is k_lMaxCars, so it is tested here
    // even though the message handler has tested it against its own limit.
    if (iCar < 0 || iCar >= k_lMaxCars)
        return;
    // The car catches up step by step (a lost message is covered by the
    // next); levels never go down.
    for (int i = 0; i < 18; ++i) {
        // The number of steps is fixed before the loop: part at level 1, level 3 received, gives
        // two steps. A negative difference gives none.
        int iSteps = int(a_ucLevels[i]) - int(g_a_stCarDamage[iCar].a_stPart[i].wLevel);
        for (; iSteps > 0; --iSteps)
            fn_vRaiseCarPartDamageStep(iCar, i);
    }
}

void NetEvent_ApplyCheckpoint(const uint8_t* d)
{
    const int iRacer = d[0];
    const int iCheckpoint = d[2];
    const uint8_t ucKind = d[3];
    const int32_t lTime = fn_lGetS32(d, 4);
    // These kinds leave the checkpoint order alone. The finish key is stored before the ranking is
    // sorted again and the finish is reported, so that both work with the new value.
    if (ucKind == 2 || ucKind == 3) {
        g_a_stRaceProgress[iRacer].lFinishKey = lTime;
        fn_vResortRanking(iRacer);
        fn_vPlayerFinished(iRacer, ucKind);
        if (ucKind == 2) {
            const char* szOver = fn_szGetDictionnaryText(&g_stGameDictionnary, "NETWORK", "DGAMOVR");
            const std::string s = std::string(NetGame_PlayerFirstName(uint16_t(g_a_stJoueurs[iRacer].uwNetCarId))) +
                                  " " + (szOver && *szOver ? szOver : "DGAMOVR");
            fn_vNetOverlayShow(k_iNetOverlayNews, s.c_str());
        }
        return;
    }
    // The checkpoint comes from the network and indexes the reorder table below, so anything from
    // 4 up is ignored.
    if (ucKind > 1 || iCheckpoint >= k_iNetCheckpointsPerLap)
        return;
    // Results are stored before the order is looked at, so they are in place even if the crossing
    // itself has to wait.
    if (ucKind == 1) {
        if (tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[iRacer].p_stPilot) {
            p_stPilot->lCheckpointTime = fn_lGetS32(d, 8);
            p_stPilot->lAverageSpeed = fn_lGetS32(d, 12);
        }
        g_a_a_lNetRaceResults[0][iRacer] = fn_lGetS32(d, 8);
    }
    // Adding the lap's four checkpoints before the modulo keeps it non-negative: the one before 0
    // is 3.
    const int iBefore = (iCheckpoint + k_iNetCheckpointsPerLap - 1) % k_iNetCheckpointsPerLap;
    if (fn_bHasApplied(iRacer) && !s_a_a_stReorder[iRacer][iBefore].bApplied) {
        tdstReorderEntry& e = s_a_a_stReorder[iRacer][iCheckpoint];
        e.bPending = true;
        std::memcpy(e.a_ucData, d, k_iNetEventData);
        return;
    }
    fn_vApplyCrossing(d);
    // Crossings that waited for this one follow at once, up to the first gap. If 0 is applied and
    // 2 arrives, 2 waits; when 1 comes, 1 and then 2 are applied, and the loop stops at 3.
    for (int k = 1; k < k_iNetCheckpointsPerLap; ++k) {
        tdstReorderEntry& e = s_a_a_stReorder[iRacer][(iCheckpoint + k) % k_iNetCheckpointsPerLap];
        if (!e.bPending)
            break;
        uint8_t a[k_iNetEventData];
        std::memcpy(a, e.a_ucData, sizeof a);
        fn_vApplyCrossing(a);
    }
}

// A message may hold several events back to back. An unknown type or a cut-off event ends the
// walk, because without a valid size the next event cannot be found.
void NetEvent_OnMessage(tdstNetGameMessage* p_stMsg, int32_t)
{
    const uint8_t* p = p_stMsg->a_ucPayload;
    int iLeft = p_stMsg->uwLength;
    while (iLeft > 0) {
        const int iSize = NetEvent_Size(p[0]);
        if (!iSize || iSize > iLeft)
            return;
        const uint8_t* d = p + 1;
        const int iRacer = p[0] == k_ucNetEvAutopilot ? (d[0] & 0x3F) : d[0];
        // Events name racers of this race owned by their sender only.
        if (fn_bRacerOk(iRacer) && fn_bSenderOwns(iRacer, p_stMsg->uwPeer)) {
            switch (p[0]) {
            case k_ucNetEvDamage:
                NetEvent_ApplyDamage(d);
                break;
            case k_ucNetEvCheckpoint:
                // A finish can end the race here: its news goes out in order.
                NetEvent_ApplyCheckpoint(d);
                NetGame_TakeRaceEvents();
                break;
            case k_ucNetEvAutopilot:
                // The racer's owner handed it to automatic driving: here
                // it leaves the race.
                fn_vParkCarOutOfRace(&g_a_stJoueurs[iRacer]);
                break;
            case k_ucNetEvRadar: {
                const int iRadar = d[1] & 0x7F;
                if (iRadar < 3) {
                    const int32_t lFirst = fn_lGetS32(d, 4), lSecond = fn_lGetS32(d, 8);
                    if (tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[iRacer].p_stPilot) {
                        if (d[1] & 0x80)
                            ++p_stPilot->ucRadarPasses;
                        p_stPilot->a_lBestRadarSpeeds[iRadar] = lFirst;
                        p_stPilot->a_lBestRadarBonuses[iRadar] = lSecond;
                    }
                    g_a_stLapRecords[iRacer].a_lRadarSpeed[iRadar] = lFirst;
                    g_a_stLapRecords[iRacer].a_lRadarBonus[iRadar] = lSecond;
                }
                break;
            }
            default:
                break;
            }
        }
        // A refused event is stepped over like an accepted one, so the rest of the message is
        // still read.
        p += iSize;
        iLeft -= iSize;
    }
}

void NetEvent_ClearReorder() { std::memset(s_a_a_stReorder, 0, sizeof s_a_a_stReorder); }

// Events still waiting are dropped unsent.
void NetEvent_ClearQueue()
{
    g_lNetEventCount = 0;
    g_lNetEventFlushCounter = 0;
}

int NetEvent_RegisterHandlers()
{
    tdstNetGameHandlerTable* t = NetMsg_GetHandlerTable();
    int iFailed = 0;
    // One handler serves all four ids because each payload repeats its event type. Results are
    // or-ed, so a failure does not keep the remaining ids from being registered.
    for (uint8_t uc : {NETMSG_EVCHECKPOINT, NETMSG_EVRADAR, NETMSG_EVDAMAGE, NETMSG_EVAUTOPILOT})
        iFailed |= NetMsg_RegisterHandler(t, uc, NetEvent_OnMessage, k_uwNetCtxRace, 0);
    return iFailed ? k_iNetFailed : k_iNetOk;
}

void NetEvent_ClearEvents()
{
    NetEvent_ClearQueue();
    NetEvent_ClearReorder();
    std::memset(g_a_stNetEvents, 0, sizeof g_a_stNetEvents);
}
