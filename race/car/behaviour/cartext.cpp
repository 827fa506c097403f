// race/car/behaviour/cartext.cpp — the parameter set's text form: the main .inf file,
// the mechanics lists and the five block files, with the unit conversions
// that give the binary record's layout and units.
#include "carparams.h"

#include "datafile.h"
#include "fatal.h"
#include "folders.h"
#include "win32_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the parameter record from text files. CAR_fn_bReadTextParameters takes the upgrade tables
// and variant names from the main .inf file; a mechanics name leads to a list file, which names
// the block files, while a wheel entry names its two blocks directly. The block readers go by
// position, line after line, so a line too many or too few shifts what follows. The conversions
// then change the values in place, which is why they must run once per read, and
// CAR_fn_vCombineSuspension comes after them because it needs the finished properties.
constexpr long k_lLineSize = 256;

// An open text file that closes itself.
class TextFile {
public:
    // A file that cannot be opened is reported as a fatal error here, so the readers do not test
    // for it themselves.
    explicit TextFile(const char* szPath) : m_p(w32_fopen(szPath, "r")), m_szPath(szPath)
    {
        if (!m_p) fn_vLocalizedFatalError("FILEIO", "OPEN", szPath);
    }
    ~TextFile() { if (m_p) std::fclose(m_p); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    FILE* get() const { return m_p; }
    // The next value line; an empty one past the end.
    const char* line()
    {
        // After the end the line is empty, so sscanf assigns nothing and the target fields keep
        // what they held before.
        if (!fn_szReadTextLine(m_szLine, m_p, k_lLineSize)) {
            m_szLine[0] = '\0';
            w32::fn_vSayFileOnce(m_szPath, "is cut short; the car goes on without the values it lacks");
        }
        return m_szLine;
    }
    // Passes over n lines through line(), so running out of file is reported here as well.
    void skip(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) line();
    }
    // An empty file gives 0, which matches none of the block versions the readers ask for.
    int32_t version() { return std::atoi(line()); }

private:
    FILE* m_p;
    std::string m_szPath;
    char m_szLine[k_lLineSize] = "";
};

// Does not scale: the caller multiplies by 65536 first. The negated test also catches NaN, which
// gives 0 like a value out of range.
int32_t fn_lTrunc16(double d)
{
    if (!(d > -2147483648.0 && d < 2147483648.0)) return 0;
    return int32_t(d);
}
// The float form does scale, so 0.5 becomes 32768. Mind which overload an argument picks.
int32_t fn_lTrunc16(float f) { return fn_lTrunc16(double(f) * 65536.0); }

// Block names are appended to the result as it stands, with no separator put between.
std::string fn_szFolderOf(const char* szPath)
{
    char szFolder[256];
    fn_vGetDirectoryPart(szFolder, sizeof szFolder, szPath);
    return szFolder;
}

bool fn_bIsNull(const char* sz) { return sz[0] == '\0' || std::strcmp(sz, "NULL") == 0; }

}  // namespace

// Consumes the whole section even when p_stCurve is null, so that the caller's next read starts at
// the right line. The end value is returned because the curve itself keeps just the start and the
// scale.
float CAR_fn_fReadCurveSection(tdstCarCurve* p_stCurve, FILE* p_stFile)
{
    char szLine[k_lLineSize];
    auto line = [&]() -> const char* {
        if (!fn_szReadTextLine(szLine, p_stFile, k_lLineSize)) szLine[0] = '\0';
        return szLine;
    };
    // Starts at zero, so entries lacking in a short row are 0.
    float a_fEntry[64] = {};
    for (int32_t r = 0; r < 8; ++r) {
        float* f = &a_fEntry[r * 8];
        std::sscanf(line(), "%f %f %f %f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
    }
    float fStart = 0.0f, fEnd = 0.0f;
    int32_t lSkip = 0;
    std::sscanf(line(), "%f", &fStart);
    // The lines read here and after the end value are passed over, but must be present for the
    // count below to be found.
    line();
    std::sscanf(line(), "%f", &fEnd);
    line();
    line();
    std::sscanf(line(), "%d", &lSkip);
    // The count comes from the file; stopping at the end of the file bounds a count that is too
    // large.
    for (int32_t i = 0; i < lSkip; ++i)
        if (!fn_szReadTextLine(szLine, p_stFile, k_lLineSize)) break;
    if (p_stCurve) {
        std::memcpy(p_stCurve->a_fEntry, a_fEntry, sizeof a_fEntry);
        p_stCurve->fStart = fStart;
        // (x - fStart) * fScale runs from 0 to 63.9 over the range, so its whole part stays within
        // the 64 entries. A range of 0 to 90 gives 0.71, and 90 lands on entry 63. An empty range
        // gets scale 0 instead of a division by zero.
        p_stCurve->fScale = fEnd != fStart ? 63.9f / (fEnd - fStart) : 0.0f;
    }
    return fEnd;
}

void CAR_fn_vConvertProperties(tdstCarProperties* p_st)
{
    tdstCarWheelEntry* a_stW = p_st->a_stWheel;
    // The file gives one front position, held in slot 2, and one rear position, in slot 3. Wheels
    // 0 and 1 are their mirror images: (1.3, 0.75) gives (1.3, -0.75).
    a_stW[0].fX = a_stW[2].fX;
    a_stW[0].fY = -a_stW[2].fY;
    a_stW[1].fX = a_stW[3].fX;
    a_stW[1].fY = -a_stW[3].fY;
    // Whole numbers become 16.16. The shift is done unsigned so that a negative or very large
    // value has a defined result; lJxy is kept as read.
    p_st->lJx = int32_t(uint32_t(p_st->lJx) << 16);
    p_st->lJy = int32_t(uint32_t(p_st->lJy) << 16);
    p_st->lJz = int32_t(uint32_t(p_st->lJz) << 16);
    p_st->lJm = int32_t(uint32_t(p_st->lJm) << 16);
    // The file gives the mass of a wheel pair, so each wheel gets half.
    a_stW[0].lMass = a_stW[2].lMass = p_st->lFrontPairMass >> 1;
    a_stW[1].lMass = a_stW[3].lMass = p_st->lRearPairMass >> 1;
    // The file's figure is the body alone. A body of 1000 with pairs of 40 and 50 becomes 1090,
    // and the body weight calculation later subtracts the four wheels again.
    p_st->lTotalMass += p_st->lFrontPairMass + p_st->lRearPairMass;
    // Radii are read into slots 0 and 1 and copied to 2 and 3, the opposite direction from the
    // positions.
    a_stW[2].lRadius = a_stW[0].lRadius;
    a_stW[3].lRadius = a_stW[1].lRadius;
    // 1144 / 65536 is about pi / 180, degrees to radians: 30.0 becomes 30 * 1144 = 34320, about
    // 0.524.
    p_st->lSteerSpeed = int32_t((int64_t(p_st->lSteerSpeed) * 1144) >> 16);
    p_st->lMaxSteer = int32_t((int64_t(p_st->lMaxSteer) * 1144) >> 16);
    // Whole percent to a 16.16 fraction: 75 becomes 49152.
    p_st->lDriveB = fn_lTrunc16(double(p_st->lDriveB) * 0.01 * 65536.0);
    p_st->lDriveD = fn_lTrunc16(double(p_st->lDriveD) * 0.01 * 65536.0);
}

// Returns 2 before writing to the block when the version is not 200. The values are stored in the
// units of the file until CAR_fn_vConvertProperties runs at the end.
int32_t CAR_fn_bReadPropertiesFile(tdstCarProperties* p_st, const char* szPath)
{
    TextFile stFile(szPath);
    if (stFile.version() != 200) return 2;
    tdstCarWheelEntry* a_stW = p_st->a_stWheel;
    std::sscanf(stFile.line(), "%d", &p_st->lGravityCoef);
    std::sscanf(stFile.line(), "%d", &p_st->lZoomCoef);
    // A line with fewer than four numbers gets all three drive defaults, even if some were given;
    // the transmission type is kept. The defaults are in file units, so 75 still becomes 0.75 in
    // the conversion.
    if (std::sscanf(stFile.line(), "%d %d %d %d", &p_st->lTransmission, &p_st->lDriveA, &p_st->lDriveB,
                    &p_st->lDriveD) < 4) {
        p_st->lDriveA = 2000;
        p_st->lDriveB = 75;
        p_st->lDriveD = 38;
    }
    // Slots 2 and 3 are filled here because the conversion derives 0 and 1 from them.
    std::sscanf(stFile.line(), "%f %f", &a_stW[2].fX, &a_stW[2].fY);
    std::sscanf(stFile.line(), "%f %f %f", &a_stW[3].fX, &a_stW[3].fY, &p_st->fBodyHeight);
    p_st->lBodyHeight = fn_lTrunc16(p_st->fBodyHeight);
    std::sscanf(stFile.line(), "%d %d", &p_st->lCentreOfGravityX, &p_st->lCentreOfGravityY);
    std::sscanf(stFile.line(), "%d %d %d %d %d", &p_st->lJx, &p_st->lJy, &p_st->lJz, &p_st->lJxy, &p_st->lJm);
    std::sscanf(stFile.line(), "%d %d", &p_st->lFrontPairMass, &p_st->lRearPairMass);
    std::sscanf(stFile.line(), "%d", &p_st->lTotalMass);
    std::sscanf(stFile.line(), "%d %d", &a_stW[0].lRadius, &a_stW[1].lRadius);
    std::sscanf(stFile.line(), "%f %f %f %d %d", &a_stW[4].fX, &a_stW[4].fY, &a_stW[4].fZ, &a_stW[4].lMass,
                &a_stW[4].lRadius);
    std::sscanf(stFile.line(), "%d %d", &p_st->a_lFuel[0], &p_st->a_lFuel[1]);
    // The file order differs from the array order: the second number goes to index 2, the one the
    // set-up multiplies by the wheel radius for lBrakeMax.
    std::sscanf(stFile.line(), "%d %d %d", &p_st->a_lKeyboardBrake[0], &p_st->a_lKeyboardBrake[2],
                &p_st->a_lKeyboardBrake[1]);
    // Here too the order is 0, 2, 3, 1; indices 0 and 3 become the two knee settings.
    std::sscanf(stFile.line(), "%d %d %d %d", &p_st->a_lWheelBrake[0], &p_st->a_lWheelBrake[2],
                &p_st->a_lWheelBrake[3], &p_st->a_lWheelBrake[1]);
    std::sscanf(stFile.line(), "%d %d %d %d", &p_st->lSteerSpeed, &p_st->lAligningWait, &p_st->lMaxSteer,
                &p_st->lSteerAligning);
    CAR_fn_vConvertProperties(p_st);
    return 0;
}

void CAR_fn_vConvertEngine(tdstEngineParameters* p_st)
{
    const float fFinal = p_st->fFinalDrive;
    p_st->a_fRatio[0] = 0.0f;
    // Each ratio is replaced by final drive divided by ratio, so a final drive of 2 and a ratio of
    // 0.25 give 8. Zero stays zero instead of dividing. Slot 7 is passed over.
    for (int32_t g : {1, 2, 3, 4, 5, 6, 8})
        p_st->a_fRatio[g] = p_st->a_fRatio[g] != 0.0f ? fFinal / p_st->a_fRatio[g] : 0.0f;
    for (int32_t g = 0; g <= 6; ++g) p_st->a_lRatio[g] = fn_lTrunc16(p_st->a_fRatio[g]);
    p_st->a_lRatio[8] = fn_lTrunc16(p_st->a_fRatio[8]);
    // Counts the changes between neighbouring gears. Six ratios of which the last three are equal
    // give 4 gears. An absent gear therefore has to repeat the last ratio, as a zero after it
    // would count as one more change.
    int32_t lGears = 1;
    for (int32_t g = 2; g <= 6; ++g)
        if (p_st->a_lRatio[g] != p_st->a_lRatio[g - 1]) ++lGears;
    p_st->lGearCount = lGears;
    // 6863 / 65536 is about 2 * pi / 60, revolutions per minute to radians per second: 7000
    // becomes 733.
    for (int32_t* p_l : {&p_st->lMaxSpeed, &p_st->lIdleSpeed, &p_st->lThirdSpeed, &p_st->lUpShiftMargin,
                         &p_st->lDownShiftMargin})
        *p_l = int32_t((int64_t(*p_l) * 6863) >> 16);
    // The start moves to radians per second and the scale, being entries per unit of speed, by the
    // inverse factor. The two must change together so that a given speed still finds the same
    // entry.
    p_st->stTorque.fStart *= 0.10471976f;
    p_st->stTorque.fScale *= 9.549296f;
}

// Returns 2 before writing to the block when the version is not 100.
int32_t CAR_fn_bReadEngineFile(tdstEngineParameters* p_st, const char* szPath)
{
    TextFile stFile(szPath);
    if (stFile.version() != 100) return 2;
    p_st->lGearCount = 9;
    float* a_f = p_st->a_fRatio;
    // The seventh number goes to slot 8, not 7, and the ninth is the final drive that the
    // conversion divides by the ratios.
    std::sscanf(stFile.line(), "%f %f %f %f %f %f %f %f %f %f", &a_f[1], &a_f[2], &a_f[3], &a_f[4], &a_f[5],
                &a_f[6], &a_f[8], &p_st->fRatioValue0, &p_st->fFinalDrive, &p_st->fRatioValue2);
    std::sscanf(stFile.line(), "%d %d %d %d %d %d %d", &p_st->lMaxSpeed, &p_st->lIdleSpeed, &p_st->lThirdSpeed,
                &p_st->lUpShiftMargin, &p_st->lDownShiftMargin, &p_st->a_lFurther[0], &p_st->a_lFurther[1]);
    std::sscanf(stFile.line(), "%d %d", &p_st->lThrottleRise, &p_st->lThrottleFall);
    CAR_fn_fReadCurveSection(&p_st->stTorque, stFile.get());
    CAR_fn_vConvertEngine(p_st);
    return 0;
}

void CAR_fn_vConvertWheel(tdstWheelBlock* p_st)
{
    for (tdstCarCurve* p_stCurve : {&p_st->stCurve1, &p_st->stCurve2, &p_st->stCurve3, &p_st->stCurve4}) {
        p_stCurve->fStart *= 0.017453292f;
        p_stCurve->fScale *= 57.29578f;
    }
    auto largest = [](const tdstCarCurve& a, const tdstCarCurve& b) {
        // Starts from a real entry instead of 0, so curves with negative values alone give a
        // negative maximum.
        int32_t l = fn_lTrunc16(a.a_fEntry[0]);
        for (const tdstCarCurve* p : {&a, &b})
            for (float f : p->a_fEntry) l = std::max(l, fn_lTrunc16(f));
        return l;
    };
    p_st->lMaxCurve13 = largest(p_st->stCurve1, p_st->stCurve3);
    p_st->lMaxCurve24 = largest(p_st->stCurve2, p_st->stCurve4);
}

// Returns 2 before writing to the block when the version is not 500. The skipped lines still
// count, since what follows is found by position.
int32_t CAR_fn_bReadWheelFile(tdstWheelBlock* p_st, const char* szPath)
{
    TextFile stFile(szPath);
    if (stFile.version() != 500) return 2;
    float a_f[6] = {};
    std::sscanf(stFile.line(), "%f %f %f %f %f %f", &a_f[0], &a_f[1], &a_f[2], &a_f[3], &a_f[4], &a_f[5]);
    for (int32_t i = 0; i < 6; ++i) p_st->a_lValue[i] = fn_lTrunc16(a_f[i]);
    stFile.skip(4);
    std::sscanf(stFile.line(), "%f %f %f", &a_f[0], &a_f[1], &a_f[2]);
    for (int32_t i = 0; i < 3; ++i) p_st->a_lValueB[i] = fn_lTrunc16(a_f[i]);
    stFile.skip(4);
    // Stored as read, unlike the two rows above, which are floats turned into 16.16. The first of
    // these becomes the wheels' lTyreBaseValue.
    std::sscanf(stFile.line(), "%d %d %d %d", &p_st->a_lValueC[0], &p_st->a_lValueC[1], &p_st->a_lValueC[2],
                &p_st->a_lValueC[3]);
    stFile.skip(5);
    tdstCarCurve* a_p_stKept[4] = {&p_st->stCurve1, &p_st->stCurve2, &p_st->stCurve3, &p_st->stCurve4};
    float a_fEnd[4] = {};
    // Four groups of 15 sections: the first of each is kept, and the other 14 are read with a null
    // curve just to move past them.
    for (int32_t g = 0; g < 4; ++g)
        for (int32_t k = 0; k < 15; ++k) {
            const float fEnd = CAR_fn_fReadCurveSection(k == 0 ? a_p_stKept[g] : nullptr, stFile.get());
            if (k == 0) a_fEnd[g] = fEnd;
        }
    // Uses the end value returned by the reader, still in degrees: 30 gives about 0.5, or 32768.
    // The stored curve could not supply it directly, as it holds no end.
    p_st->lSineEnd1 = fn_lTrunc16(double(std::sin(a_fEnd[0] * 3.1415927f * 0.0055555557f)) * 65536.0);
    p_st->lSineEnd2 = fn_lTrunc16(double(std::sin(a_fEnd[1] * 3.1415927f * 0.0055555557f)) * 65536.0);
    CAR_fn_vConvertWheel(p_st);
    return 0;
}

// Another version than 300 is a fatal error here, where the engine, wheel and properties readers
// return 2.
int32_t CAR_fn_bReadGripFile(tdstGripBlock* p_st, const char* szPath)
{
    TextFile stFile(szPath);
    if (stFile.version() != 300) fn_vFatalErrorText("FILEIO", "READ", "ADC File : Bad Version");
    for (int32_t k = 0; k < 6; ++k) {
        float fFirst = 0.0f;
        // The first number on the line is dropped and the second is the coefficient.
        std::sscanf(stFile.line(), "%f %f", &fFirst, &p_st->a_fCoef[k]);
    }
    int32_t a = 0, b = 0, c = 0, d = 0;
    std::sscanf(stFile.line(), "%d %d %d %d", &a, &b, &c, &d);
    // Of the four numbers, the first is a 16.16 value kept as a float and the last a scale for the
    // coefficients; b and c are dropped.
    p_st->fValue24 = float(a) / 65536.0f;
    p_st->a_lAxle[0] = d;
    // Cleared before the next line so that a short one gives zeros, not the numbers of the line
    // before.
    a = b = c = d = 0;
    std::sscanf(stFile.line(), "%d %d %d %d", &a, &b, &c, &d);
    p_st->fValue28 = float(a) / 65536.0f;
    p_st->a_lAxle[1] = d;
    a = b = c = d = 0;
    std::sscanf(stFile.line(), "%d %d %d %d", &a, &b, &c, &d);
    p_st->a_lAxle[2] = d;
    std::sscanf(stFile.line(), "%d %d %d", &p_st->lPercentValue, &p_st->a_lValue[0], &p_st->a_lValue[1]);
    p_st->lPercentValue /= 100;
    // Six groups of three sections, of which the first is kept.
    for (int32_t k = 0; k < 6; ++k)
        for (int32_t i = 0; i < 3; ++i) CAR_fn_fReadCurveSection(i == 0 ? &p_st->a_stCurve[k] : nullptr, stFile.get());
    // Has to wait until the three scales are read. Coefficients k and k + 3 share scale k: a
    // coefficient of 0.4 with a scale of 131072, which is 2.0, gives 0.4 * 2 * 0.5 = 0.4.
    for (int32_t k = 0; k < 6; ++k) p_st->a_fCoef[k] = p_st->a_fCoef[k] * float(p_st->a_lAxle[k % 3]) * 0.5f / 65536.0f;
    return 0;
}

int32_t CAR_fn_bReadSuspensionFile(tdstSuspensionParameters* p_st, const char* szPath)
{
    // The file lists the wheels as 2, 0, 3, 1, the front pair before the rear pair.
    static constexpr int32_t k_a_lSlot[4] = {2, 0, 3, 1};
    TextFile stFile(szPath);
    if (stFile.version() != 400) fn_vFatalErrorText("FILEIO", "READ", "SUSP File : Bad Version");
    std::sscanf(stFile.line(), "%f %f", &p_st->fFrontLength, &p_st->fRearLength);
    std::sscanf(stFile.line(), "%d %d", &p_st->a_lValue[0], &p_st->a_lValue[1]);
    for (int32_t w : k_a_lSlot) {
        int32_t a_l[5] = {};
        std::sscanf(stFile.line(), "%d %d %d %d %d", &a_l[0], &a_l[1], &a_l[2], &a_l[3], &a_l[4]);
        for (int32_t r = 0; r < 5; ++r) p_st->a_a_lRow[r][w] = a_l[r];
        // The fifth number is given on top of the spring rate and stored as the sum: 25000 and
        // 100000 give 125000.
        p_st->a_a_lRow[4][w] += p_st->a_a_lRow[0][w];
    }
    float f = 0.0f;
    std::sscanf(stFile.line(), "%d %f", &p_st->lFrontValue, &f);
    // One number serves both front wheels; the rear pair is treated alike below.
    p_st->lFrontFixed = p_st->lFrontFixed2 = fn_lTrunc16(f);
    // Reset so that a rear line without its second number gives 0, not the front's value.
    f = 0.0f;
    std::sscanf(stFile.line(), "%d %f", &p_st->lRearValue, &f);
    p_st->lRearFixed = p_st->lRearFixed2 = fn_lTrunc16(f);
    for (int32_t w : k_a_lSlot) {
        int32_t a_l[4] = {};
        std::sscanf(stFile.line(), "%d %d %d %d", &a_l[0], &a_l[1], &a_l[2], &a_l[3]);
        // Damper rates lose their fraction, so 3000.0 is stored as 3000, while the limits below
        // stay as read.
        for (int32_t r = 0; r < 4; ++r) p_st->a_a_lDamper[r][w] = a_l[r] >> 16;
        int32_t a_lLimit[4] = {};
        std::sscanf(stFile.line(), "%d %d %d %d", &a_lLimit[0], &a_lLimit[1], &a_lLimit[2], &a_lLimit[3]);
        for (int32_t r = 0; r < 4; ++r) p_st->a_a_lDamperLimit[r][w] = a_lLimit[r];
    }
    return 0;
}

// Needs properties that are already converted, for the radii of wheels 2 and 3 are copied there.
// It adds to rows 1 and 2 in place, so a second run would shift them again.
void CAR_fn_vCombineSuspension(tdstSuspensionParameters* p_stS, const tdstCarProperties* p_stP)
{
    for (int32_t w = 0; w < 4; ++w) {
        const bool bFront = w == 0 || w == 2;
        const float fLength = bFront ? p_stS->fFrontLength : p_stS->fRearLength;
        // A radius of 0.3, a length of 0.1 and a body height of 0.5 give a rest of -0.3. The two
        // travel limits, given relative to it, then become absolute: -0.05 and 0.05 turn into
        // -0.35 and -0.25.
        p_stS->a_lRest[w] = p_stP->a_stWheel[w].lRadius - fn_lTrunc16(fLength) - p_stP->lBodyHeight;
        p_stS->a_a_lRow[1][w] += p_stS->a_lRest[w];
        p_stS->a_a_lRow[2][w] += p_stS->a_lRest[w];
    }
}

namespace {

struct tdstListNames {
    int32_t lVersion = 0;
    char szProperties[64] = "", szEngine[64] = "", szSuspension[64] = "", szWheel[64] = "", szGrip[64] = "",
         szNitro[64] = "";
};

void fn_vWord(TextFile& stFile, char (&szOut)[64])
{
    // Cleared first so that an empty line gives an empty name. The scan stops at a blank, so names
    // cannot contain spaces, and 63 characters leave room for the terminator.
    szOut[0] = '\0';
    std::sscanf(stFile.line(), "%63s", szOut);
}

}  // namespace

namespace {

// The names of a list: after the version and a skipped line, properties and
// engine; three skipped lines; the suspension; then either two skipped lines
// (mechanics list) or the wheel and grip names (combined list); one more
// skipped line below version 3; the optional nitro engine.
tdstListNames fn_stReadListNames(const char* szListPath, bool bCombined)
{
    tdstListNames st;
    TextFile stFile(szListPath);
    st.lVersion = stFile.version();
    stFile.skip(1);
    fn_vWord(stFile, st.szProperties);
    fn_vWord(stFile, st.szEngine);
    stFile.skip(3);
    fn_vWord(stFile, st.szSuspension);
    if (bCombined) {
        // Wheel before grip here, while the Wheel keys of the main file name the grip file first.
        fn_vWord(stFile, st.szWheel);
        fn_vWord(stFile, st.szGrip);
    } else {
        stFile.skip(2);
    }
    if (st.lVersion < 3) stFile.skip(1);
    fn_vWord(stFile, st.szNitro);
    return st;
}

// Properties, engine and the optional nitro engine of a mechanics variant.
void fn_vReadMechanicsBlocks(tdstMechanicsParameters* p_stMech, const std::string& szFolder, const tdstListNames& st)
{
    p_stMech->lPresent = 1;
    CAR_fn_bReadPropertiesFile(&p_stMech->stProperties, (szFolder + st.szProperties).c_str());
    p_stMech->lEngineCount = 1;
    CAR_fn_bReadEngineFile(&p_stMech->a_stEngine[0], (szFolder + st.szEngine).c_str());
    // An empty name leaves the variant with one engine; otherwise the nitro engine goes to slot 1
    // and the count becomes 2.
    if (st.szNitro[0]) {
        p_stMech->lEngineCount = 2;
        CAR_fn_bReadEngineFile(&p_stMech->a_stEngine[1], (szFolder + st.szNitro).c_str());
    }
}

}  // namespace

int32_t CAR_fn_bReadMechanicsList(tdstMechanicsParameters* p_stMech, const char* szListPath)
{
    const tdstListNames st = fn_stReadListNames(szListPath, false);
    const std::string szFolder = fn_szFolderOf(szListPath);
    fn_vReadMechanicsBlocks(p_stMech, szFolder, st);
    p_stMech->lSuspensionCount = 1;
    CAR_fn_bReadSuspensionFile(&p_stMech->stSuspension, (szFolder + st.szSuspension).c_str());
    // Comes last because it joins the two blocks just read: the radii and body height of the
    // properties with the lengths of the suspension.
    CAR_fn_vCombineSuspension(&p_stMech->stSuspension, &p_stMech->stProperties);
    return 0;
}

// Fills properties, engines, wheel and grip. The suspension name is read past, and stSuspension
// and lSuspensionCount keep what the caller had in them.
int32_t CAR_fn_bReadCombinedList(tdstMechanicsParameters* p_stMech, tdstWheelParameters* p_stWheels,
                                 const char* szListPath)
{
    const tdstListNames st = fn_stReadListNames(szListPath, true);
    const std::string szFolder = fn_szFolderOf(szListPath);
    fn_vReadMechanicsBlocks(p_stMech, szFolder, st);
    CAR_fn_bReadWheelFile(&p_stWheels->stWheel, (szFolder + st.szWheel).c_str());
    CAR_fn_bReadGripFile(&p_stWheels->stGrip, (szFolder + st.szGrip).c_str());
    return 0;
}

// Starts from a zeroed record. When the .inf file is absent the profile calls return their
// defaults, so the tables are zero, no variant is found and the result is 3.
int32_t CAR_fn_bReadTextParameters(tdstCarParameters* p_stRecord, const char* szCarName)
{
    *p_stRecord = {};
    const std::string szFolder = std::string("Data\\Cars\\") + szCarName + "\\";
    const std::string szMain = szFolder + szCarName + ".inf";
    const char* szIni = szMain.c_str();
    struct Table { const char* szKey; int32_t* a_l; };
    const Table a_stTables[3] = {{"Roll", p_stRecord->a_lRoll}, {"Pitch", p_stRecord->a_lPitch},
                                 {"Height", p_stRecord->a_lHeight}};
    for (const Table& st : a_stTables) {
        char szValue[256] = "";
        GetPrivateProfileStringA("UPGRADES", st.szKey, "0 0 0 0 0 0", szValue, sizeof szValue, szIni);
        szValue[sizeof szValue - 1] = '\0';
        // A value with fewer than six numbers leaves the remaining levels at 0.
        std::sscanf(szValue, "%d %d %d %d %d %d", &st.a_l[0], &st.a_l[1], &st.a_l[2], &st.a_l[3], &st.a_l[4],
                    &st.a_l[5]);
    }
    p_stRecord->lMechanicsCount = 0;
    for (int32_t i = 0; i < 3; ++i) {
        char szKey[24], szValue[256] = "", szName[64] = "NULL";
        std::snprintf(szKey, sizeof szKey, "%s%d", "Mecha", i);
        GetPrivateProfileStringA("Mecha", szKey, "NULL", szValue, sizeof szValue, szIni);
        szValue[sizeof szValue - 1] = '\0';
        std::sscanf(szValue, "%63s", szName);
        if (fn_bIsNull(szName)) continue;
        // Variants are packed: with Mecha0 and Mecha2 given and Mecha1 NULL, they fill slots 0 and
        // 1 and the count is 2. A slot number is therefore not the key number.
        if (CAR_fn_bReadMechanicsList(&p_stRecord->a_stMechanics[p_stRecord->lMechanicsCount],
                                      (szFolder + szName).c_str()) == 0)
            ++p_stRecord->lMechanicsCount;
    }
    p_stRecord->lWheelCount = 0;
    for (int32_t i = 0; i < 3; ++i) {
        char szKey[24], szValue[256] = "", szGrip[64] = "NULL", szWheel[64] = "NULL";
        std::snprintf(szKey, sizeof szKey, "%s%d", "Wheel", i);
        GetPrivateProfileStringA("WHEEL", szKey, "NULL NULL", szValue, sizeof szValue, szIni);
        szValue[sizeof szValue - 1] = '\0';
        std::sscanf(szValue, "%63s %63s", szGrip, szWheel);
        if (fn_bIsNull(szGrip) || fn_bIsNull(szWheel)) continue;
        tdstWheelParameters& stVariant = p_stRecord->a_stWheels[p_stRecord->lWheelCount];
        // The count rises only after both blocks are read, so a refused variant's slot is filled
        // again by the next one.
        if (CAR_fn_bReadWheelFile(&stVariant.stWheel, (szFolder + szWheel).c_str()) != 0) continue;
        if (CAR_fn_bReadGripFile(&stVariant.stGrip, (szFolder + szGrip).c_str()) != 0) continue;
        ++p_stRecord->lWheelCount;
    }
    return p_stRecord->lMechanicsCount <= 0 || p_stRecord->lWheelCount <= 0 ? 3 : 0;
}

int32_t CAR_fn_bWriteTextParameters(const tdstCarParameters*) { return 0; }

// Collects the words of the old file in order and prints them back by index. Word 0 is the
// version, 3 the transmission type, 4 to 8 the wheel positions that a_lModelWheel replaces, and 10
// onward the rest. The old file must hold its words in that layout, or they land under other
// headings.
void CAR_fn_vRewritePropertiesFile(const char* szPath, const int32_t a_lModelWheel[5])
{
    std::vector<std::string> a_szWords;
    {
        // The inner scope closes the file before the new one is renamed over it; Windows can
        // refuse to replace a file that is still open.
        TextFile stFile(szPath);
        for (;;) {
            char szLine[k_lLineSize];
            // Read directly and not through line(), because reaching the end is normal here and
            // should not be reported as a file cut short.
            if (!fn_szReadTextLine(szLine, stFile.get(), k_lLineSize)) break;
            char a_szWord[5][64] = {};
            const int iCount = std::sscanf(szLine, "%63s %63s %63s %63s %63s", a_szWord[0], a_szWord[1],
                                           a_szWord[2], a_szWord[3], a_szWord[4]);
            // On a blank line sscanf returns a negative count and nothing is added. Up to five
            // words are taken from a line.
            for (int i = 0; i < iCount; ++i) a_szWords.emplace_back(a_szWord[i]);
        }
    }
    // A word beyond the end of the old file is written as 0, so the layout stays whole.
    auto w = [&](size_t i) -> const char* { return i < a_szWords.size() ? a_szWords[i].c_str() : "0"; };
    // Written whole beside the old file and renamed over it: a full disk
    // leaves the old properties, and says so once.
    std::string szOut;
    // Measures first, then formats into the grown string. The extra byte is for the terminator
    // that snprintf writes, and the last resize takes it off again.
    auto Print = [&szOut](const char* szFormat, auto... xArgs) {
        const int iLength = std::snprintf(nullptr, 0, szFormat, xArgs...);
        if (iLength <= 0) return;
        const size_t ulAt = szOut.size();
        szOut.resize(ulAt + size_t(iLength) + 1);
        std::snprintf(szOut.data() + ulAt, size_t(iLength) + 1, szFormat, xArgs...);
        szOut.resize(ulAt + size_t(iLength));
    };
    // 16.16 back to a decimal: 98304 prints as 1.500000.
    auto f = [&](int32_t l) { return double(l) / 65536.0; };
    Print("; File Version\n%s\n; Properties Menu\n;Gravity\n%s\n;Zoom coef\n%s\n", w(0), w(1), w(2));
    Print(";transmission type(1=4WD, 2=FWD, 3=RWD)\n%s\n; Wheels Position Menu\n", w(3));
    Print("; Front wheels position in the XY plane\n%f %f\n", f(a_lModelWheel[0]), f(a_lModelWheel[1]));
    Print("; Rear wheels position in the XY plane\n%f %f %f %f\n", f(a_lModelWheel[2]),
          f(a_lModelWheel[3]), f(a_lModelWheel[4]), std::atof(w(9)));
    Print("; CG Position (X-Y)\n%s %s\n; Inertia Moments Menu\n", w(10), w(11));
    Print(";Car Inertia Moments( Jx, Jy, Jz, Jxy, Jm)\n%s %s %s %s %s\n", w(12), w(13), w(14),
          w(15), w(16));
    Print("; Weight Menu\n; Front and rear wheel mass\n%s %s\n; Car body mass\n%s\n", w(17), w(18),
          w(19));
    Print("; Wheels Radius Menu\n; Front and Rear wheel's radius\n%s %s\n", w(20), w(21));
    Print("; Fifth Wheel Menu\n; Fifth wheel local position\n%s %s %s %s %s\n", w(22), w(23), w(24),
          w(25), w(26));
    Print("; Fuel\n%s %s\n; Braking dialog \n; Coefficients for Keyb. page\n%s %s %s\n", w(27),
          w(28), w(29), w(30), w(31));
    Print("; Coefficients for St. Wheel page\n %s %s %s %s\n", w(32), w(33), w(34), w(35));
    Print("; Steering Menu\n; Steering speed, Aligning waiting period,\n; Max steering, steering "
          "aligning\n%s %s %s %s %s\n",
          w(36), w(37), w(38), w(39), w(40));
    Print("; File integrity check\n%s\n", w(41));
    fn_bReplaceGameFile(szPath, szOut.data(), szOut.size());
}
