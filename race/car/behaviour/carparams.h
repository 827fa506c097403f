// race/car/behaviour/carparams.h — a car model's parameter set: upgrade tables, up to
// three mechanics variants (chassis, engine, nitro engine, suspension) and
// up to three wheel variants (tyre and grip curves). The binary form
// (Mecanic.Bin) is the little-endian image of these records in field order;
// the text form is a main .inf file naming the block files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct tdstRacer;

// A curve of 64 entries, read at (x - fStart) x fScale.
struct tdstCarCurve {
    float a_fEntry[64];
    float fStart;
    float fScale;
};

// Wheels 0 front right (x_f, -y_f), 1 rear right (x_r, -y_r), 2 front left
// (x_f, y_f), 3 rear left (x_r, y_r) with y to the left, 4 the fifth wheel
// under the body.
struct tdstCarWheelEntry {
    float fX, fY, fZ;
    int32_t lRadius;                    // 16.16
    int32_t lMass;
};

struct tdstCarProperties {
    int32_t lTransmission;              // 1 four-wheel, 2 front, 3 rear drive
    int32_t lGravityCoef;               // weights are mass x this x 9.81
    int32_t lZoomCoef;
    tdstCarWheelEntry a_stWheel[5];
    int32_t lCentreOfGravityX, lCentreOfGravityY;   // fractions of wheelbase and track, 16.16
    float fBodyHeight;
    int32_t lBodyHeight;                // 16.16 of fBodyHeight
    int32_t lJx, lJy, lJz;              // 16.16
    int32_t lJxy;                       // not scaled
    int32_t lJm;                        // 16.16
    int32_t lTotalMass;                 // body and both wheel pairs
    int32_t lRearPairMass;
    int32_t lFrontPairMass;
    int32_t a_lFuel[2];
    int32_t a_lKeyboardBrake[3];        // the last is the brake ramp's second factor
    int32_t a_lWheelBrake[4];           // [0] knee A, [2] engine brake, [3] knee B
    int32_t lDriveA;                    // 2000 by default
    int32_t lDriveB, lDriveD;           // percentages as 16.16
    int32_t lSteerSpeed;                // radians, 16.16
    int32_t lAligningWait;
    int32_t lSpare;
    int32_t lMaxSteer;                  // radians, 16.16
    int32_t lSteerAligning;
};

struct tdstEngineParameters {
    int32_t lGearCount;                 // forward gears, 1..6
    float a_fRatio[9];                  // overall ratio by gear; 0 neutral, 8 reverse
    int32_t a_lRatio[9];                // the same, 16.16 (7 not set)
    int32_t a_lTopSpeed[9];             // written at car set-up
    float fRatioValue0;
    float fFinalDrive;
    float fRatioValue2;
    int32_t lMaxSpeed, lIdleSpeed, lThirdSpeed;     // radians per second, 16.16
    int32_t lUpShiftMargin, lDownShiftMargin;
    int32_t a_lFurther[2];
    int32_t lThrottleRise, lThrottleFall;
    tdstCarCurve stTorque;
};

struct tdstSuspensionParameters {
    float fFrontLength, fRearLength;
    int32_t a_lValue[2];
    int32_t a_lRest[4];                 // radius - length - body height, per wheel slot
    // Per wheel slot: spring rate, travel minimum, travel maximum, bump
    // length, bump rate (rows 1 and 2 include a_lRest, row 4 includes row 0).
    int32_t a_a_lRow[5][4];
    int32_t lFrontValue, lRearValue;
    int32_t lFrontFixed, lRearFixed;    // 16.16 of two floats
    int32_t lFrontFixed2, lRearFixed2;
    int32_t a_a_lDamper[4][4];          // integer parts
    int32_t a_a_lDamperLimit[4][4];
};

struct tdstMechanicsParameters {
    int32_t lPresent;
    tdstCarProperties stProperties;
    int32_t lEngineCount;               // 1, or 2 with a nitro engine
    tdstEngineParameters a_stEngine[2]; // normal, nitro
    int32_t lSuspensionCount;
    tdstSuspensionParameters stSuspension;
};

struct tdstWheelBlock {
    int32_t a_lValue[6];                // [1] wear rate, [2..5] wear grip, 16.16
    int32_t a_lValueB[3];
    int32_t a_lValueC[4];
    tdstCarCurve stCurve1, stCurve3, stCurve2, stCurve4;   // slip-angle curves
    int32_t lSineEnd1, lSineEnd2;       // 16.16
    int32_t lMaxCurve13, lMaxCurve24;   // 16.16
};

// Grip block. Its unset words hold the aerodynamic values; the last two of
// the six grip curves are the ground-effect lift and drag curves.
constexpr int32_t k_lGroundLiftCurve = 4;
constexpr int32_t k_lGroundDragCurve = 5;
struct tdstGripBlock {
    float a_fCoef[6];
    float fValue24, fValue28;
    float fSlipstreamFactor;
    float fSlipstreamDistance;
    float fDragCoef, fLiftCoef, fLiftArm;
    float fWingDragCoef, fWingLiftCoef, fWingLiftArm;
    int32_t lAeroSpare;
    int32_t a_lAxle[3];
    int32_t lPercentValue;
    int32_t a_lValue[2];
    tdstCarCurve a_stCurve[6];
};

struct tdstWheelParameters {
    tdstWheelBlock stWheel;
    tdstGripBlock stGrip;
};

struct tdstCarParameters {
    int32_t a_lRoll[6];
    int32_t a_lPitch[6];
    int32_t a_lHeight[6];
    int32_t lMechanicsCount;            // 1..3
    tdstMechanicsParameters a_stMechanics[3];
    int32_t lWheelCount;                // 1..3
    tdstWheelParameters a_stWheels[3];
};

// The chosen variants of one car for a race.
struct tdstCarSetup {
    tdstMechanicsParameters stMechanics;
    tdstWheelParameters stWheels;
};

constexpr size_t k_ulCarParametersSize = 12536;
constexpr size_t k_ulMechanicsSize = 1352;
constexpr size_t k_ulWheelParametersSize = 2800;
constexpr long k_lCarParametersKind = 1;    // Mecanic.Bin

// The file image, field by field; false when the bytes are not 12536.
void CAR_fn_vEncodeParameters(const tdstCarParameters& stRecord, uint8_t a_ucOut[k_ulCarParametersSize]);
bool CAR_fn_bDecodeParameters(tdstCarParameters* p_stRecord, const uint8_t* p_ucIn, size_t ulSize);
// Counts, gears and geometry the set-up and the dynamics can use: variant
// counts 1..3, engine blocks 1..2, gears 1..6, axles with two lateral
// positions and static loads that divide by something.
bool CAR_fn_bParametersUsable(const tdstCarParameters& stRecord);

void CAR_fn_vSetParameterSource(uint8_t ucText);
bool CAR_fn_bParameterSourceIsText();
// True on failure.
bool CAR_fn_bReadParameters(tdstCarParameters* p_stRecord, const char* szCarName);
// True when all 12536 bytes of the car's Mecanic.Bin were read and usable.
bool CAR_fn_bReadBinaryParameters(tdstCarParameters* p_stRecord, const char* szCarName);
// Into the data file open for writing; true when all bytes went out.
bool CAR_fn_bWriteParameters(const tdstCarParameters* p_stRecord);
bool CAR_fn_bWriteBinaryParameters(const tdstCarParameters* p_stRecord);

// Reads the car's set (fatal "CARBHV"/"INIT" when it cannot), copies the
// racer's variants into set-up lCar and its upgrade factors into behaviour lCar.
void CAR_fn_vLoadBehaviourParameters(const char* szCarName, int32_t lCar, const tdstRacer* p_stRacer);
void CAR_fn_vApplyUpgradeTables(const tdstRacer* p_stRacer, const int32_t a_lHeight[6], const int32_t a_lRoll[6],
                                const int32_t a_lPitch[6], int32_t* p_lHeight, int32_t* p_lRoll, int32_t* p_lPitch);

// Text form. Readers return 0 on success, 2 on a wrong version, 3 when the
// main file yields no mechanics or no wheel variant.
int32_t CAR_fn_bReadTextParameters(tdstCarParameters* p_stRecord, const char* szCarName);
int32_t CAR_fn_bReadMechanicsList(tdstMechanicsParameters* p_stMechanics, const char* szListPath);
int32_t CAR_fn_bReadPropertiesFile(tdstCarProperties* p_stProperties, const char* szPath);
int32_t CAR_fn_bReadEngineFile(tdstEngineParameters* p_stEngine, const char* szPath);
int32_t CAR_fn_bReadWheelFile(tdstWheelBlock* p_stWheel, const char* szPath);
int32_t CAR_fn_bReadGripFile(tdstGripBlock* p_stGrip, const char* szPath);
int32_t CAR_fn_bReadSuspensionFile(tdstSuspensionParameters* p_stSuspension, const char* szPath);
// One curve section into p_stCurve (skipped when null); returns its end.
float CAR_fn_fReadCurveSection(tdstCarCurve* p_stCurve, FILE* p_stFile);
void CAR_fn_vConvertProperties(tdstCarProperties* p_stProperties);
void CAR_fn_vConvertEngine(tdstEngineParameters* p_stEngine);
void CAR_fn_vConvertWheel(tdstWheelBlock* p_stWheel);
void CAR_fn_vCombineSuspension(tdstSuspensionParameters* p_stSuspension, const tdstCarProperties* p_stProperties);
int32_t CAR_fn_bWriteTextParameters(const tdstCarParameters* p_stRecord);
int32_t CAR_fn_bReadCombinedList(tdstMechanicsParameters* p_stMechanics, tdstWheelParameters* p_stWheels,
                                 const char* szListPath);
// Rewrites a properties file in the writer's layout; the wheel values come
// from the car model's 16.16 positions (front x, y; rear x, y, and one more).
void CAR_fn_vRewritePropertiesFile(const char* szPath, const int32_t a_lModelWheel[5]);
