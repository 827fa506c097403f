// The car library in play: participants' kinds, the frame handlers, control
// shaping, gearbox, drivetrain, nitro and the physical set-up of a car.
#include "carbhv_fixture.h"

#include "aidriver.h"
#include "recovery.h"
#include "controls.h"
#include "keypad.h"
#include "ffbblock.h"
#include "fixture_tree.h"
#include "dynamics.h"
#include "racesound.h"
#include "replay.h"
#include "netcar.h"
#include "netgame.h"
#include "raceend.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "sound_request_probe.h"

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <vector>


namespace {


// An analog pedal or wheel axis on a joystick-kind device.
struct AxisPad {
    tdstDInputDeviceInfo stInfo{};
    tdstDInputDevice stDevice{};
    tdstDInputAxisState stAxis{};
    tdstDInputObject stObject{};
    std::array<tdstControlAction, 10> a_stAction{};
    tdstGCDPlayer stPlayer{};
    AxisPad(uint32_t ulBit, int32_t lCategory, uint32_t ulFlags)
    {
        stInfo.lCategory = lCategory;
        stDevice.lPresent = 1;
        stDevice.p_stInfo = &stInfo;
        stObject = {&stDevice, 1, "axis", k_lDInputObjAxis, &stAxis};
        stAxis.lMin = 0;
        stAxis.lCentre = 32768 << 8;
        stAxis.lMax = 65535 << 8;
        a_stAction[0].ulActionBit = ulBit;
        a_stAction[0].ulFlags = k_ulActionAxisBound | ulFlags;
        a_stAction[0].lActiveInput = k_lActiveAxis;
        a_stAction[0].p_stAxisObj = &stObject;
        stPlayer.lDeviceKind = 1;
        stPlayer.p_stActions = a_stAction.data();
    }
};

using CarLibrary = CarLibraryTest;

TEST_F(CarLibrary, RacerKindBytesGiveFlagsModesPlayersAndGearboxes)
{
    struct Case { uint8_t ucKind; uint32_t ulFlags; int32_t lMode; bool bPlayer; uint8_t ucGearbox; };
    // A remote human's mode is the network code's: its car's network drive
    // mode (on its samples, or the simplified simulation).
    const Case a_stCases[] = {
        {0x01, 1, CONTROL_MODE_LOCAL, true, 2},      // the current local racer, manual pilot
        {0x21, 1 | 4, CONTROL_MODE_SAMPLES, false, 4},
        {0x02, 2, CONTROL_MODE_AI, false, 4},
        {0x03, 8, CONTROL_MODE_NONE, false, 4},
        {0x01, 1, CONTROL_MODE_LOCAL, false, 4},     // a second human: no control player
        {0x21, 1 | 4, CONTROL_MODE_SIMPLIFIED, false, 4},
    };
    constexpr int32_t k_lCases = int32_t(std::size(a_stCases));
    // The network layer started: the race asks it for a remote car's mode.
    NetGame_ClearSession();
    NetCar_ResetControls();
    g_a_stNetCarControl[1].ucDriveMode = k_ucDriveSamples;
    g_a_stNetCarControl[5].ucDriveMode = k_ucDriveSimplified;
    tdstPilot stPilot{};
    stPilot.ucGearboxBits = 1 << 2;
    Table_Joueurs.ucTotal = k_lCases;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
    for (int32_t i = 0; i < k_lCases; ++i) {
        Table_Joueurs.a_stRacer[i].ucKind = a_stCases[i].ucKind;
        g_a_stJoueurs[i].p_stPilot = &stPilot;
        g_a_stJoueurs[i].p_stCar = &g_a_stCars.a_stCar[i];
    }
    fn_vSetParticipantKinds();
    for (int32_t i = 0; i < k_lCases; ++i) {
        const tdstJoueur& stP = g_a_stJoueurs[i];
        const Case& c = a_stCases[i];
        EXPECT_EQ(stP.ulFlags, c.ulFlags) << i;
        EXPECT_EQ(stP.ulInitialFlags, c.ulFlags) << i;
        EXPECT_EQ(stP.eControlMode, c.lMode) << i;
        EXPECT_EQ(stP.p_tdstGCDPlayer != nullptr, c.bPlayer) << i;
        EXPECT_EQ(stP.lDriverKind, i == 0 ? k_lDriverKindLocal : k_lDriverKindOther) << i;
        EXPECT_EQ(g_a_stCars.a_stCar[i].stDynamics.ucGearboxKind, c.ucGearbox) << i;
        EXPECT_EQ(stP.a_lSetupMinusOne[1], -1);
        EXPECT_EQ(stP.lSetupOne, 1);
        EXPECT_EQ(stP.lBehindDistance, 0x7FFFFFFF) << i << ": nobody behind, no slipstream";
    }
    // Given back to its driver: human flags and local control again.
    g_a_stJoueurs[2].lOwnDriverKind = 7;
    fn_vSetHumanControl(&g_a_stJoueurs[2]);
    EXPECT_EQ(g_a_stJoueurs[2].ulFlags, 1u);
    EXPECT_EQ(g_a_stJoueurs[2].eControlMode, CONTROL_MODE_LOCAL);
    EXPECT_EQ(g_a_stJoueurs[2].lDriverKind, 7);
    EXPECT_EQ(g_a_stJoueurs[2].pfnPhysicsStep, &fn_vCarPhysicsCallback);
    // A remote human given back to its driver keeps the network's choice.
    g_a_stNetCarControl[5].ucDriveMode = k_ucDriveSamples;
    fn_vSetHumanControl(&g_a_stJoueurs[5]);
    EXPECT_EQ(g_a_stJoueurs[5].eControlMode, CONTROL_MODE_SAMPLES);
    NetCar_ResetControls();
}

TEST_F(CarLibrary, OnlyTheLocalHumanTakesTheMainSoundTable)
{
    StageCar(OneCar());
    struct Case { uint8_t ucKind; uint32_t ulExtra; bool bMain; };
    const Case a_stCases[] = {{k_ucRacerHuman, 0, true}, {k_ucRacerOpponent, 0, false},
                              {k_ucRacerHuman, k_ulParticipantRemote, false}};
    for (int32_t i = 0; i < 3; ++i) {
        g_a_stJoueurs[i].p_stCar = &g_a_stCars.a_stCar[i];
        tdstJoueur* p = Bind(i, "Tester", a_stCases[i].ucKind);
        p->ulFlags |= a_stCases[i].ulExtra;
        CAR_fn_vInitCarBehaviour(p);
        EXPECT_EQ(p->p_stCarBehaviour->p_stCarSounds == g_a_pstMainCarSoundEvents, a_stCases[i].bMain) << i;
        EXPECT_EQ(p->p_stCarBehaviour->lCarIndex, i);
    }
}

TEST_F(CarLibrary, ControlHandlerHandsSteeringGearAndEngineToTheDynamics)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    KeyPad stPad;
    p->p_tdstGCDPlayer = &stPad.stPlayer;
    p->eControlMode = CONTROL_MODE_LOCAL;
    Drive(p)->ucAutomatic = 0;
    stPad.Hold(k_ulCarRight | k_ulCarGearUp | k_ulCarAccelerate);
    tdstCarDynamics& D = p->p_stCar->stDynamics;
    D.lEngineSpeed = 0;
    for (int i = 0; i < 30; ++i) CAR_g_a_pfnFrameHandlers[0](p, k_lStep);
    EXPECT_GT(D.a_stWheel[0].lSteerAngle, 0);
    EXPECT_EQ(D.a_stWheel[2].lSteerAngle, D.a_stWheel[0].lSteerAngle);
    EXPECT_EQ(D.ucGear, 2) << "manual: one gear per shift delay while the key is held";
    EXPECT_EQ(D.ucGearboxKind, 2);
    EXPECT_EQ(D.lTargetEngineSpeed, Drive(p)->lEngineTarget);
    EXPECT_EQ(D.lMaxEngineSpeed, Drive(p)->lMaxSpeed);
    EXPECT_EQ(p->ulActiveActions, k_ulCarRight | k_ulCarGearUp | k_ulCarAccelerate);
    // The drivetrain runs only in the physics handler: a car on the
    // do-nothing physics keeps its engine speed.
    D.lEngineSpeed = 12345;
    p->pfnPhysicsStep = fn_vEmptyPhysicsStep;
    p->pfnPhysicsStep(p, k_lStep);
    CAR_g_a_pfnFrameHandlers[0](p, k_lStep);
    EXPECT_EQ(D.lEngineSpeed, 12345);
    fn_vCarPhysicsCallback(p, k_lStep);
    EXPECT_NE(D.lEngineSpeed, 12345);
    EXPECT_EQ(CAR_g_tdstCmptVariables.pJoueur, nullptr);
}

TEST_F(CarLibrary, ReverseKeyInReverseGearAccelerates)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    KeyPad stPad;
    p->p_tdstGCDPlayer = &stPad.stPlayer;
    stPad.Hold(k_ulCarReverseKey);
    Compute(p);
    Drive(p)->ucGear = k_ucGearReverse;
    CAR_fn_vReadLocalInput();
    EXPECT_EQ(p->p_stCarBehaviour->ulActions, k_ulCarAccelerate);
    Drive(p)->ucGear = 1;
    CAR_fn_vReadLocalInput();
    EXPECT_EQ(p->p_stCarBehaviour->ulActions, k_ulCarReverseKey);
}

TEST_F(CarLibrary, RowsRunInOrderWithTheStartHoldAndTheFullThrottleCheat)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    p->eControlMode = CONTROL_MODE_SAMPLES;
    static std::vector<int> s_a_lRows;
    const auto a_saved = std::to_array({CAR_g_a_pfnControlSteps[0][2], CAR_g_a_pfnControlSteps[1][2],
                                        CAR_g_a_pfnControlSteps[2][2], CAR_g_a_pfnControlSteps[3][2],
                                        CAR_g_a_pfnControlSteps[4][2], CAR_g_a_pfnControlSteps[5][2],
                                        CAR_g_a_pfnControlSteps[6][2]});
    CAR_g_a_pfnControlSteps[0][2] = [] { s_a_lRows.push_back(0); };
    CAR_g_a_pfnControlSteps[1][2] = [] { s_a_lRows.push_back(1); };
    CAR_g_a_pfnControlSteps[2][2] = [] { s_a_lRows.push_back(2); };
    CAR_g_a_pfnControlSteps[3][2] = [] { s_a_lRows.push_back(3); };
    CAR_g_a_pfnControlSteps[4][2] = [] { s_a_lRows.push_back(4); };
    CAR_g_a_pfnControlSteps[5][2] = [] { s_a_lRows.push_back(5); };
    CAR_g_a_pfnControlSteps[6][2] = [] { s_a_lRows.push_back(6); };
    struct Case { int32_t lStart; uint8_t ucCheat; std::vector<int> a_lRows; int32_t lThrottle, lBrake; uint32_t ulBits; };
    const Case a_stCases[] = {
        {0, 0, {0, 3, 2, 1, 4, 5, 6}, 0, 0, 0},
        {3, 0, {0, 3, 1, 4, 5, 6}, 0, FIX_ONE, k_ulCarBrake},
        {0, 1, {0, 3, 2, 1, 4, 5, 6}, FIX_ONE, 0, k_ulCarAccelerate | k_ulCarNitro},
    };
    for (const Case& c : a_stCases) {
        s_a_lRows.clear();
        g_lStartSequenceState = c.lStart;
        g_ucCheatFullThrottle = c.ucCheat;
        Compute(p);
        p->p_stCarBehaviour->lThrottle = 0;
        p->p_stCarBehaviour->lBrake = 0;
        p->p_stCarBehaviour->ulActions = 0;
        CAR_fn_vRunControlSteps();
        EXPECT_EQ(s_a_lRows, c.a_lRows) << c.lStart;
        EXPECT_EQ(p->p_stCarBehaviour->lThrottle, c.lThrottle);
        EXPECT_EQ(p->p_stCarBehaviour->lBrake, c.lBrake);
        EXPECT_EQ(p->p_stCarBehaviour->ulActions, c.ulBits);
    }
    for (int r = 0; r < 7; ++r) CAR_g_a_pfnControlSteps[r][2] = a_saved[size_t(r)];
    // The ghost column is filled with the empty step, and its display row
    // shows the sample.
    for (int r = 0; r < 6; ++r) EXPECT_EQ(CAR_g_a_pfnControlSteps[r][3], &CAR_fn_vNoControlStep);
    EXPECT_EQ(CAR_g_a_pfnControlSteps[6][3], &CAR_fn_vApplySample);
}

TEST_F(CarLibrary, SampleDrivenCarsShowTheirSampleAndSoundOneShift)
{
    // The car's gear-shift sound, entry 9 of its table, heard through the
    // game's sound once the car holds an engine voice.
    SoundRequestProbe stSound;
    ASSERT_TRUE(stSound.ready());
    for (int32_t i = 0; i < k_lCarSoundEvents; ++i) g_a_pstMainCarSoundEvents[i] = g_a_pstOtherCarSoundEvents[i] = 100 + i;
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    stSound.audible(p);
    p->eControlMode = CONTROL_MODE_SAMPLES;
    p->ulActiveActions = k_ulCarAccelerate | k_ulCarLeft;
    tdstCarSample& stSample = g_a_stCarSamples[0];
    stSample = {};
    stSample.ucFlags = 0x40 | 0x10 | 3;
    stSample.ucFlags2 = 1;
    stSample.a_lVelocity[0] = 12 * FIX_ONE;     // a speed of 20 along the velocity
    stSample.a_lVelocity[1] = -16 * FIX_ONE;
    stSample.lEngineSpeed = 300 * FIX_ONE;
    const int32_t lBefore = stSound.plays();
    CAR_g_a_pfnFrameHandlers[0](p, k_lStep);
    stSample = {};
    const tdstCarBehaviour* b = p->p_stCarBehaviour;
    EXPECT_EQ(b->ulActions, k_ulCarAccelerate | k_ulCarLeft | k_ulCarBrake);
    EXPECT_EQ(b->ucDisplayFlags, k_ucDisplayBrake | 0x10 | k_ucDisplayKey400);
    EXPECT_EQ(b->lDisplayGear, 3);
    EXPECT_EQ(b->lDisplaySpeed, 20 * FIX_ONE);
    EXPECT_EQ(b->lDisplayEngineSpeed, 300 * FIX_ONE);
    EXPECT_EQ(stSound.plays() - lBefore, 1);
    EXPECT_EQ(stSound.plays(109), 1) << "the gear-shift sound";
    for (int32_t i = 0; i < k_lCarSoundEvents; ++i) g_a_pstMainCarSoundEvents[i] = g_a_pstOtherCarSoundEvents[i] = 0;
}

TEST_F(CarLibrary, DigitalShapingFollowsItsRates)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarBehaviour* b = p->p_stCarBehaviour;
    Compute(p);
    b->lMaxSteer = 30000;
    b->lSteerSpeed = 4 * FIX_ONE;
    b->lSteerReturnSpeed = 2 * FIX_ONE;
    CAR_g_tdstCmptVariables.lTime = 4096;   // 1/16 s: 16384 of steering
    struct Case { const char* szWhat; int32_t lFrom; uint32_t ulKeys; int32_t lTo; };
    const Case a_stCases[] = {
        {"left and right is left", 0, k_ulCarLeft | k_ulCarRight, -16384},
        {"limited", -16384, k_ulCarLeft, -30000},
        {"right from the left limit snaps through 0", -30000, k_ulCarRight, 16384},
        {"return toward 0", 10000, 0, 1808},
        {"return ends at 0", 5000, 0, 0},
    };
    for (const Case& c : a_stCases) {
        b->lSteer = c.lFrom;
        b->ulActions = c.ulKeys;
        CAR_fn_vSteerDigital();
        EXPECT_EQ(b->lSteer, c.lTo) << c.szWhat;
    }
    // Brake ramp: half the ramp's time gives half the brake.
    b->lBrakeRamp = 8192;
    b->lBrakeTime = 0;
    b->ulActions = k_ulCarBrake;
    CAR_fn_vBrakeDigital();
    EXPECT_EQ(b->lBrake, FIX_ONE / 2);
    CAR_fn_vBrakeDigital();
    EXPECT_EQ(b->lBrake, FIX_ONE);
    b->ulActions = 0;
    CAR_fn_vBrakeDigital();
    EXPECT_EQ(b->lBrake, 0);
    EXPECT_EQ(b->lBrakeTime, 0);
    // Throttle ramps, limited to 0 .. 1.0.
    b->lThrottleRise = 4 * FIX_ONE;
    b->lThrottleFall = 8 * FIX_ONE;
    b->lThrottle = FIX_ONE - 100;
    b->ulActions = k_ulCarAccelerate;
    CAR_fn_vThrottleDigital();
    EXPECT_EQ(b->lThrottle, FIX_ONE);
    b->ulActions = 0;
    CAR_fn_vThrottleDigital();
    EXPECT_EQ(b->lThrottle, FIX_ONE / 2);
}

TEST_F(CarLibrary, AnalogPedalsAndSteeringFromTheirAxes)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarBehaviour* b = p->p_stCarBehaviour;
    AxisPad stPedal(k_ulCarAccelerate, 1, k_ulActionAxisInverted);
    p->p_tdstGCDPlayer = &stPedal.stPlayer;
    Compute(p);
    EXPECT_FALSE(CAR_fn_bThrottleIsDigital());
    EXPECT_TRUE(CAR_fn_bBrakeIsDigital());
    // Full-range pedal: travel = high - value, span = high - low (65535 << 8).
    struct Case { int32_t lValue; int32_t lThrottle; bool bPressed; };
    const int32_t lSpan = 65535 << 8;
    const Case a_stCases[] = {
        {65535 - 4, 0, false},                                    // travel 1024: nothing
        {65535 - 5, int32_t(int64_t(5 << 8) * 68812 / lSpan), true},
        {65535 - 62416, FIX_ONE, true},                           // 95.2 % of the travel
        {65535 - 62000, int32_t(int64_t(62000 << 8) * 68812 / lSpan), true},
    };
    for (const Case& c : a_stCases) {
        stPedal.stAxis.lValue = c.lValue << 8;
        b->ulActions = 0;
        CAR_fn_vThrottleAnalog();
        EXPECT_EQ(b->lThrottle, c.lThrottle) << c.lValue;
        EXPECT_EQ((b->ulActions & k_ulCarAccelerate) != 0, c.bPressed) << c.lValue;
    }
    // A wheel: the steering stays within the limit at both ends.
    AxisPad stWheel(k_ulCarLeft, 3, 0);
    stWheel.a_stAction[1] = stWheel.a_stAction[0];
    stWheel.a_stAction[1].ulActionBit = k_ulCarRight;
    stWheel.stPlayer.lDeviceKind = 3;
    p->p_tdstGCDPlayer = &stWheel.stPlayer;
    EXPECT_EQ(CAR_fn_ucChooseSteerInput(), 0);
    b->lMaxSteer = 30000;
    b->lSteerLinearZone = FIX_ONE / 4;
    b->lSteerSensitivity = FIX_ONE / 2;
    for (int32_t v : {0, 16384, 32768, 49152, 65535}) {
        stWheel.stAxis.lValue = v << 8;
        CAR_fn_vSteerWheel();
        EXPECT_LE(std::abs(b->lSteer), 30000) << v;
        if (v > 32768) {
            EXPECT_GT(b->lSteer, 0) << v;
        }
        if (v < 32768) {
            EXPECT_LT(b->lSteer, 0) << v;
        }
    }
    stWheel.stPlayer.lDeviceKind = 1;
    stWheel.stInfo.lCategory = 1;
    EXPECT_EQ(CAR_fn_ucChooseSteerInput(), 1);
    stWheel.stAxis.lValue = 65535 << 8;
    CAR_fn_vSteerJoystick();
    EXPECT_EQ(b->lSteer, 30000);
    stWheel.a_stAction[1].ulFlags = 0;
    EXPECT_EQ(CAR_fn_ucChooseSteerInput(), 2);
}

TEST_F(CarLibrary, GearboxShiftsWithItsDelayLockAndReverse)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarDriveState* d = Drive(p);
    tdstCarBehaviour* b = p->p_stCarBehaviour;
    Compute(p);
    // Manual, up key held: neutral to 1 at once... then one gear per delay.
    d->ucAutomatic = 0;
    std::vector<int> a_lShiftSteps;
    uint8_t ucLast = d->ucGear;
    for (int i = 0; i < 120; ++i) {
        b->ulActions = k_ulCarGearUp;
        CAR_fn_vGearboxControl();
        if (d->ucGear != ucLast) a_lShiftSteps.push_back(i);
        ucLast = d->ucGear;
    }
    EXPECT_EQ(d->ucGear, d->ucGearCount);
    ASSERT_EQ(a_lShiftSteps.size(), size_t(d->ucGearCount));
    for (size_t k = 2; k < a_lShiftSteps.size(); ++k)
        EXPECT_EQ(a_lShiftSteps[k] - a_lShiftSteps[k - 1], a_lShiftSteps[1] - a_lShiftSteps[0]) << k;
    EXPECT_EQ(a_lShiftSteps[1] - a_lShiftSteps[0], (k_lShiftDelay + 1091) / 1092);

    // Automatic, throttle in neutral: gear 1 at the next step, target untouched.
    Neutral(d, 1);
    d->lEngineTarget = 777;
    b->ulActions = k_ulCarAccelerate;
    CAR_fn_vGearboxControl();
    EXPECT_EQ(d->ucGear, 1);
    EXPECT_EQ(d->lEngineTarget, 777);

    // Reverse key in gear 1: a down request without delay, 0, then 8.
    d->ucShiftFlags = 0;
    d->lShiftDelay = 0;
    std::vector<int> a_lGears;
    for (int i = 0; i < 3; ++i) {
        b->ulActions = k_ulCarReverseKey;
        CAR_fn_vGearboxControl();
        a_lGears.push_back(d->ucGear);
    }
    EXPECT_EQ(a_lGears, (std::vector<int>{1, 0, 8}));
    CAR_fn_vToggleAutomaticGearbox(p);
    EXPECT_EQ(d->ucAutomatic, 0);
    CAR_fn_vToggleAutomaticGearbox(p);
    EXPECT_EQ(d->ucAutomatic, 1);
}

// A player's car with the manual gearbox handed to the computer (the demo
// key): the computer's gear cell pulls away from neutral and shifts up as
// the automatic gearbox does, and the player's choice is kept.
TEST_F(CarLibrary, TheComputerShiftsAManualCarItWasHandedAndKeepsThePlayersChoice)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarDriveState* d = Drive(p);
    tdstCarBehaviour* b = p->p_stCarBehaviour;
    Compute(p);
    p->eControlMode = CONTROL_MODE_AI;
    p->ulDriveFlags = 0;
    Neutral(d, 0);
    b->ulActions = k_ulCarAccelerate;
    CAR_fn_vGearAI();
    EXPECT_EQ(d->ucGear, 1) << "out of neutral at once";
    EXPECT_EQ(d->ucAutomatic, 0);
    // Engine speed above the up-shift speed: up a gear once the shift delay
    // has run.
    for (int i = 0; i < 40; ++i) {
        d->lEngineSpeed = d->lUpShiftSpeed + 65536;
        b->ulActions = k_ulCarAccelerate;
        CAR_fn_vGearAI();
    }
    EXPECT_GE(d->ucGear, 2);
    EXPECT_EQ(d->ucAutomatic, 0);
}

TEST_F(CarLibrary, DrivetrainTargetsLimiterAndDriveSplit)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarDriveState* d = Drive(p);
    tdstCarBehaviour* b = p->p_stCarBehaviour;
    Compute(p);
    // Humans at race start map the throttle linearly, the others quadratically.
    b->lThrottle = FIX_ONE / 2;
    p->ulInitialFlags = k_ulParticipantHuman;
    CAR_fn_vEngineTarget();
    EXPECT_EQ(d->lEngineTarget, d->lMaxSpeed / 2);
    p->ulInitialFlags = k_ulParticipantAI;
    CAR_fn_vEngineTarget();
    EXPECT_EQ(d->lEngineTarget, fn_lFixMul(d->lMaxSpeed, FIX_ONE / 4));
    b->lThrottle = FIX_ONE;
    CAR_fn_vEngineTarget();
    EXPECT_EQ(d->lEngineTarget, d->lMaxSpeed - 1);

    // Limiter: over the maximum while slower than the gear's top speed.
    d->ucGear = 2;
    const int32_t lRatio = d->p_lGearRatios[2];
    const int32_t lTop = int32_t(int64_t(d->lMaxSpeed) * b->a_stWheel[1].lRadius / lRatio);
    for (int w = 0; w < 4; ++w) b->a_stWheel[w].lSpin = fn_lFixDiv(d->lMaxSpeed, lRatio) + FIX_ONE;
    b->lSpeed = lTop - FIX_ONE;
    CAR_fn_vEngineSpeedAndTorque();
    EXPECT_EQ(d->lEngineSpeed, d->lMaxSpeed - 2);
    const int32_t lDriveBelow = CAR_g_tdstCmptVariables.lTotalDrive;
    b->lSpeed = lTop + FIX_ONE;
    CAR_fn_vEngineSpeedAndTorque();
    EXPECT_EQ(d->lEngineSpeed, d->lMaxSpeed - 1);
    EXPECT_LT(CAR_g_tdstCmptVariables.lTotalDrive, 0) << "only the engine brake";
    EXPECT_GT(lDriveBelow, CAR_g_tdstCmptVariables.lTotalDrive);

    // The drive split by transmission.
    struct Case { uint8_t ucTransmission; std::array<int32_t, 4> a_lShare; };
    const Case a_stCases[] = {{1, {250, 250, 250, 250}}, {2, {500, 0, 500, 0}}, {3, {0, 500, 0, 500}},
                              {5, {0, 0, 0, 0}}};
    for (const Case& c : a_stCases) {
        d->ucTransmission = c.ucTransmission;
        CAR_g_tdstCmptVariables.lTotalDrive = 1000;
        CAR_fn_vSplitDriveForce();
        for (int w = 0; w < 4; ++w) EXPECT_EQ(CAR_g_tdstCmptVariables.a_lWheelDrive[w], c.a_lShare[size_t(w)]) << w;
    }
}

// The engine brake and the braking drag are negated before their last shift;
// the shifts floor, so the other order gives one less at most speeds.
TEST_F(CarLibrary, EngineBrakeAndBrakeDragFloorAfterTheirMinus)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarDriveState* d = Drive(p);
    tdstCarBehaviour* b = p->p_stCarBehaviour;
    Compute(p);
    // On the limiter past the gear's top speed the torque is the engine brake
    // alone; with a ratio of 1.0 the total drive is that brake.
    static const int32_t s_a_lRatio[9] = {FIX_ONE, FIX_ONE, FIX_ONE, FIX_ONE, FIX_ONE,
                                           FIX_ONE, FIX_ONE, FIX_ONE, FIX_ONE};
    d->p_lGearRatios = s_a_lRatio;
    d->ucGear = 1;
    d->ucTransmission = 1;
    d->ucDriveStatus = 0;
    d->lMaxSpeed = FIX_ONE;
    d->lIdleSpeed = 0;
    b->lSpeed = INT32_MAX;
    struct Row { int32_t lEngineBrake, e, lBrake; };
    const Row a_stRows[] = {
        {0x8000, 1000 * FIX_ONE, -500},              // exact: both orders agree
        {19661, 3000 * FIX_ONE + 12345, -901},
        {3 * FIX_ONE, 2500 * FIX_ONE + 777, -7501},
    };
    for (const Row& r : a_stRows) {
        d->lEngineBrake = r.lEngineBrake;
        for (int w = 0; w < 4; ++w) b->a_stWheel[w].lSpin = r.e;
        CAR_fn_vEngineSpeedAndTorque();
        EXPECT_EQ(d->lEngineSpeed, d->lMaxSpeed - 1);
        EXPECT_EQ(CAR_g_tdstCmptVariables.lTotalDrive, r.lBrake) << r.e;
    }

    // Braking drag with a step long enough that its limits stay out of the way.
    tdstCarDynamics& D = p->p_stCar->stDynamics;
    D.stAxisX = {FIX_ONE, 0, 0};
    D.lGravityScale = FIX_ONE;
    struct Drag { int32_t lMass, a, s, lForce; };
    const Drag a_stDrags[] = {
        {1008 * FIX_ONE, 0xC000, 150 * FIX_ONE, -3710},
        {1008 * FIX_ONE, 0x8000, 500 * FIX_ONE, -1237},
        {1006 * FIX_ONE, FIX_ONE, 75 * FIX_ONE, -2468},
        {1200 * FIX_ONE, 0x8000, 20 * FIX_ONE, -59},
    };
    for (const Drag& r : a_stDrags) {
        D.lMass = r.lMass, D.lSpeed = r.s;
        tdstVector3D stForce{};
        CAR_fn_vBrakeDrag(&D, &stForce, r.a, 64 * FIX_ONE);
        EXPECT_EQ(stForce.x, r.lForce) << (r.lMass >> 16) << " " << r.a;
    }
}

TEST_F(CarLibrary, NitroBottleStatesAndRefill)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarDriveState* d = Drive(p);
    tdstCarBehaviour* b = p->p_stCarBehaviour;
    EXPECT_EQ(d->lNitroAmount, 3 * FIX_ONE);
    EXPECT_EQ(d->lNitroCapacity, 5 * FIX_ONE);
    Compute(p);
    CAR_g_tdstCmptVariables.lTime = FIX_ONE / 2;
    d->lNitroAmount = FIX_ONE / 4;
    const uint32_t ulBoth = k_ulCarNitro | k_ulCarAccelerate;
    std::vector<int> a_lStates;
    for (int i = 0; i < 5; ++i) {
        b->ulActions = ulBoth;
        CAR_fn_vNitroStep();
        a_lStates.push_back(b->ucNitroState);
        if (i == 0) {
            EXPECT_EQ(d->ucNitroCurve, 1);
        }
    }
    EXPECT_EQ(a_lStates, (std::vector<int>{1, 2, 2, 3, 4}));
    EXPECT_EQ(d->lNitroAmount, 0);
    EXPECT_EQ(b->lDisplayNitroTime, FIX_ONE / 4);
    EXPECT_EQ(d->ucNitroCurve, 0);
    EXPECT_EQ(d->p_fEngineCurve, &b->p_stSetup->stMechanics.a_stEngine[0].stTorque);

    // With the infinite-nitro cheat the bottle stays, the used time grows.
    g_ucCheatInfiniteNitro = 1;
    b->ucNitroState = 0;
    d->lNitroAmount = FIX_ONE;
    b->lDisplayNitroTime = 0;
    for (int i = 0; i < 4; ++i) {
        b->ulActions = ulBoth;
        CAR_fn_vNitroStep();
    }
    EXPECT_EQ(d->lNitroAmount, FIX_ONE);
    EXPECT_EQ(b->lDisplayNitroTime, FIX_ONE);
    // Releasing the accelerator ends the boost at once.
    b->ulActions = k_ulCarNitro;
    CAR_fn_vNitroStep();
    EXPECT_EQ(b->ucNitroState, 3);
    g_ucCheatInfiniteNitro = 0;

    // The body touching the ground keeps a boost from starting.
    b->ucNitroState = 0;
    b->ulStatus = 1;
    b->ulActions = ulBoth;
    CAR_fn_vNitroStep();
    EXPECT_EQ(b->ucNitroState, 0);

    // Refill: never beyond the capacity.
    d->lNitroAmount = 4 * FIX_ONE;
    CAR_fn_vAddNitro(p, 3);
    EXPECT_EQ(d->lNitroAmount, 5 * FIX_ONE);
}

TEST_F(CarLibrary, PhysicalSetUpCentresTheCarAndLoadsItsSprings)
{
    tdstCarParamsSpec st = OneCar();
    st.a_stMechanics[0].fFrontX = 1.6f;
    st.a_stMechanics[0].fRearX = -1.2f;
    StageCar(st);
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarDynamics& D = p->p_stCar->stDynamics;
    const int32_t y = int32_t(double(0.85f) * 65536.0);
    EXPECT_EQ(D.lInverseFrontTrack, int32_t((int64_t(1) << 32) / (2 * y)));
    EXPECT_EQ(D.lInverseRearTrack, D.lInverseFrontTrack);
    // The centre of gravity, half way along and across, is the origin.
    EXPECT_NEAR(D.a_stWheel[0].stAnchorLocal.x + D.a_stWheel[1].stAnchorLocal.x, 0, 1);
    EXPECT_EQ(D.a_stWheel[0].stAnchorLocal.y + D.a_stWheel[2].stAnchorLocal.y, 0);
    EXPECT_EQ(p->p_stCar->stGravityCentreOffset.x, -(int32_t(double(1.6f) * 65536.0) - 91750));
    EXPECT_EQ(D.ucDynState, 6);
    EXPECT_EQ(D.stAxisX.x, FIX_ONE);
    EXPECT_EQ(D.lEngineSpeed, 0);

    // A symmetric car: equal loads on all four springs; no gravity, none.
    int32_t a_lLoad[4];
    for (tdstWheelDynamics& stW : D.a_stWheel) stW.stAnchorLocal.x = stW.stAnchorLocal.x > 0 ? 91750 : -91750;
    D.a_stWheel[4].stAnchorLocal.x = 0;
    fn_vComputeStaticWheelLoads(a_lLoad, &D);
    EXPECT_GT(a_lLoad[0], 0);
    for (int w = 1; w < 4; ++w) EXPECT_EQ(a_lLoad[w], a_lLoad[0]) << w;
    const int32_t lWeight = -D.lBodyWeight;
    // Each spring holds a quarter of the weight.
    EXPECT_NEAR(double(a_lLoad[0]) / 65536.0 * 30000.0, double(lWeight) / 4.0, double(lWeight) / 100.0);
    D.lGravityScale = 0;
    fn_vComputeBodyWeight(&D);
    EXPECT_EQ(D.lBodyWeight, 0);
    fn_vComputeStaticWheelLoads(a_lLoad, &D);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(a_lLoad[w], 0);
    fn_vInitCarPhysics(&D, p);
    for (const tdstWheelDynamics& stW : D.a_stWheel) EXPECT_EQ(stW.lWeight, 0);
    // The routines nothing calls.
    int32_t a_lInertia[5], a_lBox[3];
    fn_vComputeWheelInertia(&D, a_lInertia);
    EXPECT_EQ(a_lInertia[0], fn_lFixMul(D.a_stWheel[0].lMass, fn_lFixMul(D.a_stWheel[0].lRadius, D.a_stWheel[0].lRadius)) / 2);
    const int32_t a_lHalf[3] = {FIX_ONE, FIX_ONE / 2, FIX_ONE / 2};
    fn_vComputeBoxInertia(12 * FIX_ONE, a_lHalf, a_lBox);
    EXPECT_EQ(a_lBox[0], 2 * FIX_ONE);
    EXPECT_EQ(a_lBox[2], 866 * FIX_ONE);
    EXPECT_EQ(fn_lCountWheels(), 5);
    EXPECT_FALSE(fn_bCarSetupFalse());
}

TEST_F(CarLibrary, PhysicsCallbackCommitsForceFeedbackOnlyWithADeviceAndClearsTheWorkingRecord)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    KeyPad stPad;
    p->p_tdstGCDPlayer = &stPad.stPlayer;
    p->eControlMode = CONTROL_MODE_LOCAL;
    tdstFFBEffectBlock stBlock{};
    stPad.stPlayer.p_vFFEffect = &stBlock;
    for (const int32_t lFFActive : {0, 1}) {
        stPad.stPlayer.lFFActive = lFFActive;
        stBlock.stCentringEffect.ulFlags = 0;
        stBlock.stSurfaceEffect.ulFlags = 0;
        for (tdstFFBSurfaceSlot& s : stBlock.a_stSurface) s = {};
        CAR_g_a_pfnFrameHandlers[0](p, k_lStep);
        fn_vCarPhysicsCallback(p, k_lStep);
        // The centring effect is asked for from the forward acceleration,
        // and the contact search reads the wheels' surfaces, only when the
        // player's device plays effects.
        EXPECT_EQ((stBlock.stCentringEffect.ulFlags & k_ulFFBRequest) != 0, lFFActive != 0) << lFFActive;
        EXPECT_EQ(stBlock.a_stSurface[0].ucValid, lFFActive ? 1 : 0);
        EXPECT_EQ(stBlock.stSurfaceEffect.ulFlags != 0, lFFActive != 0) << "no surface data: stopped";
        const uint8_t* p_uc = reinterpret_cast<const uint8_t*>(&CAR_g_tdstCmptVariables);
        EXPECT_TRUE(std::all_of(p_uc, p_uc + sizeof CAR_g_tdstCmptVariables, [](uint8_t u) { return u == 0; }));
    }
    // A participant not bound to the library is left alone.
    tdstJoueur stLoose{};
    stLoose.p_stCar = p->p_stCar;
    const tdstCarDynamics stBefore = p->p_stCar->stDynamics;
    fn_vCarPhysicsCallback(&stLoose, k_lStep);
    EXPECT_EQ(std::memcmp(&stBefore, &p->p_stCar->stDynamics, sizeof stBefore), 0);
}

TEST_F(CarLibrary, WheelsZeroAndOneSitOnTheRightForTheSetUpAndTheDynamicsAlike)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    tdstCarDynamics& D = p->p_stCar->stDynamics;
    // The parameter files put wheels 0 and 1 at -y (right, y pointing left).
    for (int w : {0, 1}) EXPECT_LT(D.a_stWheel[w].stAnchorLocal.y, 0) << w;
    for (int w : {2, 3}) EXPECT_GT(D.a_stWheel[w].stAnchorLocal.y, 0) << w;
    EXPECT_GT(D.lInverseFrontTrack, 0);
    EXPECT_GT(D.lInverseRearTrack, 0);
    // The static loads divide by the two sides' spring moments: non-zero
    // compressions, equal left and right.
    int32_t a_lLoad[4];
    fn_vComputeStaticWheelLoads(a_lLoad, &D);
    EXPECT_GT(a_lLoad[0], 0);
    EXPECT_EQ(a_lLoad[0], a_lLoad[2]);
    EXPECT_EQ(a_lLoad[1], a_lLoad[3]);
    // The dynamics agree: left wheels (2, 3) on the ground pushed past their
    // travel lift the left side (the body's y axis turns up), right wheels
    // the right side.
    struct Case { int a, b; bool bLeftUp; };
    for (const Case& c : {Case{2, 3, true}, Case{0, 1, false}}) {
        D.stAxisX = {FIX_ONE, 0, 0}, D.stAxisY = {0, FIX_ONE, 0}, D.stAxisZ = {0, 0, FIX_ONE};
        for (int w = 0; w < 4; ++w) {
            D.a_stWheel[w].bContact = 1;
            D.a_stWheel[w].stAnchorLocal.z = (D.a_stWheel[w].lTravelMin + D.a_stWheel[w].lTravelMax) / 2;
        }
        for (int w : {c.a, c.b}) D.a_stWheel[w].stAnchorLocal.z = D.a_stWheel[w].lTravelMax + FIX_ONE / 20;
        fn_vApplyTravelLimits(&D);
        EXPECT_EQ(D.stAxisY.z > 0, c.bLeftUp) << c.a;
        EXPECT_NE(D.stAxisY.z, 0) << c.a;
    }
}

TEST_F(CarLibrary, EveryStagedDefaultCarLoadsBindsAndDrives)
{
    // The install tree the build staged, read where the game reads it.
    ASSERT_TRUE(SetCurrentDirectoryA(fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str()));
    const std::vector<tdstCarParamsSpec> a_stCars = fn_a_stDefaultCarParams();
    KeyPad stPad;
    static tdstCarParameters s_stText, s_stBinary;
    for (size_t i = 0; i < a_stCars.size(); ++i) {
        const char* szCar = a_stCars[i].szCar.c_str();
        ASSERT_TRUE(CAR_fn_bReadBinaryParameters(&s_stBinary, szCar)) << szCar;
        ASSERT_EQ(CAR_fn_bReadTextParameters(&s_stText, szCar), 0) << szCar;
        fn_vApplyCarAeroValues(&s_stText, a_stCars[i]);
        EXPECT_EQ(std::memcmp(&s_stText, &s_stBinary, sizeof s_stText), 0) << szCar;
        EXPECT_GE(s_stBinary.lMechanicsCount, 2) << szCar;
        EXPECT_GE(s_stBinary.lWheelCount, 2) << szCar;
        tdstJoueur* p = Bind(int32_t(i), a_stCars[i].szCar);
        p->p_tdstGCDPlayer = &stPad.stPlayer;
        p->eControlMode = CONTROL_MODE_LOCAL;
        stPad.Hold(k_ulCarAccelerate | k_ulCarGearUp | k_ulCarLeft);
        for (int s = 0; s < 40; ++s) {
            CAR_g_a_pfnFrameHandlers[0](p, k_lStep);
            fn_vCarPhysicsCallback(p, k_lStep);
        }
        const tdstCarBehaviour* b = p->p_stCarBehaviour;
        EXPECT_GT(b->lThrottle, 0) << szCar;
        EXPECT_LT(b->lSteer, 0) << szCar;
        EXPECT_GE(p->p_stCar->stDynamics.ucGear, 1) << szCar;
        EXPECT_GT(p->p_stCar->stDynamics.lMaxEngineSpeed, 0) << szCar;
    }
}

TEST_F(CarLibrary, ScriptedStepsFromAResetRepeatBitForBit)
{
    StageCar(fn_a_stDefaultCarParams()[2]);
    const std::string szCar = fn_a_stDefaultCarParams()[2].szCar;
    KeyPad stPad;
    const uint32_t a_ulScript[] = {k_ulCarAccelerate, k_ulCarAccelerate | k_ulCarGearUp, k_ulCarLeft | k_ulCarBrake,
                                   k_ulCarRight | k_ulCarNitro | k_ulCarAccelerate, 0, k_ulCarReverseKey};
    auto run = [&](std::vector<uint8_t>* p_a_ucOut) {
        fn_vClearCarRecords();
        CAR_fn_vShutdownLibrary();
        CAR_fn_vAllocateBehaviours(k_lMaxCars);
        tdstJoueur* p = Bind(0, szCar);
        p->p_tdstGCDPlayer = &stPad.stPlayer;
        p->eControlMode = CONTROL_MODE_LOCAL;
        for (int s = 0; s < 120; ++s) {
            stPad.Hold(a_ulScript[(s / 7) % 6]);
            CAR_g_a_pfnFrameHandlers[0](p, k_lStep);
            fn_vCarPhysicsCallback(p, k_lStep);
        }
        const uint8_t* p_ucB = reinterpret_cast<const uint8_t*>(p->p_stCarBehaviour);
        const uint8_t* p_ucD = reinterpret_cast<const uint8_t*>(&p->p_stCar->stDynamics);
        const uint8_t* p_ucS = reinterpret_cast<const uint8_t*>(Drive(p));
        p_a_ucOut->assign(p_ucB, p_ucB + sizeof(tdstCarBehaviour));
        p_a_ucOut->insert(p_a_ucOut->end(), p_ucD, p_ucD + sizeof(tdstCarDynamics));
        p_a_ucOut->insert(p_a_ucOut->end(), p_ucS, p_ucS + sizeof(tdstCarDriveState));
    };
    std::vector<uint8_t> a_ucFirst, a_ucSecond;
    run(&a_ucFirst);
    run(&a_ucSecond);
    EXPECT_EQ(a_ucFirst, a_ucSecond);
}

TEST_F(CarLibrary, LesserRoutinesAnswerAsDescribed)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    // The AI's steering change per step: 0.5 rad at rest, never below 8182.
    struct Bound { int32_t lSpeed, lBound; };
    for (const Bound& c : {Bound{0, 32768}, Bound{64 * 1000, 32768 - 1000}, Bound{-64 * 1000, 32768 - 1000},
                           Bound{26 * FIX_ONE, 8182}, Bound{INT32_MIN, 8182}})
        EXPECT_EQ(CAR_fn_lAISteerBound(c.lSpeed), c.lBound) << c.lSpeed;
    // The braking drag: nothing at walking pace, a pull backward at speed.
    tdstCarDynamics& D = p->p_stCar->stDynamics;
    D.stAxisX = {FIX_ONE, 0, 0};
    tdstVector3D stForce{};
    D.lSpeed = FIX_ONE;
    CAR_fn_vBrakeDrag(&D, &stForce, FIX_ONE / 2, k_lStep);
    EXPECT_EQ(stForce.x, 0);
    D.lSpeed = 20 * FIX_ONE;
    CAR_fn_vBrakeDrag(&D, &stForce, FIX_ONE / 2, k_lStep);
    EXPECT_LT(stForce.x, 0);
    EXPECT_EQ(stForce.y, 0);
    // A car at full strength keeps its top gear's speed.
    Compute(p);
    tdstCarDriveState* d = Drive(p);
    d->ucGear = d->ucGearCount;
    const int32_t lMax = d->lMaxSpeed;
    CAR_fn_vTopGearDamageLimit();
    EXPECT_EQ(d->lMaxSpeed, lMax);
    // At 50 % the top gear's top speed drops by 50 x 3640.
    Table_Joueurs.a_stRacer[0].lDamageCapacity = 100 << 16;
    Table_Joueurs.a_stRacer[0].lDamageRemaining = 50 << 16;
    CAR_fn_vTopGearDamageLimit();
    Table_Joueurs.a_stRacer[0].lDamageCapacity = Table_Joueurs.a_stRacer[0].lDamageRemaining = 0;
    const int32_t r = p->p_stCarBehaviour->a_stWheel[0].lRadius, q = d->p_lGearRatios[d->ucGear];
    EXPECT_EQ(d->lMaxSpeed, int32_t((int64_t(lMax) * r / q - 50 * 3640) * q / r));
    EXPECT_LT(d->lMaxSpeed, lMax);
    EXPECT_EQ(CAR_fn_p_stEngineCurve(d), d->p_fEngineCurve);
    EXPECT_EQ(CAR_fn_bWriteTextParameters(nullptr), 0);
    // The local cars' reset: the human's tyre flags and a fresh motion state.
    D.ucDynState = 0;
    D.ucTyreModelFlags = 0;
    fn_vResetLocalCars();
    EXPECT_EQ(D.ucDynState, 6);
    EXPECT_EQ(D.ucTyreModelFlags, 7);
    fn_vEmptyCarHook();
    // The combined list: one mechanics and one wheel variant, no suspension.
    const std::filesystem::path folder = m_stRoot.path() / "Data" / "Cars" / "Tester";
    std::ofstream(folder / "c.lst", std::ios::binary)
        << "3\n-\nprops0.txt\nengine0.txt\n-\n-\n-\nsusp0.txt\nwheel0.whl\ngrip0.adc\nnitro0.txt\n";
    static tdstMechanicsParameters s_stM;
    static tdstWheelParameters s_stW;
    s_stM = {};
    s_stW = {};
    EXPECT_EQ(CAR_fn_bReadCombinedList(&s_stM, &s_stW, "Data\\Cars\\Tester\\c.lst"), 0);
    EXPECT_EQ(s_stM.lEngineCount, 2);
    EXPECT_EQ(s_stM.lSuspensionCount, 0);
    EXPECT_EQ(s_stW.stGrip.a_lAxle[2], FIX_ONE);
    EXPECT_GT(s_stW.stWheel.lMaxCurve13, 0);
}

TEST_F(CarLibrary, EdgeTargetsLieOnTheCarsSideOneRoutePointAhead)
{
    tdstRoutePoint a_stPoint[4]{};
    for (int32_t i = 0; i < 4; ++i) {
        a_stPoint[i].stPosition = {i * 10 * FIX_ONE, 0, 0};
        a_stPoint[i].stDirection = {FIX_ONE, 0, 0};
        a_stPoint[i].stLeftBorder = {i * 10 * FIX_ONE, 2 * FIX_ONE, 0};
        a_stPoint[i].stRightBorder = {i * 10 * FIX_ONE, -3 * FIX_ONE, 0};
    }
    tdstRouteBlock a_stBlock[2]{};
    a_stBlock[0].p_stFirst = &a_stPoint[0];
    a_stBlock[0].p_stLast = &a_stPoint[1];
    a_stBlock[0].p_stNext = &a_stBlock[1];
    a_stBlock[1].p_stFirst = &a_stPoint[2];
    a_stBlock[1].p_stLast = &a_stPoint[3];
    tdstJoueur& stP = g_a_stJoueurs[0];
    stP.p_stCar = &g_a_stCars.a_stCar[0];
    struct Case { int32_t lPoint, lCarY; tdstVector3D stTarget; };
    const Case a_stCases[] = {
        {0, FIX_ONE, {10 * FIX_ONE, 2 * FIX_ONE, 0}},
        {0, -FIX_ONE, {10 * FIX_ONE, -3 * FIX_ONE, 0}},
        {1, FIX_ONE, {20 * FIX_ONE, 2 * FIX_ONE, 0}},    // across the block end
    };
    for (const Case& c : a_stCases) {
        stP.p_stCar->stDynamics.stPosition = {0, c.lCarY, 0};
        tdstRouteCursor stCursor{&a_stBlock[0], &a_stPoint[c.lPoint]};
        for (auto pfn : {CAR_fn_vRouteEdgeTarget, CAR_fn_vRemoteEdgeTarget}) {
            tdstVector3D stTarget{};
            pfn(&stP, stCursor, &stTarget);
            EXPECT_EQ(stTarget.x, c.stTarget.x) << c.lPoint << " " << c.lCarY;
            EXPECT_EQ(stTarget.y, c.stTarget.y) << c.lPoint << " " << c.lCarY;
        }
    }
}

TEST_F(CarLibrary, RemoteCarsFollowTheirRouteSidewaysWithinTheRoad)
{
    tdstRoutePoint stPoint{};
    stPoint.stDirection = {FIX_ONE, 0, 0};
    stPoint.ucLeftRoad = 8;     // 2.0
    stPoint.ucRightRoad = 4;    // 1.0
    tdstRouteBlock stBlock{};
    tdstJoueur& stP = g_a_stJoueurs[0];
    stP.p_stCar = &g_a_stCars.a_stCar[0];
    stP.stRouteCursor = {&stBlock, &stPoint};
    const tdstVector3D stAI{50 * FIX_ONE, 0, 0};
    struct Case { int32_t lCarY; bool bOnRoute; int32_t lFrom; int32_t lTo; };
    const Case a_stCases[] = {
        {FIX_ONE, true, 0, FIX_ONE / 2},              // a step toward the car's offset
        {5 * FIX_ONE, true, 2 * FIX_ONE - 1000, 2 * FIX_ONE},   // limited to the left half-width
        {-5 * FIX_ONE, true, -FIX_ONE + 100, -FIX_ONE + 100},  // within the tolerance
        {FIX_ONE, false, FIX_ONE / 4, 0},              // off the route: back toward 0
    };
    for (const Case& c : a_stCases) {
        stP.p_stCar->stDynamics.stPosition = {0, c.lCarY, 0};
        tdstRouteLateral stLateral{c.lFrom, FIX_ONE / 2, 200, c.bOnRoute};
        tdstVector3D stTarget{};
        CAR_fn_vSteerToRoute(&stP, &stAI, &stLateral, &stTarget);
        EXPECT_EQ(stLateral.lSmoothedOffset, c.lTo) << c.lCarY;
        EXPECT_EQ(stTarget.y, c.lTo) << c.lCarY;
        EXPECT_EQ(stTarget.x, stAI.x);
    }
}

TEST_F(CarLibrary, AIInputRowTakesTheRecordsHandbrakeStepsNitroAndHorn)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester", RACER_AI);
    static tdstAIDriver s_stAI;
    s_stAI = {};
    p->p_stAIDriver = &s_stAI;
    p->eControlMode = CONTROL_MODE_AI;
    Compute(p);
    struct Case {
        uint32_t ulAIFlags, ulDriveFlags;
        uint32_t ulBits;              // besides the command word's
        uint32_t ulCountAfter;        // handbrake steps left
    } a_stCases[] = {
        {2u << 9, 0, k_ulCarHorn, 1},
        {1u << 9, 0, k_ulCarHorn, 0},
        {k_ulAIHorn, 0, k_ulCarKey400, 0},
        {3u << 9 | k_ulAIHorn, k_ulDriveAutopilot, 0, 3},   // the autopilot adds nothing
    };
    for (const Case& c : a_stCases) {
        s_stAI.ulAIFlags = c.ulAIFlags;
        p->ulDriveFlags = c.ulDriveFlags;
        CAR_fn_vReadAIInput();
        const uint32_t ulActions = p->p_stCarBehaviour->ulActions;
        // The nitro bit follows the record's, as the pedal rule left it.
        const uint32_t ulNitro = !c.ulDriveFlags && (s_stAI.ulAIFlags & k_ulAINitro) ? k_ulCarNitro : 0;
        EXPECT_EQ(ulActions & ~0xFFu, c.ulBits | ulNitro) << std::hex << c.ulAIFlags;
        EXPECT_EQ((s_stAI.ulAIFlags & k_ulAIHandbrakeSteps) >> 9, c.ulCountAfter) << std::hex << c.ulAIFlags;
        // A handbrake step clears the command word.
        if (c.ulBits & k_ulCarHorn) {
            EXPECT_EQ(p->ulActiveActions, 0u);
        } else {
            EXPECT_EQ(ulActions & 0xFFu, p->ulActiveActions & 0xFFu);
        }
    }
    p->p_stAIDriver = nullptr;
}

// The AI and remote steering rows run the recovery step after the driving
// step: a car stuck past its time moves on to backing up, and while it steers
// back its steering turns toward the recovery target.
TEST_F(CarLibrary, AIAndRemoteSteeringRowsRunTheRecoveryStep)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester", RACER_AI);
    static tdstAIDriver s_stAI;
    Compute(p);
    const tdstCarDynamics& D = p->p_stCar->stDynamics;
    struct Case {
        CONTROL_MODE eMode;
        int32_t lCount;                 // steps already spent in the leg
        int32_t lOffset;                // lateral offset from the trajectory
        uint32_t ulFlagsAfter;
        int32_t lSteerSign;             // 0: not checked
    } a_stCases[] = {
        {CONTROL_MODE_AI, 99, 0, k_ulRecoverPrepareReverse, 0},   // the leg's time is up
        {CONTROL_MODE_AI, 0, 3 * FIX_ONE, k_ulRecoverSteerBack, -1},   // steering back to the left
        {CONTROL_MODE_SIMPLIFIED, 99, 0, k_ulRecoverPrepareReverse, 0},
        {CONTROL_MODE_SIMPLIFIED, 0, 3 * FIX_ONE, k_ulRecoverSteerBack, -1},
    };
    for (const Case& c : a_stCases) {
        s_stAI = {};
        p->p_stAIDriver = &s_stAI;
        p->eControlMode = c.eMode;
        p->ulDriveFlags = k_ulRecoverSteerBack;
        p->lLateralOffset = c.lOffset;
        p->p_stCarBehaviour->lSteer = 0;
        s_stAI.lRecoveryCount = c.lCount;
        s_stAI.stRecoveryStart = D.a_stWheel[k_lBodyContact].stAnchorWorld;
        // Ahead and to the left of the car.
        s_stAI.stRecoveryTarget = {D.stPosition.x + 10 * D.stAxisX.x + 5 * D.stAxisY.x,
                                   D.stPosition.y + 10 * D.stAxisX.y + 5 * D.stAxisY.y, D.stPosition.z};
        if (c.eMode == CONTROL_MODE_AI) CAR_fn_vSteerAI();
        else CAR_fn_vSteerRemote();
        EXPECT_EQ(p->ulDriveFlags, c.ulFlagsAfter) << c.eMode << " " << c.lCount;
        EXPECT_EQ(s_stAI.lRecoveryCount, c.ulFlagsAfter == k_ulRecoverSteerBack ? c.lCount + 1 : 0) << c.eMode;
        if (c.lSteerSign) {
            EXPECT_LT(p->p_stCarBehaviour->lSteer, 0) << c.eMode;
        }
    }
    p->p_stAIDriver = nullptr;
}

}  // namespace
