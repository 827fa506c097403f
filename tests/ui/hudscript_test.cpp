// tests/ui/hudscript_test.cpp — HUD layout scripts: element lines, the
// section header and terminator, the font collection, and the binary tables
// written by the data set's writer and read back.
#include "hud_fixture.h"
#include "datafile.h"
#include "hudelements.h"
#include "hud_writer.h"
#include "hudscript.h"
#include "hudlayout_writer.h"

#include <string>

namespace {

// Feeds HUD layout descriptions through three ways in, single element lines, sections of a script
// file and the binary tables, and inspects the global HUD tables they fill. SetUp installs the
// fonts first because a text line is refused when its font is not one of them. Tests that look at
// entry 0 depend on the tables being empty when they start. Positions are asked for only after the
// layout call, which turns stored edges into screen places.
class HudScriptTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        InstallFonts();
    }
    // Saves the text as hud.rst, while the tests ask for "hud" or "hud.rsb", so each reading also
    // relies on the reader settling the extension itself.
    void Script(const std::string& szText) { m_stDir.write("Data/Scripts/hud.rst", szText); }
};

TEST_F(HudScriptTest, ElementLinesTakenOrRefused)
{
    // The winclip, focabox and xstring cases below refer to this fade and this frame by name. If
    // either were missing they would be refused for the wrong reason, hence ASSERT.
    ASSERT_GE(fn_lReadHudElementLine("fade Fad_Main_In 5 0 1 1 1"), 0);
    ASSERT_GE(fn_lReadHudElementLine("frame Frm_Main_Box +10 +20 -10 -20"), 0);
    ASSERT_GE(fn_lReadHudElementLine("langage Lng_Main_Lap \"Tour\" \"Lap\" \"Giro\" \"Vuelta\" \"Runde\""), 0);
    struct Case {
        const char* szLine;
        bool bTaken;
    };
    // The cases run in order against the same tables. A missing reference is not treated alike by
    // every kind: an xstring accepts an unknown fade but not an unknown frame, a focabox refuses
    // the unknown fade, and a winclip refuses even [nofade].
    const Case k_a_stCases[] = {
        {"fade Fad_A_B 40 0 0 0 1", false},             // the end must stay below 40
        {"fade Fad_A_C 39.9 20 2 2 1", true},
        {"fade Fad_A_D 5 21 0 0 1", false},             // delay past 20
        {"fade Fad_A_E 5 0 0 0 0", false},              // no alpha
        {"fade Fad_A_F 5 0 0 0", false},                // four numbers
        {"frame Frm_A_B +0.5 -10 [+100] [+20]", true},
        {"frame Frm_A_C 12 +0 +1 +1", false},           // no sign
        {"frame Frm_A_D +1.5 +0 +1 +1", false},         // a fraction past 1.0
        {"frame Frm_A_E +1 +0 +1", false},              // three coordinates
        {"frame Frm_A_F +1x +0 +1 +1", false},
        {"xstring Xst_Title +0 +0 left Typo010 A [nofade] [noframe]", false},   // two-part name
        {"xstring Xst_A_B_C +0 +0 left Typo010 A [nofade] [noframe]", false},   // four parts
        {"xstring Abc_A_B +0 +0 left Typo010 A [nofade] [noframe]", false},     // no known prefix
        {"xstring Frm_A_Text +0 +0 left Typo010 A [nofade] [noframe]", true},   // any prefix with any kind
        {"xstring Xst_A_B +0 +0 centre Typo010 A [nofade] [noframe]", false},   // alignment
        {"xstring Xst_A_C +0 +0 left Typo099 A [nofade] [noframe]", false},     // not a HUD font
        {"xstring Xst_A_D +0 +0 left Typo010 A [nofade] Frm_None_Here", false}, // missing frame
        {"xstring Xst_A_E +0 +0 left Typo010 \"A B\" Fad_None_Here Frm_Main_Box", true},
        {"xstring Xst_A_F +0 +0 left Typo010 \"A B [nofade] [noframe]", false}, // a single quote mark
        {"frame Frm_A_G +0\"\"\" \"+0 +1 +1", false},       // quotes in a bare word leave one open
        {"focabox Box_A_B [nofade] Frm_Main_Box", true},
        {"focabox Box_A_C Fad_None_Here Frm_Main_Box", false},
        {"winclip Win_A_B Fad_Main_In Frm_Main_Box", true},
        {"winclip Win_A_C [nofade] Frm_Main_Box", false},
        {"langage Lng_A_B \"a\" \"b\" \"c\" \"d\"", false},  // four texts
        {"langage Lng_A_C \"a\" \"b\" \"c\" \"d\" \"e", false},
        {"button Xst_A_G +0 +0", false},                 // no such kind
        {"fade", false},
    };
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.szLine);
        // A taken line answers zero or more and a refused one a negative number, so entry 0 counts
        // as success.
        EXPECT_EQ(fn_lReadHudElementLine(c.szLine) >= 0, c.bTaken);
    }
    // What the taken lines hold.
    const tdstHudFade& stFade = g_stHudFades.a_stView[1][fn_lFindHudFade("fad_a_c")];
    // Script seconds are kept as 16.16 fixed point and cut, not rounded: 39.9 * 65536 = 2614886.4
    // is stored as 2614886.
    EXPECT_EQ(stFade.lEnd, int32_t(39.9 * 65536));
    EXPECT_EQ(stFade.lDelay, 20 * 65536);
    EXPECT_EQ(stFade.lState, 4);                  // a new fade starts off
    // The clock starts at 3600, far past any end a line can give, since ends must stay below 40.
    EXPECT_EQ(stFade.lClock, 3600 * 65536);
    // The script gives alpha as a share of full, so its 1 becomes 255 in the table.
    EXPECT_FLOAT_EQ(stFade.fMaxAlpha, 255.0f);
    const tdstHudFrame& stFrame = g_stHudFrames.a_stView[0][fn_lFindHudFrame("Frm_A_B")];
    // Brackets around the third and fourth coordinates make them a size instead of an edge: [+100]
    // is a width and [+20] a height.
    EXPECT_TRUE(stFrame.bRightIsWidth && stFrame.bBottomIsHeight);
    // The sign picks the side a coordinate is measured from, so the top written as -10 gets
    // reference -1.
    EXPECT_EQ(stFrame.stTop.lRef, -1);
    // Kind 0 marks a fraction, here +0.5, and kind 1 a number of pixels.
    EXPECT_EQ(stFrame.stLeft.lKind, 0);
    const tdstHudText& stText = g_stHudTexts.a_stView[0][fn_lFindHudText("Xst_A_E")];
    EXPECT_STREQ(stText.szText, "A B");
    EXPECT_EQ(stText.lFade, -2);                  // a named fade that does not exist
    EXPECT_EQ(stText.lFrame, fn_lFindHudFrame("Frm_Main_Box"));
    // Lookups ignore letter case. The entry sits among the texts despite its Frm_ prefix, because
    // the line's first word decides the table.
    EXPECT_EQ(fn_lFindHudText("frm_a_text"), fn_lFindHudText("Frm_A_Text"));
    // A refused line must leave no entry behind, not merely answer a negative number.
    EXPECT_EQ(fn_lFindHudText("Xst_Title"), -1);
}

TEST_F(HudScriptTest, TextsAndNamesAreBounded)
{
    const std::string szLong(60, 'x');
    // An overlong name refuses the whole line, whereas the overlong text below is accepted and cut
    // to 49 characters.
    EXPECT_LT(fn_lReadHudElementLine(("frame Frm_A_" + szLong + " +0 +0 +1 +1").c_str()), 0);
    ASSERT_GE(fn_lReadHudElementLine(("xstring Xst_A_Long +0 +0 left Typo010 " + szLong + " [nofade] [noframe]").c_str()), 0);
    EXPECT_EQ(std::string(g_stHudTexts.a_stView[0][0].szText), std::string(49, 'x'));
}

TEST_F(HudScriptTest, FullTableRefusesLines)
{
    // Forty fades must all fit, which shows that the limit is reached at the next entry and not at
    // the fortieth.
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_GE(fn_lReadHudElementLine(("fade Fad_W_" + std::to_string(i) + " 1 0 0 0 1").c_str()), 0);
    // Every winclip below names this frame and Fad_W_0, so both have to exist before the loop.
    ASSERT_GE(fn_lReadHudElementLine("frame Frm_W_Box +0 +0 +1 +1"), 0);
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_GE(fn_lReadHudElementLine(("winclip Win_W_" + std::to_string(i) + " Fad_W_0 Frm_W_Box").c_str()), 0);
    // The name is new and both references are valid, so a full table is the only reason left to
    // refuse it.
    EXPECT_LT(fn_lReadHudElementLine("winclip Win_W_41 Fad_W_0 Frm_W_Box"), 0);
    EXPECT_EQ(g_stHudWinclips.lCount, 40);
    // Only the range of the phase is checked, 0 to 5 with both ends included, for every entry.
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_GE(g_stHudWinclips.a_stView[0][i].lPhase, 0);
        EXPECT_LE(g_stHudWinclips.a_stView[0][i].lPhase, 5);
    }
}

TEST_F(HudScriptTest, SectionHeaderAndTerminator)
{
    // Two sections with stray lines around them: one text before the first header and one after
    // [stop] must both be skipped. The headers differ in letter case, yet both are found.
    Script("; a comment\n"
           "xstring Xst_Before_Header +0 +0 left Typo010 A [nofade] [noframe]\n"
           "[Europe_Full]\n"
           "langage Lng_Main_Lap \"Tour\" \"Lap\" \"Giro\" \"Vuelta\" \"Runde\"\n"
           "\n"
           "xstring Xst_Main_Lap +5 +6 right Typo018 Lng_Main_Lap [nofade] [noframe]\n"
           "[stop]\n"
           "xstring Xst_After_Stop +0 +0 left Typo010 A [nofade] [noframe]\n"
           "[EUROPE_SPLIT]\n"
           "xstring Xst_Split_Only +0 +0 left Typo010 A [nofade] [noframe]\n");
    // The last argument picks the section, 0 for the full one and 1 for the split one. The answer
    // is 0 only when the section's [stop] is reached.
    EXPECT_EQ(fn_lReadHudScript("hud.rsb", 0, 0), 0);
    EXPECT_EQ(g_stHudTexts.lCount, 1);
    EXPECT_EQ(fn_lFindHudText("Xst_Before_Header"), -1);
    EXPECT_EQ(fn_lFindHudText("Xst_After_Stop"), -1);
    // Read from the second view, while other tests read the first, since one line fills both.
    const tdstHudText& st = g_stHudTexts.a_stView[1][0];
    EXPECT_EQ(st.lLangage, 0);
    EXPECT_STREQ(st.szText, "Lap");               // the language column (English by default)
    EXPECT_EQ(st.lAlign, 2);

    // The split section runs to the end of the file without its terminator.
    EXPECT_EQ(fn_lReadHudScript("hud", 0, 1), -1);
    // The answer -1 does not mean empty tables: the texts read before the end of the file stay.
    // Index 0 also shows that the previous section's text was cleared first.
    EXPECT_EQ(fn_lFindHudText("Xst_Split_Only"), 0);
    EXPECT_EQ(fn_lReadHudScript("missing", 0, 0), -1);
    // A missing file answers -1 as well, but leaves no texts from the reading before it.
    EXPECT_EQ(g_stHudTexts.lCount, 0);
    char szPath[64];
    fn_vScriptFileName("hud.rst", true, szPath, sizeof szPath);
    EXPECT_STREQ(szPath, "Data\\Scripts\\hud.rsb");
}

TEST_F(HudScriptTest, FontCollectionStopsAtTheEighth)
{
    Script("xstring Xst_A_B +0 +0 left typo001 A\n"
           "; TYPO999 in a comment\n"
           "typo002 typo003 TYPO001 TypoLongName typo004\n"
           "typo005 typo006 typo007 typo008 typo009 typo010\n");
    // Counted by distinct name: typo001 to typo008 make eight. TYPO001 repeats the first in
    // another case, and the long name and the one in the comment are passed over.
    EXPECT_EQ(fn_lCollectHudFonts("hud"), 8);
    // Place 7 shows that collecting starts from an empty list, since the three fonts installed by
    // SetUp would otherwise have taken places.
    EXPECT_EQ(fn_lFindHudFont("typo008"), 7);
    EXPECT_EQ(fn_lFindHudFont("typo009"), -1);    // the ninth is not collected
    EXPECT_EQ(fn_lFindHudFont("typo999"), -1);
    EXPECT_EQ(fn_lFindHudFont("TYPOLONGNAME"), -1);
}

// The binary tables as the data set writes them, read back through the
// data-file layer.
TEST_F(HudScriptTest, BinaryTablesReadBackWithIndicesChecked)
{
    tdstHudTablesSpec T;
    // Table records are plain 32-bit words, some holding floats. The bits are copied because a
    // cast would store the integer 10 instead of the pattern of 10.0f.
    auto Real = [](float f) {
        int32_t l;
        std::memcpy(&l, &f, 4);
        return l;
    };
    // Alpha in the binary table is already on the 0 to 255 scale, unlike the 0 to 1 of a script
    // line.
    T.a_stFades = {{"Fad_A_One", {5 * 65536, 0, 65536, 65536, Real(128.0f)}}};
    // Four words for each edge in the order left, top, right, bottom, the second being the value,
    // then two flags: the right edge is a width, the bottom is not a height.
    T.a_stFrames = {{"Frm_A_One", {0, Real(10), 1, 1, 0, Real(20), 1, 1, 0, Real(30), 1, 1, 0, Real(40), 1, 1, 1, 0}}};
    T.a_stFocaboxes = {{"Box_A_One", {0, 7}}};                       // frame 7 does not exist
    T.a_stWinclips = {{"Win_A_One", {0, 0}}};
    T.a_stLangages = {{"Lng_A_One", {"un", "one", "uno", "uno", "eins"}}};
    tdstHudTablesSpec::Text stText;
    stText.szName = "Xst_A_One";
    // x is 5 pixels from the frame's left; y is the fraction 0.5 (kind 0) measured from the bottom
    // (reference -1).
    stText.a_lPoints = {0, Real(5), 1, 1, 0, Real(0.5f), 0, -1};
    stText.szFont = "typo014";
    stText.lLangage = 0;
    // Holds the langage record's name, which fn_vResolveHudTextStrings later replaces with the
    // text in the current language, "one".
    stText.szText = "Lng_A_One";
    stText.lFade = 0;
    stText.lFrame = 0;
    T.a_stTexts = {stText};
    tdstHabilleSpec stHabille;
    stHabille.stTables = T;
    const std::vector<uint8_t> a_uc = fn_a_ucHabilleFile(stHabille);
    // The tables begin after the two counts (no project, no font).
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), "tables.bin", 0x1234, a_uc));
    fn_vSetDataDirectory((fn_szDataDirectoryOf(m_stDir.path())).c_str());
    ASSERT_TRUE(fn_bOpenDataFileByName("tables.bin", 0x1234));
    int32_t a_lCounts[2];
    // Moves the read position past the counts; the table readers carry on from wherever it stands.
    ASSERT_TRUE(fn_bReadDataFile(a_lCounts, 8));
    fn_vResetHudTables();
    // The readers must run in the file's order, each answering its number of records. The focabox
    // still counts as read although its frame index is bad.
    EXPECT_EQ(fn_lReadHudFadesBinary(), 1);
    EXPECT_EQ(fn_lReadHudFramesBinary(), 1);
    EXPECT_EQ(fn_lReadHudFocaboxesBinary(), 1);
    EXPECT_EQ(fn_lReadHudWinclipsBinary(), 1);
    EXPECT_EQ(fn_lReadHudLangagesBinary(), 1);
    EXPECT_EQ(fn_lReadHudTextsBinary(), 1);
    fn_vCloseDataFile();
    // Works from the tables alone, so the file can already be closed.
    fn_vResolveHudTextStrings();
    EXPECT_FLOAT_EQ(g_stHudFades.a_stView[1][0].fMaxAlpha, 128.0f);
    EXPECT_EQ(g_stHudFades.a_stView[1][0].lState, 4);
    EXPECT_EQ(g_stHudFocusBoxes.a_stView[0][0].lFrame, -1);         // out of the table
    EXPECT_EQ(g_stHudWinclips.a_stView[0][0].lPhase, 0);
    const tdstHudText& st = g_stHudTexts.a_stView[0][0];
    // The font is stored by name and becomes its place among the installed fonts, where typo014 is
    // second.
    EXPECT_EQ(st.lFont, 1);
    EXPECT_STREQ(st.szText, "one");
    // Has to come before the rectangle and position queries, which give laid-out pixels.
    fn_vLayoutHudViews();
    int32_t l, t, r, b, x, y;
    fn_vGetHudFrameRect(0, 0, &l, &t, &r, &b);
    EXPECT_EQ(l, 10); EXPECT_EQ(t, 20); EXPECT_EQ(r, 10 + 30 - 1); EXPECT_EQ(b, 40);   // a width of 30
    fn_vGetHudTextPos(0, 1, &x, &y);
    EXPECT_EQ(x, 15);                              // 5 pixels from the frame's left
    EXPECT_EQ(y, 40 + 10);                         // from the frame's bottom, half its height of 20
}

// The data set's script and habille.bin come from one description: read
// both ways, every table holds the same records.
TEST_F(HudScriptTest, DataSetScriptReadsAsItsBinaryTwin)
{
    tdstHabilleSpec stTablesOnly;
    // Only the tables are taken over, leaving the project and fonts out, so that the tables again
    // follow directly after the two counts.
    stTablesOnly.stTables = fn_stRaceHudHabille().stTables;
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), "tables.bin", 0x99, fn_a_ucHabilleFile(stTablesOnly)));
    fn_vSetDataDirectory(fn_szDataDirectoryOf(m_stDir.path()).c_str());
    ASSERT_TRUE(fn_bOpenDataFileByName("tables.bin", 0x99));
    int32_t a_lCounts[2];
    ASSERT_TRUE(fn_bReadDataFile(a_lCounts, 8));
    fn_vResetHudTables();
    // The langage table has a reset of its own. It is run before both readings so that the langage
    // indices can be compared.
    fn_vResetHudLangages();
    for (int32_t (*pfn)() : {fn_lReadHudFadesBinary, fn_lReadHudFramesBinary, fn_lReadHudFocaboxesBinary,
                             fn_lReadHudWinclipsBinary, fn_lReadHudLangagesBinary, fn_lReadHudTextsBinary})
        ASSERT_GE(pfn(), 0);
    fn_vCloseDataFile();
    fn_vResolveHudTextStrings();
    fn_vLayoutHudViews();
    // Full copies, because the script reading below overwrites these same globals.
    const tdstHudTextTable stTexts = g_stHudTexts;
    const tdstHudFadeTable stFades = g_stHudFades;
    const tdstHudFrameTable stFrames = g_stHudFrames;

    m_stDir.write("Data/Scripts/habille.rst", fn_szRaceHudScript());
    fn_vResetHudLangages();
    ASSERT_EQ(fn_lReadHudScript("habille", 0, 0), 0);
    fn_vLayoutHudViews();
    // ASSERT, since the loops below index both sets of tables by the first set's counts.
    ASSERT_EQ(g_stHudTexts.lCount, stTexts.lCount);
    ASSERT_EQ(g_stHudFades.lCount, stFades.lCount);
    ASSERT_EQ(g_stHudFrames.lCount, stFrames.lCount);
    // Guards against two readings that agree only because both found next to nothing.
    EXPECT_GT(g_stHudTexts.lCount, 50);
    for (int32_t i = 0; i < stTexts.lCount; ++i) {
        SCOPED_TRACE(stTexts.a_szName[i]);
        const tdstHudText& a = stTexts.a_stView[0][i];
        const tdstHudText& b = g_stHudTexts.a_stView[0][i];
        EXPECT_STREQ(g_stHudTexts.a_szName[i], stTexts.a_szName[i]);
        EXPECT_EQ(b.stX.lValue, a.stX.lValue);
        EXPECT_EQ(b.stY.lValue, a.stY.lValue);
        EXPECT_EQ(b.lAlign, a.lAlign);
        EXPECT_EQ(b.lFont, a.lFont);
        // Equal indices would also result if both readings failed to find the font, so a real one
        // is required.
        EXPECT_GE(b.lFont, 0);
        EXPECT_EQ(b.lLangage, a.lLangage);
        EXPECT_STREQ(b.szText, a.szText);
        EXPECT_EQ(b.lFade, a.lFade);
    }
    for (int32_t i = 0; i < stFades.lCount; ++i) {
        EXPECT_EQ(g_stHudFades.a_stView[0][i].lEnd, stFades.a_stView[0][i].lEnd);
        EXPECT_EQ(g_stHudFades.a_stView[0][i].lFadeIn, stFades.a_stView[0][i].lFadeIn);
        EXPECT_FLOAT_EQ(g_stHudFades.a_stView[0][i].fMaxAlpha, stFades.a_stView[0][i].fMaxAlpha);
    }
    int32_t a_lText[4];
    fn_vGetHudFrameRect(0, 0, &a_lText[0], &a_lText[1], &a_lText[2], &a_lText[3]);
    // Compares the laid-out edges of the script's first frame with those stored from the binary
    // reading, taking in the layout step as well.
    EXPECT_EQ(a_lText[0], stFrames.a_stView[0][0].stLeft.lValue);
    EXPECT_EQ(a_lText[3], stFrames.a_stView[0][0].stBottom.lValue);
    // The split section is there too.
    EXPECT_EQ(fn_lReadHudScript("habille", 0, 1), 0);
}

} // namespace
