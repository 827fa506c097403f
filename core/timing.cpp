// core/timing.cpp — clocks, processor detection, frame pacing, profiling.
#include "timing.h"
#include "core_internal.h"
#include "events.h"
#include "racecore.h"
#include "options.h"
#include "race.h"
#include "hudfonts.h"
#include "racehud.h"
#include "enginedll.h"
#include "host_backend.h"
#include "renderchoice.h"
#include "sectordraw.h"
#include "win32_kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define DM_HAVE_TSC 1
#endif

// 255 stands for a processor that fn_ulCpuClassOf does not recognise, and also for the time before
// detection has run.
uint32_t g_ucCpuClass = 255;
bool g_bUseRdtsc = false;
int64_t g_ulCpuClockHz = 0;
// Sixtieths of a second per counter tick, as a 32-bit binary fraction. It is 0 while no clock
// speed is known.
uint32_t g_ulTicksToSixtieths = 0;
tdstProfileTimer g_stProfileTimer;
int32_t g_lProfileDisplayMode = 0;
// Start and stop must be exchanged as a pair: the Tsc pair counts in units of 64 ticks, the Clock
// pair in milliseconds, and a mixed pair would subtract unlike values.
tdfn_vProfileStart g_pfnProfileStart = fn_vProfileStartClock;
tdfn_lProfileStop g_pfnProfileStop = fn_lProfileStopClock;
tdstSectionTimer g_a_stSectionTimers[8];

namespace {

// The limits only decide whether a measurement is repeated. A speed outside them is still accepted
// after the last try.
constexpr int64_t k_lClockLow = 40000000;
constexpr int64_t k_lClockHigh = 800000000;
constexpr DWORD k_ulCalibrationWindowMs = 2;

// The unit depends on the clock chosen by fn_bChooseTimer: processor ticks for fn_ulTimeRdtsc,
// performance counter ticks for fn_ulTimeQpc.
uint64_t s_ullStartCounter = 0;  // time-stamp counter or performance counter
int64_t s_llQpcFrequency = 0;
int32_t s_lProfileToggles = 0;
bool s_bOverlayActive = false;

void fn_vSetTicksToSixtieths()
{
    // The two factors of 65536 scale the fraction by 2^32. At 600 MHz, 60 / 600000000 gives 429.
    // Ten million ticks, one sixtieth of a second, times 429 and shifted right by 16 give 65460,
    // close to 1.0 in 16.16.
    g_ulTicksToSixtieths =
        g_ulCpuClockHz > 0 ? static_cast<uint32_t>(60.0 / static_cast<double>(g_ulCpuClockHz) * 65536.0 * 65536.0) : 0;
}

} // namespace

// ---- processor ------------------------------------------------------------

uint32_t fn_ulCpuClassOf(const char* szVendor, uint32_t ulSignature, const uint8_t* a_ucLeaf2)
{
    const uint32_t ulFamily = (ulSignature >> 8) & 0xF;
    const uint32_t ulModel = (ulSignature >> 4) & 0xF;
    // Family and model are kept in place and the stepping in the low four bits is dropped, so the
    // signature 0x58C becomes 0x580 and gives class 10.
    const uint32_t ulFamilyModel = ulSignature & 0xFF0;
    if (std::strncmp(szVendor, "GenuineIntel", 12) == 0) {
        if (ulFamily == 4)
            return ulModel == 7 ? 12 : ulModel == 8 ? 13 : 255;
        if (ulFamily == 5)
            return ulModel == 4 ? 2 : 1;
        if (ulFamily == 6) {
            if (ulModel <= 2)
                return 4;
            // A null table skips the search and gives class 3. Otherwise one byte of 0x40 at any
            // of the 16 positions is enough for class 18.
            for (int i = 0; a_ucLeaf2 && i < 16; ++i)
                if (a_ucLeaf2[i] == 0x40)
                    return 18;
            return 3;
        }
        return 255;
    }
    if (std::strncmp(szVendor, "AuthenticAMD", 12) == 0) {
        switch (ulFamilyModel) {
        case 0x500: case 0x510: case 0x520: case 0x530: return 7;
        case 0x560: case 0x570: return 9;
        case 0x580: return 10;
        case 0x590: return 11;
        default: return ulFamily == 4 ? 14 : 255;
        }
    }
    if (std::strncmp(szVendor, "CyrixInstead", 12) == 0) {
        if (ulFamily == 4 && ulModel == 4) return 15;
        if (ulFamily == 5 && ulModel == 2) return 5;
        if (ulFamily == 5 && ulModel == 4) return 16;
        if (ulFamily == 6) return 6;
        return 255;
    }
    if (std::strncmp(szVendor, "CentaurHauls", 12) == 0)
        return 17;
    return 255;
}

int32_t fn_lCpuClass()
{
#if DM_HAVE_TSC
    // Every processor this runs on has CPUID.
    unsigned a, b, c, d;
    char szVendor[13] = {};
    __cpuid(0, a, b, c, d);
    const unsigned ulMaxLeaf = a;
    // CPUID returns the vendor text in the order EBX, EDX, ECX, hence d before c. The thirteenth
    // byte stays zero and ends the string.
    std::memcpy(szVendor, &b, 4);
    std::memcpy(szVendor + 4, &d, 4);
    std::memcpy(szVendor + 8, &c, 4);
    uint32_t ulSignature = 0;
    uint8_t a_ucLeaf2[16] = {};
    if (ulMaxLeaf >= 1) {
        __cpuid(1, a, b, c, d);
        ulSignature = a;
    }
    // Leaf 2 is asked for only when the processor reports it. Otherwise the table stays zero and
    // the search for 0x40 finds nothing.
    if (ulMaxLeaf >= 2) {
        __cpuid(2, a, b, c, d);
        std::memcpy(a_ucLeaf2, &a, 4);
        std::memcpy(a_ucLeaf2 + 4, &b, 4);
        std::memcpy(a_ucLeaf2 + 8, &c, 4);
        std::memcpy(a_ucLeaf2 + 12, &d, 4);
    }
    return static_cast<int32_t>(fn_ulCpuClassOf(szVendor, ulSignature, a_ucLeaf2));
#else
    return 255;
#endif
}

uint32_t fn_ucDetectCpu()
{
    g_ucCpuClass = static_cast<uint32_t>(fn_lCpuClass());
    return g_ucCpuClass;
}

bool fn_bCpuClassUsesRdtsc(uint32_t ulClass)
{
    // These are the classes given to Intel families 5 and 6 and to the AMD signatures 0x580 and
    // 0x590. All others, 255 included, use the millisecond clock for profiling and are not
    // calibrated.
    switch (ulClass) {
    case 1: case 2: case 3: case 4: case 10: case 11: case 18: return true;
    default: return false;
    }
}

// ---- calibration ----------------------------------------------------------

// The counter over a short sleep, timed by the performance counter: with a
// nanosecond reference a few milliseconds give the accuracy that half a
// second of millisecond ticks gave, and a start with its retries stays
// within a few tens of milliseconds.
int64_t fn_lMeasureCpuClockOnce()
{
    LARGE_INTEGER stFrequency, stTime1, stTime2;
    // Without a usable reference the speed is set to 0, which the later code reads as unknown.
    if (!QueryPerformanceFrequency(&stFrequency) || stFrequency.QuadPart <= 0) {
        g_ulCpuClockHz = 0;
        return 0;
    }
    // Both pairs read the processor counter first and the performance counter second, so the small
    // delay between the two reads largely cancels out. The elapsed time is measured because Sleep
    // may last longer than asked.
    const uint64_t ullCounter1 = w32::fn_ullHostTimeStampCounter();
    QueryPerformanceCounter(&stTime1);
    Sleep(k_ulCalibrationWindowMs);
    const uint64_t ullCounter2 = w32::fn_ullHostTimeStampCounter();
    QueryPerformanceCounter(&stTime2);
    const int64_t llElapsed = stTime2.QuadPart - stTime1.QuadPart;
    // The whole counter: its low word wraps within a second today.
    const unsigned __int128 ullTicks = ullCounter2 - ullCounter1;
    // Multiplying before dividing keeps the precision, and the 128-bit product cannot overflow.
    // With 6000000 ticks, a 10 MHz reference and 20000 reference ticks elapsed, the result is
    // 3000000000 Hz.
    g_ulCpuClockHz = llElapsed > 0 ? static_cast<int64_t>(ullTicks * static_cast<uint64_t>(stFrequency.QuadPart) /
                                                          static_cast<uint64_t>(llElapsed))
                                   : 0;
    return g_ulCpuClockHz;
}

int64_t fn_lMeasureCpuClock()
{
    int64_t lHz = fn_lMeasureCpuClockOnce();
    // At most three measurements are made, ending early at the first one within the limits. A 3
    // GHz processor therefore always takes all three, and the last is returned.
    for (int i = 0; i < 2 && (lHz > k_lClockHigh || lHz < k_lClockLow); ++i)
        lHz = fn_lMeasureCpuClockOnce();
    return lHz;
}

void fn_vCalibrateCpuClock()
{
    int64_t lGiven = w32::fn_stGetHostFacts().llCpuClockHz;
    // A speed supplied by the host is taken as it is, which skips the sleeps of the measurement.
    if (lGiven > 0) {
        g_ulCpuClockHz = lGiven;
    } else {
        int64_t a_lHz[6];
        for (int64_t& lHz : a_lHz)
            lHz = fn_lMeasureCpuClock();
        // Sorting puts the outliers at the ends, and the mean uses only the middle four. For 590,
        // 600, 600, 600, 604 and 900 MHz the result is 601 MHz, so the 900 of one disturbed sample
        // has no effect.
        std::sort(a_lHz, a_lHz + 6);
        g_ulCpuClockHz = static_cast<int64_t>(static_cast<double>(a_lHz[1] + a_lHz[2] + a_lHz[3] + a_lHz[4]) * 0.25);
    }
    // This must come after the speed is settled on either path, since the factor is derived from
    // it.
    fn_vSetTicksToSixtieths();
}

// ---- the millisecond clock ------------------------------------------------

bool fn_bChooseTimer(const char* szCommandLine)
{
    const char* szLine = szCommandLine ? szCommandLine : "";
    bool bNoCounter = false;
    bool bTimeGetTimeOnly = false;
    // The words are looked for anywhere in the line and the first match in this order wins.
    // "rdtsc" sets no flag: it only keeps the other two words from counting, and the counter still
    // needs a suitable processor class and a known speed.
    if (std::strstr(szLine, "rdtsc")) {
    } else if (std::strstr(szLine, "queryperformance")) {
        bNoCounter = true;
    } else if (std::strstr(szLine, "timegettime")) {
        bTimeGetTimeOnly = true;
    }
    if (g_bUseRdtsc && !bNoCounter && !bTimeGetTimeOnly && g_ulCpuClockHz > 0) {
        // The start value is taken before the clock is installed, so that its readings begin near
        // zero.
        s_ullStartCounter = w32::fn_ullHostTimeStampCounter();
        fn_vChooseClock(fn_ulTimeRdtsc);
        return true;
    }
    if (!bTimeGetTimeOnly) {
        LARGE_INTEGER stStart, stFrequency;
        // If either call fails, control falls through to timeGetTime. Only the time-stamp counter
        // clock makes the function return true.
        if (QueryPerformanceCounter(&stStart) && QueryPerformanceFrequency(&stFrequency) && stFrequency.QuadPart > 0) {
            s_ullStartCounter = static_cast<uint64_t>(stStart.QuadPart);
            s_llQpcFrequency = stFrequency.QuadPart;
            fn_vChooseClock(fn_ulTimeQpc);
            return false;
        }
    }
    fn_vStartTimeGetTimeClock();
    fn_vChooseClock(fn_ulTimeGetTime);
    return false;
}

uint32_t fn_ulTimeRdtsc()
{
    if (g_ulCpuClockHz <= 0)
        return 0;
    const uint64_t ullTicks = w32::fn_ullHostTimeStampCounter() - s_ullStartCounter;
    // The value goes through 64 bits because converting a double too large for 32 bits is
    // undefined. The narrowing then simply wraps, after about 49.7 days.
    const double dMs = static_cast<double>(ullTicks) * 1000.0 / static_cast<double>(g_ulCpuClockHz);
    return static_cast<uint32_t>(static_cast<uint64_t>(dMs));
}

uint32_t fn_ulTimeQpc()
{
    LARGE_INTEGER stNow;
    QueryPerformanceCounter(&stNow);
    const uint64_t ullTicks = static_cast<uint64_t>(stNow.QuadPart) - s_ullStartCounter;
    // Split so that ticks x 1000 cannot overflow however long the run.
    const uint64_t ullFrequency = static_cast<uint64_t>(s_llQpcFrequency);
    // Whole seconds and the remainder are converted apart. At 10 MHz, 25005000 ticks give 2 x 1000
    // plus 5005000 x 1000 / 10000000 = 500, together 2500 ms.
    const uint64_t ullMs = ullTicks / ullFrequency * 1000 + ullTicks % ullFrequency * 1000 / ullFrequency;
    return static_cast<uint32_t>(ullMs);
}

// ---- profiling ------------------------------------------------------------

void fn_vProfileStartTsc(int32_t lTimer)
{
    // There is only one profile timer, so any number but 0 is ignored here and in the three
    // routines below.
    if (lTimer != 0)
        return;
    g_stProfileTimer.ulRunning = 1;
    // The low 32 bits are enough, because the unsigned subtraction at the stop gives the right
    // difference across a wrap.
    g_stProfileTimer.ulStart = static_cast<uint32_t>(w32::fn_ullHostTimeStampCounter());
}

void fn_vProfileStartClock(int32_t lTimer)
{
    if (lTimer != 0)
        return;
    g_stProfileTimer.ulRunning = 1;
    g_stProfileTimer.ulStart = g_pfnGetTimeMs();
}

int32_t fn_lProfileStopTsc(int32_t lTimer)
{
    if (lTimer != 0)
        return 0;
    g_stProfileTimer.ulRunning = 0;
    // The shift stores units of 64 ticks so that the 32-bit sum lasts longer: 6400000 ticks add
    // 100000. fn_lFrameRateFromProfile multiplies by 64 again.
    const int32_t lElapsed =
        static_cast<int32_t>(static_cast<uint32_t>(w32::fn_ullHostTimeStampCounter()) - g_stProfileTimer.ulStart) >> 6;
    g_stProfileTimer.ulAccumulated += static_cast<uint32_t>(lElapsed);
    return lElapsed;
}

int32_t fn_lProfileStopClock(int32_t lTimer)
{
    if (lTimer != 0)
        return 0;
    g_stProfileTimer.ulRunning = 0;
    const int32_t lElapsed = static_cast<int32_t>(g_pfnGetTimeMs() - g_stProfileTimer.ulStart);
    g_stProfileTimer.ulAccumulated += static_cast<uint32_t>(lElapsed);
    return lElapsed;
}

void fn_vClearProfileTimer()
{
    g_stProfileTimer = tdstProfileTimer{};
}

void fn_vToggleProfileDisplay()
{
    ++s_lProfileToggles;
    // Odd toggles give mode 1 and even ones mode 2. Hiding sets mode 0 but leaves the count alone,
    // so the next toggle continues the alternation.
    g_lProfileDisplayMode = (s_lProfileToggles & 1) ? 1 : 2;
    fn_vClearProfileTimer();
}

void fn_vHideProfileDisplay()
{
    g_lProfileDisplayMode = 0;
}

int32_t fn_lFrameRateFromProfile()
{
    // -1 means no reading: the timer is still running, or nothing was accumulated and the
    // divisions below would be by zero.
    if (g_stProfileTimer.ulRunning || g_stProfileTimer.ulAccumulated == 0)
        return -1;
    // The flag must agree with the installed stop routine, which fn_vInitProcessorTimers sees to.
    // At 600 MHz, 156250 units are 10000000 ticks and give 60; on the millisecond clock, 16 ms
    // give 62.
    if (g_bUseRdtsc)
        return static_cast<int32_t>(g_ulCpuClockHz / (static_cast<int64_t>(g_stProfileTimer.ulAccumulated) * 64));
    return static_cast<int32_t>(1000.0 / g_stProfileTimer.ulAccumulated);
}

void fn_vDisplayDebugOverlay()
{
    if (!g_bDebugDisplay)
        return;
    if (g_lHudFrameRateSwitch == 1 || g_lHudProfilerSwitch == 1) {
        // The first call with a switch on only sets the mode and clears the timer. Drawing starts
        // with the next call, when there is something measured to show.
        if (!s_bOverlayActive) {
            fn_vToggleProfileDisplay();
            s_bOverlayActive = true;
        } else {
            if (g_lHudFrameRateSwitch == 1)
                fn_vDrawFrameRate();
            // Clearing comes after drawing. The other way round the sum would be 0 and no rate
            // would ever be shown.
            fn_vClearProfileTimer();
        }
    } else if (s_bOverlayActive) {
        fn_vHideProfileDisplay();
        s_bOverlayActive = false;
    }
}

void fn_vDrawFrameRate()
{
    const int32_t lRate = fn_lFrameRateFromProfile();
    if (lRate < 0)
        return;
    char szText[32];
    std::snprintf(szText, sizeof szText, "FPS:%3d", lRate);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayForGrndPolice,
                     static_cast<tdstPolice*>(fn_p_vGetFont(fn_lFindFont("typo010"))), 10, 200, 1, szText, 255.0f, 0);
}


void fn_vResetSectionTimers()
{
    for (tdstSectionTimer& stTimer : g_a_stSectionTimers) {
        // ulPrevious and ulSmoothed are left alone, so the adaptive range keeps its history and
        // the bar its length.
        stTimer.ulAccumulated = 0;
        stTimer.ulStart = 0;
    }
}

// ---- start-up -------------------------------------------------------------

void fn_vInitProcessorTimers()
{
    // Each step needs the one before: the class decides the flag, and the flag decides both the
    // profile routines and whether the slower calibration is run.
    fn_ucDetectCpu();
    g_bUseRdtsc = fn_bCpuClassUsesRdtsc(g_ucCpuClass);
    if (g_bUseRdtsc) {
        g_pfnProfileStart = fn_vProfileStartTsc;
        g_pfnProfileStop = fn_lProfileStopTsc;
        fn_vCalibrateCpuClock();
    } else {
        g_pfnProfileStart = fn_vProfileStartClock;
        g_pfnProfileStop = fn_lProfileStopClock;
    }
}

void fn_vInitClocks(const char* szCommandLine)
{
    // The processor comes first because fn_bChooseTimer reads g_bUseRdtsc and g_ulCpuClockHz.
    fn_vInitProcessorTimers();
    fn_bChooseTimer(szCommandLine);
}

void fn_vClearTiming()
{
    g_ucCpuClass = 255;
    g_bUseRdtsc = false;
    g_ulCpuClockHz = 0;
    g_ulTicksToSixtieths = 0;
    s_ullStartCounter = 0;
    s_llQpcFrequency = 0;
    s_lProfileToggles = 0;
    s_bOverlayActive = false;
    fn_vStartTimeGetTimeClock();
    fn_vClearClocks();
    fn_vSetFrameDelta(0);
    g_stProfileTimer = tdstProfileTimer{};
    g_lProfileDisplayMode = 0;
    g_pfnProfileStart = fn_vProfileStartClock;
    g_pfnProfileStop = fn_lProfileStopClock;
    for (tdstSectionTimer& stTimer : g_a_stSectionTimers)
        stTimer = tdstSectionTimer{};
    fn_vClearDebugTimers();
}

// ---- kept routines: processor features, section timers, adaptive range ----

namespace {

bool s_bAdaptiveRange = false;
uint8_t s_ucLevelByte = 0xC0; // the two-bit level in bits 6 and 7, initially 3

constexpr int32_t k_lFullRange = 1000 << 16;
constexpr int32_t k_lShortestAdaptedRange = 200 << 16;
constexpr int64_t k_llOneAndAHalfSixtieths = 98304;      // 1.5 in 16.16
constexpr int64_t k_llGrowBelow = 98304 - 6553;          // 1.5 less 0.1, truncated

uint32_t fn_ulSectionClock()
{
    // The unit follows g_bUseRdtsc, so the flag must not change between the start and the stop of
    // a section.
    return g_bUseRdtsc ? static_cast<uint32_t>(w32::fn_ullHostTimeStampCounter()) : g_pfnGetTimeMs();
}

} // namespace

int32_t fn_lCpuHasMmxOf(bool bHasCpuid, uint32_t ulLeaf1Edx)
{
    // The answers are 1 when CPUID is not available, 2 when bit 23 reports MMX and 0 when it does
    // not.
    if (!bHasCpuid)
        return 1;
    return (ulLeaf1Edx & (1u << 23)) ? 2 : 0;
}

int32_t fn_lCpuHasMmx()
{
#if DM_HAVE_TSC
    unsigned a, b, c, d;
    // A processor without leaf 1 counts as having CPUID but no MMX, so the result is 0.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return fn_lCpuHasMmxOf(true, 0);
    return fn_lCpuHasMmxOf(true, d);
#else
    return fn_lCpuHasMmxOf(false, 0);
#endif
}

void fn_vCycleProfileDisplay()
{
    // Mode 2 is reached only with the time-stamp counter: the cycle is then 0, 1, 2, 0, and
    // otherwise 0, 1, 0.
    const int32_t lModes = g_bUseRdtsc ? 3 : 2;
    g_lProfileDisplayMode = (g_lProfileDisplayMode + 1) % lModes;
    if (g_lProfileDisplayMode != 0)
        fn_vClearProfileTimer();
}

int32_t fn_lProfileBarSegments(uint32_t ulSmoothed, int32_t lScreenWidth, int32_t* a_lEnds, int32_t lMaxSegments)
{
    if (lScreenWidth <= 0 || lMaxSegments <= 0)
        return 0;
    // A quarter of the width per sixtieth of a second; the bar stops at the edge.
    const int64_t llPerSixtieth = lScreenWidth / 4;
    // The smoothed time is 16.16 sixtieths. On a screen 640 wide a sixtieth takes 160 pixels, so
    // 98304, which is 1.5, gives a length of 240 and the segment ends 160 and 240.
    const int64_t llLength = std::min<int64_t>(static_cast<int64_t>(ulSmoothed) * llPerSixtieth >> 16, lScreenWidth);
    int32_t lCount = 0;
    for (int64_t llEnd = llPerSixtieth; lCount < lMaxSegments; llEnd += llPerSixtieth) {
        a_lEnds[lCount++] = static_cast<int32_t>(std::min(llEnd, llLength));
        // The second test covers screens less than 4 wide, where the step is 0 and the end would
        // never advance.
        if (llEnd >= llLength || llPerSixtieth == 0)
            break;
    }
    // At zero length the loop has still written one end, but the count returned is 0 and nothing
    // is drawn.
    return llLength > 0 ? lCount : 0;
}

void fn_vDrawProfileBar()
{
    constexpr int32_t k_lBarY = 20;
    constexpr uint32_t k_a_ulColour[2] = {0xFF00FF00u, 0xFFFFFF00u};
    // This value is written only by fn_vAdaptVisibilityRange, so the bar keeps its last length
    // while the adaptive range is off.
    const uint32_t ulSmoothed = g_a_stSectionTimers[1].ulSmoothed;
    int32_t a_lEnds[16];
    const int32_t lCount = fn_lProfileBarSegments(ulSmoothed, g_lScreenWidth, a_lEnds, 16);
    int32_t lStart = 0;
    for (int32_t i = 0; i < lCount; ++i) {
        // Alternating the two colours makes each full sixtieth visible as its own piece.
        const uint32_t ulColour = k_a_ulColour[i & 1];
        fn_xCall3DEngine(g_st3DEngineDll.TraceLigne, lStart, k_lBarY, a_lEnds[i], k_lBarY, ulColour, ulColour, 0);
        lStart = a_lEnds[i];
    }
    char szText[32];
    // The fraction is turned into hundredths and cut, not rounded: 98304 leaves 32768, which gives
    // 50 and the text "1.50".
    std::snprintf(szText, sizeof szText, "%u.%02u", ulSmoothed >> 16, ((ulSmoothed & 0xFFFF) * 100) >> 16);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayForGrndPolice,
                     static_cast<tdstPolice*>(fn_p_vGetFont(fn_lFindFont("typo010"))), 10, k_lBarY + 4, 1, szText,
                     255.0f, 0);
}

void fn_vStartSectionTimer(int32_t lTimer)
{
    if (lTimer < 0 || lTimer >= 8)
        return;
    g_a_stSectionTimers[lTimer].ulStart = fn_ulSectionClock();
}

int32_t fn_lStopSectionTimer(int32_t lTimer)
{
    if (lTimer < 0 || lTimer >= 8)
        return 0;
    tdstSectionTimer& stTimer = g_a_stSectionTimers[lTimer];
    // The unsigned difference holds across a wrap of the clock. The result is this span alone,
    // while ulAccumulated adds up all spans until it is cleared.
    const uint32_t ulElapsed = fn_ulSectionClock() - stTimer.ulStart;
    stTimer.ulAccumulated += ulElapsed;
    return static_cast<int32_t>(ulElapsed);
}

int32_t fn_lGetSectionTimer(int32_t lTimer)
{
    return (lTimer < 0 || lTimer >= 8) ? 0 : static_cast<int32_t>(g_a_stSectionTimers[lTimer].ulAccumulated);
}

void fn_vToggleAdaptiveRange()
{
    s_bAdaptiveRange = !s_bAdaptiveRange;
    fn_vSetAdaptiveSectorRange(s_bAdaptiveRange);
    // Switching off restores the full range, which would otherwise stay at whatever the last
    // adaptation left. Switching on starts from the current range.
    if (!s_bAdaptiveRange)
        fn_vSetVisibilityRange(k_lFullRange);
}

void fn_vAdaptVisibilityRange()
{
    if (!s_bAdaptiveRange)
        return;
    tdstSectionTimer& stTimer = g_a_stSectionTimers[1];
    // The mean with the previous sum damps a single slow frame. The addition is done in 64 bits so
    // that it cannot overflow.
    const uint64_t ullMean = (static_cast<uint64_t>(stTimer.ulAccumulated) + stTimer.ulPrevious) / 2;
    // Both branches give 16.16 sixtieths. The millisecond branch counts 16 ms as one sixtieth,
    // since 16 x 4096 is 65536, so a mean of 24 ms gives exactly 1.5.
    const int64_t llSixtieths = g_bUseRdtsc ? static_cast<int64_t>((ullMean * g_ulTicksToSixtieths) >> 16)
                                            : static_cast<int64_t>(ullMean * 4096);
    // Between 91751 and 98304 the range is left alone, which keeps it from swinging to and fro. It
    // shrinks by 8 a call but grows by only 2, so a slow scene is relieved quickly and the view
    // returns gradually.
    if (llSixtieths < k_llGrowBelow) {
        if (g_lVisibilityRange < k_lFullRange)
            fn_vSetVisibilityRange(g_lVisibilityRange + (2 << 16));
    } else if (llSixtieths > k_llOneAndAHalfSixtieths && g_lVisibilityRange > k_lShortestAdaptedRange) {
        fn_vSetVisibilityRange(g_lVisibilityRange - (8 << 16));
    }
    // The sum must be saved before it is cleared below, or the next mean would be half of the new
    // sum alone.
    stTimer.ulPrevious = stTimer.ulAccumulated;
    stTimer.ulSmoothed = static_cast<uint32_t>(llSixtieths);
    stTimer.ulAccumulated = 0;
}

void fn_vSetTwoBitLevel(uint32_t ulLevel)
{
    // Only bits 6 and 7 change and the other six are kept. The level is masked first, so 2 is
    // stored as 0x80 and 5 counts as 1.
    s_ucLevelByte = static_cast<uint8_t>((s_ucLevelByte & 0x3F) | ((ulLevel & 3) << 6));
}

void fn_vStepTwoBitLevelDown()
{
    // Adding 3 modulo 4 is one step down without going negative: 3, 2, 1, 0, then 3 again.
    fn_vSetTwoBitLevel((fn_ulGetTwoBitLevel() + 3) & 3);
}

uint32_t fn_ulGetTwoBitLevel()
{
    return s_ucLevelByte >> 6;
}

void fn_vClearDebugTimers()
{
    s_bAdaptiveRange = false;
    // The sector drawing is told as well, so that its setting and the local flag stay in step. The
    // visibility range itself is not changed here.
    fn_vSetAdaptiveSectorRange(false);
    s_ucLevelByte = 0xC0;
}
