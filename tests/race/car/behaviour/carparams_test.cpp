// Car parameter sets: the Mecanic.Bin image, the checks that refuse unusable
// sets, variant choice and upgrade factors, and the text files.
#include "carbhv_fixture.h"
#include "file_size_limit.h"
#include "shown_boxes.h"

#include "byteio.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

// Builds car parameter records in memory or stages them on disk, passes them through the encoders,
// readers and loader, and compares single fields against values worked out by hand. The image and
// refusal tests share one record handed out by NewRecord, which MakeUsable fills. The library
// tests stage a whole car first and then load it. The text tests write small files into the Tester
// folder and call one reader at a time, since the readers differ in how they answer bad input:
// some return a code, others end the process.
tdstCarParameters* NewRecord()
{
    // One static record serves every call, so a second call clears what an earlier pointer still
    // refers to. The assignment is needed because the static would otherwise carry values from one
    // test into the next.
    static tdstCarParameters s_st;
    s_st = {};
    return &s_st;
}

// A usable record: one variant of each with two lateral wheel positions.
void MakeUsable(tdstCarParameters* p)
{
    // Sets a few fields and clears nothing. These include every field that the refusal cases
    // change, so calling it again repairs a record broken by the previous case.
    p->lMechanicsCount = 1;
    p->lWheelCount = 1;
    tdstMechanicsParameters& M = p->a_stMechanics[0];
    M.lEngineCount = 1;
    M.a_stEngine[0].lGearCount = 5;
    tdstCarWheelEntry* w = M.stProperties.a_stWheel;
    // Entries 0 and 2 are the front pair and 1 and 3 the rear pair, told apart by the sign of fX.
    // Within a pair fY must differ.
    w[0] = {1.4f, -0.8f, 0, 19661, 0};
    w[2] = {1.4f, 0.8f, 0, 19661, 0};
    w[1] = {-1.4f, -0.8f, 0, 19661, 0};
    w[3] = {-1.4f, 0.8f, 0, 19661, 0};
    for (int s = 0; s < 4; ++s) M.stSuspension.a_a_lRow[0][s] = 30000;
}

TEST(CarParameterImage, FieldsSitAtTheirFileOffsets)
{
    tdstCarParameters* p = NewRecord();
    // Each marked field gets a value of its own or a distinct float, so a field stored at the
    // wrong place is unlikely to match by chance. High indexes are used where possible because
    // they also prove the size of the elements before them.
    p->a_lRoll[0] = 0x11;
    p->a_lHeight[5] = 0x22;
    p->lMechanicsCount = 2;
    tdstMechanicsParameters& M = p->a_stMechanics[1];
    M.lPresent = 1;
    M.stProperties.lGravityCoef = 0x33;
    M.stProperties.lSteerAligning = 0x44;
    M.lEngineCount = 2;
    M.a_stEngine[0].lGearCount = 5;
    M.a_stEngine[0].fFinalDrive = 3.5f;
    M.a_stEngine[1].stTorque.fScale = 2.0f;
    M.lSuspensionCount = 1;
    M.stSuspension.a_a_lDamperLimit[3][3] = 0x55;
    p->lWheelCount = 3;
    tdstWheelParameters& W = p->a_stWheels[2];
    W.stWheel.lMaxCurve24 = 0x66;
    W.stGrip.fSlipstreamFactor = 0.5f;
    W.stGrip.fDragCoef = 0.25f;
    W.stGrip.a_lAxle[0] = 0x77;
    W.stGrip.a_stCurve[5].fScale = 4.0f;
    std::vector<uint8_t> a(k_ulCarParametersSize);
    CAR_fn_vEncodeParameters(*p, a.data());
    // Starts of the second mechanics set, the third wheel set and that wheel set's grip block.
    // Mechanics sets begin at 76 and take 1352 bytes each, so three end at 4132, where the wheel
    // count sits. Wheel sets begin at 4136 and take 2800 bytes each.
    const size_t m1 = 76 + 1352, w2 = 4136 + 2 * 2800, g2 = w2 + 1124;
    struct Case { size_t ulOffset; uint32_t ulValue; };
    // Floats are checked by their IEEE bit patterns, for example 0x40600000 for 3.5 and 0x3E800000
    // for 0.25. The second engine's scale is at 660 + 420, as engines start at 236 and are 424
    // bytes apart.
    const Case a_stCases[] = {
        {0, 0x11}, {48 + 20, 0x22}, {72, 2}, {m1, 1}, {m1 + 4 + 4, 0x33}, {m1 + 4 + 224, 0x44},
        {m1 + 232, 2}, {m1 + 236, 5}, {m1 + 236 + 116, 0x40600000u}, {m1 + 660 + 420, 0x40000000u},
        {m1 + 1084, 1}, {m1 + 1088 + 260, 0x55}, {4132, 3}, {w2 + 1120, 0x66}, {g2 + 32, 0x3F000000u},
        {g2 + 40, 0x3E800000u}, {g2 + 68, 0x77}, {g2 + 92 + 5 * 264 + 260, 0x40800000u},
    };
    for (const Case& c : a_stCases) EXPECT_EQ(fn_ulGetU32(a.data(), c.ulOffset), c.ulValue) << c.ulOffset;
    // The last grip curve ends the record: 92 + 6 * 264 = 1676 bytes into the grip block, which
    // makes 12536 bytes in total.
    EXPECT_EQ(g2 + 1676, k_ulCarParametersSize);

    tdstCarParameters stBack{};
    ASSERT_TRUE(CAR_fn_bDecodeParameters(&stBack, a.data(), a.size()));
    // The round trip finds nonzero fields that one direction drops. It would still pass if both
    // directions shared the same wrong offset, which is why the table above is checked too.
    EXPECT_EQ(std::memcmp(&stBack, p, sizeof stBack), 0);
    // The buffer itself is still complete here; the stated length alone must cause the refusal.
    EXPECT_FALSE(CAR_fn_bDecodeParameters(&stBack, a.data(), a.size() - 1));
}

TEST(CarParameterImage, UnusableSetsAreRefused)
{
    // The lambdas capture nothing, so they convert to plain function pointers. Each one spoils a
    // single property of an otherwise usable record.
    struct Case { const char* szWhat; void (*pfnBreak)(tdstCarParameters*); };
    // The counts are tried just outside their ranges: 0 and 4 for mechanics and wheels, 3 for
    // engines, 0 and 7 for gears. The geometry cases make two positions equal, for example fY 0.8
    // on both front wheels, which leaves a track width of 0. In the last case the front pair's
    // rates add up to 30000 - 30000 = 0.
    const Case a_stCases[] = {
        {"no mechanics", [](tdstCarParameters* p) { p->lMechanicsCount = 0; }},
        {"four mechanics", [](tdstCarParameters* p) { p->lMechanicsCount = 4; }},
        {"no wheels", [](tdstCarParameters* p) { p->lWheelCount = 0; }},
        {"four wheels", [](tdstCarParameters* p) { p->lWheelCount = 4; }},
        {"three engines", [](tdstCarParameters* p) { p->a_stMechanics[0].lEngineCount = 3; }},
        {"no gear", [](tdstCarParameters* p) { p->a_stMechanics[0].a_stEngine[0].lGearCount = 0; }},
        {"seven gears", [](tdstCarParameters* p) { p->a_stMechanics[0].a_stEngine[0].lGearCount = 7; }},
        {"front wheels on one line",
         [](tdstCarParameters* p) { p->a_stMechanics[0].stProperties.a_stWheel[0].fY = 0.8f; }},
        {"rear wheels on one line",
         [](tdstCarParameters* p) { p->a_stMechanics[0].stProperties.a_stWheel[1].fY = 0.8f; }},
        {"no wheelbase", [](tdstCarParameters* p) { p->a_stMechanics[0].stProperties.a_stWheel[1].fX = 1.4f; }},
        {"front springs cancel",
         [](tdstCarParameters* p) { p->a_stMechanics[0].stSuspension.a_a_lRow[0][2] = -30000; }},
    };
    tdstCarParameters* p = NewRecord();
    MakeUsable(p);
    // Without this check the refusals below could come from a fault in the base record instead of
    // the change under test.
    ASSERT_TRUE(CAR_fn_bParametersUsable(*p));
    for (const Case& c : a_stCases) {
        MakeUsable(p);
        c.pfnBreak(p);
        EXPECT_FALSE(CAR_fn_bParametersUsable(*p)) << c.szWhat;
    }
}

TEST(CarUpgradeTables, UpgradesLowerTheFactorsToTheirEntries)
{
    // Entry 0 is the starting value and entry i + 1 belongs to upgrade i. The entries of 10 in the
    // height table must have no effect: height follows the first upgrade alone, so even with all
    // five fitted it stays at 80.
    const int32_t a_lHeight[6] = {100, 80, 10, 10, 10, 10};
    const int32_t a_lRoll[6] = {100, 95, 110, 70, 90, 60};
    const int32_t a_lPitch[6] = {90, 100, 85, 80, 75, 95};
    struct Case { std::array<uint8_t, 5> a_ucUp; int32_t lHeight, lRoll, lPitch; };
    // With upgrades 2 and 4 fitted, roll is the smallest of 100, 70 and 60, and pitch the smallest
    // of 90, 80 and 95, giving 60 and 80.
    const Case a_stCases[] = {
        {{0, 0, 0, 0, 0}, 100, 100, 90},
        {{1, 0, 0, 0, 0}, 80, 95, 90},
        {{0, 1, 0, 0, 0}, 100, 100, 85},    // a larger entry changes nothing
        {{0, 0, 1, 0, 1}, 100, 60, 80},
        {{1, 1, 1, 1, 1}, 80, 60, 75},
    };
    for (const Case& c : a_stCases) {
        tdstRacer stRacer{};
        std::copy(c.a_ucUp.begin(), c.a_ucUp.end(), stRacer.a_ucUpgradeLevels);
        int32_t h = 0, r = 0, p = 0;
        CAR_fn_vApplyUpgradeTables(&stRacer, a_lHeight, a_lRoll, a_lPitch, &h, &r, &p);
        EXPECT_EQ(h, c.lHeight);
        EXPECT_EQ(r, c.lRoll);
        EXPECT_EQ(p, c.lPitch);
    }
}

TEST_F(CarLibraryTest, RacerLevelsBeyondTheVariantsUseTheLastAndPercentagesBecomeFactors)
{
    tdstCarParamsSpec st = OneCar();
    // Two variants of each kind, so the last index is 1. The second ones carry recognisable
    // values, which show which variant was chosen.
    st.a_stMechanics = {tdstMechanicsSpec{}, tdstMechanicsSpec{}};
    st.a_stMechanics[1].stEngine.lMaxRpm = 7000;
    st.a_stWheels = {tdstWheelSpec{}, tdstWheelSpec{1.3f, 0.05f}};
    // The racer has no upgrades, so entry 0 applies. A roll factor of 50 % would mean that a later
    // entry was used.
    st.a_lRoll = {100, 50, 50, 50, 50, 50};
    st.a_lHeight = {100, 100, 100, 100, 100, 100};
    st.a_lPitch = {38, 38, 38, 38, 38, 38};
    StageCar(st);
    tdstRacer stRacer{};
    stRacer.ucPreparationLevel = 5;
    stRacer.ucTyreLevel = 7;
    CAR_fn_vLoadBehaviourParameters("Tester", 3, &stRacer);
    const tdstCarSetup* p_stSetup = CAR_fn_p_stSetup(3);
    // 6863 / 65536 is 2 pi / 60, which turns rpm into radians per second: 7000 rpm becomes
    // 48041000, about 733 in 16.16 fixed point. The product does not fit in 32 bits, hence the
    // 64-bit step.
    EXPECT_EQ(p_stSetup->stMechanics.a_stEngine[0].lMaxSpeed, int32_t((int64_t(7000 << 16) * 6863) >> 16));
    EXPECT_FLOAT_EQ(p_stSetup->stWheels.stGrip.a_fCoef[0] / p_stSetup->stWheels.stGrip.a_fCoef[1], 1.0f);
    // The second wheel's curve (peak 1.3): its first entry, at -20 degrees, is 80 % of the peak.
    EXPECT_FLOAT_EQ(p_stSetup->stWheels.stWheel.stCurve1.a_fEntry[0], 1.3f * 0.8f);
    const tdstCarBehaviour* p_stB = CAR_fn_p_stBehaviour(3);
    EXPECT_EQ(p_stB->lHeightFactor, 65536);
    EXPECT_EQ(p_stB->lRollFactor, 65536);
    // 38 % of 65536 is 24903.68, and the fraction is cut off.
    EXPECT_EQ(p_stB->lPitchFactor, 24903);
}

TEST_F(CarLibraryTest, StagedTextFilesReadEqualToTheirMecanicBin)
{
    tdstCarParamsSpec st = fn_a_stDefaultCarParams()[0];
    StageCar(st);
    static tdstCarParameters s_stText, s_stBinary;
    // The two readers report success in opposite ways: the binary one returns true, the text one
    // returns 0.
    ASSERT_TRUE(CAR_fn_bReadBinaryParameters(&s_stBinary, st.szCar.c_str()));
    ASSERT_EQ(CAR_fn_bReadTextParameters(&s_stText, st.szCar.c_str()), 0);
    // The aero values are taken from the spec and put into the text record before the comparison,
    // which covers the whole record.
    fn_vApplyCarAeroValues(&s_stText, st);
    EXPECT_EQ(std::memcmp(&s_stText, &s_stBinary, sizeof s_stText), 0);
    EXPECT_EQ(s_stBinary.lMechanicsCount, 3);
    EXPECT_EQ(s_stBinary.lWheelCount, 2);
    EXPECT_EQ(s_stBinary.a_stMechanics[2].lEngineCount, 2) << "version-2 list: nitro after one more line";
    EXPECT_FLOAT_EQ(s_stBinary.a_stWheels[1].stGrip.fDragCoef, st.fDragCoef);
}

using CarParameterDeathTest = CarLibraryTest;

// The alias gives the same fixture a suite name ending in DeathTest, which makes GoogleTest run
// these tests before the others.
TEST_F(CarParameterDeathTest, UnreadableBinarySetsEndInTheCarLoadError)
{
    // In this style the child process runs the test again from its start, so the staging above
    // each exit check is repeated there. The empty pattern accepts any error output; only the exit
    // code counts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StageCar(OneCar("Good"));
    // Missing: no folder at all.
    EXPECT_EXIT(CAR_fn_vLoadBehaviourParameters("Missing", 0, nullptr), ::testing::ExitedWithCode(255), "");
    // Short: one byte less than the record.
    static tdstCarParameters s_st;
    ASSERT_TRUE(CAR_fn_bReadBinaryParameters(&s_st, "Good"));
    std::vector<uint8_t> a(k_ulCarParametersSize);
    CAR_fn_vEncodeParameters(s_st, a.data());
    const std::filesystem::path folder = m_stRoot.path() / "Databin" / "Cars";
    // The short payload is cut before it is written, so the file is well formed as a container and
    // only its content lacks a byte.
    a.pop_back();
    ASSERT_TRUE(fn_bWriteDataFileFixture(folder / "Short", 1, fn_ulDataKindKey(1), a));
    EXPECT_FALSE(CAR_fn_bReadBinaryParameters(&s_st, "Short"));
    EXPECT_EXIT(CAR_fn_vLoadBehaviourParameters("Short", 0, nullptr), ::testing::ExitedWithCode(255), "");
    // Bad counts: a wheel variant count of 0.
    ASSERT_TRUE(CAR_fn_bReadBinaryParameters(&s_st, "Good"));
    s_st.lWheelCount = 0;
    // Brings the buffer back to full length after the byte removed above; the encoder needs room
    // for the whole record.
    a.assign(k_ulCarParametersSize, 0);
    CAR_fn_vEncodeParameters(s_st, a.data());
    ASSERT_TRUE(fn_bWriteDataFileFixture(folder / "Counts", 1, fn_ulDataKindKey(1), a));
    // The length is right this time, so the refusal comes from the wheel count.
    EXPECT_FALSE(CAR_fn_bReadBinaryParameters(&s_st, "Counts"));
    EXPECT_EXIT(CAR_fn_vLoadBehaviourParameters("Counts", 0, nullptr), ::testing::ExitedWithCode(255), "");
}

// ---- Text files ----

class CarTextTest : public CarLibraryTest {
protected:
    // Host path of the folder that Path names in the game's own form with backslashes. Write uses
    // this one, and the readers are given the other.
    std::filesystem::path Folder() const { return m_stRoot.path() / "Data" / "Cars" / "Tester"; }
    void Write(const std::string& szName, const std::string& szText) const
    {
        // Binary mode keeps the line ends exactly as given. The temporary stream closes at the end
        // of the statement, so a reader can open the file straight away. The folder must already
        // exist, because a failed open is not reported here.
        std::ofstream(Folder() / szName, std::ios::binary) << szText;
    }
    std::string Path(const std::string& szName) const { return "Data\\Cars\\Tester\\" + szName; }
};

TEST_F(CarTextTest, MainFileEntriesDecideTheVariants)
{
    ASSERT_TRUE(fn_bWriteCarParameterTexts(m_stRoot.path(), OneCar()));
    const std::string szUp = "[UPGRADES]\nRoll=1 2 3 4 5 6\n";
    struct Case { const char* szWhat; std::string szInf; int32_t lResult, lMechanics, lWheels; };
    // Result 3 means that one kind has no variant, yet the other kind is still counted. Numbering
    // may have gaps: Mecha0 and Mecha2 give two mechanics. Of the three wheel entries in the third
    // case, with a lone name, a NULL name and a full pair, one counts.
    const Case a_stCases[] = {
        {"no Mecha", szUp + "[WHEEL]\nWheel0=grip0.adc wheel0.whl\n", 3, 0, 1},
        {"no WHEEL", szUp + "[Mecha]\nMecha0=mecha0.lst\n", 3, 1, 0},
        {"one-name wheel skipped",
         szUp + "[Mecha]\nMecha0=mecha0.lst\n[WHEEL]\nWheel0=grip0.adc\nWheel1=NULL wheel0.whl\nWheel2=grip0.adc "
                "wheel0.whl\n",
         0, 1, 1},
        {"both", szUp + "[Mecha]\nMecha0=mecha0.lst\nMecha2=mecha0.lst\n[WHEEL]\nWheel1=grip0.adc wheel0.whl\n", 0, 2,
         1},
    };
    // Not cleared between cases. The first case leaves one wheel variant and the second expects 0,
    // so the reader has to reset the counts itself.
    static tdstCarParameters s_st;
    for (const Case& c : a_stCases) {
        Write("Tester.inf", c.szInf);
        EXPECT_EQ(CAR_fn_bReadTextParameters(&s_st, "Tester"), c.lResult) << c.szWhat;
        EXPECT_EQ(s_st.lMechanicsCount, c.lMechanics) << c.szWhat;
        EXPECT_EQ(s_st.lWheelCount, c.lWheels) << c.szWhat;
        EXPECT_EQ(s_st.a_lRoll[5], 6) << c.szWhat;
        // The text has a Roll line but no Pitch line, and the missing table reads as zeros.
        EXPECT_EQ(s_st.a_lPitch[0], 0) << c.szWhat;
    }
}

TEST_F(CarTextTest, BlockFilesConvertToTheRecordsUnits)
{
    ASSERT_TRUE(fn_bWriteCarParameterTexts(m_stRoot.path(), OneCar()));
    // Properties: only the transmission on line 4, comments between lines.
    std::string szProps = fn_szPropertiesText(tdstMechanicsSpec{});
    const size_t ulAt = szProps.find("3 2000 75 38");
    ASSERT_NE(ulAt, std::string::npos);
    // The 12 characters replaced are the whole transmission line. With the other three values
    // gone, the reader must supply 2000, 75 % (49152) and 38 % (24903) itself, as the record was
    // cleared before.
    szProps.replace(ulAt, 12, "2\n; a comment");
    Write("p.txt", szProps);
    static tdstCarProperties s_stP;
    s_stP = {};
    ASSERT_EQ(CAR_fn_bReadPropertiesFile(&s_stP, Path("p.txt").c_str()), 0);
    EXPECT_EQ(s_stP.lTransmission, 2);
    EXPECT_EQ(s_stP.lDriveA, 2000);
    EXPECT_EQ(s_stP.lDriveB, 49152);
    EXPECT_EQ(s_stP.lDriveD, 24903);
    // 1144 / 65536 is about pi / 180, so 30 degrees become 34320 in 16.16 radians.
    EXPECT_EQ(s_stP.lMaxSteer, int32_t((int64_t(30 << 16) * 1144) >> 16));
    EXPECT_EQ(s_stP.lJz, 2000 << 16);
    EXPECT_FLOAT_EQ(s_stP.a_stWheel[0].fY, -s_stP.a_stWheel[2].fY);
    EXPECT_EQ(s_stP.a_stWheel[3].lRadius, s_stP.a_stWheel[1].lRadius);
    // Each wheel carries half of the 30 given for its pair, so 15 in 16.16, while the total adds
    // 60 for the wheels to the 1100.
    EXPECT_EQ(s_stP.a_stWheel[0].lMass, (30 << 16) >> 1);
    EXPECT_EQ(s_stP.lTotalMass, (1100 + 60) << 16);
    EXPECT_EQ(s_stP.lBodyHeight, int32_t(0.3 * 65536.0));

    // Engine: gears 5 and 6 repeat gear 4; comments inside the curve.
    tdstEngineSpec stE;
    stE.a_fGear = {0.3f, 0.5f, 0.7f, 0.9f, 0.9f, 0.9f};
    std::string szEngine = fn_szEngineText(stE);
    const size_t ulCurve = szEngine.find("; curve\n");
    ASSERT_NE(ulCurve, std::string::npos);
    // Finds the end of the second line after the curve heading, so the comment lands between curve
    // values and not before them.
    const size_t ulLine = szEngine.find('\n', szEngine.find('\n', ulCurve + 8) + 1);
    szEngine.insert(ulLine + 1, ";inside the curve\n");
    Write("e.txt", szEngine);
    static tdstEngineParameters s_stE;
    s_stE = {};
    ASSERT_EQ(CAR_fn_bReadEngineFile(&s_stE, Path("e.txt").c_str()), 0);
    // The repeated 0.9 values do not count as gears, which leaves 4 of the 6. Ratios start at
    // index 1 and are the final drive divided by the gear value, 3.5 / 0.3 = 11.67 for first gear;
    // index 0 stays 0.
    EXPECT_EQ(s_stE.lGearCount, 4);
    EXPECT_FLOAT_EQ(s_stE.a_fRatio[1], 3.5f / 0.3f);
    EXPECT_EQ(s_stE.a_lRatio[1], int32_t(double(3.5f / 0.3f) * 65536.0));
    EXPECT_EQ(s_stE.a_fRatio[0], 0.0f);
    EXPECT_FLOAT_EQ(s_stE.stTorque.fStart, 600.0f * 0.10471976f);
    EXPECT_FLOAT_EQ(s_stE.stTorque.a_fEntry[63], 260.0f * (1.0f - 0.25f * 0.8f));
    // A span of 6400 rpm covers 63.9 table steps, and 9.549296 (60 / 2 pi) restates that per
    // radian per second, about 0.0953.
    EXPECT_NEAR(s_stE.stTorque.fScale, 63.9f / 6400.0f * 9.549296f, 1e-6f);

    // Wrong versions: properties, engine and wheel files answer 2.
    Write("v.txt", "; File Version\n201\n");
    EXPECT_EQ(CAR_fn_bReadPropertiesFile(&s_stP, Path("v.txt").c_str()), 2);
    EXPECT_EQ(CAR_fn_bReadEngineFile(&s_stE, Path("v.txt").c_str()), 2);
    static tdstWheelBlock s_stW;
    EXPECT_EQ(CAR_fn_bReadWheelFile(&s_stW, Path("v.txt").c_str()), 2);
}

// The tyre model reads its slip-angle curves at the signed slip angle (a car
// sliding to the left or to the right): the default wheels' curves give the
// same grip either way, at small and large angles, front and rear.
TEST_F(CarTextTest, DefaultWheelCurvesGripAtSlipAnglesOfEitherSign)
{
    ASSERT_TRUE(fn_bWriteCarParameterTexts(m_stRoot.path(), OneCar()));
    static tdstWheelBlock s_stW;
    s_stW = {};
    Write("w.txt", fn_szWheelText(tdstWheelSpec{1.1f, 0.07f}));
    ASSERT_EQ(CAR_fn_bReadWheelFile(&s_stW, Path("w.txt").c_str()), 0);
    // The tyre model's reading: t = (angle - start) x scale x 64/65.
    const auto fn_fCurve = [](const tdstCarCurve& C, float fAngle) {
        const float t = (fAngle - C.fStart) * C.fScale * 0.9846153846f;
        // Stopping at 62 keeps entry i + 1 inside the table. The sampled angles stay within each
        // curve's range: 0.34 is 19.5 degrees and 0.36 is 20.6.
        const int i = std::clamp((int)t, 0, 62);
        const float f = t - (float)i;
        return (1.0f - f) * C.a_fEntry[i] + f * C.a_fEntry[i + 1];
    };
    struct Case { const tdstCarCurve* p_stCurve; float fAngle; } a_stCases[] = {
        {&s_stW.stCurve1, 0.05f}, {&s_stW.stCurve1, 0.2f}, {&s_stW.stCurve1, 0.34f},
        {&s_stW.stCurve2, 0.05f}, {&s_stW.stCurve2, 0.2f}, {&s_stW.stCurve2, 0.36f},
        {&s_stW.stCurve3, 0.4f}, {&s_stW.stCurve3, 1.0f}, {&s_stW.stCurve3, 1.57f},
        {&s_stW.stCurve4, 0.4f}, {&s_stW.stCurve4, 1.0f}, {&s_stW.stCurve4, 1.57f},
    };
    for (const Case& c : a_stCases) {
        const float fLeft = fn_fCurve(*c.p_stCurve, c.fAngle), fRight = fn_fCurve(*c.p_stCurve, -c.fAngle);
        // A curve that is near zero on both sides would pass the comparison below, so the grip
        // itself needs a lower bound.
        EXPECT_GT(fLeft, 0.5f) << c.fAngle;
        EXPECT_NEAR(fLeft, fRight, 0.05f) << c.fAngle;
    }
    // Curves 1 and 2 end at 20 and 21 degrees, where curves 3 and 4 take over.
    EXPECT_EQ(s_stW.lSineEnd1, int32_t(std::sin(20.0 * 3.14159265 / 180.0) * 65536.0));
    // The exact value is about 23486.002, so close to a whole number that a slight loss of
    // precision before truncation gives 23485. The tolerance accepts both.
    EXPECT_NEAR(s_stW.lSineEnd2, std::sin(21.0 * 3.14159265 / 180.0) * 65536.0, 2);
}

TEST_F(CarTextTest, MechanicsListOfVersionTwoSkipsOneMoreLine)
{
    ASSERT_TRUE(fn_bWriteCarParameterTexts(m_stRoot.path(), OneCar()));
    struct Case { int32_t lVersion; std::string szNitro; int32_t lEngines; };
    // A nitro file adds a second engine in either version; an empty name leaves one.
    const Case a_stCases[] = {{3, "nitro0.txt", 2}, {2, "nitro0.txt", 2}, {3, "", 1}};
    static tdstMechanicsParameters s_stM;
    for (const Case& c : a_stCases) {
        Write("l.lst", fn_szMechanicsListText(c.lVersion, "props0.txt", "engine0.txt", "susp0.txt", c.szNitro));
        s_stM = {};
        ASSERT_EQ(CAR_fn_bReadMechanicsList(&s_stM, Path("l.lst").c_str()), 0);
        EXPECT_EQ(s_stM.lEngineCount, c.lEngines) << c.lVersion;
        EXPECT_EQ(s_stM.lPresent, 1);
        EXPECT_EQ(s_stM.lSuspensionCount, 1);
        // Rest length: radius - length - body height, and the travel rows include it.
        const int32_t lRest = 19660 - 6553 - 19660;
        EXPECT_EQ(s_stM.stSuspension.a_lRest[0], lRest);
        EXPECT_EQ(s_stM.stSuspension.a_a_lRow[2][1], 6553 + lRest);
        EXPECT_EQ(s_stM.stSuspension.a_a_lRow[4][3], 90000) << "bump rate includes the spring rate";
        EXPECT_EQ(s_stM.stSuspension.a_a_lDamper[0][2], 6000);
    }
}

using CarTextDeathTest = CarTextTest;

TEST_F(CarTextDeathTest, BadGripOrSuspensionVersionsAndMissingFilesAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(fn_bWriteCarParameterTexts(m_stRoot.path(), OneCar()));
    Write("v.txt", "; File Version\n301\n");
    static tdstGripBlock s_stG;
    static tdstSuspensionParameters s_stS;
    static tdstCarProperties s_stP;
    // Grip and suspension readers end the process on a wrong version, where the properties, engine
    // and wheel readers return 2. A missing properties file is fatal all the same.
    EXPECT_EXIT(CAR_fn_bReadGripFile(&s_stG, Path("v.txt").c_str()), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(CAR_fn_bReadSuspensionFile(&s_stS, Path("v.txt").c_str()), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(CAR_fn_bReadPropertiesFile(&s_stP, Path("none.txt").c_str()), ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(CAR_fn_bReadGripFile(&s_stG, Path("grip0.adc").c_str()), 0);
    EXPECT_FLOAT_EQ(s_stG.a_fCoef[0], 1.0f * 65536.0f * 0.5f / 65536.0f);
}

TEST_F(CarTextTest, RewrittenPropertiesFileReadsBackWithTheModelsWheels)
{
    // No car texts are staged in this test, so the folder has to be made before Write can create a
    // file in it.
    std::filesystem::create_directories(Folder());
    // The writer's layout: one value on the transmission line, four on the
    // rear line, five on the steering line and an integrity line.
    Write("r.txt", "200\n65536\n65536\n3\n1.0 0.5\n-1.0 0.5 0.3 0.0\n32768 32768\n1 2 3 0 4\n10 20\n100\n"
                   "19660 19660\n0.0 0.0 0.1 0 19660\n0 0\n1 1 1\n1 1 1 1\n1 0 1 1 0\n77\n");
    const int32_t a_lModel[5] = {2 * 65536, 65536, -2 * 65536, 65536, 19660};
    CAR_fn_vRewritePropertiesFile(Path("r.txt").c_str(), a_lModel);
    const std::string szOut = fn_szReadWholeFile(Folder() / "r.txt");
    // The front position was 1.0 0.5 in the input, so these numbers come from the model. The 77
    // and the four ones are carried over from the old file.
    EXPECT_NE(szOut.find("; Front wheels position in the XY plane\n2.000000 1.000000\n"), std::string::npos);
    EXPECT_NE(szOut.find("; File integrity check\n77\n"), std::string::npos);
    EXPECT_NE(szOut.find("; Coefficients for St. Wheel page\n 1 1 1 1\n"), std::string::npos);

    // A full disk leaves the file as it was, and the player is told.
    ShownBoxes stBoxes;
    // These positions differ from the first set, so a rewrite that got through would change the
    // text and fail the comparison with szOut.
    const int32_t a_lOther[5] = {3 * 65536, 65536, -3 * 65536, 65536, 0};
    {
        // Limits files to 64 bytes, less than the rewritten text needs. The inner block lifts the
        // limit before the results are checked.
        FileSizeLimit stFull(64);
        CAR_fn_vRewritePropertiesFile(Path("r.txt").c_str(), a_lOther);
    }
    EXPECT_EQ(fn_szReadWholeFile(Folder() / "r.txt"), szOut);
    EXPECT_FALSE(stBoxes.boxes().empty());
}

}  // namespace
