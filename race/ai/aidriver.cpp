// race/ai/aidriver.cpp — driver records, set-ups, hand-over, pedal rule and
// the start-line throttle wander.
#include "aidriver.h"
#include "ai_internal.h"
#include "aidrive.h"
#include "curves.h"
#include "sectors.h"

#include "drivers.h"
#include "fatal.h"
#include "grid.h"
#include "options.h"
#include "random.h"
#include "routes.h"
#include "stub_raceai.h"

#include <cstring>

tdstJoueur* g_p_stAIPlayer = nullptr;

namespace {

// One record per participant, cleared when first given and kept from race
// to race.
tdstAIDriver g_a_stAIDriverPool[k_lMaxCars];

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
void fn_vNoControlStep(tdstJoueur* p_stPlayer) { fn_p_vNoControl(p_stPlayer); }

const tdstPilot& fn_stPilotRecordOf(const tdstJoueur* p_stPlayer)
{
    const char* szName = p_stPlayer->p_stPilot ? p_stPlayer->p_stPilot->szName : "";
    for (const tdstPilot& st : g_a_stPilots.a_stPilots)
        if (std::strncmp(st.szName, szName, sizeof st.szName) == 0) return st;
    return g_a_stPilots.a_stPilots[0];
}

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
    p_stAI->lHomeRoute = lRoute;
    p_stAI->bBranchDecided = 0;
    p_stAI->bRecentlyHit = 0;
    p_stAI->lNitroSteps = 0;
    p_stAI->ulAIFlags = 0;
    p_stAI->bDetour = 0;
    p_stAI->lRecoveryAttempts = 0;
    p_stAI->lHornCounter = 0;
    p_stAI->lRecoveryCount = 0;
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
    if (lStep <= 0 || p_stAI->lWanderElapsed >= lDuration) {
        p_stAI->lWanderElapsed = 0;
        p_stAI->uwWanderBase = 0;
        lDuration = 0;
        p_stAI->lWanderDelta = 0;
        return false;
    }
    p_stAI->lWanderElapsed = p_stAI->lWanderElapsed + lStep > lDuration ? lDuration : p_stAI->lWanderElapsed + lStep;
    const int64_t llPart = int64_t(p_stAI->lWanderDelta) * p_stAI->lWanderElapsed / lDuration;
    int64_t llLevel = p_stAI->uwWanderBase + llPart * p_stAI->lWanderElapsed / lDuration;
    if (llLevel > 0xFFFF) llLevel = 0xFFFF;
    p_stPlayer->ulActiveActions = ((uint32_t(llLevel) & 0xFFF0) << 16) + 0xFFF11;
    return true;
}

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
    p_stPlayer->lLateralTarget = 0;
    p_stAI->lWanderDelta = 0;
    p_stAI->lWanderElapsed = 0;
    p_stAI->uwWanderBase = 0;
    p_stAI->ucWanderState = 0;
}

} // namespace

int32_t fn_lLevelShare(uint8_t ucLevel) { return int32_t((int64_t(ucLevel) - 1) * 65536 / 11); }

int32_t fn_lLessShare(int32_t a, int32_t b, uint8_t ucLevel)
{
    return int32_t(a + (-int64_t(b) * ((int64_t(ucLevel) - 1) << 16)) / (int64_t(11) << 16));
}

int32_t fn_lRouteOfPick(int32_t lPick)
{
    if (lPick < 0 || lPick >= k_lMaxMainRoutes) return 0;
    const int32_t lRoute = g_a_lRouteNumbers[lPick];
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
            const int32_t lComputers = g_lNbStartPositions - Table_Joueurs.ucHumans;
            Table_Joueurs.ucComputers = uint8_t(lComputers > 0 ? lComputers : 0);
            Table_Joueurs.ucTotal = uint8_t(g_lNbStartPositions);
        }
    }
    for (int32_t i = 0; i < Table_Joueurs.ucComputers && i < k_lMaxPilots; ++i)
        for (uint8_t& uc : g_a_stPilots.a_stPilots[i].a_ucAILevels)
            if (uc < 1 || uc > 12) uc = 6;
}

uint32_t fn_ulAIPedalRule(tdstJoueur* p_stPlayer)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    const tdstRouteBlock* p_stBlock = p_stPlayer->stRouteCursor.p_stBlock;
    const tdstRoutePoint* p_stPoint = p_stPlayer->stRouteCursor.p_stPoint;
    const int32_t lSpeed = fn_stAICarDynamics(p_stPlayer).lSpeed;
    const int32_t lLimit = fn_lBlockSpeedLimit(p_stPlayer, p_stBlock);
    if (p_stBlock && lLimit != 0) {
        if (p_stAI) p_stAI->ulAIFlags &= ~k_ulAINitro;
        const int32_t lClass = (p_stBlock->ucKind >> 1) & 3;
        const int32_t lKind = p_stPoint ? (p_stPoint->uwFlags >> 4) & 3 : 0;
        if (p_stAI && lClass == 3 && lKind == 2 && !(p_stAI->ulAIFlags & k_ulAIHandbrakeSteps) && lSpeed > 55 * k_lAIOne) {
            p_stAI->ulAIFlags = (p_stAI->ulAIFlags & ~k_ulAIHandbrakeSteps) | (5u << 9);
            return k_ulPedalFullThrottle;
        }
        if (int64_t(lSpeed) - lLimit > 10 * k_lAIOne) return k_ulPedalFullBrake;
        if (lSpeed <= lLimit) return k_ulPedalFullThrottle;
        return 0;
    }
    if (!p_stAI) return k_ulPedalFullThrottle;
    switch (g_stGameMode.eGameMode) {
    case GAMEMODE_ARCADE: {
        const uint8_t ucDifficulty = fn_ucAIDifficulty();
        if (ucDifficulty <= 2) {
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

void fn_vAIThrottleWander(tdstJoueur* p_stPlayer)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    if (g_stRaceRulesStandIn.lStartSequenceState == 5) {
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
        const int32_t e = (0x8000 - (r & 0xFFFF) + 2 * fn_lRand()) >> 1;
        if (e > 0) {
            p_stAI->lWanderElapsed = 0;
            p_stPlayer->lLateralTarget = e;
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
