// Graphics options, game-mode set-up and preferences from DMR.ini.
#include "datafile_writer.h"
#include "datapath.h"
#include "ini_writer.h"
#include "options.h"
#include "tempdir.h"
#include <gtest/gtest.h>

namespace {

// Writes a DMR.ini for each case and checks the option bits and preferences read from it; the
// game-mode set-up is a plain function of its arguments and is tested without files. The readers
// find the INI through the global install folder, which SetUp points at the temporary folder and
// TearDown sets back. The option words are globals too, so each graphics case presets them before
// reading.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(m_stDir.path()).c_str());
    }
    void TearDown() override { std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\"); }
    void Ini(const std::vector<tdstIniFixtureSection>& a_stSections) { fn_vWriteIniFixture(m_stDir / "DMR.ini", a_stSections); }
    TempDir m_stDir{"dm-options"};
};

constexpr uint8_t k_ucAllCaps = 0x3D;

} // namespace

TEST_F(OptionsTest, GraphicsOptionsFromTheIniAndTheRendererCapabilities)
{
    struct Case {
        const char* szName;
        std::vector<std::pair<std::string, std::string>> a_stValues;
        uint8_t ucCaps;
        uint32_t ulTrack, ulPlayer, ulOthers;
    };
    // The expected words differ from the first row by the bits a case changes. Simplified cars
    // "On" adds 0x80 to 0x7F and gives 0xFF, while particles set to "1" count as off and turn
    // 0x22B into 0x22A. Capabilities of 0x39 are k_ucAllCaps without 0x04, and losing that one bit
    // clears flags in all three words. The last row changes the capabilities and an INI key
    // together.
    const Case a_stCases[] = {
        {"missing keys: fog on, simplified cars off", {}, k_ucAllCaps, 0x22B, 0x47, 0x7F},
        {"lower case on counts, 1 does not",
         {{"TRACK_ShowFog", "on"}, {"TRACK_ShowParticles", "1"}, {"OTHERCARS_ShowSimplifiedCars", "On"},
          {"PLAYERCAR_ShowSparks", "OFF"}},
         k_ucAllCaps, 0x22A, 0x46, 0xFF},
        {"no blending: reflections, nitro, lights, particles off", {}, 0x39, 0x22A, 0x05, 0x0D},
        {"no chrome, no composite", {{"USE_16x9", "OFF"}}, 0x04, 0x00B, 0x47, 0x77},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        Ini({{"GRAPHICS", stCase.a_stValues}});
        // Bits the INI does not own are kept.
        g_ulTrackOptions = 1u << 10;
        // These two start from zero, so a bit found in them afterwards was set by the call.
        g_ulPlayerCarOptions = 0;
        g_ulOtherCarsOptions = 0;
        fn_vReadGraphicsOptions(stCase.ucCaps);
        EXPECT_EQ(g_ulTrackOptions, stCase.ulTrack | (1u << 10));
        EXPECT_EQ(g_ulPlayerCarOptions, stCase.ulPlayer);
        EXPECT_EQ(g_ulOtherCarsOptions, stCase.ulOthers);
    }
}

TEST(GameModeSetup, ParticipantsAndRaceValuesByMode)
{
    struct Case {
        uint8_t ucFirst, ucFourth, ucTotal;
        bool bRoute;
        bool bKnown, bCounts;
        uint16_t uwType0, uwType1;
        uint8_t ucHumans, ucComputers, ucTotalOut, ucExtra;
        bool bGhost;
    };
    // A total of 6 gives one human and five computers, and asking for 9 still ends at 6. Without a
    // route the same mode leaves the human alone. Modes 0x11 and 0x09 give the same counts and
    // race types, with one extra slot making a total of 2, and differ in whether the ghost is in
    // the race.
    const Case a_stCases[] = {
        {0x00, 0, 6, true, true, true, 1, 1, 1, 5, 6, 0, false},
        {0x00, 0, 6, false, true, true, 1, 1, 1, 0, 1, 0, false},       // no route: alone
        {0x11, 0, 6, true, true, true, 516, 4, 1, 0, 2, 1, true},        // time attack on the ghost
        {0x09, 0, 6, true, true, true, 516, 4, 1, 0, 2, 1, false},
        {0x02, 0, 9, true, true, true, 2, 2, 1, 5, 6, 0, false},
        {0x03, 2, 9, true, true, false, 2, 2, 1, 5, 6, 0, false},        // network: counts left alone
        {0x05, 0, 6, true, false, false, 0, 0, 1, 0, 0, 0, false},       // negative mode
    };
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(int(c.ucFirst));
        const tdstGameModeSetup s = fn_stGetGameModeSetup(c.ucFirst, c.ucFourth, c.ucTotal, c.bRoute);
        EXPECT_EQ(s.bKnownMode, c.bKnown);
        EXPECT_EQ(s.bSetCounts, c.bCounts);
        // For an unknown mode the flags are the whole answer, so the remaining columns of that row
        // are placeholders and are not compared.
        if (!c.bKnown) continue;
        EXPECT_EQ(s.uwRaceType[0], c.uwType0);
        EXPECT_EQ(s.uwRaceType[1], c.uwType1);
        EXPECT_EQ(s.ucHumans, c.ucHumans);
        EXPECT_EQ(s.ucComputers, c.ucComputers);
        EXPECT_EQ(s.ucTotal, c.ucTotalOut);
        EXPECT_EQ(s.ucExtraSlots, c.ucExtra);
        EXPECT_EQ(s.bGhostInRace, c.bGhost);
    }
    EXPECT_EQ(fn_stGetGameModeSetup(0x02, 0, 6, true).ucTrafficLevel, 2);
    // The flag separates a traffic level of 0 that is to be set, as in mode 0x01, from mode 0x00,
    // where the traffic setting is not touched.
    EXPECT_TRUE(fn_stGetGameModeSetup(0x01, 0, 6, true).bSetTraffic);
    EXPECT_EQ(fn_stGetGameModeSetup(0x01, 0, 6, true).ucTrafficLevel, 0);
    EXPECT_FALSE(fn_stGetGameModeSetup(0x00, 0, 6, true).bSetTraffic);
}

TEST_F(OptionsTest, PreferencesGiveTheTrackAndAtMost22Racers)
{
    struct Case { std::vector<std::pair<std::string, std::string>> a_stValues; const char* szTrack; long lPlayers; };
    // The number of players is held between 0 and 22, so 30 becomes 22 and -3 becomes 0. A word
    // that is no number gives the default of 6, just as a missing key does.
    const Case a_stCases[] = {
        {{}, "HOLLY", 6},
        {{{"TRACK", "Quarry"}, {"NUMBER OF PLAYERS", "30"}}, "Quarry", 22},
        {{{"NUMBER OF PLAYERS", "four"}}, "HOLLY", 6},
        {{{"NUMBER OF PLAYERS", "-3"}}, "HOLLY", 0},
    };
    for (const Case& stCase : a_stCases) {
        // Each case replaces the whole file. The last two rows rely on this, since they expect the
        // default track again after the row that names Quarry.
        Ini({{"PREFERENCES", stCase.a_stValues}});
        tdstPreferences stPreferences;
        fn_vReadPreferenceValues(&stPreferences);
        EXPECT_STREQ(stPreferences.szTrack, stCase.szTrack);
        EXPECT_EQ(stPreferences.lPlayers, stCase.lPlayers);
    }
}
