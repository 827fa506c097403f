// tools/dataset/race_writer.h — the race rules' and track sounds' files:
// event definitions, beacons and checkpoints, curved road patches, the start
// grid, trajectories, localised sounds and track sound events; and a track's
// set of them made from its description.
#pragma once
#include "track_generator.h"
#include "world_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Ev.Bin: per action its name (as the game registers it) and its sets, each
// the action's parameter size.
struct tdstEventDefinitionSpec {
    std::string szName;
    std::vector<std::vector<uint8_t>> a_a_ucSets;
};
std::vector<uint8_t> fn_a_ucEventDefinitionsFile(const std::vector<tdstEventDefinitionSpec>& a_stDefinitions);

struct tdstBeaconSpec {
    std::array<int32_t, 15> a_lGeometry{};   // A, B, E, F, N
    int32_t lPositive = -1, lNegative = -1;
};
struct tdstCheckpointSpec {
    int32_t lBeacon = 0;
    char cKind = 'P';
    std::array<int32_t, 3> a_lFirst{}, a_lSecond{};
    int16_t wValue = 0;
};
std::vector<uint8_t> fn_a_ucBeaconsFile(const std::vector<tdstEventNodeSpec>& a_stNodes,
                                        const std::vector<tdstBeaconSpec>& a_stBeacons,
                                        const std::vector<tdstCheckpointSpec>& a_stCheckpoints);

// bez.bin: per sector its (quadrilateral index, patch) pairs.
using tdstCurvedPatchSpec = std::pair<int32_t, std::array<float, 21>>;
std::vector<uint8_t> fn_a_ucCurvedRoadFile(const std::vector<std::vector<tdstCurvedPatchSpec>>& a_a_stSectors);

// Gri.Bin: position and direction per place.
std::vector<uint8_t> fn_a_ucGridFile(const std::vector<std::array<int32_t, 6>>& a_a_lPlaces);

struct tdstBranchSpec {
    int32_t lRoute = 0, lBlock = 0, lPoint = 0;
};
struct tdstRouteBlockSpec {
    uint8_t ucClass = 0, ucB = 0, ucC = 0;
    int32_t lValue = 0, lBend = 0, lValue2 = 0, lValueA = 0, lValueB = 0, lSpeedLimit = 0, lValue3 = 0;
    uint8_t ucNbPoints = 1;
    int32_t lFirst = 0, lPrevious = -1, lNext = -1, lAlternative = -1;
    std::vector<tdstBranchSpec> a_stBranches;
};
// Points a block of the default trajectories holds.
constexpr size_t k_ulRouteBlockPoints = 8;
struct tdstRouteSpec {
    int32_t lNumber = 0;                 // main trajectories only
    uint16_t uwLength = 0;
    int32_t lSearchBlocks = 0;
    std::vector<std::array<uint8_t, 68>> a_a_ucPoints;
    std::vector<tdstRouteBlockSpec> a_stBlocks;
};
std::vector<uint8_t> fn_a_ucTrajectoryFile(const std::vector<tdstRouteSpec>& a_stMains,
                                           const std::vector<tdstRouteSpec>& a_stShortcuts);
// A route point of the file: position, direction, speed, distance index.
std::array<uint8_t, 68> fn_a_ucRoutePoint(const std::array<int32_t, 3>& a_lPosition,
                                          const std::array<int32_t, 3>& a_lDirection, int32_t lSpeed, uint16_t uwDistance);

struct tdstTrackSoundPointSpec {
    std::string szName;
    std::array<int32_t, 7> a_lValues{};
};
std::vector<uint8_t> fn_a_ucTrackSoundPointsFile(const std::vector<tdstTrackSoundPointSpec>& a_stPoints);
std::vector<uint8_t> fn_a_ucTrackSoundEventsFile(const std::array<std::array<int32_t, 2>, 6>& a_a_lPairs,
                                                 const std::vector<int32_t>& a_lList);

// A track's race data, forward [0] and reversed [1].
struct tdstRaceData {
    std::vector<tdstEventDefinitionSpec> a_stDefinitions[2];
    std::vector<tdstEventNodeSpec> a_stNodes[2];
    std::vector<tdstBeaconSpec> a_stBeacons[2];
    std::vector<tdstCheckpointSpec> a_stCheckpoints[2];
    std::vector<std::array<int32_t, 6>> a_a_lGrid[2];
    std::vector<tdstRouteSpec> a_stMains[2], a_stShortcuts[2];
    std::vector<std::vector<tdstCurvedPatchSpec>> a_a_stCurved;
    std::vector<tdstTrackSoundPointSpec> a_stSoundPoints;
    std::array<std::array<int32_t, 2>, 6> a_a_lSoundPairs{};
    std::vector<int32_t> a_lSoundList;
};
tdstRaceData fn_stGenerateRaceData(const tdstTrackDescription& stTrack, const tdstGeneratedTrack& stGenerated);
// Appends the race files (kind, plain bytes) to a track's files.
void fn_vAddRaceFiles(const tdstTrackDescription& stTrack, const tdstGeneratedTrack& stGenerated,
                      std::vector<std::pair<long, std::vector<uint8_t>>>& a_stFiles);
