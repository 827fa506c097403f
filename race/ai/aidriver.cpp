// race/ai/aidriver.cpp — driver records, set-ups, hand-over, pedal rule and
// the start-line throttle wander.
#include "aidriver.h"
#include "ai_internal.h"
#include "aidrive.h"
#include "curves.h"
#include "recovery.h"
#include "sectors.h"

#include "drivers.h"
#include "dynamics.h"
#include "fatal.h"
#include "grid.h"
#include "options.h"
#include "random.h"
#include "startintro.h"

#include <cstdio>
#include <cstring>

// Sets participants up as AI- or human-driven and turns an AI car's situation into pedal words.
// Set-up attaches a driver record from a pool, fills it from the pilot's data and installs the
// step callbacks on the player; the per-step functions then work on that record and check for
// null, since a human set-up attaches none. The pedal rule weighs turning round, the block's speed
// limit and the game mode, in that order. The start wander is a small state machine that keeps its
// ramp in the record, but the ramp's duration in the player's lLateralTarget. The rest shapes
// action words, judges overtakes and prints a debug overlay.
tdstJoueur* g_p_stAIPlayer = nullptr;

namespace {

// One record per participant, cleared when first given and kept from race
// to race.
tdstAIDriver g_a_stAIDriverPool[k_lMaxCars];

// The player's index in g_a_stJoueurs picks the pool slot. The slot is cleared only when it is
// attached, so a later set-up finds the earlier state and must reset what it needs. A player
// outside the first k_lMaxCars slots gets null, and callers have to stop there.
tdstAIDriver* fn_p_stAIDriverOf(tdstJoueur* p_stPlayer)
{
    if (p_stPlayer->p_stAIDriver) return p_stPlayer->p_stAIDriver;
    const ptrdiff_t i = p_stPlayer - g_a_stJoueurs;
    if (i < 0 || i >= k_lMaxCars) return nullptr;
    g_a_stAIDriverPool[i] = tdstAIDriver{};
    p_stPlayer->p_stAIDriver = &g_a_stAIDriverPool[i];
    return p_stPlayer->p_stAIDriver;
}

void fn_vNoSecondary(tdstJoueur*) {}
// Wraps fn_p_vNoControl, which merely returns its argument, to fit the void callback type.
void fn_vNoControlStep(tdstJoueur* p_stPlayer) { fn_p_vNoControl(p_stPlayer); }

// Looks the pilot up by name in the global table. A name that matches nothing yields the first
// record, so the reference is valid in either case.
const tdstPilot& fn_stPilotRecordOf(const tdstJoueur* p_stPlayer)
{
    const char* szName = p_stPlayer->p_stPilot ? p_stPlayer->p_stPilot->szName : "";
    for (const tdstPilot& st : g_a_stPilots.a_stPilots)
        if (std::strncmp(st.szName, szName, sizeof st.szName) == 0) return st;
    return g_a_stPilots.a_stPilots[0];
}

// Copies the pilot's tuning into the record, clears the per-race state and installs the AI
// callbacks. With bSetRoute false the player's current route index survives, which a hand-over in
// mid-race relies on.
void fn_vSetUpAI(tdstJoueur* p_stPlayer, bool bSetRoute)
{
    tdstAIDriver* p_stAI = fn_p_stAIDriverOf(p_stPlayer);
    if (!p_stAI) return;
    const tdstPilot& stPilot = fn_stPilotRecordOf(p_stPlayer);
    p_stAI->ucAggressiveness = stPilot.a_ucAILevels[0];
    p_stAI->ucRearLevel = stPilot.a_ucAILevels[1];
    p_stAI->ucReactionLevel = stPilot.a_ucAILevels[2];
    p_stAI->lShortcutPercent = stPilot.lTuningWord2;
    p_stAI->ucBehaviour = stPilot.ucTuningByte2;
    for (int i = 0; i < 6; ++i) p_stAI->a_lCatchUpDistance[i] = stPilot.a_lAIVectors[i];
    const int32_t lRoute = fn_lRouteOfPick(stPilot.lRoutePickA);
    if (bSetRoute) p_stPlayer->lRouteIndex = lRoute;
    // Stored in both cases, so after a hand-over the home route may differ from the route the car
    // is on.
    p_stAI->lHomeRoute = lRoute;
    p_stAI->bBranchDecided = 0;
    p_stAI->bRecentlyHit = 0;
    p_stAI->lNitroSteps = 0;
    p_stAI->ulAIFlags = 0;
    p_stAI->bDetour = 0;
    p_stAI->lRecoveryAttempts = 0;
    p_stAI->lHornCounter = 0;
    p_stAI->lRecoveryCount = 0;
    p_stAI->lSlowTime = 0;
    p_stAI->bHeldForTraffic = 0;
    p_stAI->bTurningRound = 0;
    // The two low bits are cleared first so that the previous kind of participant does not linger
    // beside the new one.
    p_stPlayer->ulFlags = (p_stPlayer->ulFlags & ~3u) | k_ulParticipantAI;
    p_stPlayer->lDriverKind = k_lDriverKindOther;
    p_stPlayer->eControlMode = CONTROL_MODE_AI;
    p_stPlayer->ulDriveFlags = 0;
    p_stPlayer->ulLeftFlags = 0;
    p_stPlayer->pfnSecondary = fn_vNoControlStep;
    p_stPlayer->pfnPhysicsStep = fn_vCarPhysicsCallback;
    p_stPlayer->pfnPreStep = fn_vAIDriverStep;
}

// The ramp of the wander: false once it has ended (and been cleared).
bool fn_bWanderRamp(tdstJoueur* p_stPlayer, tdstAIDriver* p_stAI)
{
    const int32_t lStep = p_stAI->lTimeStep;
    int32_t& lDuration = p_stPlayer->lLateralTarget;
    // This test also keeps a zero duration away from the divisions below.
    if (lStep <= 0 || p_stAI->lWanderElapsed >= lDuration) {
        p_stAI->lWanderElapsed = 0;
        p_stAI->uwWanderBase = 0;
        lDuration = 0;
        p_stAI->lWanderDelta = 0;
        return false;
    }
    p_stAI->lWanderElapsed = p_stAI->lWanderElapsed + lStep > lDuration ? lDuration : p_stAI->lWanderElapsed + lStep;
    // The elapsed share is applied twice, so the level follows its square: slow at first, steeper
    // towards the end. With base 0 and delta 0x8000, half the duration gives a part of 0x4000 and
    // a level of 0x2000; the full duration gives base plus delta.
    const int64_t llPart = int64_t(p_stAI->lWanderDelta) * p_stAI->lWanderElapsed / lDuration;
    int64_t llLevel = p_stAI->uwWanderBase + llPart * p_stAI->lWanderElapsed / lDuration;
    if (llLevel > 0xFFFF) llLevel = 0xFFFF;
    // The level's upper 12 bits become the throttle amount, while 0xFFF11 adds full brake and both
    // pedal bits, so the engine revs against the brakes. Level 0x8000 gives 0x800FFF11.
    p_stPlayer->ulActiveActions = ((uint32_t(llLevel) & 0xFFF0) << 16) + 0xFFF11;
    return true;
}

// Draws a ramp of at least 0x2000 (0.125 s) beyond the random part. The delta is taken relative to
// the base, so the ramp ends exactly on the drawn level v.
void fn_vWanderFirstRamp(tdstJoueur* p_stPlayer, tdstAIDriver* p_stAI)
{
    const int32_t d = fn_lRand() + 0x2000;
    const int32_t v = (fn_lRand() + 0x7FFF) & 0xFFFF;
    p_stAI->lWanderElapsed = 0;
    p_stAI->uwWanderBase = uint16_t((p_stAI->ulAIFlags >> 16) & 0xFFF0);
    p_stPlayer->lLateralTarget = d;
    p_stAI->lWanderDelta = v - p_stAI->uwWanderBase;
    p_stAI->ucWanderState = 1;
}

void fn_vWanderReset(tdstJoueur* p_stPlayer, tdstAIDriver* p_stAI)
{
    p_stAI->ulAIFlags = 0;
    if (p_stPlayer->p_stCar)
        for (int w = 0; w < k_lWheels; ++w) p_stPlayer->p_stCar->stDynamics.a_stWheel[w].lSteerAngle = 0;
    // This field held the ramp's duration; zeroing it leaves no stray duration behind as a lateral
    // target.
    p_stPlayer->lLateralTarget = 0;
    p_stAI->lWanderDelta = 0;
    p_stAI->lWanderElapsed = 0;
    p_stAI->uwWanderBase = 0;
    p_stAI->ucWanderState = 0;
}

} // namespace

// Level 6 gives 5 * 65536 / 11 = 29789, about 0.45. Levels outside 1..12 would fall outside
// 0..1.0, which is why fn_vCheckAILevels corrects them.
int32_t fn_lLevelShare(uint8_t ucLevel) { return int32_t((int64_t(ucLevel) - 1) * 65536 / 11); }

int32_t fn_lLessShare(int32_t a, int32_t b, uint8_t ucLevel)
{
    // With a = 100 and b = 55, level 1 leaves 100, level 6 gives 75 and level 12 gives 45. The
    // product needs 64 bits because the level factor is itself shifted up by 16.
    return int32_t(a + (-int64_t(b) * ((int64_t(ucLevel) - 1) << 16)) / (int64_t(11) << 16));
}

int32_t fn_lRouteOfPick(int32_t lPick)
{
    if (lPick < 0 || lPick >= k_lMaxMainRoutes) return 0;
    const int32_t lRoute = g_a_lRouteNumbers[lPick];
    // The number read from the table is checked again, since a valid pick can still name a route
    // with no points or blocks loaded.
    if (lRoute < 0 || lRoute >= k_lMaxMainRoutes || !g_a_stRoutes[lRoute].p_stPoints || g_a_stRoutes[lRoute].lNbBlocks <= 0)
        return 0;
    return lRoute;
}

uint8_t fn_ucAIDifficulty() { return g_stGameMode.ucDifficulty; }

void fn_vInitAIDriver(tdstJoueur* p_stPlayer) { fn_vSetUpAI(p_stPlayer, true); }

void fn_vInitAIDriverKeepRoute(tdstJoueur* p_stPlayer) { fn_vSetUpAI(p_stPlayer, false); }

void fn_vInitHumanDriver(tdstJoueur* p_stPlayer)
{
    p_stPlayer->ulDriveFlags = k_ulDriveHuman;
    p_stPlayer->ulLeftFlags = 0;
    p_stPlayer->lRouteIndex = 0;
    const ptrdiff_t i = p_stPlayer - g_a_stJoueurs;
    // The index is tested before the racer table is read, because the && stops at the first
    // failure.
    const bool bRemote = i >= 0 && i < k_lMaxRacers && (Table_Joueurs.a_stRacer[i].ucKind & k_ucRacerRemote);
    p_stPlayer->ulFlags = (p_stPlayer->ulFlags & ~3u) | k_ulParticipantHuman | (bRemote ? k_ulParticipantRemote : 0);
    p_stPlayer->pfnPhysicsStep = fn_vCarPhysicsCallback;
    p_stPlayer->pfnPreStep = fn_vAIDriverStep;
    if (bRemote) {
        p_stPlayer->pfnSecondary = fn_vNoControlStep;   // the network code picks the control mode
    } else {
        p_stPlayer->pfnSecondary = fn_vNoSecondary;
        p_stPlayer->eControlMode = CONTROL_MODE_LOCAL;
    }
}

// The pilot's values are loaded first and then overridden, so the order matters: levels set before
// the set-up call would be lost. The car continues on its present route with middling levels of 6.
void fn_vGiveCarToAI(tdstJoueur* p_stPlayer)
{
    tdstAIDriver* p_stAI = fn_p_stAIDriverOf(p_stPlayer);
    if (!p_stAI) return;
    fn_vInitAIDriverKeepRoute(p_stPlayer);
    p_stAI->ucAggressiveness = p_stAI->ucRearLevel = p_stAI->ucReactionLevel = 6;
    p_stAI->lLateralHoldCount = 0;
    p_stAI->lShortcutPercent = 100;
}

void fn_vCheckAILevels()
{
    if (g_lNbMainRoutes == 0) {
        fn_p_vDebugTrace("Pas de trajectoire --> pas de concurent !! ");
        return;
    }
    if (Table_Joueurs.ucHumans + Table_Joueurs.ucComputers > g_lNbStartPositions) {
        fn_p_vDebugTrace("Pas assez de positions de depart sur la grille !");
        if (!g_stGameMode.bNetwork) {
            // Humans keep their places and the computers get what is left: with 8 positions, 2
            // humans and 9 computers, 6 computers remain. A network game only traces the shortage
            // and leaves the counts alone.
            const int32_t lComputers = g_lNbStartPositions - Table_Joueurs.ucHumans;
            Table_Joueurs.ucComputers = uint8_t(lComputers > 0 ? lComputers : 0);
            Table_Joueurs.ucTotal = uint8_t(g_lNbStartPositions);
        }
    }
    // Runs after the trimming, so it covers the pilots of the computers that remain.
    for (int32_t i = 0; i < Table_Joueurs.ucComputers && i < k_lMaxPilots; ++i)
        for (uint8_t& uc : g_a_stPilots.a_stPilots[i].a_ucAILevels)
            if (uc < 1 || uc > 12) uc = 6;
}

namespace {

// At full lock a car turns round within a few of its lengths below this
// speed; faster, its tyres give way sideways (most of all off the road) and
// it circles wide, for good when its target lies inside that circle.
constexpr int32_t k_lTurnRoundSpeed = 5 * k_lAIOne;

// A car whose target falls behind it while it drives forward was spun
// round or faces the wrong way. It turns round slowly until the target lies
// within its steering: at full lock and full throttle off the road it spins
// or circles instead. Not while it works itself free, backs up, drives
// backward or pulls over.
bool fn_bTurningRound(tdstJoueur* p_stPlayer, tdstAIDriver* p_stAI)
{
    constexpr uint32_t k_ulOwnPedals = k_ulRecoverSteerBack | k_ulRecoverPrepareReverse | k_ulDriveReverseWanted |
                                       k_ulDriveBackward | k_ulDriveAutopilot;
    if (!p_stAI) return false;
    // These manoeuvres command the pedals themselves, so the latch is dropped rather than left to
    // resume afterwards.
    if (p_stPlayer->ulDriveFlags & k_ulOwnPedals) {
        p_stAI->bTurningRound = 0;
        return false;
    }
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    const tdstVector3D stTo = fn_stAISub(p_stAI->stTarget, st.stPosition);
    const int32_t lForward = fn_lDotProduct(st.stAxisX, stTo);
    // The two conditions form a latch. A target behind sets it, a target within the steering cone
    // clears it, and anything between keeps the last answer, so the car does not flicker at the
    // edge. With a steer limit of 0.5 and the target 10.0 ahead, it clears once the target is at
    // most 5.0 to the side.
    if (lForward < 0) p_stAI->bTurningRound = 1;
    else if (fn_lAIAbs(fn_lDotProduct(st.stAxisY, stTo)) <= fn_lFixMul(lForward, st.lSteerLimit)) p_stAI->bTurningRound = 0;
    return p_stAI->bTurningRound != 0;
}

// Well over the limit full brake, at or under it full throttle, coast between.
uint32_t fn_ulPedalForLimit(int32_t lSpeed, int32_t lLimit)
{
    // For a limit of 50.0, a speed of 61.0 brakes, 55.0 coasts and 50.0 accelerates. The coasting
    // band keeps the car from alternating between both pedals; the 64-bit difference cannot
    // overflow.
    if (int64_t(lSpeed) - lLimit > 10 * k_lAIOne) return k_ulPedalFullBrake;
    if (lSpeed <= lLimit) return k_ulPedalFullThrottle;
    return 0;
}

}  // namespace

// The first case that applies decides: turning round, then a block with a speed limit, then the
// game mode. The last two also work for a player without an AI record. Besides returning the pedal
// word it updates the nitro flag and may start the handbrake count.
uint32_t fn_ulAIPedalRule(tdstJoueur* p_stPlayer)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    const tdstRouteBlock* p_stBlock = p_stPlayer->stRouteCursor.p_stBlock;
    const tdstRoutePoint* p_stPoint = p_stPlayer->stRouteCursor.p_stPoint;
    const int32_t lSpeed = fn_stAICarDynamics(p_stPlayer).lSpeed;
    const int32_t lLimit = fn_lBlockSpeedLimit(p_stPlayer, p_stBlock);
    // Turning round, the car slows to where it turns tightly, whatever the
    // road's limit or the mode's full throttle.
    if (fn_bTurningRound(p_stPlayer, p_stAI)) {
        // The record is known to exist here, as fn_bTurningRound answers false without one.
        p_stAI->ulAIFlags &= ~k_ulAINitro;
        return fn_ulPedalForLimit(lSpeed, k_lTurnRoundSpeed);
    }
    // A limit of 0 means that the block has none, which is also what a null block yields.
    if (p_stBlock && lLimit != 0) {
        if (p_stAI) p_stAI->ulAIFlags &= ~k_ulAINitro;
        const int32_t lClass = (p_stBlock->ucKind >> 1) & 3;
        const int32_t lKind = p_stPoint ? (p_stPoint->uwFlags >> 4) & 3 : 0;
        // Starts a handbrake count of 5 in bits 9-12, with full throttle despite the limit. The
        // count must be zero first, so while it runs the normal limit applies and the count is not
        // restarted.
        if (p_stAI && lClass == 3 && lKind == 2 && !(p_stAI->ulAIFlags & k_ulAIHandbrakeSteps) && lSpeed > 55 * k_lAIOne) {
            p_stAI->ulAIFlags = (p_stAI->ulAIFlags & ~k_ulAIHandbrakeSteps) | (5u << 9);
            return k_ulPedalFullThrottle;
        }
        return fn_ulPedalForLimit(lSpeed, lLimit);
    }
    if (!p_stAI) return k_ulPedalFullThrottle;
    switch (g_stGameMode.eGameMode) {
    case GAMEMODE_ARCADE: {
        const uint8_t ucDifficulty = fn_ucAIDifficulty();
        if (ucDifficulty <= 2) {
            // The nitro bit depends on the difficulty: bit 11 for easy, 12 for medium, 13 for
            // hard. Without a route point the flag is cleared.
            const bool bNitro = p_stPoint && (p_stPoint->uwFlags & (1u << (11 + ucDifficulty)));
            p_stAI->ulAIFlags = bNitro ? p_stAI->ulAIFlags | k_ulAINitro : p_stAI->ulAIFlags & ~k_ulAINitro;
        }
        break;
    }
    case GAMEMODE_CHAMPIONSHIP: {
        const bool bNitro = p_stPoint && ((p_stPoint->uwFlags >> 4) & 3) == 1;
        p_stAI->ulAIFlags = bNitro ? p_stAI->ulAIFlags | k_ulAINitro : p_stAI->ulAIFlags & ~k_ulAINitro;
        break;
    }
    default: break;
    }
    return k_ulPedalFullThrottle;
}

int32_t fn_lBlockSpeedLimit(tdstJoueur*, const tdstRouteBlock* p_stBlock) { return p_stBlock ? p_stBlock->lSpeedLimit : 0; }

// State 0 draws a first ramp, state 1 runs it and then draws a second, state 2 runs that and
// returns to a first ramp. The step on which a ramp ends writes no action word.
void fn_vAIThrottleWander(tdstJoueur* p_stPlayer)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    // Ends the wander and clears the whole of ulAIFlags, nitro and handbrake count included. The
    // action word is left as it stands.
    if (g_lStartSequenceState == 5) {
        fn_vWanderReset(p_stPlayer, p_stAI);
        return;
    }
    switch (p_stAI->ucWanderState) {
    case 0: fn_vWanderFirstRamp(p_stPlayer, p_stAI); break;
    case 1:
    case 2: {
        if (fn_bWanderRamp(p_stPlayer, p_stAI)) break;
        if (p_stAI->ucWanderState == 2) {
            fn_vWanderFirstRamp(p_stPlayer, p_stAI);
            break;
        }
        const int32_t r = fn_lRand() >> 1;
        // The higher the drawn level, the shorter the ramp: with r = 0x2000 and a second draw of
        // 0x1000, e is 0x4000, or 0.25 s. If e is not positive the state stays 1 with a zero
        // duration, so the next call draws again.
        const int32_t e = (0x8000 - (r & 0xFFFF) + 2 * fn_lRand()) >> 1;
        if (e > 0) {
            p_stAI->lWanderElapsed = 0;
            p_stPlayer->lLateralTarget = e;
            // The ramp that just ended cleared the base, so this one climbs from zero.
            p_stAI->lWanderDelta = (r & 0xFFFF) - p_stAI->uwWanderBase;
            p_stAI->ucWanderState = 2;
        }
        break;
    }
    default:
        fn_vWanderReset(p_stPlayer, p_stAI);
        p_stPlayer->ulActiveActions = 0;
        break;
    }
}

void* fn_p_vNoControl(tdstJoueur* p_stPlayer) { return p_stPlayer; }

int32_t fn_lAIRandomLevel(tdstJoueur* p_stPlayer)
{
    const tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    const int32_t lLevel = (p_stAI ? p_stAI->ucReactionLevel : 6) + fn_lRand() % 5 - 2;
    return lLevel < 1 ? 1 : lLevel > 12 ? 12 : lLevel;
}

bool g_bAICatchUp = true;

void fn_vAIOvertakeDecision(tdstJoueur* p_stPlayer, tdstJoueur* p_stOther)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI || !p_stOther->p_stCar) return;
    const tdstCarDynamics& a = fn_stAICarDynamics(p_stPlayer);
    const tdstCarDynamics& b = fn_stAICarDynamics(p_stOther);
    const int32_t lAhead = fn_lDotProduct(a.stAxisX, fn_stAISub(b.stPosition, a.stPosition));
    // Cleared before the range test so that an earlier decision does not outlive the car it was
    // made for.
    p_stAI->lOvertakeSpeed = 0;
    if (lAhead <= 0 || lAhead >= 300 * k_lAIOne) return;
    const int32_t vA = fn_lAICurveSpeed(a.lSpeed, a.lRating, g_lCurveGripWeight);
    const int32_t vB = fn_lAICurveSpeed(b.lSpeed, b.lRating, g_lCurveGripWeight);
    const int32_t lBrake = fn_lAIBrakeCurveLevel(p_stPlayer, a.lSpeed, a.lRating, g_lCurveGripWeight);
    // The braking distance includes the difficulty and a random level, so the same gap can be
    // judged differently from one call to the next.
    if (vA > vB && lBrake < lAhead) p_stAI->lOvertakeSpeed = vA;
}

// Takes the current throttle as the base, so the change begins without a jump. ucWanderState is
// left alone: the ramp advances in states 1 and 2, while in state 0 the next fn_vAIThrottleWander
// draws its own ramp over it.
void fn_vAIStartThrottleRamp(tdstJoueur* p_stPlayer, uint16_t uwLevel, int32_t lDuration)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    p_stAI->lWanderElapsed = 0;
    p_stAI->uwWanderBase = uint16_t((p_stPlayer->ulActiveActions >> 16) & 0xFFF0);
    p_stPlayer->lLateralTarget = lDuration;
    p_stAI->lWanderDelta = int32_t(uwLevel) - p_stAI->uwWanderBase;
}

uint32_t fn_ulAIShapeLowGear(tdstJoueur* p_stPlayer, uint32_t ulActions)
{
    const uint8_t ucGear = fn_stAICarDynamics(p_stPlayer).ucGear;
    if (!(ulActions & 1) || ucGear < 1 || ucGear > 2) return ulActions;
    // Full throttle 0xFFF00001 becomes 0x7FF00001; the lower 20 bits, brake included, pass
    // unchanged.
    const uint32_t ulAmount = (ulActions >> 20) >> 1;
    return (ulActions & 0xFFFFF) | (ulAmount << 20);
}

uint32_t fn_ulAIShapeAlignment(tdstJoueur* p_stPlayer, uint32_t ulActions)
{
    if (!(ulActions & 1)) return ulActions;
    const int32_t a = p_stPlayer->lRouteAlignment < 0 ? 0 : p_stPlayer->lRouteAlignment > k_lAIOne ? k_lAIOne : p_stPlayer->lRouteAlignment;
    const uint32_t ulAmount = uint32_t((uint64_t(ulActions >> 20) * uint32_t(a)) >> 16);
    // An alignment of 0.5 turns amount 0xFFF into 0x7FF. When nothing is left, bit 0 is dropped
    // too, so the word no longer claims a pressed throttle.
    return ulAmount ? (ulActions & 0xFFFFF) | (ulAmount << 20) : ulActions & 0xFFFFE;
}

void fn_vAIDebugOverlay(tdstJoueur* p_stPlayer, tdfn_vDebugText pfnText, bool bHandOver, bool bSwitchCatchUp)
{
    // Both switches act before the null checks, so they work without a text function, and a fresh
    // hand-over already shows its new record.
    if (bHandOver) fn_vGiveCarToAI(p_stPlayer);
    if (bSwitchCatchUp) g_bAICatchUp = !g_bAICatchUp;
    const tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI || !pfnText) return;
    const int32_t lPoint = fn_lRoutePointIndex(p_stPlayer->lRouteIndex, p_stPlayer->stRouteCursor.p_stPoint);
    int32_t y = 100;
    char sz[64];
    const auto fn_vLine = [&](const char* szText) {
        pfnText("typo018", 450, y, szText);
        y += 12;
    };
    std::snprintf(sz, sizeof sz, "RS%X--EDI-%d", p_stPlayer->ulDriveFlags, p_stPlayer->lRouteIndex);
    fn_vLine(sz);
    std::snprintf(sz, sizeof sz, "PREPLEVEL:%d", p_stAI->ucAggressiveness);
    fn_vLine(sz);
    std::snprintf(sz, sizeof sz, "WHEELLEVEL:%d", p_stAI->ucReactionLevel);
    fn_vLine(sz);
    std::snprintf(sz, sizeof sz, "GPDIST-%d", p_stPlayer->lLateralOffset >> 16);
    fn_vLine(sz);
    std::snprintf(sz, sizeof sz, "GPDIST0:%d", lPoint);
    fn_vLine(sz);
    if (p_stPlayer->ulDriveFlags & 0x402) fn_vLine("MANOEUVRE");
    fn_vLine(g_bAICatchUp ? "RATTRAPAGE_ON" : "RATTRAPAGE_OFF");
    std::snprintf(sz, sizeof sz, p_stPlayer->a_ucRoadFlags[k_iOnRoad] ? "GOODGP%d" : "GP%d", p_stAI->lHomeRoute);
    fn_vLine(sz);
    std::snprintf(sz, sizeof sz, "AGRESS%d", p_stAI->ucAggressiveness);
    fn_vLine(sz);
    if (p_stAI->lNitroSteps > 0 || (p_stAI->ulAIFlags & k_ulAINitro)) fn_vLine("TURBO");
    if (p_stAI->ulAIFlags & k_ulAIHandbrakeSteps) fn_vLine("FREIN-A-MAIN");
    std::snprintf(sz, sizeof sz, "DELTA_T%d", p_stAI->lTimeStep);
    fn_vLine(sz);
    if (p_stAI->bObjectAhead) fn_vLine("ANIM");
    if (p_stAI->bDetour) fn_vLine("TARGET");
    // The traffic sides, in the second column.
    int32_t x = 500;
    // The list ends at the first entry without a player. An entry with several side bits is
    // labelled by the first match: ahead, behind, left, then right.
    for (const tdstConeEntry* E = g_a_stConeEntries; E->p_stPlayer; ++E) {
        const char* szSide = (E->ulFlags & k_ucConeAhead)    ? "FRONT-"
                             : (E->ulFlags & k_ucConeBehind) ? "BEHIND-"
                             : (E->ulFlags & k_ucConeLeft)   ? "LEFT-"
                                                             : "RIGHT-";
        pfnText("typo018", x, 100, szSide);
        x += 50;
    }
}
