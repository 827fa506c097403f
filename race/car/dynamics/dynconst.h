// race/car/dynamics/dynconst.h — the dynamics' own literals, named once.
#pragma once
#include <cstdint>

// Angles of the body integration (radians 16.16): its own rounding of pi.
constexpr int32_t k_lBodyHalfPi = 102943;
constexpr int32_t k_lBodyPiTurn = 205886;     // the half turn of a roll past 90 degrees
constexpr int32_t k_lBodyWrapPi = 205887;     // wrap bound
constexpr int32_t k_lBodyFullTurn = 411774;
// The display's full turn and wrap bound.
constexpr int32_t k_lDisplayFullTurn = 411775;
constexpr int32_t k_lDisplayWrapPi = 205887;

constexpr int32_t k_lGravity = 642908;                // 9.81
constexpr int32_t k_lSlopeHoldSpeed = 655360;         // 10.0
constexpr int32_t k_lSuspensionSubStep = 1092;        // 1/60 s
constexpr int32_t k_lFullFlightTime = 0x20000;        // 2.0 s
constexpr int32_t k_lFlightSpeedScale = 22937600;     // 350.0
constexpr int32_t k_lAccelStepCap = 5 * 65536;        // 5.0
constexpr int32_t k_lUprightZ = 55000;                // 0.839
constexpr int32_t k_lSteepFaceCos = 42768;            // 0.653
constexpr int32_t k_lRoadFrameUpZ = 42000;            // 0.641
constexpr int32_t k_lHoverMargin = 150000;            // 2.29
constexpr int32_t k_lFallBelowSector = 10 * 65536;    // 10.0
constexpr uint32_t k_ulSectorPutBack = 0x100;
constexpr int32_t k_lUpsideGrace = 0x999;             // 0.6 s in 1/4096 s
constexpr int32_t k_lUpsideResetTime = 0x50000;       // 5.0 s
constexpr int32_t k_lMaxSpinComponent = 2000000;      // 30.5 rad/s
constexpr int32_t k_lFreeSpinLimit = 20588724;        // 100 pi
constexpr int32_t k_lToeAngle = 25736;                // 0.3927 rad
constexpr int32_t k_lToeCos = 60547, k_lToeSin = 25080;   // 22.5 degrees

// Action bits of the behaviour read by the dynamics.
constexpr uint32_t k_ulActionBrake = 0x10;
constexpr uint32_t k_ulActionNitro = 0x100;
constexpr uint32_t k_ulActionHandbrake = 0x200;

// Penetration tags of the ground contacts.
constexpr int32_t k_lPenetrationWheel = 0x8000;
constexpr int32_t k_lPenetrationBody = 20000;
