// race/car/behaviour/carparams.h — a car model's parameter set: upgrade tables, up to
// three mechanics variants (chassis, engine, nitro engine, suspension) and
// up to three wheel variants (tyre and grip curves). The binary form
// (Mecanic.Bin) is the little-endian image of these records in field order;
// the text form is a main .inf file naming the block files.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct tdstRacer;

// The grip block's ground-effect lift and drag curves.
constexpr int32_t k_lGroundLiftCurve = 4;
constexpr int32_t k_lGroundDragCurve = 5;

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
