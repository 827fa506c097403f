// ui/hudconst.h — the HUD's fixed numbers, all 16.16: unit changes, angles
// and times the gauges, transitions and blinks are built on.
#pragma once
#include <cstdint>

constexpr int32_t k_lHudKmhPerMs = 235930;          // 3.6: metres a second to km/h
constexpr int32_t k_lHudMphPerMs = 147457;          // 2.25: metres a second to mph
constexpr int32_t k_lHudTwoPi = 411774;             // radians a turn
constexpr int32_t k_lHudDegreesPerRadian = 3754936; // 57.2958
constexpr int32_t k_lHudQuarterTurn = 102943;       // pi / 2
constexpr int32_t k_lHudHalfTurn = 205887;          // pi
constexpr int32_t k_lHudResultsPageTime = 1000752;  // about 15.3 s before the results page on
constexpr int32_t k_lHudRadarBlinkTime = 27524;     // 0.42 s a blink
constexpr int32_t k_lHudMinute = 3932160;           // 60 s
constexpr int32_t k_lHudOne = 65536;
