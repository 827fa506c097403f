// tools/dataset/anim_writer.cpp — animodel.bin and animpos.bin.
#include "anim_writer.h"
#include "track_generator.h"

#include "byteio.h"
#include "eventactions.h"

#include <algorithm>
#include <cmath>

namespace {

// A bar of model 1 that rises by lStep a frame, one transform per frame.
tdstAnimationSpec fn_stRisingBar(int32_t lFrames, int32_t lFps, int32_t lStep)
{
    tdstAnimationSpec st;
    st.lFrames = lFrames;
    st.lPerFrame = 1;
    st.lFps = lFps;
    st.lModel = 1;
    for (int32_t f = 0; f < lFrames; ++f) {
        tdstAnimTransformSpec stBar;
        stBar.a_lPosition = {0, 0, f * lStep};
        st.a_stTransforms.push_back(stBar);
    }
    return st;
}

constexpr int32_t k_lOne = 0x10000;
constexpr int32_t k_lTwoPi = 411775;   // 2 pi in 16.16
constexpr uint32_t k_ulAxisZ = 16;
constexpr uint32_t k_ulAccelerating = 1, k_ulDecelerating = 2;
constexpr uint32_t k_ulStarted = 1, k_ulHold = 2, k_ulLoop = 16, k_ulRaceMode1 = 128;

tdstObjectSpec fn_stMoved(tdstObjectSpec st, int32_t x, int32_t y, int32_t z)
{
    for (auto& a_l : st.a_a_lVertices) {
        a_l[0] += x;
        a_l[1] += y;
        a_l[2] += z;
    }
    return st;
}

// Halfway between two points of the start line's cross-section (across a
// verge).
std::array<int32_t, 3> fn_a_lBetween(const tdstGeneratedTrack& stTrack, size_t a, size_t b)
{
    const auto& a_lA = stTrack.a_a_lStartLine.at(a);
    const auto& a_lB = stTrack.a_a_lStartLine.at(b);
    return {int32_t((int64_t(a_lA[0]) + a_lB[0]) / 2), int32_t((int64_t(a_lA[1]) + a_lB[1]) / 2),
            int32_t((int64_t(a_lA[2]) + a_lB[2]) / 2)};
}

// On the start line, dOut metres beyond the road's edge (point iRoad) toward
// the verge's outer edge (point iVerge), at most at it.
std::array<int32_t, 3> fn_a_lBesideRoad(const tdstGeneratedTrack& stTrack, size_t iRoad, size_t iVerge, double dOut)
{
    const auto& a_lRoad = stTrack.a_a_lStartLine.at(iRoad);
    const auto& a_lVerge = stTrack.a_a_lStartLine.at(iVerge);
    const double dVerge = std::hypot(double(a_lVerge[0] - a_lRoad[0]), double(a_lVerge[1] - a_lRoad[1])) / k_lOne;
    const double t = dVerge > 0.0 ? std::min(1.0, dOut / dVerge) : 0.0;
    std::array<int32_t, 3> a_l{};
    for (size_t k = 0; k < 3; ++k) a_l[k] = int32_t(a_lRoad[k] + std::llround((int64_t(a_lVerge[k]) - a_lRoad[k]) * t));
    return a_l;
}

} // namespace

int32_t fn_lFirstCrate(const tdstDecorSpec& stDecor)
{
    for (size_t i = 0; i < stDecor.a_stCollidables.size(); ++i) {
        const int32_t lModel = stDecor.a_stCollidables[i].lModel;
        if (lModel >= 0 && size_t(lModel) < stDecor.a_stModels.size() &&
            stDecor.a_stModels[size_t(lModel)].stObject.szName == "crate")
            return int32_t(i + 1);
    }
    return 0;
}

std::vector<uint8_t> fn_a_ucAnimModelFile(const std::vector<tdstAnimModelSpec>& a_stModels,
                                          const std::vector<tdstAnimationSpec>& a_stAnimations)
{
    ByteWriter stOut;
    stOut.s32(int32_t(a_stModels.size()));
    for (const tdstAnimModelSpec& stModel : a_stModels) {
        fn_vPutDataString(stOut, stModel.szName);
        fn_vPutDataString(stOut, stModel.szSetName);
        stOut.s32(int32_t(stModel.a_stObjects.size()));
        for (const tdstObjectSpec& stObject : stModel.a_stObjects) fn_vPutObject3D(stOut, stObject);
    }
    stOut.s32(int32_t(a_stAnimations.size()));
    for (const tdstAnimationSpec& stAnimation : a_stAnimations) {
        stOut.s32(stAnimation.lFrames);
        stOut.s32(stAnimation.lPerFrame);
        for (const tdstAnimTransformSpec& stT : stAnimation.a_stTransforms) {
            for (int32_t l : stT.a_lOrientation) stOut.s32(l);
            for (int32_t l : stT.a_lPosition) stOut.s32(l);
        }
        stOut.s32(stAnimation.lFps);
        stOut.s32(stAnimation.lVariant);
        stOut.s32(stAnimation.lModel);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucAnimPositionsFile(const tdstAnimPositionsSpec& stPositions)
{
    ByteWriter stOut;
    fn_vPutEventNodeList(stOut, stPositions.a_stNodes);
    stOut.s32(int32_t(stPositions.a_stSectors.size()));
    for (const tdstAnimatedSectorSpec& stSector : stPositions.a_stSectors) {
        for (int32_t l : {stSector.lSector, stSector.lRunning, stSector.lCarriesCars, stSector.lMovesGeometry,
                          int32_t(stSector.a_stKeys.size()), stSector.lLoop})
            stOut.s32(l);
        for (int32_t l : stSector.a_lObjects) stOut.s32(l);
        for (const tdstSectorAnimKeySpec& stKey : stSector.a_stKeys)
            for (int32_t l : {stKey.lDx, stKey.lDy, stKey.lDz, stKey.lAngle, int32_t(stKey.ulFlags), stKey.lDuration})
                stOut.s32(l);
    }
    stOut.s32(int32_t(stPositions.a_stObjects.size()));
    for (const tdstAnimObjectSpec& stObject : stPositions.a_stObjects) {
        stOut.s32(stObject.lAlwaysVisible);
        stOut.s32(stObject.lAnimation);
        for (int32_t l : stObject.a_lPosition) stOut.s32(l);
        for (int32_t l : stObject.a_lOrientation) stOut.s32(l);
        stOut.s32(int32_t(stObject.ulFlags));
        stOut.s32(int32_t(stObject.a_stEvents.size()));
        for (const auto& [lNode, lFrame] : stObject.a_stEvents) {
            stOut.s32(lNode);
            stOut.s32(lFrame);
        }
        for (int32_t l : {stObject.lCollision, 0, stObject.lLight, stObject.lSpare}) stOut.s32(l);
        stOut.s32(int32_t(stObject.a_a_lPoints.size()));
        for (const auto& a_l : stObject.a_a_lPoints)
            for (int32_t l : a_l) stOut.s32(l);
    }
    stOut.s32(int32_t(stPositions.a_a_lSectorLists.size()));
    for (const auto& a_l : stPositions.a_a_lSectorLists)
        for (int32_t l : a_l) stOut.s32(l);
    return stOut.take_buffer();
}

tdstTrackAnimationsSpec fn_stDefaultTrackAnimations(const tdstGeneratedTrack& stTrack)
{
    tdstTrackAnimationsSpec st;
    // The marshal: a post and a flag above it.
    tdstAnimModelSpec stMarshal;
    stMarshal.szName = "marshal";
    stMarshal.a_stObjects = {fn_stBox("body", "c0c0c0", 1, k_lOne / 4, 2 * k_lOne),
                             fn_stMoved(fn_stBox("flag", "banner", 4, k_lOne / 2, k_lOne / 2), k_lOne / 2, 0, 0)};
    tdstAnimModelSpec stBarrier;
    stBarrier.szName = "barrier";
    stBarrier.a_stObjects = {fn_stBox("bar", "wall", 4, k_lOne / 4, k_lOne)};
    st.a_stModels = {stMarshal, stBarrier};

    // The wave: ten frames, the flag rising and falling on its post.
    tdstAnimationSpec stWave;
    stWave.lFrames = 10;
    stWave.lPerFrame = 2;
    stWave.lFps = 10;
    stWave.lModel = 0;
    for (int32_t f = 0; f < stWave.lFrames; ++f) {
        tdstAnimTransformSpec stBody, stFlag;
        const int32_t lUp = f < 5 ? f : 10 - f;
        stFlag.a_lPosition = {0, 0, 2 * k_lOne + lUp * (k_lOne / 4)};
        // The flag swings a little: its x axis leans towards y.
        stFlag.a_lOrientation = {k_lOne, lUp * (k_lOne / 16), 0, -lUp * (k_lOne / 16), k_lOne, 0, 0, 0, k_lOne};
        stWave.a_stTransforms.push_back(stBody);
        stWave.a_stTransforms.push_back(stFlag);
    }
    // The barrier lifts in eight frames.
    const tdstAnimationSpec stLift = fn_stRisingBar(8, 8, k_lOne / 4);
    // The launcher's bar rises over twelve seconds, past the start sequence:
    // its crate flies once the grid has driven off.
    const tdstAnimationSpec stLaunch = fn_stRisingBar(12, 1, k_lOne / 8);
    st.a_stAnimations = {stWave, stLift, stLaunch};

    tdstAnimPositionsSpec& stPos = st.stPositions;
    // The marshal's timed event must not restart its wave (a restart at its
    // last frame would skip frame 0 of every later loop): an owner action,
    // which an object's chain (no owner) passes over.
    stPos.a_stNodes = {{fn_lEventActionNumber("Aff Env ON"), 0, -1},
                       {fn_lEventActionNumber("Bloque Anim"), 0, -1},
                       {fn_lEventActionNumber("Create Obj"), 0, -1}};
    // Both stand at the start line, the marshal on its left verge, the
    // barrier on its right one. The marshal stands close to the road's edge:
    // the grid must see its flag however wide the run-off.
    tdstAnimObjectSpec stMarshalAt;
    stMarshalAt.lAnimation = 0;
    stMarshalAt.a_lPosition = fn_a_lBesideRoad(stTrack, 2, 1, 2.0);
    stMarshalAt.ulFlags = k_ulStarted | k_ulLoop | k_ulRaceMode1;
    stMarshalAt.a_stEvents = {{0, 9}};
    stMarshalAt.a_a_lPoints = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, k_lOne, 0, k_lOne / 2, 0}};
    tdstAnimObjectSpec stBarrierAt;
    stBarrierAt.lAnimation = 1;
    stBarrierAt.a_lPosition = fn_a_lBetween(stTrack, 3, 4);
    stBarrierAt.ulFlags = k_ulStarted | k_ulHold;
    stBarrierAt.a_stEvents = {{1, -1}};
    stBarrierAt.lLight = 1;
    // A launcher on a gantry 5.0 over the middle of the start line: its bar
    // rises once and, at its last frame, throws the first crate of the
    // track's collidable objects up from there (the forward decor's number;
    // the reversed file takes its own decor's).
    tdstAnimObjectSpec stLauncherAt;
    stLauncherAt.lAnimation = 2;
    stLauncherAt.a_lPosition = fn_a_lBetween(stTrack, 2, 3);
    stLauncherAt.a_lPosition[2] += 5 * k_lOne;
    stLauncherAt.ulFlags = k_ulStarted;
    stLauncherAt.a_stEvents = {{2, -1}};
    stLauncherAt.lCollision = fn_lFirstCrate(stTrack.a_stDecor[0]);
    stPos.a_stObjects = {stMarshalAt, stBarrierAt};
    if (stLauncherAt.lCollision > 0) stPos.a_stObjects.push_back(stLauncherAt);

    tdstAnimatedSectorSpec stSector;
    if (stTrack.lSignSector >= 0) {
        stSector.lSector = stTrack.lSignSector;
        stSector.a_stKeys = {{0, 0, 0, k_lTwoPi, k_ulAxisZ, 4 * k_lOne}};
    } else if (stTrack.lBridgeSector >= 0) {
        stSector.lSector = stTrack.lBridgeSector;
        stSector.lCarriesCars = 1;
        stSector.a_stKeys = {{0, 0, 2 * k_lOne, 0, k_ulDecelerating, 3 * k_lOne},
                             {0, 0, 0, 0, 0, 2 * k_lOne},
                             {0, 0, -2 * k_lOne, 0, k_ulAccelerating, 3 * k_lOne},
                             {0, 0, 0, 0, 0, 4 * k_lOne}};
    }
    if (!stSector.a_stKeys.empty()) stPos.a_stSectors.push_back(stSector);

    // Seen from the start line's sector and its two neighbours: from the grid
    // either way round and as the cars drive off.
    const int32_t lRoad = stTrack.lRoadSectors;
    stPos.a_a_lSectorLists.assign(stTrack.a_stSectors.size(), std::array<int32_t, 20>{});
    for (int32_t d : {-1, 0, 1})
        if (lRoad > 0)
            stPos.a_a_lSectorLists[size_t((stTrack.lStartSector + d + lRoad) % lRoad)] = {1, 2, int32_t(stPos.a_stObjects.size()) > 2 ? 3 : 0};
    return st;
}
