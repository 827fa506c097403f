// race/routes/trajfile.h — the opponents' trajectory file (Traj.bin, or
// RevTraj.bin on the reversed track) into the route tables.
#pragma once
#include <cstdint>
#include <vector>

constexpr long k_lTrajectoriesKind = 15, k_lTrajectoriesReversedKind = 16;

// Reads the file from the current track data folder. A main trajectory is
// kept only when its number is one of a_lRoutePicks (the loaded drivers'
// picks); the others are read and dropped so the rest stays in step.
// Shortcuts are always kept. False when the file is damaged (counts beyond
// the tables, indices outside their trajectory, more than 255 branches, cut
// short): no trajectory is then loaded. A missing file is the fatal
// "FILEIO"/"OPEN" error naming szFolder + "traj.bin".
bool fn_bReadTrajectories(const char* szFolder, bool bReversed, const std::vector<int32_t>& a_lRoutePicks);
// The same for the drivers the race has loaded (their route picks A) and
// the game mode's direction (the reverse bit of the game options).
bool fn_bReadTrajBin(const char* szFolder);
// The race's trajectories of the track (Databin\Tracks\<name>\ in the
// error text): every trajectory emptied, the file read as fn_bReadTrajBin
// reads it, then the first-point table of main trajectory 0 built. The
// memory mode is the caller's again afterwards.
void fn_vLoadTrajectories(const char* szTrackName);
