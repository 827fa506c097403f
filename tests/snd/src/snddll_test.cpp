/*
 * Runs the sound drivers' start-up against different options files and looks at which libraries it
 * takes. Most tests fill a folder through SndDriverDir, call fn_vInitDrivers and then look at the
 * chosen modules, the errors shown in boxes and the answers of a few driver entries. The folder
 * and its options file have to be in place before the start-up call, which is when the choice is
 * made. A play call answering -1 is the sign that no wave library was bound.
 */
#include "snd_driver_dir.h"
#include "snd_ini_fixture.h"

#include "sndmath.h"

#include <gtest/gtest.h>

namespace {

class SndDriverChoiceTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes;
};

// Matches the whole text of an error, so a message with anything added before or after it does not
// count.
bool fn_bHasError(const std::vector<std::string>& a_szErrors, const std::string& szText)
{
    for (const std::string& sz : a_szErrors)
        if (sz == szText) return true;
    return false;
}

TEST_F(SndDriverChoiceTest, WaveLibraryChosenByTheOptionsFile)
{
    struct Case {
        const char* szName;
        std::string szIni;
        const char* szWave;                 // the wave library's file, "" for none
        // Other errors may turn up beside these without failing the case, except those about
        // functions that cannot be loaded.
        std::vector<std::string> a_szErrors; // each must have been reported
    };
    // Gives each case a fresh text with the Options section open and the wave switched on, so that
    // only the library sections decide.
    auto fn_stOn = [] { return SndIniText().section("Options").key("WAV_ON_OFF", "ON"); };
    // Names in the options become files by adding bvr.dll, and TestN is paired with FileN. In the
    // unknown-test case Test0 cannot be resolved and is reported, Test1 answers yes, and File1
    // holds Other, so Otherbvr.dll is taken. A yes with no FileN ends the search without falling
    // back to Default.
    const Case a_stCases[] = {
        {"shipped", fn_szSndIniShipped(), "Nullbvr.dll", {}},
        {"sound off", SndIniText().section("Options").key("Sound_ON_OFF", "OFF").key("WAV_ON_OFF", "ON")
                          .section("DLL_Sxd").key("Unconditionnal", "Null").text(), "", {}},
        {"lower-case on", SndIniText().section("Options").key("WAV_ON_OFF", "on")
                              .section("DLL_Sxd").key("Unconditionnal", "Null").text(), "", {}},
        {"unconditional wins over tests", fn_stOn().section("DLL_Test").key("File0", "Probe")
             .section("DLL_Sxd").key("Unconditionnal", "Null").key("Test0", "_ProbeNo@0").key("File0", "Other").text(),
         "Nullbvr.dll", {}},
        {"unknown test is reported, the next asked", fn_stOn().section("DLL_Test").key("File0", "Probe")
             .section("DLL_Sxd").key("Test0", "_Nowhere@0").key("Test1", "_ProbeYes@0").key("File1", "Other").text(),
         "Otherbvr.dll", {"Cannot dynamically resolve function _Nowhere@0"}},
        {"yes without its file gives none", fn_stOn().section("DLL_Test").key("File0", "Probe")
             .section("DLL_Sxd").key("Test0", "_ProbeYes@0").key("Default", "Null").text(), "", {}},
        {"every test no: the default", fn_stOn().section("DLL_Test").key("File0", "Probe")
             .section("DLL_Sxd").key("Test0", "_ProbeNo@0").key("File0", "Null").key("Default", "Other").text(),
         "Otherbvr.dll", {}},
        {"every test no, no default", fn_stOn().section("DLL_Test").key("File0", "Probe")
             .section("DLL_Sxd").key("Test0", "_ProbeNo@0").key("File0", "Null").text(), "", {}},
        {"the game answers its own tests", fn_stOn()
             .section("DLL_Sxd").key("Test0", "_SND_fn_bTestSnd_Win32@0").key("File0", "Null").text(),
         "Nullbvr.dll", {}},
        {"a name leading out of the folder", fn_stOn().section("DLL_Sxd").key("Unconditionnal", "..\\Null").text(), "",
         {"Cannot load DLL ..\\Null"}},
        {"a library that is not there", fn_stOn().section("DLL_Sxd").key("Unconditionnal", "Gone").text(), "", {}},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        // A recorder and a folder of its own keep one case's errors and files out of the next.
        SndBoxRecorder stBoxes;
        SndDriverDir stDir;
        stDir.writeIni(stCase.szIni);
        SndDriverDir::fn_vInitDrivers();
        EXPECT_EQ(SndDriverDir::fn_szModuleName(SND_fn_vGetHModuleWav()), stCase.szWave);
        std::vector<std::string> a_szErrors = stBoxes.errors();
        for (const std::string& szError : stCase.a_szErrors) EXPECT_TRUE(fn_bHasError(a_szErrors, szError)) << szError;
        for (const std::string& szError : a_szErrors) // a chosen wave library binds whole
            EXPECT_EQ(szError.find("Function cannot be loaded"), std::string::npos) << szError;
        if (*stCase.szWave) {
            EXPECT_NE(SND_fn_lGetNbVoiceOptimumSxd(), 0); // its entries, not the stubs
        } else {
            EXPECT_EQ(SND_fn_lPlaySxd(nullptr, nullptr, 0, nullptr, 0), -1);
        }
        EXPECT_EQ(SND_fn_vGetHModuleCd(), nullptr);
        EXPECT_EQ(SND_fn_vGetHModuleDbg(), nullptr);
    }
}

TEST_F(SndDriverChoiceTest, InstallTreeOptionsChooseTheNullWaveDriver)
{
    // No SndDriverDir here: the staged game folder is handed over directly, before the start-up
    // that looks for the options there.
    std::string szDir = fn_szWindowsPath(fn_GetStagedGameDir() / "kvx" / "dll");
    SND_fn_vSetSoftDirectory(szDir.c_str());
    SndDriverDir::fn_vInitDrivers();
    EXPECT_EQ(SndDriverDir::fn_szModuleName(SND_fn_vGetHModuleWav()), "Nullbvr.dll");
    EXPECT_TRUE(m_stBoxes.errors().empty());
    // Starts empty, so the label can only come from the driver; the stub would leave the buffer as
    // it is.
    char szLabel[8] = "";
    SND_fn_vGetTargetLabelSxd(szLabel, sizeof szLabel);
    EXPECT_STREQ(szLabel, "NL");
    // The wave driver library is the wave device: it plays the standard formats.
    struct Format { uint16_t uwChannels; uint32_t ulRate; uint16_t uwBits; bool bPlays; };
    for (const Format& f : {Format{1, 11025, 8, true}, Format{2, 22050, 16, true}, Format{2, 44100, 16, true},
                            Format{1, 8000, 16, true}, Format{3, 22050, 16, false}, Format{2, 22050, 24, false}}) {
        // Byte rate and block size follow from the other fields: 2 channels at 22050 with 16 bits
        // give 88200 bytes a second and blocks of 4 bytes.
        tdstSndWaveFormat stFormat{1, f.uwChannels, f.ulRate, f.ulRate * f.uwChannels * f.uwBits / 8,
                                   uint16_t(f.uwChannels * f.uwBits / 8), f.uwBits};
        EXPECT_EQ(SND_fn_bTestSnd_WinMM(&stFormat), f.bPlays) << f.uwChannels << " x " << f.uwBits << " at " << f.ulRate;
    }
    EXPECT_FALSE(SND_fn_bTestSnd_WinMM(nullptr));
    SND_fn_vFreeDriverLibraries();
    tdstSndWaveFormat stFormat{1, 2, 22050, 88200, 4, 16};
    EXPECT_FALSE(SND_fn_bTestSnd_WinMM(&stFormat)); // no library: the capabilities cannot be read
}

TEST_F(SndDriverChoiceTest, NoOptionsFileLeavesTheGameSilent)
{
    SndDriverDir stDir;
    SndDriverDir::fn_vInitDrivers();
    std::string szIni = stDir.windowsPath() + "\\SND_KVX.INI";
    // Comparing the whole list also proves that the missing file is reported once and nothing else
    // is.
    EXPECT_EQ(m_stBoxes.errors(), std::vector<std::string>{"INI file for Sound options cannot be found: "
                                                           "The INI file doesn't exist (" + szIni + ")"});
    EXPECT_EQ(SND_fn_vGetHModuleWav(), nullptr);
    EXPECT_EQ(SND_fn_lPlaySxd(nullptr, nullptr, 0, nullptr, 0), -1);
    tdstSndRollOff stRollOff;
    SND_fn_vGetDefaultRollOff(&stRollOff);
    // 0x80000 is 8.0, as these distances carry 16 fraction bits.
    EXPECT_EQ(stRollOff.rNear, 0x80000); // the built-in distances stay
    EXPECT_EQ(stRollOff.rMax, C_rSndNoMaxDistance);
}

TEST_F(SndDriverChoiceTest, AtMostNineProbeLibrariesAreLoaded)
{
    SndDriverDir stDir;
    SndIniText stIni;
    stIni.section("Options").key("Sound_ON_OFF", "OFF").key("SUPERVISATER_ON_OFF", "ON");
    stIni.section("DLL_Test");
    // None of the ten files exists, so each attempt to load one leaves an error. Nine errors
    // ending with Missing8 show that File9 is not tried, and that switching the sound off does not
    // skip the probes.
    for (int i = 0; i < 10; ++i) stIni.key("File" + std::to_string(i), "Missing" + std::to_string(i));
    stDir.writeIni(stIni.text());
    SndDriverDir::fn_vInitDrivers();
    std::vector<std::string> a_szErrors = m_stBoxes.errors();
    ASSERT_EQ(a_szErrors.size(), 9u);
    EXPECT_EQ(a_szErrors[8], "Cannot load DLL " + stDir.windowsPath() + "\\Missing8bvr.dll");
    // The supervisor is still asked for, and its missing library not reported.
    EXPECT_EQ(SND_fn_vGetHModuleDbg(), nullptr);
}

TEST_F(SndDriverChoiceTest, RollOffDistancesFromTheOptions)
{
    struct Case { const char* szValue; SndReal rExpected; };
    // The text is scaled by 65536: 12.5 becomes 819200, and -0.00001 becomes about -0.66, which
    // ends as 0. Text that is no number yields the keep marker, and 1e12 is held at the largest
    // 32-bit value.
    const Case a_stCases[] = {{"12.5", 819200}, {"-0.00001", 0}, {"7", 7 * 65536}, {"far", C_rSndKeepRollOff},
                              {"1e12", INT32_MAX}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.szValue);
        SndDriverDir stDir;
        stDir.writeIni(SndIniText().section("Options").key("SXD_DIST_SATUR", c.szValue).text());
        SndDriverDir::fn_vInitDrivers();
        tdstSndRollOff stPair;
        SND_fn_vReadRollOffDistances(&stPair);
        EXPECT_EQ(stPair.rNear, c.rExpected);
        EXPECT_EQ(stPair.rMax, C_rSndKeepRollOff); // not given
    }
    SndDriverDir stDir;
    stDir.writeIni(SndIniText().section("Options").key("SXD_DIST_SATUR", "2").key("SXD_DIST_BACK", "30").text());
    SndDriverDir::fn_vInitDrivers();
    tdstSndRollOff stDefault;
    SND_fn_vGetDefaultRollOff(&stDefault);
    EXPECT_EQ(stDefault.rNear, 2 * 65536);
    EXPECT_EQ(stDefault.rMax, 30 * 65536);
}

TEST_F(SndDriverChoiceTest, DriversReadAndWriteTheOptionsFile)
{
    SndDriverDir stDir;
    stDir.writeIni(fn_szSndIniShipped());
    SndDriverDir::fn_vInitDrivers();
    char szValue[32];
    EXPECT_TRUE(SND_fn_bGetOptions("options", "wav_on_off", szValue, sizeof szValue)); // keys ignore case
    EXPECT_STREQ(szValue, "ON");
    // A missing key answers false but still fills the buffer, with the word None.
    EXPECT_FALSE(SND_fn_bGetOptions("Options", "Nothing", szValue, sizeof szValue));
    EXPECT_STREQ(szValue, "None");
    // Reads back what was just set, so a written value must be visible to later reads in the same
    // run.
    EXPECT_TRUE(SND_fn_vSetOptions("Null", "Voices", "8"));
    EXPECT_TRUE(SND_fn_bGetOptions("Null", "Voices", szValue, sizeof szValue));
    EXPECT_STREQ(szValue, "8");
    EXPECT_TRUE(SND_fn_bCanSetOptions());
}

} // namespace
