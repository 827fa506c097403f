// tools/dataset/traj_writer.h — what the opponents read of the default
// trajectories: road edges and verges from the track's widths, point
// speeds, nitro points by difficulty and for championships, a hairpin
// block with its speed limit, a stretch the car reset walks past, and
// block classes.
#pragma once
#include "race_writer.h"

#include <vector>

// a_dMainOffsets / a_dShortcutOffsets: each trajectory's offset to the left
// of the track's centre line (whole units).
void fn_vDecorateTrajectories(std::vector<tdstRouteSpec>& a_stMains, const std::vector<double>& a_dMainOffsets,
                              std::vector<tdstRouteSpec>& a_stShortcuts, const std::vector<double>& a_dShortcutOffsets,
                              const tdstTrackDescription& stTrack);

// What the default cars hold (speed units squared per metre), measured on
// the staged car: sideways in a steady turn, and braking in a straight line;
// the share of either a speed limit asks for.
constexpr double k_dCornerGrip = 6.5, k_dBrakeGrip = 5.5, k_dGripMargin = 0.8;

// Point flag bits of the trajectory file.
constexpr uint16_t k_uwRouteNitroChampionship = 1u << 4;   // point kind 1
constexpr uint16_t k_uwRouteHairpin = 2u << 4;             // point kind 2
constexpr uint16_t k_uwRouteNoReset = 1u << 10;
constexpr uint16_t k_uwRouteNitroEasy = 1u << 11, k_uwRouteNitroMedium = 1u << 12, k_uwRouteNitroHard = 1u << 13;
