// race/replay.cpp — sample packing, interpolation, damage events, the
// recording's start and rewind and the kept time-attack lap.
#include "replay.h"
#include "drivers.h"
#include "cheats.h"
#include "records.h"

#include "car.h"
#include "carcatalogue.h"
#include "options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

tdstCarSample g_a_stCarSamples[k_lNbCarSamples] = {};
// The record clock stamps the damage events. The record clock and sample timer go back to zero
// with the recording, the play clock with the playback, so rewinding one block leaves the other's
// timing alone.
int32_t g_lReplayRecordClock = 0, g_lReplaySampleTimer = 0, g_lReplayPlayClock = 0;
bool g_bReplayActive = false, g_bReplayEnded = false;

// Both bits must be set. A time-attack ghost is marked with REPLAY_FLAG_SINGLE_GHOST in place of
// the all-cars flag, so it does not count as a whole race.
bool fn_bReplayingWholeRace()
{
    constexpr uint32_t ulWhole = REPLAY_FLAG_ALL_CARS | REPLAY_FLAG_VALID;
    return (g_stReplayPlayback.stHeader.ulFlags & ulWhole) == ulWhole;
}
// The last damage level logged per racer and part. fn_vRecordDamageEvents compares against it, so
// only changes become events.
uint8_t g_a_ucRecordedPartLevels[22][18] = {};

namespace {

// Corrects by a single turn at most. That is enough for the difference of two angles that each lie
// within half a turn of zero.
int32_t fn_lWrapOnce(int32_t lAngle)
{
    if (lAngle > k_lPi) return lAngle - k_lTurn;
    if (lAngle < -k_lPi) return lAngle + k_lTurn;
    return lAngle;
}

// Works in 64 bits so that the product cannot overflow 32. The denominator must not be zero, and a
// ratio above one runs on past lTo.
int32_t fn_lScale(int32_t lFrom, int32_t lTo, int64_t llNumerator, int64_t llDenominator)
{
    return int32_t(lFrom + (int64_t(lTo) - lFrom) * llNumerator / llDenominator);
}

// The factor is 1000 / 65536, so 65536 (one second in 16.16) gives 1000. Fractions of a
// millisecond are cut off.
uint32_t fn_ulMilliseconds(int32_t lTime)
{
    return uint32_t(int64_t(double(lTime) * 0.0152587890625));
}

} // namespace

// Returns nullptr for an index outside the table, so the result needs a check before use.
tdstCarSample* fn_p_stGetCarSample(int32_t lParticipant)
{
    return lParticipant >= 0 && lParticipant < k_lNbCarSamples ? &g_a_stCarSamples[lParticipant] : nullptr;
}

// Ten bits in steps of 512, counted up from -k_lPi. The shift rounds down: -k_lPi + 1000 packs to
// 1 and unpacks to -k_lPi + 512. The mask makes angles outside the range wrap around.
uint32_t fn_ulPackAngle(int32_t lAngle)
{
    return uint32_t((lAngle + k_lPi) >> 9) & 0x3FFu;
}

int32_t fn_lUnpackAngle(uint32_t ulPacked)
{
    return int32_t(ulPacked & 0x3FFu) * 512 - k_lPi;
}

// Level 0 is kept for exactly straight, and levels 1 to 15 split the range from -lLimit to lLimit.
// With a limit of 15000 the step is 2000, so a steering of 1000 gives n = 8 and level 9. Full lock
// gives n = 15, which shares level 15 with n = 14.
uint8_t fn_ucPackSteering(int32_t lSteering, int32_t lLimit)
{
    if (lSteering == 0) return 0;
    // At least one step, and the level bounded before the four-bit field.
    const int32_t lStep = std::max((2 * lLimit) / 15, 1);
    const int32_t n = std::clamp((lSteering + lLimit) / lStep, 0, 15);
    return uint8_t(n < 15 ? n + 1 : 15);
}

// Returns the middle of the level's step. With a limit of 15000, level 9 gives 1000 + 2000 * 8 -
// 15000 = 2000. The limit must be the one used for packing, or the steps do not match.
int32_t fn_lUnpackSteering(uint8_t ucLevel, int32_t lLimit)
{
    if ((ucLevel & 15) == 0) return 0;
    const int32_t lStep = std::max((2 * lLimit) / 15, 1);
    return (lStep >> 1) + lStep * ((ucLevel & 15) - 1) - lLimit;
}

// Both divisions drop their remainder before multiplying: 5 laps and 8 cars give 1 * (2 * 3277) =
// 6554. Fewer than 3 laps or fewer than 4 cars give 0.
int32_t fn_lReplaySamplePeriod(int32_t lLaps, int32_t lCars)
{
    return (lLaps / 3) * ((lCars / 4) * 3277);
}

tdstGhostSample fn_stPackGhostSample(const tdstSampleSource& st)
{
    tdstGhostSample stSample{};
    stSample.lX = st.a_lPosition[0];
    stSample.lY = st.a_lPosition[1];
    // Dropping ten bits fits the height into 16 bits as long as it stays within 512 units of zero
    // in 16.16. Unpacking returns it in steps of 1024.
    stSample.wZ = int16_t(st.a_lPosition[2] >> 10);
    // The factor is just under 32768 / pi, so a heading of half a turn becomes 32767 and still
    // fits the signed 16 bits.
    stSample.wHeading = int16_t(std::atan2(double(st.a_lForward[1]), double(st.a_lForward[0])) * 10430.3);
    // Steering takes bits 0-3, pitch bits 4-13 and roll bits 14-23. The pack functions bound their
    // results to these widths, so no field spills into the next.
    stSample.ulAngles = uint32_t(fn_ucPackSteering(st.lSteering, st.lSteeringLimit)) |
                        (fn_ulPackAngle(st.lPitch) << 4) | (fn_ulPackAngle(st.lRoll) << 14);
    // Bit 0 is the brake lights, bit 1 nitro and bits 2-5 the gear. The car sample orders its
    // flags differently, so fn_vUnpackGhostSample has to rearrange them.
    stSample.ucFlags = uint8_t((st.bBrakeLights ? 1u : 0u) | (st.bNitro ? 2u : 0u) | ((st.ucGear & 15u) << 2));
    return stSample;
}

void fn_vUnpackGhostSample(const tdstGhostSample& stSample, int32_t lTimestamp, int32_t lSteeringLimit,
                           const tdstCarSample& stPrevious, bool bStill, tdstCarSample* p_stOut)
{
    // Starts from the old output so that fields a ghost sample does not carry keep their values.
    // Working on a copy also lets stPrevious be the same object as *p_stOut.
    tdstCarSample st = *p_stOut;
    st.ulTime = fn_ulMilliseconds(lTimestamp);
    st.a_lPosition[0] = stSample.lX;
    st.a_lPosition[1] = stSample.lY;
    st.a_lPosition[2] = int32_t(uint32_t(int32_t(stSample.wZ)) << 10);
    st.lHeading = int32_t((int64_t(stSample.wHeading) * 411774) >> 16);
    const double dHeading = double(stSample.wHeading) * (1.0 / 10430.4);
    st.a_lDirection[0] = int32_t(std::cos(dHeading) * 65536.0);
    st.a_lDirection[1] = int32_t(std::sin(dHeading) * 65536.0);
    st.a_lDirection[2] = 0;
    // The times are unsigned, so they are widened first to let the difference go negative.
    const int64_t llDt = int64_t(st.ulTime) - int64_t(stPrevious.ulTime);
    // Ghost samples hold no velocity, so it comes from the distance to the previous sample, per
    // second: 32768 units in 50 ms give 655360, or 10.0 in 16.16. A still car, or two samples at
    // the same time, gets zero instead of a division by zero.
    for (int i = 0; i < 3; ++i)
        st.a_lVelocity[i] = bStill || llDt == 0
                                ? 0
                                : int32_t((int64_t(st.a_lPosition[i]) - stPrevious.a_lPosition[i]) * 1000 / llDt);
    st.lSteering = fn_lUnpackSteering(uint8_t(stSample.ulAngles & 15u), lSteeringLimit);
    st.lPitch = fn_lUnpackAngle(stSample.ulAngles >> 4);
    st.lRoll = fn_lUnpackAngle(stSample.ulAngles >> 14);
    // Gear moves to bits 0-3, brake lights to bit 6 and nitro to bit 7. Bits 4-5 stay clear;
    // fn_vInterpolateCarSamples puts the gear change there.
    st.ucFlags = uint8_t(((stSample.ucFlags >> 2) & 15u) | ((stSample.ucFlags & 1u) << 6) | ((stSample.ucFlags & 2u) << 6));
    *p_stOut = st;
}

void fn_vInterpolateCarSamples(int32_t lTime, const tdstCarSample& stEarlier, const tdstCarSample& stLater,
                               const tdstCarSample& stPreviousOut, tdstCarSample* p_stOut, int32_t lSteeringLimit)
{
    // Copies, because p_stOut may point at one of the two samples.
    const tdstCarSample stE = stEarlier, stL = stLater;
    // Read before anything is written, since stPreviousOut may be the output itself.
    const uint8_t ucPreviousGear = stPreviousOut.ucFlags & 15u;
    tdstCarSample& st = *p_stOut;
    // The samples are timed in whole ms: the time to the nearest ms (halves
    // away from zero) places it before, between or after them and is the
    // output's time; between them it counts in 16.16 from the earlier one.
    const int64_t llTimeMs = std::llround(double(lTime) * 0.0152587890625);
    // Converts milliseconds to 16.16 seconds. With samples at 1000 and 2000 ms and lTime = 81920
    // (1.25 s), llD is 65536 and llSince 16384, so the later sample weighs 16384, a quarter.
    const int64_t llD = int64_t(double(int64_t(stL.ulTime) - int64_t(stE.ulTime)) * 65.536);
    const int64_t llSince = int64_t(lTime) - int64_t(double(stE.ulTime) * 65.536);
    // Weights in 16.16, the later one never beyond the later sample.
    int64_t llWLater;
    if (llTimeMs < int64_t(stE.ulTime)) llWLater = 0;
    else if (llTimeMs > int64_t(stL.ulTime) || llD <= 0) llWLater = 65536;
    else llWLater = std::clamp<int64_t>((llSince << 16) / llD, 0, 65536);
    const int64_t llWEarlier = 65536 - llWLater;
    // The weights are 64-bit, which keeps the products from overflowing, and add up to 65536, so
    // the shift by 16 restores the scale.
    auto Weighted = [&](int32_t a, int32_t b) { return int32_t((a * llWEarlier + b * llWLater) >> 16); };

    // Must come before the loop, which overwrites the velocity.
    std::memcpy(st.a_lPreviousVelocity, st.a_lVelocity, sizeof st.a_lVelocity);
    for (int i = 0; i < 3; ++i) {
        st.a_lVelocity[i] = Weighted(stE.a_lVelocity[i], stL.a_lVelocity[i]);
        // Position, like heading below, uses llSince / llD and not the bounded weights. Past the
        // later sample it runs on along the same line, while velocity, pitch and roll stay at that
        // sample's values. With no time between the samples the earlier position is taken.
        st.a_lPosition[i] = llD == 0 ? stE.a_lPosition[i] : fn_lScale(stE.a_lPosition[i], stL.a_lPosition[i], llSince, llD);
    }
    // Wrapping the difference turns the car the short way round: from 170 to -170 degrees is +20,
    // not -340.
    const int32_t lDifference = fn_lWrapOnce(stL.lHeading - stE.lHeading);
    int32_t lHeading = llD == 0 ? stE.lHeading : int32_t(stE.lHeading + int64_t(lDifference) * llSince / llD);
    while (lHeading > k_lPi) lHeading -= k_lTurn;
    while (lHeading < -k_lPi) lHeading += k_lTurn;
    st.lHeading = lHeading;
    double dDx = double(Weighted(stE.a_lDirection[0], stL.a_lDirection[0]));
    double dDy = double(Weighted(stE.a_lDirection[1], stL.a_lDirection[1]));
    const double dLength = std::sqrt(dDx * dDx + dDy * dDy);
    // A blend of two unit directions is shorter than one, so it is brought back to length one.
    // Exact opposites at equal weight cancel out, and the direction then stays zero.
    if (dLength > 0) dDx /= dLength, dDy /= dLength;
    st.a_lDirection[0] = int32_t(dDx * 65536.0);
    st.a_lDirection[1] = int32_t(dDy * 65536.0);
    st.a_lDirection[2] = 0;
    st.lPitch = fn_lWrapOnce(Weighted(stE.lPitch, stL.lPitch));
    st.lRoll = fn_lWrapOnce(Weighted(stE.lRoll, stL.lRoll));
    // The absolute value keeps the lower bound below the upper one, which std::clamp requires,
    // even for a negative limit.
    st.lSteering = std::clamp(Weighted(stE.lSteering, stL.lSteering), -std::abs(lSteeringLimit), std::abs(lSteeringLimit));
    double dVx = double(st.a_lVelocity[0]), dVy = double(st.a_lVelocity[1]);
    const double dSpeed = std::sqrt(dVx * dVx + dVy * dVy);
    // Cosine of the angle between horizontal travel and the car's direction in 16.16: 65536 when
    // it moves straight ahead, near 0 when it slides sideways, and 0 when it stands.
    st.lDriftCosine = dSpeed > 0 ? int32_t((dVx / dSpeed * dDx + dVy / dSpeed * dDy) * 65536.0) : 0;
    const uint8_t ucGear = stL.ucFlags & 15u;
    // 1 for a shift up, 2 for a shift down, 0 for none, stored in bits 4-5. Going from gear 3 to 4
    // gives 4 | 16 = 20 before the brake and nitro bits are added.
    const uint8_t ucChange = ucGear > ucPreviousGear ? 1 : ucGear < ucPreviousGear ? 2 : 0;
    st.ucFlags = uint8_t(ucGear | (ucChange << 4) | (stL.ucFlags & 0xC0u));
    st.ucFlags2 = uint8_t((st.ucFlags2 & ~1u) | (stL.ucFlags2 & 1u));
    st.ulTime = uint32_t(llTimeMs);
}

// Also changes the sample: a speed above k_lReplaySpeedLimit clears its velocity and returns 0.
// Code that needs the velocity should read it after this call.
int32_t fn_lReplaySampleSpeed(tdstCarSample* p_stSample)
{
    const double dX = p_stSample->a_lVelocity[0], dY = p_stSample->a_lVelocity[1], dZ = p_stSample->a_lVelocity[2];
    const int64_t llSpeed = int64_t(std::sqrt(dX * dX + dY * dY + dZ * dZ));
    if (llSpeed > k_lReplaySpeedLimit) {
        std::memset(p_stSample->a_lVelocity, 0, sizeof p_stSample->a_lVelocity);
        return 0;
    }
    return int32_t(llSpeed);
}

// Fresh blocks have empty buffers, so fn_vStartRecording has to size them again before anything
// can be recorded.
void fn_vClearReplayBlocks()
{
    g_stReplayRecord = tdstReplayBlock{};
    g_stReplayPlayback = tdstReplayBlock{};
    std::memset(g_a_stCarSamples, 0, sizeof g_a_stCarSamples);
    fn_vClearPlaybackSamples();
    std::memset(g_a_ucRecordedPartLevels, 0, sizeof g_a_ucRecordedPartLevels);
    g_lReplayRecordClock = g_lReplaySampleTimer = g_lReplayPlayClock = 0;
    g_bReplayActive = g_bReplayEnded = g_bNewGhostLap = false;
}

void fn_vStopReplayPlayback() { g_bReplayActive = false; }

void fn_vStartRecording()
{
    tdstReplayBlock& st = g_stReplayRecord;
    g_bNewGhostLap = false;
    // At least one lap, even without a current track, so that the first car always has a lap 0.
    const int32_t lLaps = g_a_stTracks.p_stCurrentTrack ? std::max(g_a_stTracks.p_stCurrentTrack->lLaps, 1) : 1;
    const bool bTimeAttack = g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK;
    const int32_t lCars = bTimeAttack ? 1 : std::clamp<int32_t>(Table_Joueurs.ucTotal, 1, k_lGhostMaxCars);
    st.stHeader = tdstGhostHeader{};
    st.stHeader.ucLaps = uint8_t(lLaps);
    st.stHeader.ucCars = uint8_t(lCars);
    st.stHeader.ulFlags = bTimeAttack ? REPLAY_FLAG_SINGLE_GHOST | REPLAY_FLAG_VALID : REPLAY_FLAG_ALL_CARS | REPLAY_FLAG_VALID;
    st.a_stCars.assign(size_t(lCars), tdstGhostCar{});
    for (int32_t c = 0; c < lCars; ++c) {
        st.a_stCars[size_t(c)].a_stLaps.assign(size_t(lLaps), tdstGhostLap{});
        const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[c].p_stPilot;
        if (p_stPilot && p_stPilot->p_stCar)
            std::snprintf(st.a_stCars[size_t(c)].szCarName, 256, "%s", p_stPilot->p_stCar->szFolder);
    }
    // In time attack the playback block holds the ghost to race against and is kept. In other
    // modes its valid flag is cleared, so that fn_vSaveCarsState later takes the new recording.
    if (!bTimeAttack) {
        g_stReplayPlayback.a_ulReserved[0] = g_stReplayPlayback.a_ulReserved[1] = 0;
        g_stReplayPlayback.stHeader.ulFlags &= ~REPLAY_FLAG_VALID;
        g_bReplayActive = false;
    }
    st.a_stSamples.assign(size_t(bTimeAttack ? k_lGhostMaxSamples : 48000), tdstGhostSample{});
    st.a_lTimestamps.assign(k_lGhostMaxSamples, 0);
    st.a_stEvents.assign(size_t(k_lGhostEventsPerCar * lCars), tdstGhostEvent{});
    st.ulSampleCursor = st.ulEventCursor = st.ulTimestampCursor = 0;
    std::snprintf(st.stHeader.szTrackName, sizeof st.stHeader.szTrackName, "%s",
                  g_a_stTracks.p_stCurrentTrack ? g_a_stTracks.p_stCurrentTrack->szFullName : "");
    // Starting from level 0 means that damage a car already has is logged by the first
    // fn_vRecordDamageEvents call.
    std::memset(g_a_ucRecordedPartLevels, 0, sizeof g_a_ucRecordedPartLevels);
}

// 0 rewinds the recording and wipes its totals and the first car's laps; any other value rewinds
// the playback and keeps its contents.
void fn_vRewindReplay(int32_t lWhich)
{
    g_bReplayEnded = false;
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) {
        g_a_ulCheatDisplayOptions[0] &= ~8u;
        fn_vMakeGhostSeeThrough();
    }
    tdstReplayBlock& st = lWhich == 0 ? g_stReplayRecord : g_stReplayPlayback;
    st.ulSampleCursor = st.ulEventCursor = st.ulTimestampCursor = 0;
    if (lWhich == 0) {
        g_lReplayRecordClock = g_lReplaySampleTimer = 0;
        st.stHeader.lNbSamples = 0;
        st.stHeader.lTotalTime = 0;
        std::memset(g_a_ucRecordedPartLevels, 0, sizeof g_a_ucRecordedPartLevels);
        if (!st.a_stCars.empty()) std::fill(st.a_stCars[0].a_stLaps.begin(), st.a_stCars[0].a_stLaps.end(), tdstGhostLap{});
        fn_vClearPlaybackSamples();
    } else {
        // One forced frame puts the played-back cars on their first samples.
        g_lReplayPlayClock = 0;
        fn_vPlayReplayFrame(1);
        // Reset again after the forced frame, so that playback proper starts from the first entry.
        st.ulSampleCursor = st.ulEventCursor = st.ulTimestampCursor = 0;
        g_lReplayPlayClock = 0;
    }
}

void fn_vRecordDamageEvents()
{
    tdstReplayBlock& st = g_stReplayRecord;
    const int32_t lRacers = std::min<int32_t>(Table_Joueurs.ucTotal, 22);
    for (int32_t r = 0; r < lRacers; ++r) {
        for (int32_t k = 0; k < k_lDamageParts; ++k) {
            const uint8_t ucLevel = uint8_t(g_a_stCarDamage[r].a_stPart[k].wLevel);
            if (ucLevel == g_a_ucRecordedPartLevels[r][k]) continue;
            // Noted before the room check, so a change that finds the event buffer full is dropped
            // and not tried again on the next call.
            g_a_ucRecordedPartLevels[r][k] = ucLevel;
            if (st.ulEventCursor >= st.a_stEvents.size()) continue;
            // The racer goes in the low four bits and the level in the high four: racer 3 at level
            // 2 gives 3 | 32 = 35.
            st.a_stEvents[st.ulEventCursor++] = {g_lReplayRecordClock, uint8_t((r & 15) | (ucLevel << 4)), uint8_t(k), {0, 0}};
        }
    }
}

// Looks at lap 0 of the first car only. A checkpoint time of 0 means the lap is incomplete and
// cannot win. A complete lap beats a missing or unfinished ghost, but a tie keeps the old one.
// Call it before fn_vKeepLapAsGhost, which swaps the two blocks.
bool fn_bRecordedLapBeatsGhost()
{
    if (g_stReplayRecord.a_stCars.empty() || g_stReplayRecord.a_stCars[0].a_stLaps.empty()) return false;
    const tdstGhostLap& stNew = g_stReplayRecord.a_stCars[0].a_stLaps[0];
    for (int32_t lCheckpoint : stNew.a_lCheckpoints)
        if (lCheckpoint == 0) return false;
    if (g_stReplayPlayback.a_stCars.empty() || g_stReplayPlayback.a_stCars[0].a_stLaps.empty()) return true;
    const tdstGhostLap& stGhost = g_stReplayPlayback.a_stCars[0].a_stLaps[0];
    return stGhost.lEnd == 0 || stNew.lEnd - stNew.lStart < stGhost.lEnd - stGhost.lStart;
}

void fn_vKeepLapAsGhost()
{
    // Swapping avoids copying the sample buffers and hands the old ghost's buffers to the next
    // recording. It must come before fn_vRewindReplay(0), which would otherwise wipe the lap being
    // kept.
    std::swap(g_stReplayRecord, g_stReplayPlayback);
    g_bNewGhostLap = true;
    g_bShowGhostCar = true;
    fn_vRewindReplay(0);
    fn_vRewindReplay(1);
}

// Holds one snapshot; each fn_vSaveCarsState overwrites the last.
tdstReplaySnapshotRacer g_a_stReplaySnapshot[22] = {};

void fn_vSaveCarsState()
{
    const int32_t lRacers = std::min<int32_t>(Table_Joueurs.ucTotal, 22);
    for (int32_t r = 0; r < lRacers; ++r) {
        tdstReplaySnapshotRacer& st = g_a_stReplaySnapshot[r];
        const tdstCarDamage& stDamage = g_a_stCarDamage[r];
        // Only parts 0-7 and the four wheel parts are kept, with levels narrowed to a byte.
        for (int32_t k = 0; k < 8; ++k) {
            st.a_ucBodyLevels[k] = uint8_t(stDamage.a_stPart[k].wLevel);
            st.a_lBodyResistances[k] = stDamage.a_stPart[k].lResistance;
        }
        for (int32_t w = 0; w < 4; ++w) {
            st.a_ucWheelLevels[w] = uint8_t(stDamage.a_stPart[k_lFirstWheelDamagePart + w].wLevel);
            st.a_lWheelResistances[w] = stDamage.a_stPart[k_lFirstWheelDamagePart + w].lResistance;
        }
        // The whole pilot is copied by value, so fn_vRestoreCarsState can undo changes made to it
        // during the replay.
        if (const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[r].p_stPilot) st.stPilot = *p_stPilot;
    }
    // A replay plays what was recorded, unless a complete recording is already there.
    if (!(g_stReplayPlayback.stHeader.ulFlags & REPLAY_FLAG_VALID)) g_stReplayPlayback = g_stReplayRecord;
    for (int32_t r = 0; r < lRacers; ++r) {
        uint8_t& ucKind = Table_Joueurs.a_stRacer[r].ucKind;
        // Replaces the low five bits with the ghost kind and keeps the upper three.
        ucKind = uint8_t((ucKind & 0xE0) | RACER_GHOST);
    }
    fn_vMakeCarsSampleDriven();
    g_stReplayPlayback.stHeader.ulFlags |= REPLAY_FLAG_VALID;
    g_bReplayActive = true;
    // Comes last, because it plays a frame at once and needs the playback block filled and the
    // cars already driven by samples.
    fn_vRewindReplay(1);
}

// Puts back damage only, leaving racer kinds and pilots as they are. It needs an earlier
// fn_vSaveCarsState; without one it writes the snapshot's zeros.
void fn_vRestoreCarsDamage()
{
    const int32_t lRacers = std::min<int32_t>(Table_Joueurs.ucTotal, 22);
    for (int32_t r = 0; r < lRacers; ++r) {
        const tdstReplaySnapshotRacer& st = g_a_stReplaySnapshot[r];
        tdstCarDamage& stDamage = g_a_stCarDamage[r];
        for (int32_t k = 0; k < 8; ++k) {
            stDamage.a_stPart[k].wLevel = st.a_ucBodyLevels[k];
            stDamage.a_stPart[k].lResistance = st.a_lBodyResistances[k];
        }
        for (int32_t w = 0; w < 4; ++w) {
            stDamage.a_stPart[k_lFirstWheelDamagePart + w].wLevel = st.a_ucWheelLevels[w];
            stDamage.a_stPart[k_lFirstWheelDamagePart + w].lResistance = st.a_lWheelResistances[w];
        }
    }
}

void fn_vRestoreCarsState()
{
    fn_vRestoreCarsDamage();
    const int32_t lRacers = std::min<int32_t>(Table_Joueurs.ucTotal, 22);
    for (int32_t r = 0; r < lRacers; ++r) {
        const tdstReplaySnapshotRacer& st = g_a_stReplaySnapshot[r];
        uint8_t& ucKind = Table_Joueurs.a_stRacer[r].ucKind;
        // The snapshot does not hold the kind, so it is set by position: racer 0 becomes the human
        // and the others AI.
        ucKind = uint8_t((ucKind & 0xE0) | (r == 0 ? RACER_HUMAN : RACER_AI));
        if (tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[r].p_stPilot) *p_stPilot = st.stPilot;
    }
    // Clearing the header drops the valid flag, so the next fn_vSaveCarsState copies the current
    // recording instead of replaying this one.
    g_stReplayPlayback.stHeader = tdstGhostHeader{};
}
