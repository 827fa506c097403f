// multiplayer/netcar.h — car states over the network: the packed 12/20-byte
// records, the unpacked samples, each remote car's ring of samples, its
// drive mode and latency windows.
#pragma once
#include <cstdint>

#include "netmsg.h"
#include "racecars.h"
#include "racetables.h"

// Every per-car array covers all racer slots a race can hold.
constexpr int k_iNetCars = k_lMaxRacers;

struct tdstNetRouteCursor {
    int32_t lSegment;
    int32_t lNode;
};

// One unpacked car state; shared with the simplified simulation.
struct tdstNetCarSample {
    int32_t lSenderTime;
    int32_t lReceiveTime;
    int32_t lDisplayTime;
    int32_t lX, lY, lZ;          // 16.16
    int32_t lSpeed;              // 16.16
    int32_t lHeading, lPitch, lRoll;
    int32_t lSpeedNegative;      // byte 10 bit 6
    int32_t lSteering;
    int32_t lInputFlag;          // byte 10 bit 4
    int32_t lNitro;              // byte 10 bit 5
    int32_t lDisplayFlag;        // byte 10 bit 7
    uint8_t ucGear;
    uint8_t ucRouteFlag;
    tdstNetRouteCursor stRouteCursor;
    tdstNetRouteCursor stMainCursor;
    uint8_t ucRouteNumber;
    int32_t a_lVelocity[3];      // units per second, 16.16
    int32_t a_lDisplacement[3];
    int32_t a_lHeadingVector[2]; // cos, sin of the heading, 16.16
};

// What a sending machine reads from one of its cars to pack it.
struct tdstNetCarState {
    int32_t lX, lY, lZ;
    int32_t lSpeed;
    int32_t lHeading, lPitch, lRoll;
    int32_t lSteering;
    int32_t lMaxSteering;
    uint8_t ucGear;              // 0-8, 8 reverse
    bool bRouteFlag;
    bool bInputFlag;             // input flags bit 4 or 9
    bool bNitroBurning;
    bool bSpeedNegative;
    bool bDisplayFlag;           // display flags bit 6
    int32_t lRouteNumber;        // 20 and above: shortcuts
    int32_t lSegment;
    int32_t lNode;
};

struct tdstJoueur;
// The state of a car simulated here, read from its participant (an empty
// state for a participant without a car).
void NetCar_ReadCarState(const tdstJoueur* p_stPlayer, tdstNetCarState* p_stState);

constexpr int k_iNetCarLongRecord = 20;
constexpr int k_iNetCarShortRecord = 12;
constexpr int32_t k_lNetHeadingRange = 205887;   // pi in 16.16
constexpr int32_t k_lNetPitchRange = 102944;     // pi / 2
constexpr int32_t k_lNetSpeedScale = 210;
constexpr int32_t k_lNetShortcutBase = 20;

int32_t NetCar_Quantise(int32_t lValue, int32_t lMin, int32_t lMax, int iBits);
int32_t NetCar_Dequantise(int32_t lCode, int32_t lMin, int32_t lMax, int iBits);

// Packing one car (always the long form when bShort is false).
void NetCar_PackRecord(int iCar, const tdstNetCarState* p_stState, uint8_t* p_ucOut, int* p_iSize, bool bShort);
void NetCar_PackState(int iParticipant, uint8_t** p_p_ucCursor, int* p_iSize, bool bShort);
int NetCar_SendStates(tdstNetGameMessage* p_stMsg);
int NetGame_SendCarStatesTask(int32_t lUser);
void NetCar_OnStates(tdstNetGameMessage* p_stMsg, int32_t lUser);
// 1 when the record was taken; iLeft is the payload left at the cursor.
int NetCar_Unpack(int32_t lTimeStamp, int32_t lReceiveTime, const uint8_t** p_p_ucCursor, int iLeft, int* p_iSize,
                  int iPlayer);

// Ring of samples: 21 slots, at most 20 usable.
constexpr int k_iNetRingSlots = 21;
struct tdstNetCarRing {
    tdstNetCarSample a_stSamples[k_iNetRingSlots];
    int32_t lPushCount;
    uint8_t ucOldest;
    uint8_t ucNext;
    uint8_t ucMarker;
};
extern tdstNetCarRing g_a_stNetCarRing[k_iNetCars];

void NetCar_RingReset(tdstNetCarRing* p_stRing);
void NetCar_RingPush(tdstNetCarRing* p_stRing, const tdstNetCarSample* p_stSample);
int NetCar_RingCount(const tdstNetCarRing* p_stRing);
void NetCar_GetLatestSamples(const tdstNetCarRing* p_stRing, const tdstNetCarSample** p_p_stPrevious,
                             const tdstNetCarSample** p_p_stNewest);
const tdstNetCarSample* NetCar_GetLatestSample(int iParticipant);
int32_t NetCar_OldestSampleTime(int iParticipant);
int NetCar_RingFind(const tdstNetCarRing* p_stRing, int32_t lTime, int32_t* p_lDifference,
                    const tdstNetCarSample** p_p_stOlder, const tdstNetCarSample** p_p_stNewer);
// Position at lTime between (or past) two samples; false when either is
// missing or the time lies more than 1000 ms away from them.
bool fn_bInterpolateCarSamples(const tdstNetCarSample* p_stOlder, const tdstNetCarSample* p_stNewer, int32_t lTime,
                               tdstNetCarSample* p_stOut);
constexpr int32_t k_lNetExtrapolateLimit = 1000;

// Drive mode and decision records.
constexpr uint8_t k_ucModeAuto = 0x01;
constexpr uint8_t k_ucModeCoherent = 0x08;
constexpr uint8_t k_ucModeWantSamples = 0x10;
constexpr uint8_t k_ucModeWantSimplified = 0x20;
constexpr uint8_t k_ucModeKeep = 0x40;
constexpr uint8_t k_ucModeSticky = 0x80;
constexpr uint8_t k_ucDriveSamples = 2;
constexpr uint8_t k_ucDriveSimplified = 3;
constexpr int k_iNetIntervals = 32;
struct tdstNetCarMode {
    uint8_t ucFlags;             // bits 1-2: drive mode
    int32_t lFitTime;            // 16.16 s
    int32_t lUnfitTime;
    int32_t lLastSenderTime;
    int32_t a_lIntervals[k_iNetIntervals];
    uint8_t ucIntervalPos;       // bits 0-5 position, bit 6 filled once
};
extern tdstNetCarMode g_a_stNetCarMode[k_iNetCars];

constexpr int k_iNetLags = 100;
struct tdstNetCarControl {
    int iSenderPlayer;
    uint8_t ucDriveMode;
    int32_t lDisplayDelay, lTargetDelay, lCoherenceDelay;
    int32_t a_lLags[k_iNetLags];
    int32_t lLagCount;
    bool bInitialised;
    int32_t a_lForward[3];
    int32_t lRingCount;
    int32_t lSampleAge;          // 16.16 s
};
extern tdstNetCarControl g_a_stNetCarControl[k_iNetCars];

void NetCar_ResetControl(int iCar);
void NetCar_ResetControls();
void NetCar_ResetAll();
void NetCar_NoteInterval(int iCar, int32_t lSenderTime);
int32_t NetCar_AverageInterval(int iCar);
void NetCar_UpdateLatency(int iCar, int32_t lRaceTimeMs, bool bImmediate);
extern int32_t g_lNetLatencyWindows;
void NetCar_SetDriveSamples(int iParticipant);
void NetCar_SetDriveSimplified(int iParticipant);
void NetCar_SwitchToSimplified(int iParticipant);
void NetCar_RefreshDriveKind(int iParticipant);
int NetCar_SetRemoteControlMode(int iKind);
void NetCar_ChooseDriveMode(int iCar, int32_t lRaceTimeMs, int32_t lFrameTime);
bool NetCar_CanSwitchToSamples(int iCar, int32_t lRaceTimeMs);
void NetCar_DriveFromSamples(int iParticipant, int32_t lRaceTimeMs);
// The physics step (of lStep) of a car driven from its samples.
void NetCar_DriveFromRing(int iParticipant, int32_t lStep);
bool NetCar_IsOnSameRoute(int iCar, const tdstNetCarSample* p_stSample);
// Diagnostic: pushes samples 10 to 230 ms into a ring and looks up a fixed
// series of times; returns how many fell between two samples.
int NetCar_RingSelfCheck();
void NetCar_UpdateRemoteCars();
// A remote car's newest sample handed to the race's simplified simulation:
// the race's record of the car told again, then the simulation takes it.
void NetCar_FeedCarSimu(int iParticipant);
uint8_t NetCar_DriveMode(int iCar);

// Helpers of the remote cars that nothing in the game calls.
int32_t NetCar_GroundDistance(const int32_t a_lA[3], const int32_t a_lB[3]);
int32_t NetCar_WindowedMinLag(int iCar, int iWindow);
int32_t NetCar_SteerTowards(int32_t lHeading, int32_t lDirection, int32_t lMaxSteering, bool bReverse);
void NetCar_ScaleByInverse(int32_t a_lVector[3], int32_t lValue);
int32_t NetCar_TimingDifference(uint32_t ulLater, uint32_t ulEarlier);
int NetCar_ClassifyRightAngle(int32_t lAngle);
