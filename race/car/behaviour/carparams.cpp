// race/car/behaviour/carparams.cpp — the parameter set's file image, its checks, the
// parameter source and the loading of a racer's variants.
#include "carparams.h"
#include "carbhv.h"

#include "byteio.h"
#include "datafile.h"
#include "dataconst.h"
#include "drivers.h"
#include "fatal.h"
#include "fixmath.h"
#include "folders.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace {

// One description of every record, run either way over the file image.
template <typename IO> void fn_vField(IO& io, int32_t& l) { io.s32(l); }
template <typename IO> void fn_vField(IO& io, float& f) { io.f32(f); }
// Walks an array element by element and calls back into the overloads, so arrays of records and
// nested arrays unfold in place, row after row.
template <typename IO, typename T, size_t N> void fn_vField(IO& io, T (&a)[N])
{
    for (T& t : a) fn_vField(io, t);
}
// The order of the calls is the file layout. Because reader and writer share it, swapping two
// lines would still pass a write and read back, yet existing files would load with values in the
// wrong fields.
template <typename IO> void fn_vField(IO& io, tdstCarCurve& s)
{
    fn_vField(io, s.a_fEntry);
    fn_vField(io, s.fStart);
    fn_vField(io, s.fScale);
}
template <typename IO> void fn_vField(IO& io, tdstCarWheelEntry& s)
{
    fn_vField(io, s.fX);
    fn_vField(io, s.fY);
    fn_vField(io, s.fZ);
    fn_vField(io, s.lRadius);
    fn_vField(io, s.lMass);
}
// Each wheel entry is written whole, radius and mass included, before the next one. The body
// height appears twice, first as float and then as integer, and both take their place in the
// image.
template <typename IO> void fn_vField(IO& io, tdstCarProperties& s)
{
    fn_vField(io, s.lTransmission);
    fn_vField(io, s.lGravityCoef);
    fn_vField(io, s.lZoomCoef);
    fn_vField(io, s.a_stWheel);
    fn_vField(io, s.lCentreOfGravityX);
    fn_vField(io, s.lCentreOfGravityY);
    fn_vField(io, s.fBodyHeight);
    fn_vField(io, s.lBodyHeight);
    fn_vField(io, s.lJx);
    fn_vField(io, s.lJy);
    fn_vField(io, s.lJz);
    fn_vField(io, s.lJxy);
    fn_vField(io, s.lJm);
    fn_vField(io, s.lTotalMass);
    fn_vField(io, s.lRearPairMass);
    fn_vField(io, s.lFrontPairMass);
    fn_vField(io, s.a_lFuel);
    fn_vField(io, s.a_lKeyboardBrake);
    fn_vField(io, s.a_lWheelBrake);
    fn_vField(io, s.lDriveA);
    fn_vField(io, s.lDriveB);
    fn_vField(io, s.lDriveD);
    fn_vField(io, s.lSteerSpeed);
    fn_vField(io, s.lAligningWait);
    fn_vField(io, s.lSpare);
    fn_vField(io, s.lMaxSteer);
    fn_vField(io, s.lSteerAligning);
}
// The ratios are stored as floats and again as integers; each array is carried as it stands, and
// neither is derived from the other here.
template <typename IO> void fn_vField(IO& io, tdstEngineParameters& s)
{
    fn_vField(io, s.lGearCount);
    fn_vField(io, s.a_fRatio);
    fn_vField(io, s.a_lRatio);
    fn_vField(io, s.a_lTopSpeed);
    fn_vField(io, s.fRatioValue0);
    fn_vField(io, s.fFinalDrive);
    fn_vField(io, s.fRatioValue2);
    fn_vField(io, s.lMaxSpeed);
    fn_vField(io, s.lIdleSpeed);
    fn_vField(io, s.lThirdSpeed);
    fn_vField(io, s.lUpShiftMargin);
    fn_vField(io, s.lDownShiftMargin);
    fn_vField(io, s.a_lFurther);
    fn_vField(io, s.lThrottleRise);
    fn_vField(io, s.lThrottleFall);
    fn_vField(io, s.stTorque);
}
// The first row of a_a_lRow holds the spring rates that fn_bMechanicsUsable tests.
template <typename IO> void fn_vField(IO& io, tdstSuspensionParameters& s)
{
    fn_vField(io, s.fFrontLength);
    fn_vField(io, s.fRearLength);
    fn_vField(io, s.a_lValue);
    fn_vField(io, s.a_lRest);
    fn_vField(io, s.a_a_lRow);
    fn_vField(io, s.lFrontValue);
    fn_vField(io, s.lRearValue);
    fn_vField(io, s.lFrontFixed);
    fn_vField(io, s.lRearFixed);
    fn_vField(io, s.lFrontFixed2);
    fn_vField(io, s.lRearFixed2);
    fn_vField(io, s.a_a_lDamper);
    fn_vField(io, s.a_a_lDamperLimit);
}
// Both engine slots are in the image whatever lEngineCount says, which keeps the record at a fixed
// size.
template <typename IO> void fn_vField(IO& io, tdstMechanicsParameters& s)
{
    fn_vField(io, s.lPresent);
    fn_vField(io, s.stProperties);
    fn_vField(io, s.lEngineCount);
    fn_vField(io, s.a_stEngine[0]);
    fn_vField(io, s.a_stEngine[1]);
    fn_vField(io, s.lSuspensionCount);
    fn_vField(io, s.stSuspension);
}
// The curves are stored in the order 1, 3, 2, 4; sorting these lines by number would exchange
// curves 2 and 3 on loading.
template <typename IO> void fn_vField(IO& io, tdstWheelBlock& s)
{
    fn_vField(io, s.a_lValue);
    fn_vField(io, s.a_lValueB);
    fn_vField(io, s.a_lValueC);
    fn_vField(io, s.stCurve1);
    fn_vField(io, s.stCurve3);
    fn_vField(io, s.stCurve2);
    fn_vField(io, s.stCurve4);
    fn_vField(io, s.lSineEnd1);
    fn_vField(io, s.lSineEnd2);
    fn_vField(io, s.lMaxCurve13);
    fn_vField(io, s.lMaxCurve24);
}
template <typename IO> void fn_vField(IO& io, tdstGripBlock& s)
{
    fn_vField(io, s.a_fCoef);
    fn_vField(io, s.fValue24);
    fn_vField(io, s.fValue28);
    fn_vField(io, s.fSlipstreamFactor);
    fn_vField(io, s.fSlipstreamDistance);
    fn_vField(io, s.fDragCoef);
    fn_vField(io, s.fLiftCoef);
    fn_vField(io, s.fLiftArm);
    fn_vField(io, s.fWingDragCoef);
    fn_vField(io, s.fWingLiftCoef);
    fn_vField(io, s.fWingLiftArm);
    fn_vField(io, s.lAeroSpare);
    fn_vField(io, s.a_lAxle);
    fn_vField(io, s.lPercentValue);
    fn_vField(io, s.a_lValue);
    fn_vField(io, s.a_stCurve);
}
template <typename IO> void fn_vField(IO& io, tdstWheelParameters& s)
{
    fn_vField(io, s.stWheel);
    fn_vField(io, s.stGrip);
}
// All variants are carried regardless of the two counts, so each image is k_ulCarParametersSize
// bytes long and unused variants still take up their space.
template <typename IO> void fn_vField(IO& io, tdstCarParameters& s)
{
    fn_vField(io, s.a_lRoll);
    fn_vField(io, s.a_lPitch);
    fn_vField(io, s.a_lHeight);
    fn_vField(io, s.lMechanicsCount);
    fn_vField(io, s.a_stMechanics);
    fn_vField(io, s.lWheelCount);
    fn_vField(io, s.a_stWheels);
}

// Reader and writer offer the same two names, one storing through the reference and the other
// taking the value. That lets a single field list serve both directions.
struct tdstImageReader {
    ByteReader stIn;
    void s32(int32_t& l) { l = stIn.s32(); }
    void f32(float& f) { f = stIn.f32(); }
};
struct tdstImageWriter {
    ByteWriter stOut;
    void s32(int32_t l) { stOut.s32(l); }
    void f32(float f) { stOut.f32(f); }
};

// Nonzero selects the text files, 0 the binary ones.
uint8_t g_ucParameterSourceText = 1;

// Truncates toward zero in 16.16 steps: 1.5 gives 98304, while 0.00001 gives 0. Positions less
// than one step apart can therefore count as equal in the checks below.
int64_t fn_llTrunc16(float f) { return int64_t(double(f) * 65536.0); }

// Rejects a set whose counts or geometry would lead to a division by zero. It accepts 1 or 2
// engines, each with 1 to 6 gears; the second engine is looked at only when the count includes it.
bool fn_bMechanicsUsable(const tdstMechanicsParameters& stMech)
{
    if (stMech.lEngineCount < 1 || stMech.lEngineCount > 2) return false;
    for (int32_t e = 0; e < stMech.lEngineCount; ++e)
        if (stMech.a_stEngine[e].lGearCount < 1 || stMech.a_stEngine[e].lGearCount > 6) return false;
    const tdstCarWheelEntry* a_stW = stMech.stProperties.a_stWheel;
    const int64_t y0 = fn_llTrunc16(a_stW[0].fY), y1 = fn_llTrunc16(a_stW[1].fY);
    const int64_t y2 = fn_llTrunc16(a_stW[2].fY), y3 = fn_llTrunc16(a_stW[3].fY);
    const int64_t x0 = fn_llTrunc16(a_stW[0].fX), x1 = fn_llTrunc16(a_stW[1].fX);
    // Wheels 0 and 2, and likewise 1 and 3, must differ in Y, and wheels 0 and 1 in X.
    if (y0 == y2 || y1 == y3 || x0 == x1) return false;
    // The static loads divide by each axle's summed spring rates and by the
    // lateral spread of the springs' lever products.
    const int32_t* a_lK = stMech.stSuspension.a_a_lRow[0];
    // Summed in 64 bits so that two large rates cannot wrap around. Rates of 500 and -500 cancel
    // out and are rejected.
    if (int64_t(a_lK[0]) + a_lK[2] == 0 || int64_t(a_lK[1]) + a_lK[3] == 0) return false;
    // Distinct positions are not enough, since the products can still cancel. With Y 1.5 and rate
    // 10 at wheel 0, and Y 1.0 and rate 15 at wheel 2, a is 15 and b is -15, so the set is
    // refused.
    const int64_t a = fn_lFixMul(a_lK[2], int32_t(y2)), b = -int64_t(fn_lFixMul(int32_t(y0), a_lK[0]));
    const int64_t c = fn_lFixMul(a_lK[3], int32_t(y3)), e = -int64_t(fn_lFixMul(int32_t(y1), a_lK[1]));
    return a + b != 0 && c + e != 0;
}

}  // namespace

// The shared field list takes non-const references; the cast is sound because the writer only
// reads through them. The caller provides the full k_ulCarParametersSize bytes.
void CAR_fn_vEncodeParameters(const tdstCarParameters& stRecord, uint8_t a_ucOut[k_ulCarParametersSize])
{
    tdstImageWriter stWriter{ByteWriter(a_ucOut, k_ulCarParametersSize)};
    fn_vField(stWriter, const_cast<tdstCarParameters&>(stRecord));
}

// The size must match exactly. A null pointer or a wrong size leaves the record untouched, but
// past that point it is cleared and overwritten even if the result is false.
bool CAR_fn_bDecodeParameters(tdstCarParameters* p_stRecord, const uint8_t* p_ucIn, size_t ulSize)
{
    if (!p_stRecord || !p_ucIn || ulSize != k_ulCarParametersSize) return false;
    *p_stRecord = {};
    tdstImageReader stReader{ByteReader(p_ucIn, ulSize)};
    fn_vField(stReader, *p_stRecord);
    // Requiring nothing left over ties the field list to k_ulCarParametersSize: a field dropped
    // from the list would make every load fail.
    return stReader.stIn.ok() && stReader.stIn.remaining() == 0;
}

// Bounds both counts to 1 to 3, which the variant choice in CAR_fn_vLoadBehaviourParameters relies
// on for its indices. Only the mechanics variants in use are examined further; the contents of the
// wheel variants are not.
bool CAR_fn_bParametersUsable(const tdstCarParameters& stRecord)
{
    if (stRecord.lMechanicsCount < 1 || stRecord.lMechanicsCount > 3) return false;
    if (stRecord.lWheelCount < 1 || stRecord.lWheelCount > 3) return false;
    for (int32_t m = 0; m < stRecord.lMechanicsCount; ++m)
        if (!fn_bMechanicsUsable(stRecord.a_stMechanics[m])) return false;
    return true;
}

void CAR_fn_vSetParameterSource(uint8_t ucText) { g_ucParameterSourceText = ucText; }
bool CAR_fn_bParameterSourceIsText() { return g_ucParameterSourceText != 0; }

void CAR_vResetParameterSource() { g_ucParameterSourceText = 1; }

// Returns true on failure, the reverse of CAR_fn_bReadBinaryParameters, so callers treat the
// result as an error flag.
bool CAR_fn_bReadParameters(tdstCarParameters* p_stRecord, const char* szCarName)
{
    if (CAR_fn_bParameterSourceIsText()) {
        // The text reader reports failure as nonzero. A set it did read still has to pass the
        // usability check, which the binary reader makes by itself.
        if (CAR_fn_bReadTextParameters(p_stRecord, szCarName) != 0) return true;
        return !CAR_fn_bParametersUsable(*p_stRecord);
    }
    return !CAR_fn_bReadBinaryParameters(p_stRecord, szCarName);
}

// Returns true only for an image that was read in full, decoded and found usable. As a side effect
// the car folders and the data directory stay set to this car.
bool CAR_fn_bReadBinaryParameters(tdstCarParameters* p_stRecord, const char* szCarName)
{
    if (!p_stRecord || !szCarName) return false;
    *p_stRecord = {};
    fn_vSetCarFolders(szCarName);
    fn_vSetDataDirectory(g_szCarDataDir);
    if (!fn_bOpenDataFile(k_lCarParametersKind, fn_ulDataKindKey(k_lCarParametersKind))) return false;
    // The static image is shared by all calls, so two reads must not overlap.
    static uint8_t s_a_ucImage[k_ulCarParametersSize];
    const bool bRead = fn_bReadDataFile(s_a_ucImage, long(k_ulCarParametersSize));
    // Closed before the result is tested, so a failed read does not leave the file open.
    fn_vCloseDataFile();
    if (!bRead) return false;
    return CAR_fn_bDecodeParameters(p_stRecord, s_a_ucImage, k_ulCarParametersSize) &&
           CAR_fn_bParametersUsable(*p_stRecord);
}

bool CAR_fn_bWriteParameters(const tdstCarParameters* p_stRecord)
{
    // The text writer returns 0 on success, which is turned here into true.
    if (CAR_fn_bParameterSourceIsText()) return CAR_fn_bWriteTextParameters(p_stRecord) == 0;
    return CAR_fn_bWriteBinaryParameters(p_stRecord);
}

bool CAR_fn_bWriteBinaryParameters(const tdstCarParameters* p_stRecord)
{
    if (!p_stRecord) return false;
    static uint8_t s_a_ucImage[k_ulCarParametersSize];
    CAR_fn_vEncodeParameters(*p_stRecord, s_a_ucImage);
    // A short write counts as failure, because the number of bytes written must equal the whole
    // image.
    return fn_lWriteDataFile(s_a_ucImage, long(k_ulCarParametersSize)) == long(k_ulCarParametersSize);
}

// Entry 0 of each table is the value without upgrades, and entry u + 1 belongs to upgrade u. The
// lowest value among the fitted upgrades wins and reductions do not add up: a roll table starting
// 100, 90, 80 with upgrades 0 and 1 fitted gives 80. Any nonzero level counts as fitted, and a
// null racer gets the base values.
void CAR_fn_vApplyUpgradeTables(const tdstRacer* p_stRacer, const int32_t a_lHeight[6], const int32_t a_lRoll[6],
                                const int32_t a_lPitch[6], int32_t* p_lHeight, int32_t* p_lRoll, int32_t* p_lPitch)
{
    int32_t lHeight = a_lHeight[0], lRoll = a_lRoll[0], lPitch = a_lPitch[0];
    for (int32_t u = 0; p_stRacer && u < 5; ++u) {
        if (!p_stRacer->a_ucUpgradeLevels[u]) continue;
        // Only upgrade 0 can lower the height; the later height entries are not used here.
        if (u == 0 && a_lHeight[1] < lHeight) lHeight = a_lHeight[1];
        if (a_lRoll[u + 1] < lRoll) lRoll = a_lRoll[u + 1];
        if (a_lPitch[u + 1] < lPitch) lPitch = a_lPitch[u + 1];
    }
    *p_lHeight = lHeight;
    *p_lRoll = lRoll;
    *p_lPitch = lPitch;
}

// Percent to 16.16 with truncation: 100 gives 65536, 50 gives 32768 and 80 gives 52428.
static int32_t fn_lPercentToFixed(int32_t lPercent) { return int32_t(double(lPercent) * 0.01 * 65536.0); }

// Reads the car's whole set, then keeps one mechanics variant, one wheel variant and three body
// factors for entry lCar. The arrays must be allocated first, as an index outside them returns
// without loading anything.
void CAR_fn_vLoadBehaviourParameters(const char* szCarName, int32_t lCar, const tdstRacer* p_stRacer)
{
    if (lCar < 0 || lCar >= CAR_fn_lBehaviourCount()) return;
    static tdstCarParameters s_stRecord;
    // True means the read failed.
    if (CAR_fn_bReadParameters(&s_stRecord, szCarName)) fn_vLocalizedFatalError("CARBHV", "INIT", szCarName);
    int16_t wPrep = p_stRacer ? int16_t(p_stRacer->ucPreparationLevel) : 0;
    int16_t wTyre = p_stRacer ? int16_t(p_stRacer->ucTyreLevel) : 0;
    // Levels above the variants present fall back to the highest one: level 3 with two variants
    // becomes index 1. The usability check guarantees a count of at least 1, so the limit never
    // drops below 0.
    if (wPrep > int16_t(s_stRecord.lMechanicsCount - 1)) wPrep = int16_t(s_stRecord.lMechanicsCount - 1);
    if (wTyre > int16_t(s_stRecord.lWheelCount - 1)) wTyre = int16_t(s_stRecord.lWheelCount - 1);
    tdstCarSetup* p_stSetup = CAR_fn_p_stSetup(lCar);
    // The variants are copied out because the static record is overwritten when the next car
    // loads.
    p_stSetup->stMechanics = s_stRecord.a_stMechanics[wPrep];
    p_stSetup->stWheels = s_stRecord.a_stWheels[wTyre];
    int32_t lHeight = 0, lRoll = 0, lPitch = 0;
    CAR_fn_vApplyUpgradeTables(p_stRacer, s_stRecord.a_lHeight, s_stRecord.a_lRoll, s_stRecord.a_lPitch, &lHeight,
                               &lRoll, &lPitch);
    tdstCarBehaviour* p_stBehaviour = CAR_fn_p_stBehaviour(lCar);
    // CAR_fn_vInitBehaviourPhysics copies these factors into the car, so a later load reaches the
    // car only after another initialisation or a separate copy.
    p_stBehaviour->lHeightFactor = fn_lPercentToFixed(lHeight);
    p_stBehaviour->lRollFactor = fn_lPercentToFixed(lRoll);
    p_stBehaviour->lPitchFactor = fn_lPercentToFixed(lPitch);
}
