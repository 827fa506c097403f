// platform/sndwave/sndwave_output.h — the wave drivers' output stage. One
// mixer (sndwave.cpp) serves every wave driver; a driver is that mixer and
// one output stage: where the mix goes besides the WAV file its options may
// name. The "Null" driver has no device; the "Sdl" driver queues the mix to
// an SDL audio device.
#pragma once
#include <cstdint>

namespace nullwave {

// The driver's name: its section of the options ([Null], [Sdl]), its target
// label and what its version information says it is.
extern const char* const C_szDriverSection;
extern const char* const C_szTargetLabel;

// Opens the device for 16-bit stereo frames at ulRate; false when it cannot
// (the driver then plays by the clock without it, as the Null driver does).
bool fn_bOpenOutput(uint32_t ulRate);
// Mixed frames, in order, as the clock passes; called with the mixer's guard
// held, so it never waits on the device.
void fn_vOutput(const int16_t* a_wFrames, uint32_t ulFrames);
// Called without the mixer's guard.
void fn_vCloseOutput();

// The Sdl driver's probe for the driver choice (exported as
// "_SND_fn_bTestSdlAudio@0"): non-zero when the host is the SDL backend and
// an SDL audio device opens.
int32_t SND_fn_bTestSdlAudio();

} // namespace nullwave
