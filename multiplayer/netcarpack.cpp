// multiplayer/netcarpack.cpp — the car-state message: each simulated car
// packed into a 20-byte record (12-byte records are accepted), unpacked
// into a sample and pushed into the remote car's ring.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "race.h"
#include "racecars.h"
#include "racenet.h"
#include "racetables.h"
#include "frametime.h"
#include "netcar.h"
#include "netgame.h"
#include "multiplayer_internal.h"

namespace {
// Carries car states between machines in both directions. NetGame_SendCarStatesTask paces the
// sending, and NetCar_SendStates packs a record for each car simulated here into one message
// stamped with the race time. On receipt NetCar_OnStates walks the payload, and NetCar_Unpack
// rebuilds a sample from each record and pushes it into that car's ring. Packing and unpacking
// must agree on every bit position, range and scale, so a change to one needs the same change in
// the other.
uint32_t fn_ulISqrt64(uint64_t ul)
{
    // A double cannot hold every 64-bit value exactly, so the two loops correct the estimate to
    // the exact rounded-down root.
    uint64_t r = uint64_t(std::sqrt(double(ul)));
    while (r * r > ul)
        --r;
    while ((r + 1) * (r + 1) <= ul)
        ++r;
    return uint32_t(r);
}

// A finished racer's record is not sent: every receiver drives that car
// itself from the finish on and would drop the rest of the message with it.
bool fn_bIsSimulatedHere(int i)
{
    const tdstJoueur& J = g_a_stJoueurs[i];
    return !(J.ulFlags & (k_ulParticipantRemote | k_ulParticipantOutOfSimulation)) && J.ulLeftRace == 0 &&
           !fn_bNetRacerFinished(i);
}

// The race time of the race rules (16.16 s) in ms, rounded half away from zero.
int32_t fn_lRaceTimeMs()
{
    // The product needs 64 bits. A clock of 98304 (1.5 s) gives 98304000, and adding 0x8000 before
    // the shift yields 1500 ms.
    const int64_t ll = int64_t(g_lRaceClock) * 1000;
    return int32_t(ll >= 0 ? (ll + 0x8000) >> 16 : -((-ll + 0x8000) >> 16));
}
}  // namespace

// Code 0 is kept for an exact zero, so a centred value survives the trip unchanged; the other
// codes number the steps from lMin up. With 4 bits and a range of -100 to 100 the step is 13, so
// 50 becomes code 12, and NetCar_Dequantise returns the middle of that step, 49.
int32_t NetCar_Quantise(int32_t lValue, int32_t lMin, int32_t lMax, int iBits)
{
    const int32_t f = (1 << iBits) - 1;
    const int64_t step = (int64_t(lMax) - lMin) / f;
    if (lValue == 0)
        return 0;
    if (lValue < lMin)
        return 1;
    if (lValue > lMax)
        return f;
    // A range narrower than the number of codes gives a step of 0, which must not reach the
    // division.
    if (step <= 0)
        return 1;
    const int64_t k = (int64_t(lValue) - lMin) / step;
    // The step is rounded down, so the top of the range can run past the last code: 100 in the
    // example gives 16 and is held at 15.
    return k + 1 > f ? f : int32_t(k + 1);
}

int32_t NetCar_Dequantise(int32_t lCode, int32_t lMin, int32_t lMax, int iBits)
{
    if (lCode == 0)
        return 0;
    const int32_t f = (1 << iBits) - 1;
    const int64_t step = (int64_t(lMax) - lMin) / f;
    return int32_t(lMin + (lCode - 1) * step + step / 2);
}

void NetCar_PackRecord(int iCar, const tdstNetCarState* s, uint8_t* p, int* p_iSize, bool bShort)
{
    const int iSize = bShort ? k_iNetCarShortRecord : k_iNetCarLongRecord;
    // Clears the record first; byte 19 of the long form is not written afterwards and stays zero.
    std::memset(p, 0, size_t(iSize));
    const uint32_t ulNode = uint32_t(s->lNode) & 0x7FF;
    p[0] = uint8_t((bShort ? 2 : 0) | (s->bRouteFlag ? 8 : 0) | ((s->ucGear & 0xF) << 4));
    // The car number has 5 bits, and the node's upper 3 bits share its byte. Node 677 (0x2A5) puts
    // 2 in bits 5-7 here and 0xA5 in byte 3.
    p[1] = uint8_t((iCar & 0x1F) | ((ulNode >> 8) << 5));
    p[2] = uint8_t(s->lSegment);
    p[3] = uint8_t(ulNode);
    const uint32_t x = uint32_t(s->lX), y = uint32_t(s->lY), z = uint32_t(s->lZ);
    auto fn_vPut16 = [&](int o, uint32_t v) {
        p[o] = uint8_t(v);
        p[o + 1] = uint8_t(v >> 8);
    };
    // x and y keep bits 14-29, which is quarter units within 8192 units either way. z keeps bits
    // 10-25, which is 1/64 units within 512 either way.
    fn_vPut16(4, x >> 14);
    fn_vPut16(6, y >> 14);
    fn_vPut16(8, z >> 10);
    const int32_t lSteer = NetCar_Quantise(s->lSteering, -s->lMaxSteering, s->lMaxSteering, 4);
    p[10] = uint8_t(lSteer | (s->bInputFlag ? 0x10 : 0) | (s->bNitroBurning ? 0x20 : 0) |
                    (s->bSpeedNegative ? 0x40 : 0) | (s->bDisplayFlag ? 0x80 : 0));
    if (bShort) {
        *p_iSize = iSize;
        return;
    }
    // Adds bits 10-13 of x and y, and byte 16 adds bits 6-9, so the long form resolves x and y to
    // 1/1024 unit.
    p[11] = uint8_t(((y >> 10) & 0xF) | (((x >> 10) & 0xF) << 4));
    // Heading takes bits 0-9, pitch 10-18, roll 19-27. Bit 28 marks a shortcut and bits 29-31 hold
    // its number less 20, so shortcuts 20 to 27 fit.
    uint32_t ul = uint32_t(NetCar_Quantise(s->lHeading, -k_lNetHeadingRange, k_lNetHeadingRange, 10));
    ul |= uint32_t(NetCar_Quantise(s->lPitch, -k_lNetPitchRange, k_lNetPitchRange, 9)) << 10;
    ul |= uint32_t(NetCar_Quantise(s->lRoll, -k_lNetHeadingRange, k_lNetHeadingRange, 9)) << 19;
    if (s->lRouteNumber >= k_lNetShortcutBase)
        ul |= (1u << 28) | (uint32_t(s->lRouteNumber - k_lNetShortcutBase) & 7) << 29;
    for (int i = 0; i < 4; ++i)
        p[12 + i] = uint8_t(ul >> (8 * i));
    p[16] = uint8_t(((y >> 6) & 0xF) | (((x >> 6) & 0xF) << 4));
    // A speed of 1000000 is sent as 4761 and comes back as 999810. Sixteen signed bits reach about
    // 105 units per second. The high byte goes first here, unlike the other multi-byte fields.
    const uint16_t uwSpeed = uint16_t(int16_t(s->lSpeed / k_lNetSpeedScale));
    p[17] = uint8_t(uwSpeed >> 8);
    p[18] = uint8_t(uwSpeed);
    *p_iSize = iSize;
}

void NetCar_PackState(int iParticipant, uint8_t** p_p_ucCursor, int* p_iSize, bool bShort)
{
    tdstNetCarState st;
    NetCar_ReadCarState(&g_a_stJoueurs[iParticipant], &st);
    NetCar_PackRecord(iParticipant, &st, *p_p_ucCursor, p_iSize, bShort);
    *p_p_ucCursor += *p_iSize;
}

int NetCar_SendStates(tdstNetGameMessage* p_stMsg)
{
    NetMsg_Clear(p_stMsg);
    NetMsg_Build(p_stMsg, NETMSG_CARSTATE, nullptr, 0, -1);
    uint8_t* p = p_stMsg->a_ucPayload;
    int iTotal = 0;
    const int n = Table_Joueurs.ucTotal < k_iNetCars ? Table_Joueurs.ucTotal : k_iNetCars;
    for (int i = 0; i < n; ++i) {
        // Room for a whole record is tested before packing, so the payload never ends in a partial
        // one; cars that no longer fit are left out of this message.
        if (!fn_bIsSimulatedHere(i) || iTotal + k_iNetCarLongRecord > g_uwNetPayloadLimit)
            continue;
        int iSize = 0;
        NetCar_PackState(i, &p, &iSize, false);
        iTotal += iSize;
    }
    p_stMsg->uwLength = uint16_t(iTotal);
    return iTotal;
}

int NetGame_SendCarStatesTask(int32_t)
{
    if (!g_bNetSessionActive || !g_bNetSlotsAssigned || g_ucStartIntroPhase <= 2)
        return k_iNetOk;
    const int32_t lPeriod = g_a_lNetTiming[NETTIME_CARSTATE_PERIOD];
    // A negative period switches sending off. The difference is taken unsigned, so the elapsed
    // time stays right when the clock wraps.
    if (lPeriod < 0 || int32_t(NetGame_Now() - uint32_t(g_a_lNetTiming[NETTIME_CARSTATE_LAST])) <= lPeriod)
        return k_iNetOk;
    NetCar_SendStates(&g_stNetSendMessage);
    // Stamped after NetCar_SendStates, which clears and rebuilds the message.
    g_stNetSendMessage.lTimeStamp = fn_lRaceTimeMs();
    // The length test also holds back a message without records. The last-sent time moves only on
    // success, so a failed send is tried again at the task's next run.
    if (g_stNetSendMessage.uwLength > 6 &&
        g_stNetGameTransport.pfnSendToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 1) == k_iNetOk)
        g_a_lNetTiming[NETTIME_CARSTATE_LAST] = int32_t(NetGame_Now());
    return k_iNetOk;
}

void NetCar_OnStates(tdstNetGameMessage* p_stMsg, int32_t)
{
    const int iPlayer = NetGame_PlayerIndex(p_stMsg->uwPeer);
    const uint8_t* p = p_stMsg->a_ucPayload;
    int iLeft = p_stMsg->uwLength;
    // Ten bytes are enough for NetCar_Unpack to read the form and the car number; it then checks
    // the full size itself. One refused record ends the whole message.
    while (iLeft >= 10) {
        int iSize = 0;
        if (!NetCar_Unpack(p_stMsg->lTimeStamp, p_stMsg->lReceiveTime, &p, iLeft, &iSize, iPlayer))
            return;
        iLeft -= iSize;
    }
}

int NetCar_Unpack(int32_t lTimeStamp, int32_t lReceiveTime, const uint8_t** p_p_ucCursor, int iLeft, int* p_iSize,
                  int iPlayer)
{
    const uint8_t* p = *p_p_ucCursor;
    const bool bShort = (p[0] & 2) != 0;
    const int iSize = bShort ? k_iNetCarShortRecord : k_iNetCarLongRecord;
    const int iCar = p[1] & 0x1F;
    *p_iSize = iSize;
    // A record cut short by the end of the payload is not read.
    if (iLeft < iSize)
        return 0;
    *p_p_ucCursor += iSize;
    // The car number comes from the message, so it is checked before it indexes any per-car array.
    if (iCar >= Table_Joueurs.ucTotal || iCar >= k_iNetCars || fn_bNetRacerFinished(iCar) ||
        g_a_stJoueurs[iCar].ulLeftRace != 0)
        return 0;
    tdstNetCarRing& ring = g_a_stNetCarRing[iCar];
    const tdstNetCarSample* p_stPrev = nullptr;
    const tdstNetCarSample* p_stNewest = nullptr;
    NetCar_GetLatestSamples(&ring, &p_stPrev, &p_stNewest);
    // A record older than the newest sample is refused; one with an equal time stamp still passes.
    if (p_stNewest && lTimeStamp - p_stNewest->lSenderTime < 0)
        return 0;
    tdstNetCarControl& ctl = g_a_stNetCarControl[iCar];
    ctl.iSenderPlayer = iPlayer;
    NetGame_AddClockSample(iPlayer, lReceiveTime, lReceiveTime - lTimeStamp);

    tdstNetCarSample s{};
    s.lSenderTime = lTimeStamp;
    s.lReceiveTime = lReceiveTime;
    s.lDisplayTime = lTimeStamp;
    NetCar_NoteInterval(iCar, lTimeStamp);
    ctl.lSampleAge = 1000;
    // Keeps display times strictly rising within a ring: a stamp of 5000 after a newest display
    // time of 5000 becomes 5010. The velocity below divides by that difference.
    if (p_stNewest && p_stNewest->lDisplayTime - s.lDisplayTime >= 0)
        s.lDisplayTime = p_stNewest->lDisplayTime + 10;

    auto fn_lS16 = [&](int o) { return int32_t(int16_t(uint16_t(p[o] | (p[o + 1] << 8)))); };
    // The 16 bits are sign-extended and then shifted as unsigned, so negative positions come back
    // with their sign.
    s.lX = int32_t(uint32_t(fn_lS16(4)) << 14);
    s.lY = int32_t(uint32_t(fn_lS16(6)) << 14);
    s.lZ = int32_t(uint32_t(fn_lS16(8)) << 10);
    uint32_t ulAngles = 0;
    if (!bShort) {
        // The finer bits fill the zeros left by the shift, which also works below zero: -1 comes
        // back as -64.
        s.lX |= ((p[11] >> 4) & 0xF) << 10 | ((p[16] >> 4) & 0xF) << 6;
        s.lY |= (p[11] & 0xF) << 10 | (p[16] & 0xF) << 6;
        ulAngles = uint32_t(p[12]) | uint32_t(p[13]) << 8 | uint32_t(p[14]) << 16 | uint32_t(p[15]) << 24;
        s.lHeading = NetCar_Dequantise(int32_t(ulAngles & 0x3FF), -k_lNetHeadingRange, k_lNetHeadingRange, 10);
        s.lPitch = NetCar_Dequantise(int32_t((ulAngles >> 10) & 0x1FF), -k_lNetPitchRange, k_lNetPitchRange, 9);
        s.lRoll = NetCar_Dequantise(int32_t((ulAngles >> 19) & 0x1FF), -k_lNetHeadingRange, k_lNetHeadingRange, 9);
    } else if (p_stNewest) {
        // A short record carries no angles, so the heading is carried over, while pitch and roll
        // stay 0.
        s.lHeading = p_stNewest->lHeading;
    }
    const int32_t a_lPos[3] = {s.lX, s.lY, s.lZ};
    int32_t lDtMs = 0;
    if (p_stNewest) {
        const int32_t a_lOld[3] = {p_stNewest->lX, p_stNewest->lY, p_stNewest->lZ};
        lDtMs = s.lDisplayTime - p_stNewest->lDisplayTime;
        for (int k = 0; k < 3; ++k) {
            s.a_lDisplacement[k] = a_lPos[k] - a_lOld[k];
            s.a_lVelocity[k] = lDtMs ? int32_t(int64_t(s.a_lDisplacement[k]) * 1000 / lDtMs) : 0;
        }
    } else {
        // Without an earlier sample the position itself stands as displacement, and the velocity
        // stays zero.
        for (int k = 0; k < 3; ++k)
            s.a_lDisplacement[k] = a_lPos[k];
    }
    const double dHeading = double(s.lHeading) / 65536.0;
    s.a_lHeadingVector[0] = int32_t(std::cos(dHeading) * 65536.0);
    s.a_lHeadingVector[1] = int32_t(std::sin(dHeading) * 65536.0);

    const uint64_t ulLen2 = uint64_t(int64_t(s.a_lDisplacement[0]) * s.a_lDisplacement[0]) +
                            uint64_t(int64_t(s.a_lDisplacement[1]) * s.a_lDisplacement[1]) +
                            uint64_t(int64_t(s.a_lDisplacement[2]) * s.a_lDisplacement[2]);
    const int64_t llLen = fn_ulISqrt64(ulLen2);
    if (bShort) {
        // Speed from the distance since the newest sample; a zero time keeps the previous speed.
        const int64_t llDt = p_stNewest ? int64_t(lTimeStamp - p_stNewest->lSenderTime) * 65536 / 1000
                                        : int64_t(g_lFrameDelta);
        if (llDt == 0) {
            s.lSpeed = p_stNewest ? p_stNewest->lSpeed : 0;
        } else {
            // Ten units (655360) in 500 ms (32768) give 1310720, which is 20 units per second.
            s.lSpeed = int32_t(llLen * 65536 / llDt);
            const int64_t llDot = int64_t(s.a_lDisplacement[0]) * s.a_lHeadingVector[0] +
                                  int64_t(s.a_lDisplacement[1]) * s.a_lHeadingVector[1];
            // A distance has no sign, so movement against the heading is what marks the speed as
            // negative.
            if (llDot < 0)
                s.lSpeed = -s.lSpeed;
        }
    } else {
        s.lSpeed = int32_t(int16_t(uint16_t(p[17] << 8 | p[18]))) * k_lNetSpeedScale;
        const int64_t llMag = std::llabs(int64_t(s.lSpeed));
        // Rescales the displacement to the length of the sent speed, keeping its direction. In the
        // short form it remains the plain distance between samples.
        for (int k = 0; k < 3; ++k)
            s.a_lDisplacement[k] = llLen ? int32_t(int64_t(s.a_lDisplacement[k]) * llMag / llLen) : 0;
    }
    // The receiving machine's copy of the car steers as far as the sender's.
    const tdstCarBehaviour* p_stBehaviour = iCar < k_lMaxCars ? g_a_stJoueurs[iCar].p_stCarBehaviour : nullptr;
    // The range must equal the sender's for the steering code to decode to the same angle. Without
    // a behaviour record the range is 0 and the steering comes out as 0.
    const int32_t lMaxSteer = p_stBehaviour ? p_stBehaviour->lMaxSteer : 0;
    s.lSteering = NetCar_Dequantise(p[10] & 0xF, -lMaxSteer, lMaxSteer, 4);
    s.lInputFlag = (p[10] >> 4) & 1;
    s.lNitro = (p[10] >> 5) & 1;
    s.lSpeedNegative = (p[10] >> 6) & 1;
    s.lDisplayFlag = (p[10] >> 7) & 1;
    s.ucGear = uint8_t(p[0] >> 4);
    s.ucRouteFlag = uint8_t((p[0] >> 3) & 1);
    const int32_t lOwnRoute = iCar < k_lMaxCars ? g_a_stJoueurs[iCar].lRouteIndex : 0;
    // Only shortcut numbers are sent. Otherwise the route of this machine's copy of the car is
    // used, or route 0 if that copy is itself on a shortcut.
    int32_t lRoute = lOwnRoute < k_lNetShortcutBase ? lOwnRoute : 0;
    if (ulAngles & (1u << 28))
        lRoute = k_lNetShortcutBase + int32_t(ulAngles >> 29);
    s.ucRouteNumber = uint8_t(lRoute);
    const int32_t lSegment = p[2];
    const int32_t lNode = p[3] | ((p[1] >> 5) << 8);
    // Indices that name no point of the route graph give the route point
    // nearest to the sample.
    tdstRouteCursor c{};
    if (fn_bSetRouteCursor(&c, lRoute, lSegment, lNode)) {
        s.stRouteCursor = {lSegment, lNode};
    } else if (lRoute >= 0 && lRoute < k_lMaxRoutes &&
               fn_lFindNearestRoutePoint(tdstVector3D{s.lX, s.lY, s.lZ}, &c, g_a_stRoutes[lRoute].p_stBlocks,
                                         g_a_stRoutes[lRoute].lNbBlocks)) {
        s.stRouteCursor = {fn_lRouteBlockIndex(lRoute, c.p_stBlock), int32_t(c.p_stPoint - c.p_stBlock->p_stFirst)};
    } else {
        // Drops whatever the failed searches left in the cursor, so the main-route step below is
        // skipped.
        c = tdstRouteCursor{};
        s.stRouteCursor = {0, 0};
    }
    // The main-route cursor: the main trajectory's point the route point is linked to.
    s.stMainCursor = s.stRouteCursor;
    // The link is a point index over the whole main route, so the block's first index is
    // subtracted: link 130 in a block starting at 120 is node 10. If the link leads to no usable
    // block, the main cursor stays equal to the route cursor.
    if (c.p_stPoint) {
        const int32_t lBlock = fn_lBlockFromPointIndex(c.p_stPoint->uwLink);
        const tdstRoute& M = g_a_stRoutes[0];
        if (lBlock >= 0 && lBlock < M.lNbBlocks && M.p_stBlocks[lBlock].p_stFirst) {
            const int32_t lFirst = fn_lRoutePointIndex(0, M.p_stBlocks[lBlock].p_stFirst);
            if (lFirst >= 0)
                s.stMainCursor = {lBlock, int32_t(c.p_stPoint->uwLink) - lFirst};
        }
    }
    if (ctl.lRingCount < 1)
        ctl.lRingCount = 1;
    // Pushed last, once the sample is complete and p_stNewest is no longer needed.
    NetCar_RingPush(&ring, &s);
    return 1;
}
