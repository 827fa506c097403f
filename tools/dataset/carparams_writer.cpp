// tools/dataset/carparams_writer.cpp — see carparams_writer.h.
#include "carparams_writer.h"
#include "car_names.h"

#include "carparams.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "dataconst.h"
#include "win32_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Builds a car's parameters in two steps: each part of a spec is rendered as text in Data/Cars,
// then those texts are read back through the parameter reader, checked, completed with the aero
// values and written as the binary in Databin/Cars. The text functions only return strings; one
// function names the files and writes them with the .inf that ties them together. The texts must
// exist before the binary is made, since it is built from them. The binary step also borrows
// process-wide state, the current directory and the parameter source, and puts both back. k_lFix
// is 1.0 in the 16.16 numbers that the texts mix with plain decimals.
constexpr int32_t k_lFix = 65536;

// Six decimals at fixed notation: even the largest float takes 39 digits, a point and six
// decimals, so with a sign it fits the 64 characters.
std::string fn_szF(float f)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.6f", double(f));
    return sz;
}

// One curve section: 64 entries on 8 lines, start, a skipped line, end, two
// skipped lines and no further lines.
std::string fn_szCurveSection(const std::array<float, 64>& a_fEntry, float fStart, float fEnd)
{
    std::ostringstream s;
    s << "; curve\n";
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) s << (c ? " " : "") << fn_szF(a_fEntry[size_t(r * 8 + c)]);
        s << "\n";
    }
    s << fn_szF(fStart) << "\n0\n" << fn_szF(fEnd) << "\n0\n0\n0\n";
    return s.str();
}

// A rise to the peak at a fifth of the range, then a slow fall to 80 %.
std::array<float, 64> fn_a_fHumpCurve(float fPeak)
{
    std::array<float, 64> a{};
    for (int i = 0; i < 64; ++i) {
        const float x = float(i) / 63.0f;
        // The two branches meet at the peak: 0.4 + 3 x 0.2 = 1.0, and at x = 1 the fall gives 1 -
        // 0.25 x 0.8 = 0.8. No entry falls exactly on x = 0.2; the nearest, entry 13 (x = 0.206),
        // holds 0.998 of the peak.
        a[size_t(i)] = x < 0.2f ? fPeak * (0.4f + 3.0f * x) : fPeak * (1.0f - 0.25f * (x - 0.2f));
    }
    return a;
}

// Binary mode keeps every line end a bare \n. A file that cannot be opened leaves the stream
// failed, so the insertion does nothing and the result is false.
bool fn_bWriteText(const fs::path& file, const std::string& szText)
{
    std::ofstream stOut(file, std::ios::binary);
    stOut << szText;
    return bool(stOut);
}

// Whole rpm to 16.16. The product is 32-bit, so the speed must stay below 32768.
int32_t fn_lRpm16(int32_t lRpm) { return lRpm * k_lFix; }

}  // namespace

std::string fn_szPropertiesText(const tdstMechanicsSpec& st)
{
    // The radius is cut, not rounded, to 16.16: 0.3 becomes 19660. The same number serves the
    // front wheels, the rear wheels and the fifth wheel.
    const int32_t lRadius = int32_t(st.fWheelRadius * float(k_lFix));
    std::ostringstream s;
    s << "; File Version\n200\n; Properties Menu\n;Gravity\n" << k_lFix << "\n;Zoom coef\n" << k_lFix << "\n";
    s << ";transmission type(1=4WD, 2=FWD, 3=RWD)\n" << st.lTransmission << " 2000 75 38\n";
    // Wheel positions go out as decimals, unlike the 16.16 values around them. Both axles share
    // one half track, and the rear line carries the body height as a third number.
    s << "; Wheels Position Menu\n; Front wheels position in the XY plane\n" << fn_szF(st.fFrontX) << " "
      << fn_szF(st.fHalfTrack) << "\n";
    s << "; Rear wheels position in the XY plane\n" << fn_szF(st.fRearX) << " " << fn_szF(st.fHalfTrack) << " "
      << fn_szF(st.fBodyHeight) << "\n";
    s << "; CG Position (X-Y)\n" << k_lFix / 2 << " " << k_lFix / 2 << "\n";
    s << "; Inertia Moments Menu\n;Car Inertia Moments( Jx, Jy, Jz, Jxy, Jm)\n500 1800 2000 0 2\n";
    s << "; Weight Menu\n; Front and rear wheel mass\n" << st.lFrontPairMass * k_lFix << " "
      << st.lRearPairMass * k_lFix << "\n";
    s << "; Car body mass\n" << st.lBodyMass * k_lFix << "\n";
    s << "; Wheels Radius Menu\n; Front and Rear wheel's radius\n" << lRadius << " " << lRadius << "\n";
    s << "; Fifth Wheel Menu\n; Fifth wheel local position\n0.000000 0.000000 0.100000 0 " << lRadius << "\n";
    s << "; Fuel\n0 0\n; Braking dialog \n; Coefficients for Keyb. page\n" << k_lFix << " " << k_lFix << " "
      << k_lFix << "\n";
    // Knee A, engine brake, knee B, a spare value (file order 180, 188, 192, 184).
    s << "; Coefficients for St. Wheel page\n " << 100 * k_lFix << " " << k_lFix / 10 << " " << 100 * k_lFix
      << " 0\n";
    s << "; Steering Menu\n; Steering speed, Aligning waiting period,\n; Max steering, steering aligning\n"
      << 120 * k_lFix << " 0 " << 30 * k_lFix << " " << 3 * k_lFix << "\n";
    return s.str();
}

// Also renders the nitro file, which has the same layout as the engine's and differs only in the
// spec passed in.
std::string fn_szEngineText(const tdstEngineSpec& st)
{
    std::ostringstream s;
    s << "; File Version\n100\n; ratios\n";
    // The line's order is the forward gears, reverse, a zero, the final drive, a zero; the numbers
    // are told apart by position alone.
    for (float f : st.a_fGear) s << fn_szF(f) << " ";
    s << fn_szF(st.fReverse) << " 0.000000 " << fn_szF(st.fFinalDrive) << " 0.000000\n";
    s << "; speeds\n" << fn_lRpm16(st.lMaxRpm) << " " << fn_lRpm16(st.lIdleRpm) << " " << fn_lRpm16(st.lThirdRpm)
      << " " << fn_lRpm16(st.lUpMargin) << " " << fn_lRpm16(st.lDownMargin) << " 0 0\n";
    // Throttle rates in the converted unit: full in a quarter second, empty
    // in a sixth.
    const int64_t llMax = (int64_t(fn_lRpm16(st.lMaxRpm)) * 6863) >> 16;
    // The 16.16 speed times 6863 needs 64 bits; the shift then leaves rpm x 6863. For 7000 rpm
    // that is 48041000, so the rates written are 192164000 (x 4, a quarter second) and 288246000
    // (x 6, a sixth).
    s << "; throttle\n" << llMax * 4 << " " << llMax * 6 << "\n";
    std::array<float, 64> a_fTorque = fn_a_fHumpCurve(st.fTorquePeak);
    // The curve's ends are plain rpm, not 16.16 like the speeds above. The torque peak follows
    // from them: with 1000 and 7000 it lies a fifth of the way along, at 2200 rpm.
    s << fn_szCurveSection(a_fTorque, float(st.lStartRpm), float(st.lEndRpm));
    return s.str();
}

std::string fn_szSuspensionText(const tdstMechanicsSpec& st)
{
    std::ostringstream s;
    s << "; File Version\n400\n0.100000 0.100000\n0 0\n";
    // One line per wheel, the same for all four: the spring rate, then -0.1, 0.1 and 0.05 in 16.16
    // (integer division gives -6553, 6553 and 3276), then twice the rate.
    for (int w = 0; w < 4; ++w)
        s << st.lSpringRate << " " << -k_lFix / 10 << " " << k_lFix / 10 << " " << k_lFix / 20 << " "
          << 2 * st.lSpringRate << "\n";
    s << "5000 0.000000\n5000 0.000000\n";
    // Dampers (bump, bump above the knee, rebound, rebound beyond the knee)
    // and their limits: rebound speeds and knee are negative (the wheel
    // moving down), bump ones positive, so both directions are damped.
    for (int w = 0; w < 4; ++w)
        s << 6000 * k_lFix << " " << 3000 * k_lFix << " " << 7000 * k_lFix << " " << 4000 * k_lFix << "\n"
          << -2 * k_lFix << " " << 2 * k_lFix << " " << k_lFix * 3 / 10 << " " << -k_lFix * 3 / 10 << "\n";
    return s.str();
}

std::string fn_szWheelText(const tdstWheelSpec& st)
{
    std::ostringstream s;
    s << "; File Version\n500\n0.000000 " << fn_szF(st.fWearRate) << " 0.900000 5.000000 60.000000 0.700000\n";
    s << "0\n0\n0\n0\n1.000000 1.000000 1.000000\n0\n0\n0\n0\n0 0 0 0\n0\n0\n0\n0\n0\n";
    // The slip angle the tyre model reads is signed (a car sliding to either
    // side): each curve spans -end..end degrees and is even in the angle.
    // Curves 1 and 2 (front, rear) cover the small angles up to 20 and 21
    // degrees, curves 3 and 4 the rest up to 90; all follow one hump that
    // peaks near 4 degrees and keeps at least half the peak when sliding.
    for (int g = 0; g < 4; ++g) {
        // Curves 1 and 3 share the shape width 20, curves 2 and 4 share 21, so the narrow and wide
        // curve of a pair describe the same hump. The narrow ones sample it every 0.64 degrees or
        // so, the wide ones only about every 2.9.
        const float fEnd = g < 2 ? 20.0f + float(g) : 90.0f, fShape = 20.0f + float(g % 2);
        std::array<float, 64> a_fSlip{};
        for (int i = 0; i < 64; ++i) {
            // Entry i lies at t = i, t = (angle + end) x (63.9 / (2 end)) x 64 / 65.
            const float fAngle = float(i) * 65.0f / 64.0f * (2.0f * fEnd) / 63.9f - fEnd;
            const float x = std::fabs(fAngle) / fShape;
            const float fHump = x < 0.2f ? 0.4f + 3.0f * x : 1.0f - 0.25f * (x - 0.2f);
            // The floor acts at both ends of the hump. At zero angle the rise gives only 0.4,
            // lifted to 0.5; far out the fall would drop below zero, at 90 degrees with width 20
            // to 1 - 0.25 x 4.3 = -0.075.
            a_fSlip[size_t(i)] = st.fPeakGrip * std::max(0.5f, fHump);
        }
        // Each of the four curves is repeated 15 times, which makes 60 sections in the file.
        for (int k = 0; k < 15; ++k) s << fn_szCurveSection(a_fSlip, -fEnd, fEnd);
    }
    return s.str();
}

std::string fn_szGripText(const tdstWheelSpec& st)
{
    std::ostringstream s;
    s << "; File Version\n300\n";
    for (int k = 0; k < 6; ++k) s << "0.000000 " << fn_szF(st.fPeakGrip) << "\n";
    s << k_lFix << " 0 0 " << k_lFix << "\n" << k_lFix << " 0 0 " << k_lFix << "\n0 0 0 " << k_lFix << "\n";
    s << "5000 0 0\n";
    // The 18 sections carry the shape alone, scaled to a peak of 1.0 near 4 on their 0 to 20
    // range; the wheel's grip level stands in the six lines written above.
    const std::array<float, 64> a_fCurve = fn_a_fHumpCurve(1.0f);
    for (int g = 0; g < 6; ++g)
        for (int k = 0; k < 3; ++k) s << fn_szCurveSection(a_fCurve, 0.0f, 20.0f);
    return s.str();
}

std::string fn_szMechanicsListText(int32_t lVersion, const std::string& szProperties, const std::string& szEngine,
                                   const std::string& szSuspension, const std::string& szNitro)
{
    std::ostringstream s;
    s << "; Mechanics list\n" << lVersion << "\nmechanics\n" << szProperties << "\n" << szEngine << "\n-\n-\n-\n"
      << szSuspension << "\n-\n-\n";
    // Lists below version 3 have one more unused entry before the nitro name, so the version
    // decides which line that name falls on. Without nitro the caller passes an empty name and the
    // last line is blank.
    if (lVersion < 3) s << "-\n";
    s << szNitro << "\n";
    return s.str();
}

// Each write stands to the left of && bOk, so one failure does not stop the remaining files from
// being written, yet still makes the result false.
bool fn_bWriteCarParameterTexts(const fs::path& root, const tdstCarParamsSpec& stSpec)
{
    const fs::path folder = root / "Data" / "Cars" / stSpec.szCar;
    std::error_code ec;
    fs::create_directories(folder, ec);
    bool bOk = !ec;
    std::ostringstream stInf;
    auto table = [](const std::array<int32_t, 6>& a) {
        std::string sz;
        for (int32_t l : a) sz += (sz.empty() ? "" : " ") + std::to_string(l);
        return sz;
    };
    stInf << "[UPGRADES]\nRoll=" << table(stSpec.a_lRoll) << "\nPitch=" << table(stSpec.a_lPitch)
          << "\nHeight=" << table(stSpec.a_lHeight) << "\n[Mecha]\n";
    for (size_t m = 0; m < stSpec.a_stMechanics.size(); ++m) {
        const tdstMechanicsSpec& stM = stSpec.a_stMechanics[m];
        const std::string n = std::to_string(m);
        stInf << "Mecha" << m << "=mecha" << n << ".lst\n";
        bOk = fn_bWriteText(folder / ("props" + n + ".txt"), fn_szPropertiesText(stM)) && bOk;
        bOk = fn_bWriteText(folder / ("engine" + n + ".txt"), fn_szEngineText(stM.stEngine)) && bOk;
        bOk = fn_bWriteText(folder / ("susp" + n + ".txt"), fn_szSuspensionText(stM)) && bOk;
        // The nitro file and its name in the list below depend on the same flag; change them
        // together, or the list names a file that was not written.
        if (stM.bNitro) bOk = fn_bWriteText(folder / ("nitro" + n + ".txt"), fn_szEngineText(stM.stNitro)) && bOk;
        bOk = fn_bWriteText(folder / ("mecha" + n + ".lst"),
                            fn_szMechanicsListText(stM.lListVersion, "props" + n + ".txt", "engine" + n + ".txt",
                                                   "susp" + n + ".txt", stM.bNitro ? "nitro" + n + ".txt" : "")) &&
              bOk;
    }
    stInf << "[WHEEL]\n";
    for (size_t w = 0; w < stSpec.a_stWheels.size(); ++w) {
        const std::string n = std::to_string(w);
        // The entry names the grip file first and the wheel file second, the reverse of the order
        // they are written in.
        stInf << "Wheel" << w << "=grip" << n << ".adc wheel" << n << ".whl\n";
        bOk = fn_bWriteText(folder / ("wheel" + n + ".whl"), fn_szWheelText(stSpec.a_stWheels[w])) && bOk;
        bOk = fn_bWriteText(folder / ("grip" + n + ".adc"), fn_szGripText(stSpec.a_stWheels[w])) && bOk;
    }
    return fn_bWriteText(folder / (stSpec.szCar + ".inf"), stInf.str()) && bOk;
}

// The text files written above hold none of these five values, so they go straight from the spec
// into the record, after the texts are read and before the binary is written. Every wheel gets the
// same set.
void fn_vApplyCarAeroValues(tdstCarParameters* p_stRecord, const tdstCarParamsSpec& stSpec)
{
    for (tdstWheelParameters& stW : p_stRecord->a_stWheels) {
        stW.stGrip.fDragCoef = stSpec.fDragCoef;
        stW.stGrip.fLiftCoef = stSpec.fLiftCoef;
        stW.stGrip.fLiftArm = stSpec.fLiftArm;
        stW.stGrip.fSlipstreamFactor = stSpec.fSlipstreamFactor;
        stW.stGrip.fSlipstreamDistance = stSpec.fSlipstreamDistance;
    }
}

bool fn_bMakeCarParameterBinary(const fs::path& root, const tdstCarParamsSpec& stSpec)
{
    // One static record is shared by all calls, so this function must not run on two threads at
    // once.
    static tdstCarParameters s_stRecord;
    char szSaved[1024] = "";
    GetCurrentDirectoryA(sizeof szSaved, szSaved);
    if (!SetCurrentDirectoryA(fn_szDataDirectoryOf(root).c_str())) return false;
    // The reader gets only the car's name and finds the files from the current directory, hence
    // the switch to the root. Its result 0 counts as success here, despite the b in its name.
    const bool bRead = CAR_fn_bReadTextParameters(&s_stRecord, stSpec.szCar.c_str()) == 0 &&
                       CAR_fn_bParametersUsable(s_stRecord);
    // Restored before the result is looked at, so a failed read also returns with the old
    // directory; a relative root would otherwise resolve wrongly below.
    SetCurrentDirectoryA(szSaved);
    if (!bRead) return false;
    fn_vApplyCarAeroValues(&s_stRecord, stSpec);
    const fs::path folder = root / "Databin" / "Cars" / stSpec.szCar;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    const bool bWasOpen = g_stDataFile.p_ucBuffer != nullptr;
    // Data files already set up by the caller are left as they are; only a missing buffer triggers
    // the initialisation.
    if (!bWasOpen) fn_vInitDataFiles();
    fn_vSetDataDirectory(fn_szDataDirectoryOf(folder).c_str());
    const uint8_t ucSource = CAR_fn_bParameterSourceIsText() ? 1 : 0;
    // The source is switched away from text while the binary is written, and the caller's setting
    // is put back afterwards whether or not the write worked.
    CAR_fn_vSetParameterSource(0);
    bool bOk = fn_bCreateDataFile(k_lCarParametersKind, fn_ulDataKindKey(k_lCarParametersKind)) &&
               CAR_fn_bWriteParameters(&s_stRecord);
    fn_vCloseDataFile();
    // Read after the close, so that a write failure noted while closing counts too.
    bOk = bOk && !g_stDataFile.bWriteFailed;
    CAR_fn_vSetParameterSource(ucSource);
    return bOk;
}

std::vector<tdstCarParamsSpec> fn_a_stDefaultCarParams()
{
    std::vector<tdstCarParamsSpec> a_st;
    int32_t lIndex = 0;
    for (const char* szCar : k_a_szDefaultCarNames) {
        tdstCarParamsSpec st;
        st.szCar = szCar;
        tdstMechanicsSpec stBase;
        // By the legend in the properties text: cars 0 and 3 are rear driven, car 1 front driven
        // and car 2 four-wheel driven. These choices follow the order of the name table, so
        // reordering it changes the cars.
        stBase.lTransmission = lIndex == 1 ? 2 : lIndex == 2 ? 1 : 3;
        stBase.stEngine.fTorquePeak = 240.0f + 15.0f * float(lIndex);
        tdstMechanicsSpec stPrepared = stBase;
        stPrepared.stEngine.fTorquePeak += 30.0f;
        stPrepared.stEngine.lMaxRpm += 300;
        st.a_stMechanics = {stBase, stPrepared};
        if (lIndex % 2 == 0) {
            // Built on the prepared set, so the gains add up: car 0 goes 240, 270, 300 in torque,
            // and the 300 extra rpm carry over. List version 2 makes this set use the longer list
            // layout.
            tdstMechanicsSpec stRace = stPrepared;
            stRace.stEngine.fTorquePeak += 30.0f;
            stRace.lListVersion = 2;
            st.a_stMechanics.push_back(stRace);
        }
        st.a_stWheels = {{1.0f, 0.05f}, {1.1f, 0.07f}};
        // Odd cars get a third wheel set where even ones get a third mechanics set, so the default
        // data covers both counts for each.
        if (lIndex % 2 == 1) st.a_stWheels.push_back({1.2f, 0.1f});
        a_st.push_back(st);
        ++lIndex;
    }
    return a_st;
}

bool fn_bWriteDefaultCarParameters(const fs::path& root)
{
    bool bOk = true;
    for (const tdstCarParamsSpec& st : fn_a_stDefaultCarParams()) {
        // Texts first, since the binary is made by reading them back. A car that fails does not
        // keep the later ones from being written.
        bOk = fn_bWriteCarParameterTexts(root, st) && bOk;
        bOk = fn_bMakeCarParameterBinary(root, st) && bOk;
    }
    return bOk;
}
