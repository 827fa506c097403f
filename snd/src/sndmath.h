// snd/src/sndmath.h — the sound library's 16.16 arithmetic and the 3D
// helpers the drivers use to turn distances and positions into volume, pan,
// surround and Doppler pitch.
#pragma once
#include <cstdint>

#include "sndtypes.h"

SndReal SND_fn_rMulRealRealSnd(SndReal a, SndReal b);
SndReal SND_fn_rMulRealRealQuickSnd(SndReal a, SndReal b);
// A zero divisor gives the largest value of the dividend's sign (0 for 0).
SndReal SND_fn_rDivRealRealSnd(SndReal a, SndReal b);
// a / b in 16.16, choosing the shifts by the size of a so that small values
// keep their precision: a x 65536 / b below 0x8000, a x 256 / (b >> 8) below
// 0x800000, else (a / b) << 16 for abs(b) <= 32768 or (a / (b >> 8)) << 8.
// A divisor that comes to 0 gives the largest value of the dividend's sign.
SndReal SND_fn_rDivRealRealAdaptSnd(SndReal a, SndReal b);
SndReal SND_fn_rSqrtRealSnd(SndReal a);
SndReal SND_fn_rAbsRealSnd(SndReal a);
SndReal SND_fn_rPseudoNormeRealSnd(SndReal x, SndReal y, SndReal z);
void SND_fn_vSndRealTwinToSndReal(SndRealTwin tTwin, SndReal* p_rFirst, SndReal* p_rSecond);
SndRealTwin SND_fn_rtSndRealToSndRealTwin(SndReal rFirst, SndReal rSecond);

SndReal SND_fn_rNormeVectorSnd(const SndVector* p_stV);
SndReal SND_fn_rPseudoNormeVectorSnd(const SndVector* p_stV);
SndReal SND_fn_rScalaireVectorSnd(const SndVector* p_stU, const SndVector* p_stV);
SndReal SND_fn_rPseudoScalaireNormeVectorSnd(const SndVector* p_stU, const SndVector* p_stV);
void SND_fn_vProduitVectorSnd(const SndVector* p_stU, const SndVector* p_stV, SndVector* p_stOut);

constexpr SndReal C_rSndKeepRollOff = 0x7FFFFFFE;   // a pair field that changes nothing
constexpr SndReal C_rSndNoMaxDistance = 0x7FFFFFFF;

void SND_fn_vSetDefaultRollOff(tdstSndRollOff* p_stPair);
void SND_fn_vGetDefaultRollOff(tdstSndRollOff* p_stPair);
uint8_t SND_fn_ucDistanceToVolume(SndReal rDistance);
uint8_t SND_fn_ucDistanceToVolumeEx(SndReal rDistance, tdstSndRollOff* p_stPair);
SndReal SND_fn_rDopplerPitch(const SndVector* p_stFirstPos, const SndVector* p_stFirstSpeed,
                             const SndVector* p_stSecondPos, const SndVector* p_stSecondSpeed);
void SND_fn_vSetDopplerFactor(SndReal rFactor);
uint8_t SND_fn_ucPositionToPan(const SndVector* p_stPosition, const SndVector* p_stListener,
                                uintptr_t ulIgnored, const SndVector* p_stEarAxis);
uint8_t SND_fn_ucPositionToDolby(const SndVector* p_stPosition, const SndVector* p_stListener,
                                  const SndVector* p_stFrontAxis);

// A value in [0, n], drawn from this thread's own generator.
SndReal SND_fn_rRandomSnd(SndReal n);

SndBool SND_fn_bTestSnd_Pentium();
SndBool SND_fn_bTestSnd_MMX();
// The wave format record as the wave device API lays it out.
struct tdstSndWaveFormat {
    uint16_t uwFormatTag;
    uint16_t uwChannels;
    uint32_t ulSamplesPerSec;
    uint32_t ulAvgBytesPerSec;
    uint16_t uwBlockAlign;
    uint16_t uwBitsPerSample;
};
// The wave device is the wave driver library: a loaded one plays every
// standard format (8 or 16 bits, one or two channels, any rate band);
// without one the capabilities cannot be read.
SndBool SND_fn_bTestSnd_WinMM(const tdstSndWaveFormat* p_stFormat);
SndBool SND_fn_bTestSnd_Win32();
