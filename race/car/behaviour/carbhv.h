// race/car/behaviour/carbhv.h — the car control library: per-car behaviour, link and
// drive-state records, the working record of the car being computed, the
// frame handlers and control steps, the drivetrain, gearbox and nitro, the
// physical set-up of a car and the binding of the race participants.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "car.h"
#include "carparams.h"

#include <cstdint>

struct tdstCarDriveState;

// Control action bits of ulActions.
constexpr uint32_t k_ulCarAccelerate = 0x001;
constexpr uint32_t k_ulCarReverseKey = 0x002;
constexpr uint32_t k_ulCarLeft = 0x004;
constexpr uint32_t k_ulCarRight = 0x008;
constexpr uint32_t k_ulCarBrake = 0x010;
constexpr uint32_t k_ulCarGearUp = 0x020;
constexpr uint32_t k_ulCarGearDown = 0x040;
constexpr uint32_t k_ulCarNitro = 0x100;
constexpr uint32_t k_ulCarHorn = 0x200;        // the handbrake for the tyres
constexpr uint32_t k_ulCarKey400 = 0x400;

constexpr uint8_t k_ucGearNeutral = 0;
constexpr uint8_t k_ucGearReverse = 8;

using tdfn_vCarCallback = void (*)();
struct tdstCarLink {
    tdstCarDriveState* p_stDriveState;
    tdfn_vCarCallback pfnControl;       // gearbox and nitro (control row 2)
    tdfn_vCarCallback pfnUpdate;        // drivetrain (frame handler 1)
    int32_t a_lUnused[2];
};

// Display flags of ucDisplayFlags.
constexpr uint8_t k_ucDisplayBrake = 0x01;
constexpr uint8_t k_ucDisplayAccelerate = 0x02;
constexpr uint8_t k_ucDisplayNitro = 0x04;
constexpr uint8_t k_ucDisplayShiftMask = 0x30;  // 0x10 up, 0x20 down
constexpr uint8_t k_ucDisplayKey400 = 0x40;

// Shift flags of ucShiftFlags.
constexpr uint8_t k_ucShiftUp = 0x20;
constexpr uint8_t k_ucShiftDown = 0x40;
constexpr uint8_t k_ucShiftLock = 0x80;
constexpr int32_t k_lShiftDelay = 15000;

struct tdstCarDriveState {
    uint8_t ucDriveStatus;              // bit 0: after a boost, faster than the gear's top speed
    const tdstWheelParameters* a_p_stWheelParams[4];
    uint8_t ucTransmission;             // 1 four-wheel, 2 front, 3 rear drive
    int32_t lEngineTarget;
    int32_t lEngineSpeed;
    uint8_t ucAutomatic;
    uint8_t ucGear;                     // 0 neutral, 1..ucGearCount, 8 reverse
    int32_t lShiftDelay;
    uint8_t ucShiftFlags;               // k_ucShift...
    uint8_t ucNitroCurve;               // 1 while the nitro engine block is loaded
    int32_t lUnused;
    int32_t lNitroCapacity, lNitroAmount;   // 16.16, a unit per second of boost
    int32_t a_lUnused[4];
    int32_t lHandbrakeTorque, lHandbrakeGripFront, lHandbrakeGripRear;
    const tdstCarCurve* p_fEngineCurve;
    int32_t lEngineBrake;
    int32_t lIdleSpeed;
    int32_t lMaxSpeed;
    int32_t lThrottleKnee, lThrottleSlopeLow, lThrottleSlopeHigh;
    uint8_t ucGearCount;
    const int32_t* p_lGearRatios;       // 9, by gear
    int32_t* p_lGearTopSpeeds;          // 9, by gear
    int32_t lFurtherValue;
    int32_t lUpShiftSpeed;
    int32_t lDownShiftSpeed;
    int32_t lSpeedMark30, lSpeedMark60;
    int32_t a_lUnused2[3];
    int32_t lDownShiftRatio;            // 68000: the automatic down-shift's hysteresis
};

// The car being computed, filled at the start of every frame handler.
struct tdstCarCmptVariables {
    int32_t lTime;
    tdstJoueur* pJoueur;
    tdstCarBehaviour* p_stBehaviour;
    tdstCarBehaviour* p_stControlBehaviour;   // the same; the control steps read this one
    tdstCarBehaviourWheel* p_stFirstWheel;
    int32_t lPostBoostDrag;
    int32_t lTotalDrive;
    int32_t a_lWheelDrive[4];
    uint8_t a_ucScratch[344];
};
extern tdstCarCmptVariables CAR_g_tdstCmptVariables;
// The working record cleared and set for a participant's step of lStep.
void fn_vFillCmptVariables(tdstJoueur* p_stPlayer, int32_t lStep);

// ---- Library frame ----
// A frame handler computes the participant over a step of lStep (16.16 s),
// the working record's time.
using tdfn_vFrameHandler = void (*)(tdstJoueur* p_stPlayer, int32_t lStep);
// Control (race/control's, filled at program start), physics, nothing.
extern tdfn_vFrameHandler CAR_g_a_pfnFrameHandlers[3];
void CAR_fn_vSetControlFrameHandler(tdfn_vFrameHandler pfnHandler);

void CAR_fn_vAllocateBehaviours(int32_t lCount);
int32_t CAR_fn_lBehaviourCount();
tdstCarBehaviour* CAR_fn_p_stBehaviour(int32_t lCar);
tdstCarSetup* CAR_fn_p_stSetup(int32_t lCar);
void CAR_fn_vInitCarBehaviour(tdstJoueur* p_stPlayer);
void CAR_fn_vInitBehaviourPhysics(tdstJoueur* p_stPlayer);
void CAR_fn_vDynamicsToBehaviour(const tdstCarDynamics* p_stDyn, tdstCarBehaviour* p_stBehaviour);
void CAR_fn_vBehaviourToDynamics(const tdstCarBehaviour* p_stBehaviour, tdstCarDynamics* p_stDyn);

// ---- Control steps (race/control: they call the computer drivers) ----
using tdfn_vControlStep = void (*)();
extern tdfn_vControlStep CAR_g_a_pfnControlSteps[7][5];
void CAR_fn_vNoControlStep();
void CAR_fn_vRunControlSteps();
uint8_t CAR_fn_ucChooseSteerInput();
bool CAR_fn_bThrottleIsDigital();
bool CAR_fn_bBrakeIsDigital();
void CAR_fn_vSteerDigital();
void CAR_fn_vSteerWheel();
void CAR_fn_vSteerJoystick();
void CAR_fn_vThrottleAnalog();
void CAR_fn_vThrottleDigital();
void CAR_fn_vBrakeAnalog();
void CAR_fn_vBrakeDigital();
void CAR_fn_vReadLocalInput();
void CAR_fn_vSteerLocal();
void CAR_fn_vGearLocal();
void CAR_fn_vThrottleLocal();
void CAR_fn_vBrakeLocal();
void CAR_fn_vStampStepTime();
void CAR_fn_vUpdateDisplayValues();
void CAR_fn_vReadAIInput();
void CAR_fn_vSteerAI();
void CAR_fn_vGearAI();
void CAR_fn_vThrottleAI();
void CAR_fn_vBrakeAI();
void CAR_fn_vReadSampleInput();
void CAR_fn_vBrakeSample();
void CAR_fn_vApplySample();
void CAR_fn_vReadRemoteInput();
void CAR_fn_vSteerRemote();
void CAR_fn_vGearRemote();
void CAR_fn_vThrottleRemote();
void CAR_fn_vBrakeRemote();
void CAR_fn_vApplyRemote();
// The route point one ahead of the cursor (across a block end), moved
// sideways toward the car's side by its distance to that side's border.
void CAR_fn_vRouteEdgeTarget(const tdstJoueur* p_stPlayer, tdstRouteCursor stCursor, tdstVector3D* p_stTarget);
void CAR_fn_vRemoteEdgeTarget(const tdstJoueur* p_stPlayer, tdstRouteCursor stCursor, tdstVector3D* p_stTarget);
// A remote car's lateral following of its route: the simplified
// simulation's smoothed offset and its parameters; bOnRoute says whether the
// simulation's state lies on the participant's route (or a related one
// within the parameter level and gap).
struct tdstRouteLateral {
    int32_t lSmoothedOffset;            // 16.16, positive to the left
    int32_t lStep;                      // change per call
    int32_t lTolerance;
    bool bOnRoute;
};
// The AI target shifted sideways by the smoothed offset, which first moves
// toward the car's own offset from its route point (within the road's
// half-widths there), or toward 0 off the route.
void CAR_fn_vSteerToRoute(const tdstJoueur* p_stPlayer, const tdstVector3D* p_stAITarget,
                          tdstRouteLateral* p_stLateral, tdstVector3D* p_stTarget);
// The AI's per-step change of lSteer at forward speed lSpeed (raw 16.16).
int32_t CAR_fn_lAISteerBound(int32_t lSpeed);

// ---- Drivetrain, gearbox ----
void CAR_fn_vInitDrivetrain(tdstCarBehaviour* p_stBehaviour, tdstJoueur* p_stPlayer);
void CAR_fn_vLoadEngineBlock(tdstCarDriveState* p_stDrive, tdstEngineParameters* p_stEngine);
void CAR_fn_vSetThrottleCurve(tdstCarDriveState* p_stDrive, int32_t lShape);
void CAR_fn_vGearboxControl();
void CAR_fn_vAutoShiftDecision();
void CAR_fn_vDrivetrainUpdate();
void CAR_fn_vEngineTarget();
void CAR_fn_vTopGearDamageLimit();
void CAR_fn_vEngineSpeedAndTorque();
void CAR_fn_vSplitDriveForce();
void CAR_fn_vBrakeDrag(const tdstCarDynamics* p_stDyn, tdstVector3D* p_stForce, int32_t lBrake, int32_t lStep);
void CAR_fn_vAddTorqueRamp(tdstCarCurve* p_stCurve, int32_t lCoefficient);
const tdstCarCurve* CAR_fn_p_stEngineCurve(const tdstCarDriveState* p_stDrive);

// ---- Nitro ----
void CAR_fn_vInitNitro(tdstCarBehaviour* p_stBehaviour, int32_t lAmount, int32_t lCapacity);
void CAR_fn_vNitroStep();
void CAR_fn_vAddNitro(tdstJoueur* p_stPlayer, int32_t lUnits);
void CAR_fn_vNitroIdle();
void CAR_fn_vNitroStart();
void CAR_fn_vNitroBoost();
void CAR_fn_vNitroEnd();
void CAR_fn_vNitroReturn();

// ---- Physical set-up ----
constexpr int32_t k_lResetEngineSpeed = 0x9e0000;   // 158.0
void CAR_fn_vCopyParametersToDynamics(tdstCarBehaviour* p_stBehaviour, tdstCarDynamics* p_stDyn);
void fn_vInitCarPhysics(tdstCarDynamics* p_stDyn, tdstJoueur* p_stPlayer);
void fn_vComputeBodyWeight(tdstCarDynamics* p_stDyn);
void fn_vComputeStaticWheelLoads(int32_t a_lOut[4], const tdstCarDynamics* p_stDyn);
void fn_vResetCarDynamics(tdstCarDynamics* p_stDyn);
void fn_vResetGearState(tdstCarDynamics* p_stDyn);
void fn_vSetKneeCurveA(tdstCarDynamics* p_stDyn, int32_t a);
void fn_vSetKneeCurveB(tdstCarDynamics* p_stDyn, int32_t a);
void fn_vRecentreOnGravityCentre(tdstJoueur* p_stPlayer);
void fn_vResetLocalCarDynamics(int32_t lCar);
void fn_vResetLocalCars();
void fn_vEmptyCarHook();
// Nothing calls these four.
void fn_vComputeWheelInertia(const tdstCarDynamics* p_stDyn, int32_t a_lOut[k_lCarContacts]);
void fn_vComputeBoxInertia(int32_t lMass, const int32_t a_lHalfSize[3], int32_t a_lOut[3]);
int32_t fn_lCountWheels();
bool fn_bCarSetupFalse();
// The working values of the re-centring.
extern int32_t CAR_g_lTrackDifference, CAR_g_lWheelbaseDifference, CAR_g_lCentreX, CAR_g_lCentreY;

// ---- Participants ----
void fn_vBindParticipants();
// Each participant's control mode and driver set up (race/control).
void fn_vSetParticipantKinds();
void fn_vInitParticipantCars();
void fn_vNoParticipantStep(tdstJoueur* p_stPlayer);

// The loaders' reload of a racer's car parameters: binary source, then the
// parameters of the car its pilot drives into slot lRacer.
void fn_vReloadCarParameters(int32_t lRacer);
