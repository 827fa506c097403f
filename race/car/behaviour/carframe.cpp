// race/car/behaviour/carframe.cpp — the car library's per-car arrays, the binding of a
// participant to its state, the working record, the frame handlers and the
// copies between the library and the car's dynamics.
#include "carbhv.h"
#include "carbhv_internal.h"
#include "dynamics.h"

#include "drivers.h"
#include "racesound.h"
#include "frametime.h"

#include <cstring>
#include <vector>

// Holds one car at a time and is refilled for each step, so its contents belong to the car handled
// last.
tdstCarCmptVariables CAR_g_tdstCmptVariables;

namespace {

// The four arrays run in parallel: entry i of each belongs to car i. Participants and links keep
// raw pointers into them, so resizing one means binding the cars again.
std::vector<tdstCarBehaviour> g_a_stBehaviours;
std::vector<tdstCarLink> g_a_stLinks;
std::vector<tdstCarDriveState> g_a_stDriveStates;
std::vector<tdstCarSetup> g_a_stSetups;

// Pulls the car's state into the library, lets the link's update work on it, pushes the result
// back and only then steps the dynamics, so the step sees this frame's values. The participant
// must already be bound by CAR_fn_vInitCarBehaviour, as its pointers are used unchecked.
void CAR_fn_vPhysicsFrame(tdstJoueur* p_stPlayer, int32_t lStep)
{
    tdstCarBehaviour* p_stB = p_stPlayer->p_stCarBehaviour;
    tdstCarDynamics* p_stDyn = &p_stPlayer->p_stCar->stDynamics;
    CAR_fn_vDynamicsToBehaviour(p_stDyn, p_stB);
    fn_vFillCmptVariables(p_stPlayer, lStep);
    // The update takes no arguments; the working record filled just above is how it can tell the
    // car and the step.
    if (p_stB->p_stLink && p_stB->p_stLink->pfnUpdate) p_stB->p_stLink->pfnUpdate();
    CAR_fn_vBehaviourToDynamics(p_stB, p_stDyn);
    fn_vStepCarDynamics(p_stPlayer, lStep);
}

void CAR_fn_vNothingFrame(tdstJoueur*, int32_t) {}

}  // namespace

// The control cell is the control step's, which stands above the car (it
// drives by the computer drivers): race/control fills it at program start.
tdfn_vFrameHandler CAR_g_a_pfnFrameHandlers[3] = {nullptr, CAR_fn_vPhysicsFrame, CAR_fn_vNothingFrame};

// Entry 0 is null until this is called, so it must be set before a car is run through that entry.
void CAR_fn_vSetControlFrameHandler(tdfn_vFrameHandler pfnHandler) { CAR_g_a_pfnFrameHandlers[0] = pfnHandler; }

// Clears the whole record first, so nothing computed for the previous car carries over. Both
// behaviour pointers name the same car, and the participant must already be bound.
void fn_vFillCmptVariables(tdstJoueur* p_stPlayer, int32_t lStep)
{
    std::memset(&CAR_g_tdstCmptVariables, 0, sizeof CAR_g_tdstCmptVariables);
    CAR_g_tdstCmptVariables.lTime = lStep;
    CAR_g_tdstCmptVariables.pJoueur = p_stPlayer;
    CAR_g_tdstCmptVariables.p_stBehaviour = p_stPlayer->p_stCarBehaviour;
    CAR_g_tdstCmptVariables.p_stControlBehaviour = p_stPlayer->p_stCarBehaviour;
    CAR_g_tdstCmptVariables.p_stFirstWheel = &p_stPlayer->p_stCarBehaviour->a_stWheel[0];
}

// Every entry starts again from default values, so parameters must be reloaded and cars bound
// again afterwards. A negative count is treated as 0.
void CAR_fn_vAllocateBehaviours(int32_t lCount)
{
    if (lCount < 0) lCount = 0;
    g_a_stBehaviours.assign(size_t(lCount), tdstCarBehaviour{});
    g_a_stLinks.assign(size_t(lCount), tdstCarLink{});
    g_a_stDriveStates.assign(size_t(lCount), tdstCarDriveState{});
    g_a_stSetups.assign(size_t(lCount), tdstCarSetup{});
}

// Afterwards the count is 0 and the lookups return null. Behaviour pointers still held by
// participants are no longer valid until the arrays are allocated and the cars bound again.
void CAR_vFreeBehaviours()
{
    g_a_stBehaviours = {};
    g_a_stLinks = {};
    g_a_stDriveStates = {};
    g_a_stSetups = {};
    CAR_g_tdstCmptVariables = {};
    CAR_vResetParameterSource();
}

// The behaviour array's size speaks for all four arrays, as they are only ever resized together.
int32_t CAR_fn_lBehaviourCount() { return int32_t(g_a_stBehaviours.size()); }
// Returns null outside the allocated range: with 8 entries, 7 is the last valid index and 8 gives
// null.
tdstCarBehaviour* CAR_fn_p_stBehaviour(int32_t lCar)
{
    return lCar >= 0 && lCar < CAR_fn_lBehaviourCount() ? &g_a_stBehaviours[size_t(lCar)] : nullptr;
}
tdstCarSetup* CAR_fn_p_stSetup(int32_t lCar)
{
    return lCar >= 0 && lCar < CAR_fn_lBehaviourCount() ? &g_a_stSetups[size_t(lCar)] : nullptr;
}

// Clears the control, nitro and display values, derives the car's rates from its loaded setup,
// then hands them to the dynamics. It needs the link, drive state and setup bound and the
// parameters loaded beforehand.
void CAR_fn_vInitBehaviourPhysics(tdstJoueur* p_stPlayer)
{
    tdstCarBehaviour* p_stB = p_stPlayer->p_stCarBehaviour;
    tdstCarDriveState* p_stDrive = p_stB->p_stLink->p_stDriveState;
    tdstCar* p_stCar = p_stPlayer->p_stCar;
    const tdstRacer* p_stRacer = &Table_Joueurs.a_stRacer[p_stB->lCarIndex];
    // The control values up to the wheels.
    p_stB->lLastStepTime = 0;
    p_stB->ulActions = 0;
    p_stB->lMaxSteer = p_stB->lSteerSpeed = p_stB->lSteerReturnSpeed = 0;
    p_stB->lSteerLinearZone = p_stB->lSteerSensitivity = p_stB->lSteer = 0;
    p_stB->lThrottleRise = p_stB->lThrottleFall = p_stB->lThrottle = 0;
    p_stB->lBrakeTime = p_stB->lBrakeRamp = p_stB->lBrake = 0;
    p_stB->lNitroTime = 0;
    p_stB->ucNitroState = 0;
    p_stB->lNitroClock = p_stB->lNitroStartSpeed = 0;
    p_stB->ulNitroFlags = 0;
    p_stB->a_lUnused[0] = p_stB->a_lUnused[1] = 0;
    CAR_fn_vInitDrivetrain(p_stB, p_stPlayer);
    p_stB->ucDisplayFlags = 0;
    p_stB->lDisplaySpeed = p_stB->lDisplayEngineSpeed = p_stB->lDisplayMaxEngineSpeed = 0;
    p_stB->lDisplayGear = p_stB->lDisplayNitroFill = p_stB->lDisplayNitroAmount = 0;
    p_stB->lDisplayNitroTime = p_stB->lDisplayTyre = p_stB->lDisplaySpare = 0;
    // Read after CAR_fn_vInitDrivetrain has run and after the zeroing above, which would otherwise
    // wipe it.
    p_stB->lDisplayMaxEngineSpeed = p_stDrive->lMaxSpeed;
    const tdstPilot* p_stPilot = p_stPlayer->p_stPilot;
    // Field value 0 or a missing pilot means automatic. Bits 0x04 give (0x04 >> 2) & 3 = 1, hence
    // a manual gearbox.
    p_stDrive->ucAutomatic = !p_stPilot || ((p_stPilot->ucGearboxBits >> 2) & 3) == 0 ? 1 : 0;
    CAR_fn_vInitNitro(p_stB, p_stRacer->lNitroAmount, p_stRacer->lNitroCapacity);
    // The steering settings come from the current racer's pilot for every car, not from the car's
    // own pilot; without one they are 0.
    const tdstPilot* p_stLocal = Table_Joueurs.p_stCurrentRacer ? Table_Joueurs.p_stCurrentRacer->p_stPilot : nullptr;
    p_stB->lSteerLinearZone = p_stLocal ? p_stLocal->lSteeringSetting1 : 0;
    p_stB->lSteerSensitivity = p_stLocal ? p_stLocal->lSteeringSetting2 : 0;
    p_stCar->lHeightFactor = p_stB->lHeightFactor;
    p_stCar->lRollFactor = p_stB->lRollFactor;
    p_stCar->lPitchFactor = p_stB->lPitchFactor;
    const tdstCarProperties& stP = p_stB->p_stSetup->stMechanics.stProperties;
    const tdstEngineParameters& stE = p_stB->p_stSetup->stMechanics.a_stEngine[0];
    p_stB->lMaxSteer = stP.lMaxSteer;
    p_stB->lSteerSpeed = stP.lSteerSpeed;
    p_stB->lSteerReturnSpeed = stP.lSteerAligning;
    p_stB->lSteer = 0;
    // Rise and fall become fractions of the engine's top speed: a rise of a quarter of lMaxSpeed
    // is stored as 0.25 in fixed point. Engine entry 0 supplies both, even when the set holds two
    // engines.
    p_stB->lThrottleRise = fn_lFixDiv(stE.lThrottleRise, stE.lMaxSpeed);
    p_stB->lThrottleFall = fn_lFixDiv(stE.lThrottleFall, stE.lMaxSpeed);
    p_stB->lBrakeRamp = fn_lFixMul(stP.a_lKeyboardBrake[2], stP.a_stWheel[0].lRadius);
    tdstCarDynamics* p_stDyn = &p_stCar->stDynamics;
    // Parameters go over first, then the running state, so that fn_vInitCarPhysics starts with
    // both in place.
    CAR_fn_vCopyParametersToDynamics(p_stB, p_stDyn);
    CAR_fn_vBehaviourToDynamics(p_stB, p_stDyn);
    // The flags are compared whole, so a human participant with a further initial flag set skips
    // this reset.
    if (p_stPlayer->ulInitialFlags == k_ulParticipantHuman) fn_vResetLocalCarDynamics(p_stB->lCarIndex);
    fn_vInitCarPhysics(p_stDyn, p_stPlayer);
    // Reads the state back, so that the library starts from what the physics initialisation left
    // in the dynamics.
    CAR_fn_vDynamicsToBehaviour(p_stDyn, p_stB);
}

// Ties a participant to entry i of the arrays. If that entry is not allocated it returns early and
// leaves the participant's behaviour pointer unchanged.
void CAR_fn_vInitCarBehaviour(tdstJoueur* p_stPlayer)
{
    const int32_t i = int16_t(p_stPlayer->p_stCar->lCarIndex);
    tdstCarBehaviour* p_stB = CAR_fn_p_stBehaviour(i);
    if (!p_stB) return;
    p_stPlayer->p_stCarBehaviour = p_stB;
    p_stB->lCarIndex = i;
    // These three pointers must be set before CAR_fn_vInitBehaviourPhysics, which follows them
    // without checks.
    g_a_stLinks[size_t(i)].p_stDriveState = &g_a_stDriveStates[size_t(i)];
    p_stB->p_stLink = &g_a_stLinks[size_t(i)];
    p_stB->p_stSetup = &g_a_stSetups[size_t(i)];
    CAR_fn_vInitBehaviourPhysics(p_stPlayer);
    p_stB->lSoundWord = 0;
    // This too is an exact comparison: human plus any other flag selects the other cars' sounds.
    p_stB->p_stCarSounds = p_stPlayer->ulFlags == k_ulParticipantHuman ? g_a_pstMainCarSoundEvents
                                                                       : g_a_pstOtherCarSoundEvents;
    const int32_t lTyre = Table_Joueurs.a_stRacer[i].lTyreCondition;
    // Set after the physics initialisation, so the library's own copy in lDynamicsValue follows at
    // the next CAR_fn_vDynamicsToBehaviour.
    for (int32_t w = 0; w < k_lWheels; ++w) p_stPlayer->p_stCar->stDynamics.a_stWheel[w].lTyreWear = lTyre;
}

void CAR_fn_vDynamicsToBehaviour(const tdstCarDynamics* p_stDyn, tdstCarBehaviour* p_stB)
{
    p_stB->a_stBodyVector[0] = p_stDyn->stAxisX;
    p_stB->a_stBodyVector[1] = p_stDyn->stAxisY;
    p_stB->a_stBodyVector[2] = p_stDyn->stAxisZ;
    p_stB->lSpeed = p_stDyn->lSpeed;
    // Wheel 0 stands for the steering; CAR_fn_vBehaviourToDynamics writes the same angle to wheels
    // 0 and 2.
    p_stB->lSteer = p_stDyn->a_stWheel[0].lSteerAngle;
    if (tdstCarDriveState* p_stDrive = p_stB->p_stLink ? p_stB->p_stLink->p_stDriveState : nullptr) {
        p_stDrive->lEngineTarget = p_stDyn->lTargetEngineSpeed;
        p_stDrive->lEngineSpeed = p_stDyn->lEngineSpeed;
        p_stDrive->ucGear = p_stDyn->ucGear;
        p_stDrive->lShiftDelay = p_stDyn->lShiftDelay;
        p_stDrive->ucShiftFlags = p_stDyn->ucShiftFlags;
    }
    for (int32_t w = 0; w < k_lCarContacts; ++w) {
        p_stB->a_stWheel[w].lSpin = p_stDyn->a_stWheel[w].lSpinRate;
        p_stB->a_stWheel[w].ucContact = p_stDyn->a_stWheel[w].bContact;
        p_stB->a_stWheel[w].lDynamicsValue = p_stDyn->a_stWheel[w].lTyreWear;
    }
}

// The counterpart of CAR_fn_vDynamicsToBehaviour, but not its mirror: gear ratios, shift speeds
// and speed marks go only this way, while body axes, spin, contact and tyre wear only come back.
void CAR_fn_vBehaviourToDynamics(const tdstCarBehaviour* p_stB, tdstCarDynamics* p_stDyn)
{
    p_stDyn->lSpeed = p_stB->lSpeed;
    p_stDyn->a_stWheel[0].lSteerAngle = p_stB->lSteer;
    p_stDyn->a_stWheel[2].lSteerAngle = p_stB->lSteer;
    const tdstCarDriveState* p_stDrive = p_stB->p_stLink ? p_stB->p_stLink->p_stDriveState : nullptr;
    // Without a drive state only speed and steering are passed on; the engine and gearbox values
    // in the dynamics stay.
    if (!p_stDrive) return;
    p_stDyn->lMaxEngineSpeed = p_stDrive->lMaxSpeed;
    // The size is the destination's, so p_lGearRatios must point to at least that many entries. A
    // null pointer keeps the ratios already there.
    if (p_stDrive->p_lGearRatios)
        std::memcpy(p_stDyn->a_lGearRatio, p_stDrive->p_lGearRatios, sizeof p_stDyn->a_lGearRatio);
    p_stDyn->lTargetEngineSpeed = p_stDrive->lEngineTarget;
    p_stDyn->lEngineSpeed = p_stDrive->lEngineSpeed;
    p_stDyn->lUpshiftSpeed = p_stDrive->lUpShiftSpeed;
    p_stDyn->lDownshiftSpeed = p_stDrive->lDownShiftSpeed;
    p_stDyn->lEngineSpeed30 = p_stDrive->lSpeedMark30;
    p_stDyn->lEngineSpeed60 = p_stDrive->lSpeedMark60;
    p_stDyn->ucGear = p_stDrive->ucGear;
    p_stDyn->lShiftDelay = p_stDrive->lShiftDelay;
    p_stDyn->ucShiftFlags = p_stDrive->ucShiftFlags;
    // Exactly 1 selects kind 4; any other value selects kind 2.
    p_stDyn->ucGearboxKind = p_stDrive->ucAutomatic == 1 ? 4 : 2;
}
