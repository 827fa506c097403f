// core/timing.h — the choice of the game's one millisecond clock (the clock
// and the frame pacing step are gamebase/frame's), processor detection and
// the profiling timers.
#pragma once
#include "frameclock.h"
#include <cstdint>

// Processor class (255 = not recognised) and whether its time-stamp counter
// may be used.
extern uint32_t g_ucCpuClass;
extern bool g_bUseRdtsc;
// Measured processor clock. 64 bits: today's processors run above what a
// signed 32-bit value holds.
extern int64_t g_ulCpuClockHz;
// 60 x 2^32 / g_ulCpuClockHz: ticks times this, shifted right by 16, give
// 16.16 sixtieths of a second.
extern uint32_t g_ulTicksToSixtieths;

// Processor class from what CPUID answers: the 12-character vendor, the
// signature of leaf 1 and the 16 descriptor bytes of leaf 2.
uint32_t fn_ulCpuClassOf(const char* szVendor, uint32_t ulSignature, const uint8_t* a_ucLeaf2);
uint32_t fn_ucDetectCpu();           // sets g_ucCpuClass
bool fn_bCpuClassUsesRdtsc(uint32_t ulClass);

// Calibration of the processor clock. The host backend's facts may state
// the clock instead (DASHMOOR_CPU_CLOCK_HZ), so nothing is measured.
int64_t fn_lMeasureCpuClockOnce();
int64_t fn_lMeasureCpuClock();
void fn_vCalibrateCpuClock();

// Chooses g_pfnGetTimeMs from the command line words; true when the
// time-stamp counter was chosen.
bool fn_bChooseTimer(const char* szCommandLine);
uint32_t fn_ulTimeRdtsc();
uint32_t fn_ulTimeQpc();
// fn_ulTimeRdtsc reads the host backend's time-stamp counter.

// Frame-profile timer (index 0 only) and its display.
struct tdstProfileTimer {
    uint32_t ulStart;
    uint32_t ulAccumulated;
    uint32_t ulRunning;
};
extern tdstProfileTimer g_stProfileTimer;
extern int32_t g_lProfileDisplayMode; // 0 off, 1, 2
typedef void (*tdfn_vProfileStart)(int32_t lTimer);
typedef int32_t (*tdfn_lProfileStop)(int32_t lTimer);
extern tdfn_vProfileStart g_pfnProfileStart;
extern tdfn_lProfileStop g_pfnProfileStop;
void fn_vProfileStartTsc(int32_t lTimer);
void fn_vProfileStartClock(int32_t lTimer);
int32_t fn_lProfileStopTsc(int32_t lTimer);
int32_t fn_lProfileStopClock(int32_t lTimer);
void fn_vClearProfileTimer();
void fn_vToggleProfileDisplay();
void fn_vHideProfileDisplay();
// Frames a second from the timer, or -1 while nothing can be shown.
int32_t fn_lFrameRateFromProfile();

// Once a frame from the HUD, while the debug display is on: the frame
// rate "FPS:%3d" at 10, 200 in the font "typo010" while the HUD's switches
// ask for it.
void fn_vDisplayDebugOverlay();
void fn_vDrawFrameRate();

// Section timers (8).
struct tdstSectionTimer {
    uint32_t ulAccumulated;
    uint32_t ulStart;
    uint32_t ulSmoothed;
    uint32_t ulPrevious;
};
extern tdstSectionTimer g_a_stSectionTimers[8];
void fn_vResetSectionTimers();
// Once a race frame. The range adapts only while the adaptive switch is
// on, and nothing in the game turns it on: the range stays as chosen.
void fn_vAdaptVisibilityRange();

// The processor and profiling timers of the start-up: class, counter use,
// calibration and the profile timer pair.
void fn_vInitProcessorTimers();
// The start-up's first two steps in one call.
void fn_vInitClocks(const char* szCommandLine);

// Kept in this module, not called by the game.
// The processor class of the CPUID table, returned instead of stored.
int32_t fn_lCpuClass();
// 0 with CPUID and no MMX, 1 without CPUID, 2 with MMX; the Of form answers
// from what CPUID leaf 1 gave in EDX.
int32_t fn_lCpuHasMmx();
int32_t fn_lCpuHasMmxOf(bool bHasCpuid, uint32_t ulLeaf1Edx);
// Display mode 0-1-2 with the time-stamp counter, 0-1 without; the timer is
// cleared whenever the new mode shows something.
void fn_vCycleProfileDisplay();
// Timer 1's smoothed time (16.16 sixtieths) as a bar of alternating
// segments, a quarter of the screen width per sixtieth, with its value in
// "typo010". The segment ends of such a bar (at most lMaxSegments).
void fn_vDrawProfileBar();
int32_t fn_lProfileBarSegments(uint32_t ulSmoothed, int32_t lScreenWidth, int32_t* a_lEnds, int32_t lMaxSegments);
// Section timers 0..7: counter low word with the time-stamp counter, else the
// millisecond clock; the stop adds the elapsed time and returns it.
void fn_vStartSectionTimer(int32_t lTimer);
int32_t fn_lStopSectionTimer(int32_t lTimer);
int32_t fn_lGetSectionTimer(int32_t lTimer);
// The adaptive-range switch; off restores the full range of 1000.0.
void fn_vToggleAdaptiveRange();
// A two-bit level (bits 6 and 7 of a byte, initially 3): set, step down by
// one (0 wraps to 3), read.
void fn_vSetTwoBitLevel(uint32_t ulLevel);
void fn_vStepTwoBitLevelDown();
uint32_t fn_ulGetTwoBitLevel();
