// race/step/racestep.cpp — race simulation stepping. Fixed point and
// bit-exact: the same frame times give the same sub-steps and time scales.
#include "racestep.h"

#include "aidriver.h"
#include "animsector.h"
#include "camera.h"
#include "car3d.h"
#include "drivers.h"
#include "frametime.h"
#include "options.h"
#include "raceend.h"
#include "racestart.h"
#include "laps.h"
#include "cursors.h"
#include "sectordraw.h"
#include "groundfaces.h"
#include "sector.h"
#include "carbhv.h"
#include "carcollide.h"
#include "dynamics.h"
#include "startintro.h"
#include "viewport.h"

// Moves the cars through one frame of race time. fn_vStepRaceSimulation cuts the frame time into
// equal sub-steps with fn_stSplitFrame, runs fn_vRunPhysicsStep for each, and then does the
// once-a-frame work: wheel display, ground faces and the race tick. Within a sub-step, control
// runs for the whole field before any car moves, and collisions come last; the driver record
// carries a car's own time step from the control pass to the physics pass. The network clock
// smoothing is separate and keeps its running sums between calls.
int32_t g_lPhysicsStepBase = 1092;
int32_t g_lMaxPhysicsStep = 2184;
int32_t g_bCatchUp = 1;
int32_t g_lSmoothedFrameMs = 0;
int32_t g_lNetRaceClock = 0;

void fn_vSetNetRaceClock(int32_t lClock) { g_lNetRaceClock = lClock; }

namespace {

// Not reset between races.
int32_t g_lSmoothTarget = 0;
int32_t g_lSmoothSum = 0;
int32_t g_lSmoothMax = 0;
uint8_t g_ucSmoothCount = 0;

constexpr double k_a_dSlowDown[3] = {0.95, 0.9, 0.8};
constexpr double k_a_dSpeedUp[3] = {1.05, 1.1, 1.2};

constexpr uint32_t k_ulOut = k_ulParticipantOutOfSimulation;

int32_t fn_lParticipantCount()
{
    const int32_t l = g_a_stCars.lCount;
    return l < 0 ? 0 : l > k_lMaxCars ? k_lMaxCars : l;
}

// The 16-bit distance of the main-trajectory point the cursor's point is linked to.
int32_t fn_lRouteDistance(const tdstJoueur& stPlayer)
{
    const tdstRoutePoint* p_stPoint = stPlayer.stRouteCursor.p_stPoint;
    const tdstRoute& stMain = g_a_stRoutes[0];
    if (!p_stPoint || !stMain.p_stPoints || p_stPoint->uwLink >= stMain.lNbPoints) return 0;
    return stMain.p_stPoints[p_stPoint->uwLink].uwDistance;
}

bool fn_bAnyLocalHuman()
{
    const int32_t lTotal = Table_Joueurs.ucTotal < k_lMaxRacers ? Table_Joueurs.ucTotal : k_lMaxRacers;
    for (int32_t i = 0; i < lTotal; ++i)
        if (fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[i])) return true;
    return false;
}

} // namespace

// 1092 is about 1/60 s in 16.16, so the longest step becomes 2184, about 1/30 s.
void fn_vSetPhysicsStep()
{
    g_lPhysicsStepBase = 1092;
    fn_vUpdateMaxPhysicsStep();
}

// Must follow a change of the base, because fn_stSplitFrame divides by this value.
void fn_vUpdateMaxPhysicsStep()
{
    g_lMaxPhysicsStep = 2 * g_lPhysicsStepBase;
}

// At base 1092, a frame of 5000 needs 5000 / 2184 rounded up = 3 steps of 1666; the 2 units left
// over are dropped. The simplified-car request moves by one at most: up above 3822 while below the
// number of participants, down below 2730, unchanged between, so that it does not swing at a
// steady frame rate.
tdstFrameSplit fn_stSplitFrame(int32_t lFrameDelta, int32_t lSimplified, int32_t lParticipants)
{
    tdstFrameSplit st{};
    if (lFrameDelta < g_lMaxPhysicsStep) {
        st.lNbSteps = 1;
        st.lStep = lFrameDelta;
        st.lSimplifiedRequest = lSimplified > 0 ? lSimplified - 1 : lSimplified;
        return st;
    }
    st.lNbSteps = int32_t((int64_t(lFrameDelta) + g_lMaxPhysicsStep - 1) / g_lMaxPhysicsStep);
    st.lStep = lFrameDelta / st.lNbSteps;
    st.lSimplifiedRequest = lSimplified;
    if (lSimplified < lParticipants && int64_t(lFrameDelta) * 2 > int64_t(g_lPhysicsStepBase) * 7)
        st.lSimplifiedRequest = lSimplified + 1;
    else if (lSimplified > 0 && int64_t(lFrameDelta) * 2 < int64_t(g_lPhysicsStepBase) * 5)
        st.lSimplifiedRequest = lSimplified - 1;
    return st;
}

int32_t fn_lCatchUpTimeStep(int32_t lPlayer, int32_t lStep)
{
    const int32_t lCount = fn_lParticipantCount();
    int32_t lHuman = -1;
    // An exact match on the flags: a human also marked remote or out of the simulation is not
    // chosen.
    for (int32_t i = 0; i < lCount && lHuman < 0; ++i)
        if (g_a_stJoueurs[i].ulFlags == k_ulParticipantHuman) lHuman = i;
    if (lHuman < 0 || lPlayer < 0 || lPlayer >= k_lMaxCars) return lStep;
    const tdstAIDriver* p_stAI = g_a_stJoueurs[lPlayer].p_stAIDriver;
    if (!p_stAI) return lStep;
    const int32_t lPh = fn_lGetRacerPosition(lHuman);
    const int32_t lPa = fn_lGetRacerPosition(lPlayer);
    const int32_t lDh = fn_lRouteDistance(g_a_stJoueurs[lHuman]);
    const int32_t lDa = fn_lRouteDistance(g_a_stJoueurs[lPlayer]);
    double dFactor = 1.0;
    if (lPh > lPa) {
        const int32_t lGap = lDh - lDa;
        // Index 2 is tested first, so the strongest factor wins when several distances are passed;
        // a distance of 0 switches its level off. At 0.8 a step of 1092 becomes 873. Entries 3 to
        // 5 serve the speeding up below.
        for (int32_t k = 2; k >= 0; --k) {
            const int32_t lDistance = p_stAI->a_lCatchUpDistance[k];
            if (lDistance != 0 && lGap > lDistance) {
                dFactor = k_a_dSlowDown[k];
                break;
            }
        }
    } else if (lPa > lPh) {
        const int32_t lGap = lDa - lDh;
        for (int32_t k = 2; k >= 0; --k) {
            const int32_t lDistance = p_stAI->a_lCatchUpDistance[3 + k];
            if (lDistance != 0 && lGap > lDistance) {
                dFactor = k_a_dSpeedUp[k];
                break;
            }
        }
    }
    if (dFactor == 1.0) return lStep;
    return int32_t(double(lStep) * dFactor);
}

void fn_vTransformAllCars()
{
    const int32_t lCount = fn_lParticipantCount();
    for (int32_t i = 0; i < lCount; ++i)
        if (g_a_stJoueurs[i].p_stCar) fn_vUpdateCarWorldTransform(g_a_stJoueurs[i].p_stCar);
}

void fn_vRunPhysicsStep(bool bHold, int32_t, int32_t lSimplifiedRequest, int32_t lStep)
{
    const int32_t lCount = fn_lParticipantCount();
    // A held race only has its cars placed, with no control or physics, but the neighbours and
    // collisions at the end still run.
    if (bHold) {
        fn_vTransformAllCars();
    } else {
        fn_vSelectFullSimulationCars(lSimplifiedRequest);
        if (fn_bAnyLocalHuman() && g_bRoutesLoaded) {
            const int32_t lViews = fn_bSplitScreen() ? 2 : 1;
            for (int32_t v = 0; v < lViews; ++v)
                fn_vCheckWrongWay(g_stGameMode.bNetwork ? fn_lViewportFollowedRacer(v) : v);
        }
        for (int32_t i = 0; i < lCount; ++i) {
            tdstJoueur& P = g_a_stJoueurs[i];
            if (!(P.ulFlags & k_ulOut) && P.pfnPreStep) P.pfnPreStep(&P);
        }
        for (int32_t i = 0; i < lCount; ++i) {
            tdstJoueur& P = g_a_stJoueurs[i];
            if (P.ulFlags & k_ulOut) continue;
            int32_t lOwnStep = lStep;
            if (P.ulFlags & k_ulParticipantAI) {
                if (g_bCatchUp) lOwnStep = fn_lCatchUpTimeStep(i, lStep);
                if (P.p_stAIDriver) P.p_stAIDriver->lTimeStep = lOwnStep;
            } else if (P.ulFlags & k_ulParticipantRemote) {
                if (P.p_stAIDriver) P.p_stAIDriver->lTimeStep = lStep;
            }
            if (!fn_bRacerGameOver(i) && CAR_g_a_pfnFrameHandlers[0]) CAR_g_a_pfnFrameHandlers[0](&P, lOwnStep);
        }
        // Opponents and remote cars move on the step their control left in
        // the driver record (catch-up, network time factor).
        for (int32_t i = 0; i < lCount; ++i) {
            tdstJoueur& P = g_a_stJoueurs[i];
            if ((P.ulFlags & k_ulOut) || fn_bRacerGameOver(i)) continue;
            const bool bOwnStep = (P.ulFlags & (k_ulParticipantRemote | k_ulParticipantAI)) ||
                                  P.eControlMode == CONTROL_MODE_SIMPLIFIED;
            // A car under simplified control also takes the driver record's step, even a human's;
            // without a record the common step is used.
            if (P.pfnPhysicsStep) P.pfnPhysicsStep(&P, bOwnStep && P.p_stAIDriver ? P.p_stAIDriver->lTimeStep : lStep);
            if (P.p_stCar) {
                fn_vCheckCarUpsideDown(P.p_stCar, lStep);
                fn_vUpdateCarWorldTransform(P.p_stCar);
            }
        }
    }
    // Done after all the moves, so that neighbours and contacts are worked out from positions of
    // the same sub-step.
    fn_vUpdateCarNeighbours();
    fn_vCollideCars(lStep);
}

void fn_vStepRaceSimulation(bool bHold)
{
    // Advanced once a frame by the whole frame time, not per sub-step; a network race holds them
    // until its start sequence ends.
    if (!(g_stGameMode.bNetwork && fn_lGetStartSequenceState() != 0)) fn_vUpdateSectorAnims(g_lFrameDelta);
    const int32_t lCount = fn_lParticipantCount();
    const tdstFrameSplit stSplit = fn_stSplitFrame(g_lFrameDelta, g_lNbSimplifiedCars, lCount);
    for (int32_t s = 0; s < stSplit.lNbSteps; ++s)
        fn_vRunPhysicsStep(bHold, s, stSplit.lSimplifiedRequest, stSplit.lStep);

    // The wheel display of every racing car; the cars the working camera
    // sees are set on the ground faces under them.
    const tdstCameraFrame* p_stFrame = &g_stCurrentCamera.stFrame;
    const tdstVector3D& stEye = p_stFrame->stPosition;
    for (int32_t i = 0; i < lCount; ++i) {
        tdstCar* p_stCar = g_a_stJoueurs[i].p_stCar;
        if (!p_stCar) continue;
        // A racer whose race is over keeps the last wheel matrices.
        if (!fn_bRacerGameOver(i)) fn_vComputeWheelDisplayMatrices(&p_stCar->stDynamics, p_stCar);
        const tdstVector3D& stCar = p_stCar->stWorldPosition;
        // Without a 3D model the radius is 0, and the car is tested as a point.
        const int32_t lRadius = p_stCar->p_st3DCar && p_stCar->p_st3DCar->p_stPrisme ? p_stCar->p_st3DCar->p_stPrisme->lRadius : 0;
        if (fn_bIsCarInSectorOrNeighbour(p_stCar->lSector, stCar, p_stFrame) &&
            fn_bSphereInViewPyramid(stCar.x - stEye.x, stCar.y - stEye.y, stCar.z - stEye.z, lRadius, p_stFrame,
                                    k_ulSphereForward))
            fn_vFindWheelGroundFaces(p_stCar, fn_p_stGetSector(p_stCar->lSector));
    }
    fn_vRaceTick(g_lRaceClock);
    // The trackside cameras advance next, in the race frame.
}

// Rounds halves away from zero on both sides: 1092 gives 17 and -1092 gives -17. The product is
// taken in 64 bits, as 32 would overflow for times beyond about 32 s.
int32_t fn_lFrameMs(int32_t lFrameDelta)
{
    const int64_t ll = int64_t(lFrameDelta) * 1000;
    return int32_t(ll >= 0 ? (ll + 32768) / 65536 : -((-ll + 32768) / 65536));
}

// Each tenth call sets a new target, the mean of ten frames without the longest: nine of 16 and
// one of 70 give (214 - 70) / 9 = 16. The smoothed value moves towards it by 1 ms a call, so one
// long frame does not make the network clock jump.
void fn_vSmoothNetClock(int32_t lFrameMs)
{
    g_lSmoothSum += lFrameMs;
    if (lFrameMs > g_lSmoothMax) g_lSmoothMax = lFrameMs;
    if (++g_ucSmoothCount >= 10) {
        g_lSmoothTarget = (g_lSmoothSum - g_lSmoothMax) / 9;
        g_lSmoothSum = g_lSmoothMax = 0;
        g_ucSmoothCount = 0;
    }
    if (g_lSmoothTarget > g_lSmoothedFrameMs + 1)
        ++g_lSmoothedFrameMs;
    else if (g_lSmoothTarget < g_lSmoothedFrameMs - 1)
        --g_lSmoothedFrameMs;
    else
        g_lSmoothedFrameMs = g_lSmoothTarget;
}

// The target and the unfinished window stay, so the next calls climb from 0 towards the old
// target, 1 ms each.
void fn_vResetNetClockSmoothing()
{
    g_lNetRaceClock = 0;
    g_lSmoothedFrameMs = 0;
}
