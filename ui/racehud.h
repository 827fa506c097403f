// ui/racehud.h — the in-race HUD: position, lap, lap and checkpoint times by
// game mode, radar results, speedometer and rev counter with their needles,
// gear, nitro bar, road signs, mini-map, wrong-way sign and mirror label,
// then the overlay transitions and the pause menu; and the time texts.
#pragma once
#include "racescreen.h"

#include <cstddef>
#include <cstdint>

// The HUD switches (F4, F6, F7) and the mirror.
struct tdstHudSwitches {
    bool bLapTimes, bGaps, bMirror;
};
extern tdstHudSwitches g_stHudSwitches;   // owned by racehud.cpp
// The HUD overlay switches are the race's (racescreen.h).
// The debug overlay's frame-rate and profiler switches (0 off, 1 on).
extern int32_t g_lHudFrameRateSwitch;
extern int32_t g_lHudProfilerSwitch;
constexpr float k_fHudAlpha = 255.0f;

// The named elements, found once per race (-1 when absent).
struct tdstRaceHudElements {
    int32_t lPauseFrame, lPauseTitle, a_lPauseEntries[4];
    int32_t a_lPauseKeyLines[4];                    // the driving keys; -1 where the layout has none
    int32_t lPauseKeysFrame;                        // the dark behind them; -1 where the layout has none
    int32_t a_lGapFades[3], a_lGapTexts[3];         // First, Next, Prev
    int32_t lRadarBox, lRadarBox2, lRadarBoxMph, lRadarBoxMph2, lRadarBox2Mph, lRadarBoxMin;
    int32_t lLastRadar, lLastRadarSpeed, lLastRadarKmh, lNextRadar, lNextRadarSpeed, lNextRadarKmh, lThisRadarSpeed;
    int32_t lCheckPointBox, lPosBox, a_lLapBoxes[9], lMapBox;
    int32_t lPos, lPosition, lLap, lTour, lCommunLap, lChampPosition, lChampPosTotal;
    int32_t lSpeedometre, lRPMometre, lGear, lMirror, lMask;
    int32_t a_lLapTimes[9];
    int32_t lDistanceInfosFade, lStandardFade;
};
extern tdstRaceHudElements g_stRaceHudElements;

// Binds the named elements of the loaded layout.
void fn_vBindRaceHudElements();
// Race set-up, after the layout is loaded.
void fn_vInitHudForRace();
// Race restart: gauges, gap display and signs back to the start.
void fn_vResetHudState();
// Once per race frame and HUD view.
void fn_vDisplayHud(int32_t lPlayer, int32_t lView);
// Checkpoint and lap callbacks: asks for the gap display (the first call
// after a reset is ignored).
void fn_vFlashCheckpointHud();
// The radar event actions: speeds in km/h, a 5-second blink, the minimum flag.
void fn_vSetRadarHudTexts(int32_t lIgnored, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink,
                          int32_t lMinimum);
// After a race call (its start, restart or step): what it told the HUD,
// applied in the order it happened, then the record's HUD part cleared.
void fn_vApplyRaceHudEvents();
// "Camera Fin": marks the racer of the car that set the event off as having
// reached the end camera; the event's flags unchanged.
int32_t fn_lEventCameraFin(int32_t lEventFlags, int32_t lRacer);
void fn_vShowHud(bool bShown);
void fn_vResetCheckpointGaps();
void fn_vResetHudLapValues();
// The damage watch starts again from the watched car's damage.
void fn_vResetDamageWatch();

// Time texts (16.16 seconds), bounded by ulSize. Signed: "+" or "-", then
// the format with minutes, seconds and hundredths. Plain: fn_vFormatTime
// (racescreen.h).
void fn_vFormatSignedTime(char* szOut, size_t ulSize, const char* szFormat, int32_t lTime);
// Lap times: no sign (they are never negative).
void fn_vFormatLapTime(char* szOut, size_t ulSize, uint32_t ulTime);
// "(-%s)" or "(+%s)" around a signed time.
void fn_vFormatSignedTimeInParentheses(char* szOut, size_t ulSize, int32_t lTime);
// "%ld LAP" / "%ld LAPS", or for a negative count a time ("%u:%02u.%03u" / "%u.%03u").
void fn_vFormatLapsOrTime(char* szOut, size_t ulSize, int32_t lCount, int32_t lTime);
// Hours, minutes and seconds of whole seconds, with or without the hours.
void fn_vFormatClock(char* szOut, size_t ulSize, uint32_t ulSeconds, bool bHours);
void fn_vUpperCopy(char* szOut, size_t ulSize, const char* szText);
// The signed time with the sign only when negative.
void fn_vFormatSignedTimeNegativeOnly(char* szOut, size_t ulSize, const char* szFormat, int32_t lTime);
