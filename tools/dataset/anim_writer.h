// tools/dataset/anim_writer.h — a track's animation files: the models and
// their recorded animations (animodel.bin, animoder.bin) and the animated
// objects and sectors placed on the track (animpos.bin, animposr.bin), with
// the default data of the two default tracks.
#pragma once
#include "world_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct tdstGeneratedTrack;

constexpr long k_lKindAnimModel = 19, k_lKindAnimModelReversed = 20, k_lKindAnimPositions = 21,
               k_lKindAnimPositionsReversed = 22;

struct tdstAnimModelSpec {
    std::string szName;
    std::string szSetName = "day";
    std::vector<tdstObjectSpec> a_stObjects;
};

// One transform: orientation row by row, then the position (16.16).
struct tdstAnimTransformSpec {
    std::array<int32_t, 9> a_lOrientation{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    std::array<int32_t, 3> a_lPosition{};
};

struct tdstAnimationSpec {
    int32_t lFrames = 0, lPerFrame = 0;
    std::vector<tdstAnimTransformSpec> a_stTransforms;   // lFrames x lPerFrame
    int32_t lFps = 10, lVariant = 2, lModel = 0;
};

struct tdstSectorAnimKeySpec {
    int32_t lDx = 0, lDy = 0, lDz = 0, lAngle = 0;
    uint32_t ulFlags = 0;
    int32_t lDuration = 0;
};

struct tdstAnimatedSectorSpec {
    int32_t lSector = 0, lRunning = 1, lCarriesCars = 0, lMovesGeometry = 1, lLoop = 1;
    std::array<int32_t, 10> a_lObjects{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<tdstSectorAnimKeySpec> a_stKeys;
};

struct tdstAnimObjectSpec {
    int32_t lAlwaysVisible = 0, lAnimation = 0;
    std::array<int32_t, 3> a_lPosition{};
    std::array<int32_t, 9> a_lOrientation{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    uint32_t ulFlags = 0;
    std::vector<std::pair<int32_t, int32_t>> a_stEvents;   // event node, frame
    int32_t lCollision = 0, lLight = 0, lSpare = 0;
    std::vector<std::array<int32_t, 8>> a_a_lPoints;
};

struct tdstAnimPositionsSpec {
    std::vector<tdstEventNodeSpec> a_stNodes;
    std::vector<tdstAnimatedSectorSpec> a_stSectors;
    std::vector<tdstAnimObjectSpec> a_stObjects;
    std::vector<std::array<int32_t, 20>> a_a_lSectorLists;   // 1-based object numbers, 0 none
};

std::vector<uint8_t> fn_a_ucAnimModelFile(const std::vector<tdstAnimModelSpec>& a_stModels,
                                          const std::vector<tdstAnimationSpec>& a_stAnimations);
std::vector<uint8_t> fn_a_ucAnimPositionsFile(const tdstAnimPositionsSpec& stPositions);

// The 1-based number of the first crate among a decor's collidable objects,
// 0 when there is none.
int32_t fn_lFirstCrate(const tdstDecorSpec& stDecor);

// A track's default animations: a flag marshal (two objects, a looping wave
// with a timed restart at its last frame), a barrier held until an event
// restarts it (it holds again at its end), and the track's animated sector:
// the turning sign when the track has one, else a lift bridge over the river
// that carries the cars. The marshal and the barrier stand at the start
// line, the same both ways round, and above the start line a launcher whose
// last frame throws a crate ("Create Obj").
struct tdstTrackAnimationsSpec {
    std::vector<tdstAnimModelSpec> a_stModels;
    std::vector<tdstAnimationSpec> a_stAnimations;
    tdstAnimPositionsSpec stPositions;
};
tdstTrackAnimationsSpec fn_stDefaultTrackAnimations(const tdstGeneratedTrack& stTrack);
