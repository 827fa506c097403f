// multiplayer/netcarutil.cpp — small geometry and timing helpers of the
// remote cars (16.16 values, z vertical) that the game keeps but nothing
// calls.
#include <cmath>
#include <cstdlib>

#include "netcar.h"

// Offers integer helpers for remote cars: ground distance, recent minimum lag, a limited steering
// angle, scaling by an inverse, time difference and a right-angle test. They share no state; only
// the lag helper reads a global, the car's control record.
int32_t NetCar_GroundDistance(const int32_t a_lA[3], const int32_t a_lB[3])
{
    const double dx = double(a_lA[0]) - a_lB[0], dy = double(a_lA[1]) - a_lB[1];
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

int32_t NetCar_WindowedMinLag(int iCar, int iWindow)
{
    if (iCar < 0 || iCar >= k_iNetCars)
        return 0;
    const tdstNetCarControl& c = g_a_stNetCarControl[iCar];
    const int n = iWindow < c.lLagCount ? iWindow : c.lLagCount;
    if (n <= 0)
        return 0;
    // The newest lag seeds the minimum, and n is already capped at lLagCount, so the loop stays
    // inside the filled entries.
    int32_t lMin = c.a_lLags[c.lLagCount - 1];
    for (int i = c.lLagCount - n; i < c.lLagCount; ++i)
        lMin = c.a_lLags[i] < lMin ? c.a_lLags[i] : lMin;
    return lMin;
}

int32_t NetCar_SteerTowards(int32_t lHeading, int32_t lDirection, int32_t lMaxSteering, bool bReverse)
{
    // Takes the short way round: heading 0.9 and direction -0.9 of the range differ by -1.8, which
    // wraps to +0.2.
    int32_t d = lDirection - lHeading;
    if (d > k_lNetHeadingRange)
        d -= 2 * k_lNetHeadingRange;
    else if (d < -k_lNetHeadingRange)
        d += 2 * k_lNetHeadingRange;
    if (d > lMaxSteering)
        d = lMaxSteering;
    else if (d < -lMaxSteering)
        d = -lMaxSteering;
    return bReverse ? -d : d;
}

void NetCar_ScaleByInverse(int32_t a_lVector[3], int32_t lValue)
{
    if (lValue == 0) {
        a_lVector[0] = 0x10000;
        a_lVector[1] = a_lVector[2] = 0;
        return;
    }
    // The 64-bit product keeps the 16.16 scaling from overflowing before the division.
    for (int i = 0; i < 3; ++i)
        a_lVector[i] = int32_t(int64_t(a_lVector[i]) * 0x10000 / lValue);
}

int32_t NetCar_TimingDifference(uint32_t ulLater, uint32_t ulEarlier) { return int32_t(ulLater - ulEarlier); }

int NetCar_ClassifyRightAngle(int32_t lAngle)
{
    constexpr int32_t k_lHalfPi = 102944, k_lNear = 300;
    if (std::abs(lAngle - k_lHalfPi) <= k_lNear)
        return 1;
    if (std::abs(lAngle + k_lHalfPi) <= k_lNear)
        return -1;
    return 0;
}
