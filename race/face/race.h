// race/face/race.h — what the rooms above call of the race: its frame, entering
// and leaving it, start-up and close, input, cameras, the start overlay, the
// race end and its results, replays and the game's sound.
#pragma once
#include <cstdint>

#include "win32_types.h"

// ---- The race frame ----
// The race's part of a race frame, in the frame's order.
// The game program calls them in turn and does its own work between them:
// network play acts on the race's news, the race keys, the frame clock and
// the drawing.

// The cheat codes and the records before the step; whether the race runs
// this frame (not paused, or a network race).
bool fn_bRaceFrameBegin();
// The simulation's step of a running race.
void fn_vRaceFrameStep(bool bRunning);
// The records after the step, the TV cameras, the race clock, the track's
// animations, ambience and sounds, the HUD's feed.
void fn_vRaceFrameAfterStep(bool bRunning);
// The input read, the race's rules for the frame (track logic, finish
// countdown, end of race).
void fn_vRaceFrameRules(bool bRunning);
// After the frame clock: the animated textures, the racers' timers and, in
// a network race, the race's clock from the session's time (ms).
void fn_vRaceFrameLate(bool bRunning, int32_t lNetTimeMs);
// The pause menu's end of the race asked, and the demo cameras.
void fn_vRaceFrameEnd();

// ---- Entering and leaving a race ----
// Entering a race, in the game program's order around its own memory and HUD
// work: the pilots, options and racers set up; the race memory the chosen
// cars and track need (bytes, before the program's margin); once the race
// has started, the car library's entry and no neighbours from the settling;
// the local players' cameras behind their cars.
void fn_vPrepareRace();
uint32_t fn_ulRaceMemoryEstimate();
void fn_vRaceEntered();
void fn_vPlaceRaceCameras();
// Leaving it: the routes and beacons lay in the race's memory, now freed.
void fn_vLeaveRace();

// ---- The program's instance handle: the start-up sets it ----
extern HINSTANCE g_hInstance;
void fn_vSetAppInstance(HINSTANCE hInstance);

// ---- The race's cameras: the frame's update and the racer a view watches ----
struct tdstCar;
// The car record a camera follows; null outside the car table.
const tdstCar* fn_p_stCameraCar(int32_t lCar);
// Returns the number of viewports updated (1 or 2).
int32_t fn_vUpdateCameras();
// View lRow follows racer lSlot (the next racing one when it has finished
// and is not a local human) once key ucKey is released.
void fn_vWatchRacer(uint8_t ucSlot, int32_t lRow, uint8_t ucKey);

// ---- Cheat codes: keys typed on the window thread, compared on the game thread ----
extern uint8_t g_ucCheatDemoKey;            // the in-race key handing the car to the computer
void fn_vInitCheatCodes();
// Window thread: one typed key (scan code).
void fn_vCheatKeyTyped(uint8_t ucScanCode);
// Game thread, once a frame in races and menus.
void fn_vCheckCheatCodes();
// No typed key waiting for the comparison: the game thread's start.
void fn_vClearKeyTyped();
// The debug display a code toggles; the frame profile shows with it.
extern bool g_bDebugDisplay;
void fn_vSetDebugDisplay(bool bOn);

// ---- Event actions: the vocabulary of the tracks' event chains ----
struct tdstEventNode;
struct tdstAnim3D;
// A timed event of an animated object: the chain with only the object set.
void fn_vRunTimedEventChain(tdstEventNode* p_stFirst, tdstAnim3D* p_stAnim);
// No registered action: the game core's init and close.
void fn_vClearEventActions();
// The 54 actions at game-thread start, in registration order, then sorted
// by name; the track's event lists emptied.
void fn_vRegisterEventActions();

// ---- The input layer: the operations the game reaches its devices through ----
struct tdstDInputDevice;
// Every operation answers 0 on success, 1 on failure.
struct tdstInputOps {
    LONG (*p_fn_lInit)();
    LONG (*p_fn_lShutdown)();
    LONG (*p_fn_lRedetectJoysticks)();
    LONG (*p_fn_lReset)();
    LONG (*p_fn_lReadAll)();
    LONG (*p_fn_lReadJoysticks)();
    LONG (*p_fn_lReadKeyboard)();
    LONG (*p_fn_lReadMouse)();
    LONG (*p_fn_lPlayEffect)(tdstDInputDevice* p_stJoystick, LONG lStrength, LONG lControlPlayer);
    LONG (*p_fn_lStopEffect)(tdstDInputDevice* p_stJoystick);
    LONG (*p_fn_lStartAllFF)();
    LONG (*p_fn_lStopAllFF)();
};
extern tdstInputOps g_stInputOps; // owned by inputops.cpp
// Fills the operations and clears every reference; loads nothing.
void fn_vInstallInputOps(HWND hMainWindow);
// The input layer's life: init puts the wrapper binding, the operations,
// the control players and bindings and the menus' joystick keys back to
// their start (the wrapper reset and forgotten, so the next Init loads and
// binds afresh). The game core's close runs it as the layer's close. The
// fatal handler is installed after init.
void fn_vInitInputLayer();

// ---- The menus' joystick keys ----
// Once per menu frame: reads every device, then sends the joysticks'
// events to the menus.
void fn_vJoysticksToMenuKeys();

// ---- Control players: the default controls, the menus' devices, the keyboard layout ----
struct tdstMenuSettings;
// Engine start: layout, input Init (failure is fatal), player 1's defaults.
void fn_vSetDefaultControls();
// The wrapper's joysticks into the menu settings (at most 16, cut to fit).
void fn_vFillMenuInputDevices(tdstMenuSettings& stSettings);
void fn_vInitKeyboardLayout();
// Where a failing input start goes: the game's fatal error routine unless
// a test records it instead; null restores it.
typedef void (*tdfn_vInputFatal)(const char* szText);
void fn_vSetInputFatalHandler(tdfn_vInputFatal pfnFatal);

// ---- Force feedback ----
// Module levels set by the network set-up; nothing reads them.
void fn_vResetLevelDefaults();

// ---- The track loaders' life: the game core's start and close ----
void fn_vInitLoaders();

// ---- A race's initialisation ----
// The game thread's start: the difficulty bits cleared, the race-type
// values 0 and 1.
void fn_vResetRaceFlags();

// ---- A prepared race made ready to run ----
// The cars placed, their damage restored, two settling passes of about
// 2.0 s each (the first only while an opponent speed curve is incomplete).
void fn_vSettleRaceStart();
// The main race view handed to the renderer (its index; -1 before a start).
extern int32_t g_lMainViewport;
// Returns 1 (0 when the track cannot be loaded): the race initialised, its participants bound, the main view
// opened on the renderer, the cars settled. A renderer that set another
// size than asked warns once and that size is used from then on.
int32_t fn_vStartRace();

// ---- Leaving the menus for a race ----
// What the menu results chose goes into the racer table, the car id and the
// track name. Run by the race request after the menu results.
void fn_vHandOverRace();

// ---- The start overlay and the start sequence that holds the cars ----
extern uint8_t g_ucStartIntroPhase;
// 1 while the start sequence holds the cars, else 0.
extern int32_t g_lStartSequenceState;     // 1 load, 2 wait, 3 play, 4 finished
// No start sequence holds the cars (the intro is not shown).
void fn_vReleaseStartSequence();
void fn_vArmStartIntro();
// The overlay texture of startintro.bin.
extern int32_t g_lStartIntroTexture;    // -1 none
// The overlay quad while the animation plays.
void fn_vDrawStartIntro(int32_t lScreenWidth);
// Race start: time attack marks the countdown finished; the fly-over style
// starts only when selected.
void fn_vStartIntroSequence();
void fn_vUpdateCountdown(int32_t lRacers);
void fn_vStartIntroNoOp();

// ---- The HUD's feed ----
// The track's part at race start (mini-map route, track file, unit and mode).
void fn_vFeedHudTrackState();

// ---- Which racer a view watches ----
// The racer itself while it races, else the next one.
uint8_t fn_ucWatchableRacer(uint8_t ucSlot);
// The chase type a two-player camera key steps to: 3, 4, 5, then 3 again;
// one player always gets 3.
int32_t fn_lNextChaseType(int32_t lType, bool bTwoLocalPlayers);

// ---- Leaving a race ----
void fn_vQuitRace();           // state 13

// ---- The records: the menus' ghost choice, the replay of a finished race ----
// The menus' ghost choice: entry lChoice (0-4) of the menu track record's
// normal or reversed ghost list becomes the chosen file; none for another
// choice or an empty entry.
void fn_vChooseMenuGhost(const uint8_t* p_ucMenuTrackRecord, int32_t lChoice, bool bReverse);
// A replay of the finished race is playing (its restart keeps the results).
bool fn_bReplayingFinishedRace();

// ---- The race end ----
void fn_vPlayerFinished(int32_t lRacer, uint8_t ucStatus);
void fn_vCloseRaceResults();
// The race is over for this machine.
bool fn_bRaceOver();
// The local player's race is over, or the local racer has finished.
bool fn_bLocalRaceOver();

// ---- The results pages ----
// Moves to the next (1) or previous (-1) page and shows it; bShow starts
// the pages at the race's end.
void fn_vShowRaceResults(bool bShow, int32_t lDirection);
// The condition and tyre wear of the followed car on the HUD.
void fn_vDisplayDamagePercent();

// ---- Replays: the car samples a played-back or remote car is placed from ----
struct tdstJoueur;
struct tdstCarSample {
    uint32_t ulTime;                    // ms of the recording clock
    int32_t a_lPosition[3];             // 16.16
    int32_t a_lDirection[3];            // unit heading in the ground plane
    int32_t a_lVelocity[3];             // 16.16 per second
    int32_t a_lPreviousVelocity[3];
    int32_t lHeading;                   // 16.16 radians
    int32_t lPitch;
    int32_t lRoll;
    uint8_t ucFlags;                    // bits 0-3 gear, 4-5 gear change, 6 brake lights, 7 nitro
    uint8_t ucFlags2;                   // bit 0 copied from the later sample
    int32_t lEngineSpeed;
    int32_t lSteering;
    int32_t lDriftCosine;
    int32_t a_lAcceleration[3];
};
tdstCarSample* fn_p_stGetCarSample(int32_t lParticipant);
// A whole race is shown from its recording (the playback block holds every
// car and is valid): no skid marks, no collisions with animated objects.
bool fn_bReplayingWholeRace();
// What a replay of the finished race changes on every racer: kept before it,
// put back after.
void fn_vSaveCarsState();
void fn_vRestoreCarsState();
// A sample's engine speed from the car's dynamics.
int32_t fn_lSampleEngineSpeed(const tdstJoueur* p_stPlayer, const tdstCarSample& stSample);
// The physics step of a played-back car: placed from its car sample.
void fn_vReplayCarControl(tdstJoueur* p_stPlayer, int32_t lStep);

// ---- The on-road order ----
// On-road order swaps with the neighbours ahead / behind.
void fn_vRaceOrderMoveUp(int32_t lRacer);
void fn_vRaceOrderMoveDown(int32_t lRacer);
int32_t fn_lRacerAtNextPosition(int32_t lPosition);
int32_t fn_lRacerAtPreviousPosition(int32_t lPosition);
int32_t fn_lGetRacerPosition(int32_t lRacer);

// ---- The game's sound: start-up and close, music, the cars' sounds ----
// Music may play (the main INI's PlayMusic, when only the music bank ships).
extern bool g_bSndMusicAllowed;
void fn_vInitGameSound();
void fn_vCloseGameSound();
void fn_vStopAllCarSounds();
