// snd/src/sndmath.cpp — 16.16 math with 64-bit intermediates: products and
// sums that leave 32 bits wrap as the original registers did, except where a
// wrapped length or volume would be nonsense, which saturates.
#include "sndmath.h"

#include "snd_internal.h"

#include "snddll.h"

#include "win32.h"

#include <cmath>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Does fixed-point arithmetic in which 0x10000 is 1.0, and builds the 3D cues on it: distance to
// volume, position to pan and surround, relative speed to pitch. Pan and surround both start from
// fn_vSideOf, which measures an offset and its share along one axis. The roll-off pair and the
// Doppler constant are shared by all threads and last until a setter or the restore call changes
// them. The last tests ask about the processor, the wave driver and the platform.
constexpr int32_t C_lDefaultDopplerConstant = 300;
constexpr SndReal C_rDefaultNear = 0x80000;

int32_t g_lDopplerConstant = C_lDefaultDopplerConstant;
SndReal g_rNear = C_rDefaultNear;
SndReal g_rMax = C_rSndNoMaxDistance;
// Each thread starts from state 1, so threads that do not seed draw the same sequence.
thread_local uint32_t g_ulRandomState = 1;

int32_t fn_lWrap(int64_t llValue) { return static_cast<int32_t>(static_cast<uint32_t>(llValue)); }

int32_t fn_lSaturate(int64_t llValue)
{
    if (llValue > INT32_MAX) return INT32_MAX;
    if (llValue < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(llValue);
}

int64_t fn_llAbs(int32_t l) { return l < 0 ? -static_cast<int64_t>(l) : l; }

// (a / b) x 65536 in floating point, truncated; guarded for b = 0 and for
// quotients beyond 32 bits.
int32_t fn_lDivide(int64_t a, int64_t b)
{
    if (b == 0) return a == 0 ? 0 : (a > 0 ? INT32_MAX : -INT32_MAX);
    double d = static_cast<double>(a) / static_cast<double>(b) * 65536.0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Estimates a length without a root, as the larger side plus half the smaller: 3.0 and 4.0 give
// 5.5 where the true length is 5.0. Both sides must be non-negative.
int64_t fn_llHalfMax(int64_t p, int64_t q) { return p > q ? p + (q >> 1) : q + (p >> 1); }

// 127 x (far - d) / (far - near); no ramp at all when far equals near.
uint8_t fn_ucRamp(int64_t llFar, int64_t llDistance, int64_t llSpan)
{
    if (llSpan <= 0) return 0;
    int64_t llVolume = 127 * (llFar - llDistance) / llSpan;
    return static_cast<uint8_t>(llVolume < 0 ? 0 : (llVolume > 127 ? 127 : llVolume));
}

// The volume falls from 127 at near to 0 at 8 x near and freezes beyond the
// maximum distance.
uint8_t fn_ucDistanceToVolume(SndReal rDistance, SndReal rNear, SndReal rMax)
{
    int64_t llFar = 8 * static_cast<int64_t>(rNear);
    int64_t llSpan = 7 * static_cast<int64_t>(rNear);
    if (rDistance < rNear) return 127;
    // Past the maximum the level stays at the ramp's value for rMax, yet only up to 8 x near. With
    // near 8.0 and maximum 32.0, a distance of 40.0 gives 127 x 32 / 56 = 72 and 65.0 gives 0.
    if (rDistance > rMax) return llFar >= rDistance ? fn_ucRamp(llFar, rMax, llSpan) : 0;
    return rDistance <= llFar ? fn_ucRamp(llFar, rDistance, llSpan) : 0;
}

SndVector fn_stDifference(const SndVector* p_stA, const SndVector* p_stB)
{
    return {fn_lWrap(int64_t(p_stA->x) - p_stB->x), fn_lWrap(int64_t(p_stA->y) - p_stB->y),
            fn_lWrap(int64_t(p_stA->z) - p_stB->z)};
}

// n, s and q of the pan and surround rules.
void fn_vSideOf(const SndVector* p_stPosition, const SndVector* p_stListener, const SndVector* p_stAxis,
                int64_t& llN, int64_t& llS, int64_t& llQ)
{
    SndVector stD = fn_stDifference(p_stPosition, p_stListener);
    llN = SND_fn_rPseudoNormeVectorSnd(&stD);
    llS = SND_fn_rPseudoScalaireNormeVectorSnd(&stD, p_stAxis);
    // Twice the length, cut by the same 8 bits that the callers cut from s. A length under 128
    // makes q 0, which they answer with the centre value before dividing.
    llQ = 2 * llN / 256;
}

} // namespace

SndReal SND_fn_rMulRealRealSnd(SndReal a, SndReal b)
{
    int64_t llA = fn_llAbs(a), llB = fn_llAbs(b);
    // Two values of 256 to 2047 lose their low 8 bits first, so 0x180 x 0x180 gives 1 where the
    // full product gives 2. A factor under 127 keeps all its bits and only the other is cut
    // beforehand; the rest multiply as magnitudes, so negative results round towards zero.
    if (llA >= 256 && llA < 2048 && llB >= 256 && llB < 2048) return (a >> 8) * (b >> 8);
    if (llA < 127) return fn_lWrap((int64_t(a) * (b >> 8)) >> 8);
    if (llB < 127) return fn_lWrap((int64_t(b) * (a >> 8)) >> 8);
    int64_t llProduct = static_cast<int64_t>((static_cast<uint64_t>(llA) * static_cast<uint64_t>(llB)) >> 16);
    return fn_lWrap((a < 0) != (b < 0) ? -llProduct : llProduct);
}

SndReal SND_fn_rMulRealRealQuickSnd(SndReal a, SndReal b)
{
    // The low 8 bits of both factors go before the product, so a factor from 0 to 255 counts as 0.
    return fn_lWrap(int64_t(a >> 8) * (b >> 8));
}

SndReal SND_fn_rDivRealRealSnd(SndReal a, SndReal b) { return fn_lDivide(a, b); }

SndReal SND_fn_rDivRealRealAdaptSnd(SndReal a, SndReal b)
{
    int64_t llA = fn_llAbs(a), llB = fn_llAbs(b);
    int64_t llQuotient;
    if (llA < 0x8000) {
        if (b == 0) return fn_lDivide(a, 0);
        llQuotient = int64_t(a) * 65536 / b;
    } else if (llA < 0x800000) {
        if ((b >> 8) == 0) return fn_lDivide(a, 0);
        llQuotient = int64_t(a) * 256 / (b >> 8);
    } else if (llB <= 32768) {
        if (b == 0) return fn_lDivide(a, 0);
        llQuotient = (int64_t(a) / b) * 65536;
    } else {
        // The divisor cannot come to 0 here, as its size is above 32768. The result is a multiple
        // of 256 unless it saturates: 256.0 / 3.0 gives 0x555500, not 0x555555.
        llQuotient = (int64_t(a) / (b >> 8)) * 256;
    }
    return fn_lSaturate(llQuotient);
}

SndReal SND_fn_rSqrtRealSnd(SndReal a)
{
    if (a <= 0) return 0; // no root of a negative value
    return static_cast<SndReal>(std::sqrt(a / 65536.0) * 65536.0);
}

SndReal SND_fn_rAbsRealSnd(SndReal a) { return fn_lWrap(fn_llAbs(a)); }

SndReal SND_fn_rPseudoNormeRealSnd(SndReal x, SndReal y, SndReal z)
{
    SndVector stV{x, y, z};
    return SND_fn_rPseudoNormeVectorSnd(&stV);
}

void SND_fn_vSndRealTwinToSndReal(SndRealTwin tTwin, SndReal* p_rFirst, SndReal* p_rSecond)
{
    if (p_rFirst) *p_rFirst = static_cast<int16_t>(static_cast<uint32_t>(tTwin) >> 16) * 256;
    if (p_rSecond) *p_rSecond = static_cast<int16_t>(static_cast<uint32_t>(tTwin) & 0xFFFF) * 256;
}

SndRealTwin SND_fn_rtSndRealToSndRealTwin(SndReal rFirst, SndReal rSecond)
{
    // Each half holds 8.8, so 1.5 and -1.0 pack to 0x0180FF00. The mask keeps the sign bits of a
    // negative second value out of the first. Values from -128.0 to just under 128.0 come back,
    // less their low 8 bits.
    return static_cast<SndRealTwin>((static_cast<uint32_t>(rFirst >> 8) << 16) |
                                    (static_cast<uint32_t>(rSecond >> 8) & 0xFFFF));
}

SndReal SND_fn_rNormeVectorSnd(const SndVector* p_stV)
{
    int64_t x = p_stV->x >> 8, y = p_stV->y >> 8, z = p_stV->z >> 8;
    return fn_lSaturate(x * x + y * y + z * z);
}

SndReal SND_fn_rPseudoNormeVectorSnd(const SndVector* p_stV)
{
    return fn_lSaturate(fn_llHalfMax(fn_llHalfMax(fn_llAbs(p_stV->x), fn_llAbs(p_stV->y)), fn_llAbs(p_stV->z)));
}

SndReal SND_fn_rScalaireVectorSnd(const SndVector* p_stU, const SndVector* p_stV)
{
    return fn_lWrap(int64_t(SND_fn_rMulRealRealSnd(p_stU->x, p_stV->x)) +
                    SND_fn_rMulRealRealSnd(p_stU->y, p_stV->y) + SND_fn_rMulRealRealSnd(p_stU->z, p_stV->z));
}

SndReal SND_fn_rPseudoScalaireNormeVectorSnd(const SndVector* p_stU, const SndVector* p_stV)
{
    return fn_lWrap(int64_t(SND_fn_rMulRealRealQuickSnd(p_stU->x, p_stV->x)) +
                    SND_fn_rMulRealRealQuickSnd(p_stU->y, p_stV->y) +
                    SND_fn_rMulRealRealQuickSnd(p_stU->z, p_stV->z));
}

void SND_fn_vProduitVectorSnd(const SndVector* p_stU, const SndVector* p_stV, SndVector* p_stOut)
{
    SndVector stR;
    stR.x = fn_lWrap(int64_t(SND_fn_rMulRealRealSnd(p_stU->y, p_stV->z)) - SND_fn_rMulRealRealSnd(p_stU->z, p_stV->y));
    stR.y = fn_lWrap(int64_t(SND_fn_rMulRealRealSnd(p_stU->z, p_stV->x)) - SND_fn_rMulRealRealSnd(p_stU->x, p_stV->z));
    stR.z = fn_lWrap(int64_t(SND_fn_rMulRealRealSnd(p_stU->x, p_stV->y)) - SND_fn_rMulRealRealSnd(p_stU->y, p_stV->x));
    *p_stOut = stR; // the output may be one of the inputs
}

void SND_fn_vSetDefaultRollOff(tdstSndRollOff* p_stPair)
{
    if (!p_stPair) return;
    if (p_stPair->rNear != C_rSndKeepRollOff) g_rNear = p_stPair->rNear;
    SndReal rMax = p_stPair->rMax != C_rSndKeepRollOff ? p_stPair->rMax : g_rMax;
    // The maximum is checked against the near distance now in force, so raising only the near one
    // above a kept maximum removes the limit.
    g_rMax = rMax < g_rNear ? C_rSndNoMaxDistance : rMax;
}

void SND_fn_vGetDefaultRollOff(tdstSndRollOff* p_stPair)
{
    if (!p_stPair) return;
    p_stPair->rNear = g_rNear;
    p_stPair->rMax = g_rMax;
}

uint8_t SND_fn_ucDistanceToVolume(SndReal rDistance)
{
    return fn_ucDistanceToVolume(rDistance, g_rNear, g_rMax);
}

uint8_t SND_fn_ucDistanceToVolumeEx(SndReal rDistance, tdstSndRollOff* p_stPair)
{
    if (!p_stPair) return SND_fn_ucDistanceToVolume(rDistance);
    // The correction is written back into the caller's pair.
    if (p_stPair->rMax < p_stPair->rNear) p_stPair->rMax = C_rSndNoMaxDistance;
    return fn_ucDistanceToVolume(rDistance, p_stPair->rNear, p_stPair->rMax);
}

void SND_fn_vSetDopplerFactor(SndReal rFactor)
{
    // Factor 2.0 gives 150 and 1.0 gives 300. A factor above 300.0 comes to 0 as well, which turns
    // the effect off.
    g_lDopplerConstant = rFactor == 0 ? 0 : SND_fn_rDivRealRealSnd(300 << 16, rFactor) >> 16;
}

SndReal SND_fn_rDopplerPitch(const SndVector* p_stFirstPos, const SndVector* p_stFirstSpeed,
                             const SndVector* p_stSecondPos, const SndVector* p_stSecondSpeed)
{
    if (g_lDopplerConstant == 0) return 0x10000;
    SndVector stD = fn_stDifference(p_stFirstPos, p_stSecondPos);
    stD = {stD.x >> 8, stD.y >> 8, stD.z >> 8};
    int64_t llN = SND_fn_rPseudoNormeVectorSnd(&stD);
    // The offset now has 8 fractional bits, so the limit is a length of 16384.0; beyond it, or at
    // the same place, the pitch stays 1.0.
    if (llN == 0 || llN > 0x400000) return 0x10000;
    int64_t llNC = llN * g_lDopplerConstant;
    // With the first object 10.0 away along x and leaving at 30.0, the second at rest and the
    // constant at 300, n is 2560 and the ratio is (768000 - 76800) / 768000 = 0.9, a lower pitch.
    return fn_lDivide(llNC - SND_fn_rScalaireVectorSnd(p_stFirstSpeed, &stD),
                      llNC - SND_fn_rScalaireVectorSnd(p_stSecondSpeed, &stD));
}

uint8_t SND_fn_ucPositionToPan(const SndVector* p_stPosition, const SndVector* p_stListener, uintptr_t,
                                const SndVector* p_stEarAxis)
{
    int64_t llN, llS, llQ;
    fn_vSideOf(p_stPosition, p_stListener, p_stEarAxis, llN, llS, llQ);
    // This has to come first: with no offset both s and n are 0, and the next test would answer 0,
    // hard to one side.
    if (llQ == 0) return 64;
    if (llS <= -llN) return 0;
    if (llS >= llN) return 127;
    int64_t llPan = 64 + (llS / 256) * 127 / llQ;
    return static_cast<uint8_t>(llPan < 0 ? 0 : (llPan > 127 ? 127 : llPan));
}

uint8_t SND_fn_ucPositionToDolby(const SndVector* p_stPosition, const SndVector* p_stListener,
                                  const SndVector* p_stFrontAxis)
{
    int64_t llN, llS, llQ;
    fn_vSideOf(p_stPosition, p_stListener, p_stFrontAxis, llN, llS, llQ);
    if (llQ == 0) return 63;
    if (llS <= -llN) return 127;
    if (llS >= llN) return 0;
    // Runs against the pan: an offset straight along the front axis gives 0, straight against it
    // 127, and s = n / 2 gives 63 - 31 = 32.
    int64_t llDolby = 63 - (llS / 256) * 127 / llQ;
    return static_cast<uint8_t>(llDolby < 0 ? 0 : (llDolby > 127 ? 127 : llDolby));
}

SndReal SND_fn_rRandomSnd(SndReal n)
{
    g_ulRandomState = g_ulRandomState * 1103515245u + 12345u;
    int32_t lR = static_cast<int32_t>((g_ulRandomState >> 16) & 0x7FFF);
    // The draw becomes a fraction from 0 to 1.0 cut to steps of 1/256, so at most 257 results
    // exist for one n. A draw of 16384 with n = 10.0 gives 128 x 2560, which is 5.0.
    return SND_fn_rMulRealRealQuickSnd(SND_fn_rDivRealRealSnd(lR, 32767), n);
}

SndBool SND_fn_bTestSnd_Pentium()
{
#if defined(__x86_64__)
    return 1; // every 64-bit processor has CPUID
#elif defined(__i386__)
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return 0;
#endif
}

SndBool SND_fn_bTestSnd_MMX()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    return (d >> 23) & 1;
#else
    return 0;
#endif
}

SndBool SND_fn_bTestSnd_WinMM(const tdstSndWaveFormat* p_stFormat)
{
    if (!p_stFormat || !SND_fn_vGetHModuleWav()) return 0;
    bool bChannels = p_stFormat->uwChannels == 1 || p_stFormat->uwChannels == 2;
    bool bBits = p_stFormat->uwBitsPerSample == 8 || p_stFormat->uwBitsPerSample == 16;
    return bChannels && bBits; // every rate band has its bit
}

SndBool SND_fn_bTestSnd_Win32()
{
    OSVERSIONINFOA stVersion{};
    // The call needs the record's size filled in beforehand; if it fails all the same, the answer
    // is 1.
    stVersion.dwOSVersionInfoSize = sizeof stVersion;
    if (!GetVersionExA(&stVersion)) return 1;
    return stVersion.dwPlatformId != VER_PLATFORM_WIN32s;
}

void SND_fn_vRestoreDefaultRollOffAndDoppler()
{
    g_lDopplerConstant = C_lDefaultDopplerConstant;
    g_rNear = C_rDefaultNear;
    g_rMax = C_rSndNoMaxDistance;
}

void SND_fn_vSeedRandomSnd(uint32_t ulState) { g_ulRandomState = ulState; }
