// race/face/racescreen.h — what the HUD reads and drives of the race: the
// overlay and its transitions, the pause, the road signs, the HUD's race
// record and the hooks the HUD installs.
#pragma once
#include <cstddef>
#include <cstdint>

struct tdstPolice;

// The overlay switches.
// The HUD overlay (32-bit flags): the panel and the mirror shown, and
// whether a HUD key may switch them; the race's camera and end rules set
// both through fn_vSetHudOverlay.
extern uint32_t g_bHudOverlay;   // owned by raceoverlay.cpp
extern uint32_t g_bHudOverlayToggle;
void fn_vSetHudOverlay(bool bOn);

// The overlay transitions: the table the HUD reads the scripts into, steps
// and draws; the race's end and results pages drive its groups and texts.
constexpr int32_t k_lMaxTransitions = 200;
constexpr int32_t k_lTransitionTextSize = 256;
constexpr uint8_t k_ucTransitionStatic = 0;       // a plain text
constexpr uint8_t k_ucTransitionRectangle = 1;

// A changing value: where it is, where it starts, its step per second (all 16.16).
struct tdstTransitionValue {
    int32_t lCurrent, lStart, lStep;
};

struct tdstTransition {
    uint8_t ucKind;                     // texts: index of their variable name; 1 rectangle
    uint8_t ucGroup;
    tdstPolice* p_stFont;
    char szText[k_lTransitionTextSize];
    tdstTransitionValue stX, stY;       // position (640 x 480 space)
    tdstTransitionValue stX2, stY2;     // rectangles: the second corner
    int32_t lCentreX, lCentreY;         // texts: the point they turn around, -1 none
    tdstTransitionValue stIntensity, stScale, stAngle, stRed, stGreen, stBlue;
    int32_t lTime, lTimeStart;          // 16.16 s of change
    int32_t lLife, lLifeStart;          // after the change; -1 forever
    int32_t lSleep, lSleepStart;        // before the change
    uint8_t bActive;
};

extern tdstTransition g_a_stTransitions[k_lMaxTransitions];
extern int32_t g_lNbTransitions;
extern int32_t g_lTransitionResultsTimer;                     // 16.16 s since the race ended

// The table emptied.
void fn_vClearTransitions();
// Plain texts and rectangles of the group (0: every group) become active.
void fn_vStartTransitionGroup(int32_t lGroup);
// Every transition of the group (0: all) back to its start, inactive.
void fn_vResetTransitionGroup(int32_t lGroup);
// Copies the text into the first transition of that kind and sets its
// active flag; nothing when none has that kind.
tdstTransition* fn_p_stSetTransitionVariable(int32_t lKind, const char* szText, bool bActive);

// Overlay time texts (16.16 seconds). The split of the absolute time into
// minutes, seconds and thousandths (rounded, with carries); the text with
// minutes, seconds and thousandths in the first format, or seconds and
// thousandths in the second below a minute.
void fn_vSplitTime(int64_t llTime, uint32_t& ulMinutes, uint32_t& ulSeconds, uint32_t& ulThousandths);
void fn_vFormatTime(char* szOut, size_t ulSize, const char* szMinutesFormat, const char* szSecondsFormat,
                    int32_t lTime);

// The pause: the pause menu's record, whose pause flag the race reads; the
// pause menu and the race keys drive it.
using tdfn_vPauseEntry = void (*)();
struct tdstPauseState {
    bool bPaused, bMenu;
    int32_t lSelected, lCount;
    tdfn_vPauseEntry a_pfnEntry[4];
    char a_szEntryKey[4][8];
    int32_t lSavedFrameDelta;
    bool bPauseRequest, bEndRequest;
    int32_t a_lPauseValues[2][2];              // (0, 3) for a pause without the menu
};
extern tdstPauseState g_stPause;   // owned by racepause.cpp

// The road sign the track's events put up for the local racer; the HUD
// draws the one shown.
struct tdstRoadSigns {
    bool bOn;
    int32_t a_lTexture[9];
    float a_fU1[9], a_fV1[9], a_fU2[9], a_fV2[9];
    int32_t a_lWidth[9], a_lHeight[9];
    int32_t lShown;                     // 1-9, 0 none
    int32_t lFading;                    // the sign fading out
    int32_t lAlpha;                     // 0-255
    int32_t lTimeLeft;                  // 16.16 s
};
extern tdstRoadSigns g_stRoadSigns;   // owned by roadsigns.cpp

// "StopSignalisation": no sign shown, at once.
void fn_vStopRoadSign();

// What the HUD shows of the race and the car: filled by the race each frame
// and at race start; the HUD only reads it (and the race end's nitro lines).
constexpr int32_t k_lHudRaceMaxRacers = 22;
constexpr int32_t k_lHudRaceLapTimes = 9;

struct tdstHudRacerDot {
    int32_t lX, lY;                     // 16.16 metres
    bool bLocal;                        // the local human (not remote), drawn last
    bool bHidden;                       // a hidden car has no dot
};

// What the end of a race does with a racer's nitro.
struct tdstHudRacerNitro {
    int32_t lReserve;                   // whole units
    int32_t lStoredReserve;             // the slot's stored reserve
    int32_t lCarNitro;                  // 16.16, what the car has left
    int32_t lNitroUse;                  // whole units used in a network race
    bool bRetired;                      // retired in the current championship race
    bool bLocal;                        // this machine's player
};

struct tdstHudRaceState {
    // Game mode byte (low 3 bits): 0 single race, 1 time attack, 3 championship.
    int32_t lGameMode;
    bool bNetwork, bMaster, bInSession, bNetworkRestartAllowed;
    bool bReplay, bRecorded, bNextRaceOpen, bGhostVariant;
    bool bRaceOver, bResultsShown, bPauseRefused, bSpectatorHidesOpponents;
    bool bTwoLocalPlayers, bMirrorTrack, bMiles, bMiniMapCheatOff, bRacerSignsOn;
    bool bNoOverlays;                   // the network race shown without overlays
    bool bDamageOn, bRankingSuppressed;
    uint32_t ulDisplayOptions;          // bit 2 needle trail, bit 3 mirror allowed, bit 4 mini-map, bit 5 split
    int32_t lTrackId, lTrackLaps;
    char szTrackFile[64];               // the track file: its texture project is the name up to the first '.'
    int32_t lRacerCount;
    int32_t lPosition;                  // the player's place, 0 the leader
    int32_t lLap;                       // completed laps; -1 before the first line
    int32_t a_lLapTimes[k_lHudRaceLapTimes];   // 16.16 s, finished laps
    int32_t lLapStartTime, lRaceTime;   // 16.16 s
    int32_t lCheckpointTimeLeft;        // 16.16 s, -1 none
    bool bWrongWay;
    // The watched car.
    int32_t lSpeed;                     // 16.16 metres a second
    int32_t lEngineSpeed, lEngineMax;   // 16.16 radians a second
    int32_t lGear;                      // 0 neutral, 1-7, 8 reverse
    int32_t lNitroAmount, lNitroCapacity;   // 16.16
    int32_t lDamage;                    // 16.16
    int32_t lForwardX, lForwardY;       // 16.16, the player car's forward direction
    int32_t lPlayerX, lPlayerY;         // 16.16 metres
    // Times at the watched player's last checkpoint, 16.16 s: the player's,
    // the leader's, the car ahead's and the car behind's (-1 while that car
    // has not passed there).
    int32_t lCheckpointTime, lLeaderTime, lAheadTime, lBehindTime;
    tdstHudRacerDot a_stDots[k_lHudRaceMaxRacers];
    int32_t lDotCount;
    // The route points of the track (16.16 metres) for the mini-map.
    const int32_t* p_lRoutePoints;      // x, y pairs
    int32_t lRoutePointCount;
    tdstHudRacerNitro a_stNitro[k_lHudRaceMaxRacers];
};
extern tdstHudRaceState g_stHudRace;

// Back to the start values: no lap yet, no checkpoint time, one racer.
void fn_vClearHudRaceRecord();

// What the race needs of the HUD, installed at the HUD's init and cleared
// at its close; an empty entry does nothing.
struct tdstRaceHudHooks {
    // During the race's initialisation, into the race's memory and before
    // the renderer starts on it.
    void (*pfnLoadHud)(const char* szName);
    // "Camera Fin": the racer's end camera is reached; the flags unchanged.
    int32_t (*pfnEventCameraFin)(int32_t lEventFlags, int32_t lRacer);
};
extern tdstRaceHudHooks g_stRaceHudHooks;   // owned by hudhooks.cpp
