// tests/ui/transitions_test.cpp — the transitions' sleep, change and life,
// groups and variables, the table's limit, the binary script's bytes and
// the text form.
#include "hud_fixture.h"
#include "hud_writer.h"
#include "renderchoice.h"
#include "hudrace.h"
#include "timing.h"
#include "transitions.h"
#include "dataconst.h"

namespace {

// Fills the transition table through the add calls, a binary script or a text script, starts
// entries by group, and steps fn_vDisplayTransitions one frame at a time. Time moves on by
// g_lFrameDelta, a 16.16 count of seconds, so a test picks the delta and then reads the recorded
// draw calls. The table, the screen size and the race state are globals. A plain entry has to be
// started before it draws, and ClearLog has to come before the frame being examined.
class TransitionsTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        InstallFonts();
        // At 640 x 480 one script unit is one pixel, so drawn positions can be compared with the
        // positions put in.
        g_lScreenWidth = 640, g_lScreenHeight = 480;
    }
    void TearDown() override
    {
        g_lFrameDelta = 0;
        HudTest::TearDown();
    }
    // A text moving from (100, 50) to (300, 50) in the 640 x 480 space.
    int32_t AddText(int32_t lSleep, int32_t lTime, int32_t lLife, int32_t lGroup = 9)
    {
        // The callee takes time, life, sleep, while this helper takes sleep, time, life.
        // Positions, intensities and colours are 16.16 start and end values; the colour is 255,
        // 128, 0 at both ends, so only x changes.
        return fn_lAddTextTransition(fn_p_stHudFontNamed("Typo018"), "go", 100 << 16, 50 << 16, 300 << 16, 50 << 16, -1,
                                     -1, 255 << 16, 255 << 16, 65536, 65536, lTime, lLife, lSleep, 0, 0, 255 << 16,
                                     128 << 16, 0, 255 << 16, 128 << 16, 0, lGroup);
    }
};

TEST_F(TransitionsTest, SleepThenChangeThenStayForever)
{
    ASSERT_EQ(AddText(65536, 65536, -1), 0);
    fn_vStartTransitionGroup(9);
    // A quarter of a second a frame: the sleep of 65536 takes four frames, and 200 pixels in one
    // second become 50 a frame.
    g_lFrameDelta = 65536 / 4;
    std::vector<int64_t> a_lX;                    // x drawn each frame, -1 when not drawn
    for (int32_t i = 0; i < 12; ++i) {
        ClearLog();
        fn_vDisplayTransitions();
        auto a_p = Named("fn_vDisplayForGrndPoliceRot");
        a_lX.push_back(a_p.empty() ? -1 : a_p[0]->a_lInts[1]);
    }
    // After four sleeping frames the start position 100 is drawn before any movement, then 150,
    // 200 and 250. From 300 on it stays put, as a life of -1 does not run out.
    EXPECT_EQ(a_lX, (std::vector<int64_t>{-1, -1, -1, -1, 100, 150, 200, 250, 300, 300, 300, 300}));
    auto a_p = Named("fn_vDisplayForGrndPoliceRot");
    ASSERT_EQ(a_p.size(), 1u);
    EXPECT_EQ(a_p[0]->a_szTexts[0], "GO");        // upper-cased
    EXPECT_EQ(uint32_t(a_p[0]->a_lInts.back()), 0xFFFF8000u);   // alpha, red, green, blue
    EXPECT_TRUE(g_a_stTransitions[0].bActive);

    // A life of half a second ends it.
    fn_vClearTransitions();
    // The time is one frame of 16384 and the life two frames. The entry is in group 9 by default,
    // yet starting group 0 reaches it.
    AddText(0, 65536 / 4, 65536 / 2);
    fn_vStartTransitionGroup(0);
    int32_t lShown = 0;
    for (int32_t i = 0; i < 8; ++i) {
        ClearLog();
        fn_vDisplayTransitions();
        lShown += int32_t(Named("fn_vDisplayForGrndPoliceRot").size());
    }
    // Changing, then a life of two frames, and the frame its life is
    // exactly 0: it ends only once its life drops below 0.
    EXPECT_EQ(lShown, 4);
    EXPECT_FALSE(g_a_stTransitions[0].bActive);
}

TEST_F(TransitionsTest, GroupsVariablesAndTheTableLimit)
{
    AddText(0, 65536, -1, 9);
    AddText(0, 65536, -1, 2);
    const int32_t lVariable = AddText(0, 65536, -1, 9);
    // The helper adds a plain text; writing the kind afterwards turns it into a variable, which a
    // group start passes over.
    g_a_stTransitions[lVariable].ucKind = 65;      // "vCountdown"
    fn_lAddRectangleTransition(0, 0, 10 << 16, 10 << 16, 0, 0, 10 << 16, 10 << 16, 1 << 16, 2 << 16, 3 << 16, 1 << 16,
                               2 << 16, 3 << 16, 200 << 16, 200 << 16, 65536, -1, 0, 11);
    fn_vStartTransitionGroup(0);                   // every plain item of every group
    EXPECT_TRUE(g_a_stTransitions[0].bActive && g_a_stTransitions[1].bActive && g_a_stTransitions[3].bActive);
    EXPECT_FALSE(g_a_stTransitions[lVariable].bActive);
    // Index 1 is in group 2 and must keep running: a reset of 9 stops that group alone.
    fn_vResetTransitionGroup(9);
    EXPECT_FALSE(g_a_stTransitions[0].bActive);
    EXPECT_TRUE(g_a_stTransitions[1].bActive);

    EXPECT_EQ(fn_p_stSetTransitionVariable(66, "Ada", true), nullptr);   // no transition has it
    EXPECT_STREQ(g_a_stTransitions[lVariable].szText, "go");
    // The match is by kind, not by group. The call returns the entry, replaces its text and makes
    // it active, though the group start had left it off.
    ASSERT_EQ(fn_p_stSetTransitionVariable(65, "3", true), &g_a_stTransitions[lVariable]);
    EXPECT_STREQ(g_a_stTransitions[lVariable].szText, "3");
    EXPECT_TRUE(g_a_stTransitions[lVariable].bActive);

    ClearLog();
    fn_vDisplayTransitions();
    auto a_q = Named("fn_vDisplayPoliceQuadrilatere");
    // Texts go out through fn_vDisplayForGrndPoliceRot, so the rectangle is the one quad. Its
    // 16.16 values arrive as whole numbers, 3 << 16 as blue 3.
    ASSERT_EQ(a_q.size(), 1u);
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[2].lX, 10);
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].lBlue, 3);
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].lAlpha, 200);

    while (g_lNbTransitions < k_lMaxTransitions) ASSERT_GE(AddText(0, 1, -1), 0);
    EXPECT_EQ(AddText(0, 1, -1), -1);              // the 201st
    EXPECT_EQ(g_lNbTransitions, 200);
}

TEST_F(TransitionsTest, BinaryScriptBytesAndTheirReading)
{
    tdstTransitionSpec stRectangle;
    // Twelve head and eight body values of four bytes, lowest byte first, follow a four-byte
    // record count: 4 + 20 * 4 = 84 bytes. For instance 160 << 16 is 0x00A00000 and is stored as
    // 0, 0, 160, 0.
    stRectangle.a_lHead = {1, 65536, -1, 0, 0, 160 << 16, 0, 0, 32, 0, 0, 32};
    stRectangle.a_lBody = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> a_uc = fn_a_ucTransitionScript({stRectangle});
    const std::vector<uint8_t> k_a_ucGolden = {
        1, 0, 0, 0,                                // one record
        1, 0, 0, 0,   0, 0, 1, 0,   255, 255, 255, 255,   0, 0, 0, 0,   0, 0, 0, 0,   0, 0, 160, 0,
        0, 0, 0, 0,   0, 0, 0, 0,   32, 0, 0, 0,   0, 0, 0, 0,   0, 0, 0, 0,   32, 0, 0, 0,
        1, 0, 0, 0,   2, 0, 0, 0,   3, 0, 0, 0,   4, 0, 0, 0,   5, 0, 0, 0,   6, 0, 0, 0,   7, 0, 0, 0,   8, 0, 0, 0,
    };
    EXPECT_EQ(a_uc, k_a_ucGolden);

    std::filesystem::create_directories(m_stDir / "Databin" / "Scripts");
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir / "Databin" / "Scripts", "damage.btr", k_ulTransitionScriptKey, a_uc));
    // The group number selects the file: 12 reads damage.btr, and 11 below reads gameover.btr.
    ASSERT_TRUE(fn_bReadTransitionScript(12));
    ASSERT_EQ(g_lNbTransitions, 1);
    EXPECT_EQ(g_a_stTransitions[0].stX.lStart, 1);      // AX1
    EXPECT_EQ(g_a_stTransitions[0].stX.lStep, 1);       // AX2 - AX1
    EXPECT_EQ(g_a_stTransitions[0].stY2.lStart, 7);     // BY1

    // More than the table holds refuses the whole file.
    std::vector<uint8_t> a_ucMany = a_uc;
    a_ucMany[0] = 201;
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir / "Databin" / "Scripts", "gameover.btr", k_ulTransitionScriptKey, a_ucMany));
    EXPECT_FALSE(fn_bReadTransitionScript(11));
    // The entry from damage.btr is still there: a refused file neither adds to the table nor
    // clears it.
    EXPECT_EQ(g_lNbTransitions, 1);
    EXPECT_FALSE(fn_bReadTransitionScript(3));          // missing: nothing added
}

TEST_F(TransitionsTest, TextFormSectionsKeysAndDefaults)
{
    g_lScreenWidth = 1280;                             // scales times 2
    m_stDir.write("Data/Scripts/countdown.trs",
                  "[Rectangle1]\nAX1=10\nAY1=20\nBX1=30\nBY1=40\nAX2=50\nr=5\nintensity=100\nintensity2=200\n"
                  "[vCountdown]\npolice=typo014\ntext=THREE\nX=1\nY=2\nscale=65536\n"
                  "[Title]\nlife=7\n");
    // The result is the number of entries read, in the order of the sections; a group without a
    // file gives -1, as 18 does below.
    EXPECT_EQ(fn_lReadTransitionText(9), 3);
    ASSERT_EQ(g_lNbTransitions, 3);
    const tdstTransition& R = g_a_stTransitions[0];
    EXPECT_EQ(R.ucKind, k_ucTransitionRectangle);
    EXPECT_EQ(R.stX.lStart, 10 << 16);                 // whole numbers kept as 16.16
    EXPECT_EQ(R.stX.lStep, 40 << 16);                  // (50 - 10) over the default time of one second
    EXPECT_EQ(R.stY2.lStart, 40 << 16);
    EXPECT_EQ(R.stRed.lStart, 5 << 16);
    EXPECT_EQ(R.lLife, -1);
    const tdstTransition& V = g_a_stTransitions[1];
    EXPECT_EQ(V.ucKind, 65);                           // its section names the variable
    EXPECT_EQ(V.p_stFont, fn_p_stHudFontNamed("Typo014"));
    EXPECT_STREQ(V.szText, "THREE");                   // no dictionary entry: the text itself
    // The scale is multiplied by 1280 / 640 at reading, whereas the positions stay in 640 x 480
    // units.
    EXPECT_EQ(V.stScale.lStart, 2 * 65536);
    const tdstTransition& T = g_a_stTransitions[2];
    EXPECT_EQ(T.ucKind, 0);
    EXPECT_EQ(T.p_stFont, fn_p_stHudFontNamed("Typo010"));
    EXPECT_STREQ(T.szText, "NULL");
    EXPECT_EQ(T.stX.lStart, 320 << 16);
    EXPECT_EQ(T.stIntensity.lStart, 256 << 16);        // shown as 255
    // 30000 / 65536 is about 0.46 s, a shorter default than the rectangle's one second.
    EXPECT_EQ(T.lTime, 30000);
    EXPECT_EQ(T.lLife, 7);
    EXPECT_EQ(T.lCentreX, -1);
    EXPECT_EQ(fn_lReadTransitionText(18), -1);
    // Drawn where the script says, an intensity of 256 as 255.
    g_lScreenWidth = 640;
    // This starts the rectangle and the Title text. The variable stays off until its text is set,
    // hence the single text call expected below.
    fn_vStartTransitionGroup(9);
    ClearLog();
    fn_vDisplayTransitions();
    auto a_p = Named("fn_vDisplayForGrndPoliceRot");
    ASSERT_EQ(a_p.size(), 1u);
    EXPECT_EQ(a_p[0]->a_lInts[1], 320);
    EXPECT_EQ(a_p[0]->a_lInts[2], 240);
    EXPECT_EQ(uint32_t(a_p[0]->a_lInts.back()), 0xFFFFFFFFu);
}

TEST_F(TransitionsTest, ResultsPageOnAfterTheRaceEnds)
{
    g_stHudRace.bRaceOver = true;
    // One second a frame: 15 frames stay short of the limit and the sixteenth crosses it.
    g_lFrameDelta = 65536;
    for (int32_t i = 0; i < 15; ++i) fn_vDisplayTransitions();
    EXPECT_EQ(g_stHudRaceCalls.lResultsPage, 0);
    fn_vDisplayTransitions();                          // past about 15.3 s
    EXPECT_EQ(g_stHudRaceCalls.lResultsPage, 1);
    g_stHudRace.bResultsShown = true;                  // the result screen is up: no more paging
    // Twenty more seconds would be enough for a second page, so the unchanged count shows that
    // bResultsShown stops the paging.
    for (int32_t i = 0; i < 20; ++i) fn_vDisplayTransitions();
    EXPECT_EQ(g_stHudRaceCalls.lResultsPage, 1);
}

} // namespace

namespace {

TEST_F(TransitionsTest, GroupsReadByGameModeAndTheRaceStartReset)
{
    tdstTransitionSpec stRectangle;
    stRectangle.a_lHead = {1, 65536, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> a_uc = fn_a_ucTransitionScript({stRectangle});
    std::filesystem::create_directories(m_stDir / "Databin" / "Scripts");
    // Every file holds the same single record, so the groups found in the table tell which files
    // were read and in which order.
    for (const char* sz : {"End.btr", "win1.btr", "damage.btr", "countdown.btr"})
        ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir / "Databin" / "Scripts", sz, k_ulTransitionScriptKey, a_uc));
    struct Case {
        int32_t lMode;
        bool bDamage;
        std::vector<int32_t> a_lGroups;
    };
    const Case k_a_stCases[] = {{0, false, {9, 1}}, {1, true, {12, 9, 13}}, {3, false, {9, 13}}};
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.lMode);
        g_stHudRace.lGameMode = c.lMode;
        g_stHudRace.bDamageOn = c.bDamage;
        // The read has to start from an empty table, or the second case would still list the first
        // one's 9 and 1.
        fn_vReadTransitions();
        std::vector<int32_t> a_l;
        for (int32_t i = 0; i < g_lNbTransitions; ++i) a_l.push_back(g_a_stTransitions[i].ucGroup);
        EXPECT_EQ(a_l, c.a_lGroups);
    }
    // The last case's entries are made active so that the reset has something to stop; 99 is
    // likewise just a non-zero value to clear.
    fn_vStartTransitionGroup(0);
    g_stHudRace.bRaceOver = true;
    g_lTransitionResultsTimer = 99;
    fn_vResetTransitions();
    EXPECT_FALSE(g_stHudRace.bRaceOver);
    EXPECT_EQ(g_lTransitionResultsTimer, 0);
    for (int32_t i = 0; i < g_lNbTransitions; ++i) EXPECT_FALSE(g_a_stTransitions[i].bActive) << i;
}

} // namespace
