// The graphics-options dialog driven through its controls: preset and
// custom modes, what OK stores and binds, Cancel, the dictionary's texts.
#include "world.h"
#include "graphicsdlg.h"
#include "datafile.h"
#include "dictionary.h"
#include "dictionary_writer.h"
#include "renderer_tree.h"
#include "win32_user.h"
#include "host_backend.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace {

// Every check box of the dialog; 1669 is read and written but has no box.
constexpr int k_a_iCheckBoxes[] = {1661, 1662, 42049, 42051, 42050, 1677, 1664, 1667, 1676, 1668, 1666,
                                   1671, 1663, 1665, 1670, 1673, 1675, 1674, 1672, 1678, 1680};

// The 25 keys in the order OK writes them.
const std::vector<std::string> k_a_szSavedKeys = {
    "VisualLevel", "VisibilityRange", "TRACK_ShowParticles", "TRACK_ShowFog", "TRACK_ShowAnimatedTextures",
    "TRACK_ShowReflections", "PLAYERCAR_ShowSparks", "PLAYERCAR_ShowTurboEffect", "PLAYERCAR_ShowParticles",
    "PLAYERCAR_ShowSkidMarks", "PLAYERCAR_ShowChrome", "PLAYERCAR_ShowSprites", "PLAYERCAR_ShowTransparency",
    "PLAYERCAR_ShowGroundReflections", "OTHERCARS_ShowSparks", "OTHERCARS_ShowTurboEffect", "OTHERCARS_ShowChrome",
    "OTHERCARS_ShowSprites", "OTHERCARS_ShowTransparency", "OTHERCARS_ShowGroundReflections",
    "OTHERCARS_ShowSimplifiedCars", "USE_CompositeTexture", "TextureSize", "USE_16x9", "USE_INTERLACED_VIDEO"};

// What each preset level checks (the screen options aside).
const std::set<int> k_a_stPresetChecks[3] = {
    {42049, 1664, 1666, 1668, 1680},
    {42049, 1664, 1666, 1668, 1661, 1662, 1677, 1663, 1665, 1667, 1676, 1671, 1674},
    {42049, 1664, 1666, 1668, 1661, 1662, 1677, 1663, 1665, 1667, 1676, 1671, 1674, 1670, 1672, 1673, 1675, 1678},
};

// Gives the ticked boxes as one set, so that a comparison shows a box wrongly on as well as one
// wrongly off.
std::set<int> fn_stCheckedBoxes(HWND hDialog)
{
    std::set<int> stChecked;
    for (int iId : k_a_iCheckBoxes)
        if (IsDlgButtonChecked(hDialog, iId) == BST_CHECKED)
            stChecked.insert(iId);
    return stChecked;
}

// Width of the whole window in pixels, frame included; the tests tell the preset view from the
// custom one by it.
int fn_iWidth(HWND hDialog)
{
    RECT stRect = {};
    GetWindowRect(hDialog, &stRect);
    return stRect.right - stRect.left;
}

LRESULT fn_lTrackBar(HWND hDialog, int iId) { return SendDlgItemMessageA(hDialog, iId, TBM_GETPOS, 0, 0); }

// Reads the detail track bar 1363 and its three labels as one state. bAll starts true and bAny
// false, so they agree after the loop only if all four controls do. A mixed state fails the
// calling test and returns false.
bool fn_bDetailEnabled(HWND hDialog)
{
    bool bAll = true, bAny = false;
    for (int iId : {1363, 1421, 1422, 1423}) {
        bool bEnabled = IsWindowEnabled(GetDlgItem(hDialog, iId)) != FALSE;
        bAll = bAll && bEnabled;
        bAny = bAny || bEnabled;
    }
    EXPECT_EQ(bAll, bAny) << "the detail track bar and its labels go together";
    return bAll;
}

std::string fn_szText(HWND hDialog, int iId)
{
    // Starts as an empty string, so a control without text gives "". Longer texts are cut to 255
    // characters and the terminator.
    char szText[256] = "";
    GetDlgItemTextA(hDialog, iId, szText, sizeof szText);
    return szText;
}

// The GRAPHICS section as written: keys in file order with their values.
std::vector<std::pair<std::string, std::string>> fn_a_stGraphicsLines(const std::string& szIni)
{
    std::vector<std::pair<std::string, std::string>> a_stLines;
    std::istringstream stIn(szIni);
    std::string szLine;
    bool bGraphics = false;
    while (std::getline(stIn, szLine)) {
        // getline splits at the line feed and leaves the carriage return of a CRLF file on the
        // line. Left there, the header would not match below and each value would end in it.
        if (!szLine.empty() && szLine.back() == '\r')
            szLine.pop_back();
        if (!szLine.empty() && szLine[0] == '[') {
            // Any other header ends the section, so keys of the same name elsewhere in the file
            // are not picked up.
            bGraphics = szLine == "[GRAPHICS]";
            continue;
        }
        // Splits at the first equal sign; a later one stays part of the value. Lines without one
        // are skipped.
        size_t ulEqual = szLine.find('=');
        if (bGraphics && ulEqual != std::string::npos)
            a_stLines.emplace_back(szLine.substr(0, ulEqual), szLine.substr(ulEqual + 1));
    }
    return a_stLines;
}

// Gives each test its own tree with two renderer libraries of three adapters each, so list entries
// 0 to 2 belong to TesselAlpha.dll and 3 to 5 to TesselBeta.dll. The option words are globals that
// outlive a test, hence they are cleared both before and after.
class GraphicsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DM_InitUser();
        m_stTree.add("wtr_glide", "glide3x.dll");
        m_stTree.add("wtr_alpha", "TesselAlpha.dll");
        m_stTree.add("wtr_beta", "TesselBeta.dll");
        g_ulTrackOptions = g_ulPlayerCarOptions = g_ulOtherCarsOptions = 0;
    }
    void TearDown() override
    {
        // The installed driver refers to objects of a Choose call that has already returned, so it
        // goes first, before anything else is shut down.
        w32::fn_vSetDialogDriver(nullptr);
        DM_ShutdownUser();
        fn_vCloseWorld();
        g_ulTrackOptions = g_ulPlayerCarOptions = g_ulOtherCarsOptions = 0;
    }
    // Runs the whole choice with a driver that acts while the dialog is open.
    bool Choose(std::function<void(HWND)> fnDriver)
    {
        // The driver captures fnDriver by reference and is therefore good only while Choose runs.
        // A driver that returns without pressing a button ends the dialog as OK does: several
        // tests rely on this and still find their choice stored.
        w32::fn_vSetDialogDriver([&](HWND hDialog, int iTemplate) {
            EXPECT_EQ(iTemplate, k_iGraphicsDialogId);
            fnDriver(hDialog);
        });
        return fn_bChooseRendererAndMode();
    }
    // Reads the section back from the file by key. The order of the keys is lost and a repeated
    // key keeps its last value, so the test of the writing order uses the line list instead.
    // Looking up a missing key gives an empty string, which matches no expected value.
    std::map<std::string, std::string> Stored() const
    {
        std::map<std::string, std::string> stValues;
        for (const auto& [szKey, szValue] : fn_a_stGraphicsLines(m_stTree.iniText()))
            stValues[szKey] = szValue;
        return stValues;
    }

    RendererTree m_stTree;
};

TEST_F(GraphicsDialogTest, StoredLevelOpensItsPresetAtHalfWidthAndOkStoresIt)
{
    struct Case {
        const char* szStored;
        int32_t lLevel;
        const char* szWritten;
    };
    // The stored word is matched without regard to case, and OK writes it back in its one proper
    // spelling: "HIGH" comes back as "High".
    const Case a_stCases[] = {{"Low", 0, "Low"}, {"medium", 1, "Medium"}, {"HIGH", 2, "High"}};
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szStored);
        // Screen options stored on stay on although no preset sets them.
        m_stTree.ini({{"VisualLevel", stCase.szStored}, {"USE_16x9", "On"}, {"OTHERCARS_ShowSimplifiedCars", "On"}});
        // Bits are set beforehand so that the checks after OK prove they were cleared and not
        // merely never set. With 0x38 at level 0, chrome (0x08) and transparency (0x20) go and the
        // lights (0x10) stay, which leaves 0x10.
        g_ulPlayerCarOptions = 0x38;
        g_ulTrackOptions = 0x4;
        int iPresetWidth = 0, iFullWidth = 0;
        ASSERT_TRUE(Choose([&](HWND hDialog) {
            RECT stDesktop = {}, stDialog = {};
            GetWindowRect(GetDesktopWindow(), &stDesktop);
            GetWindowRect(hDialog, &stDialog);
            // The corner lies at a fixed offset from the middle of the desktop: on one of 1024 by
            // 768 that is 512 - 164 = 348 and 384 - 222 = 162.
            EXPECT_EQ(stDialog.left, stDesktop.right / 2 - 164);
            EXPECT_EQ(stDialog.top, stDesktop.bottom / 2 - 222);
            // Box 42050 is the USE_16x9 option stored on above; the rest must be exactly the boxes
            // of the preset, whatever the other keys say.
            std::set<int> stExpected = k_a_stPresetChecks[stCase.lLevel];
            stExpected.insert(42050);
            EXPECT_EQ(fn_stCheckedBoxes(hDialog), stExpected);
            // The detail bar counts levels from 0 while the distance bar sits one higher: "medium"
            // gives 1 and 2.
            EXPECT_EQ(fn_lTrackBar(hDialog, 1363), stCase.lLevel);
            EXPECT_EQ(fn_lTrackBar(hDialog, 1364), stCase.lLevel + 1);
            EXPECT_TRUE(fn_bDetailEnabled(hDialog));
            iPresetWidth = fn_iWidth(hDialog);
            // The first click opens the custom view to measure its width. The second goes back to
            // the presets, because OK pressed in the custom view would store "Custom" instead of
            // the level's name.
            w32::fn_vUserClickButton(hDialog, 1301);
            iFullWidth = fn_iWidth(hDialog);
            w32::fn_vUserClickButton(hDialog, 1301);
        }));
        EXPECT_EQ(iPresetWidth, iFullWidth / 2);
        auto stStored = Stored();
        EXPECT_EQ(stStored["VisualLevel"], stCase.szWritten);
        EXPECT_EQ(stStored["VisibilityRange"], std::to_string(stCase.lLevel + 1));
        EXPECT_EQ(stStored["USE_16x9"], "On");
        // Stored on in each case, yet only the Low preset has this box, so at the other two levels
        // the preset overrules the key and OK writes "Off".
        EXPECT_EQ(stStored["OTHERCARS_ShowSimplifiedCars"], stCase.lLevel == 0 ? "On" : "Off");
        EXPECT_EQ(stStored["TRACK_ShowReflections"], "Off");
        // The choice takes effect in memory as well: the index is kept, and the range is the
        // table's entry for it.
        EXPECT_EQ(g_lVisibilityRangeIndex, stCase.lLevel + 1);
        EXPECT_EQ(g_lVisibilityRange, g_a_lVisibilityRange[stCase.lLevel + 1]);
        // Chrome and transparency come with levels 1 and 2, lights with all.
        EXPECT_EQ(g_ulPlayerCarOptions, stCase.lLevel == 0 ? 0x10u : 0x38u);
        EXPECT_EQ(g_ulTrackOptions & 0x4u, 0u);
        // Each pass binds a renderer through OK; it is freed here so that the next case starts
        // with none loaded.
        fn_vFree3DEngineDll();
    }
}

TEST_F(GraphicsDialogTest, UnknownLevelOpensCustomOptionsFromTheirKeys)
{
    // A level name the dialog does not know opens the custom view, where each option comes from
    // its own key. The values mix spellings and leave most keys out, to show how each case is
    // read.
    m_stTree.ini({{"VisualLevel", "Ultra"},
                  {"VisibilityRange", "1"},
                  {"TRACK_ShowFog", "off"},
                  {"PLAYERCAR_ShowChrome", "1"},
                  {"OTHERCARS_ShowSimplifiedCars", "ON"},
                  {"USE_INTERLACED_VIDEO", "On"}});
    ASSERT_TRUE(Choose([&](HWND hDialog) {
        // Starts from every box ticked, because a missing key mostly means on: of the 18 boxes
        // left after the three removals, only the two for simplified cars and interlaced video
        // have a key of their own here.
        std::set<int> stExpected(std::begin(k_a_iCheckBoxes), std::end(k_a_iCheckBoxes));
        stExpected.erase(42049); // stored off
        stExpected.erase(1667);  // only "on" means on
        stExpected.erase(42050); // missing: off by default
        EXPECT_EQ(fn_stCheckedBoxes(hDialog), stExpected);
        // With no usable level the detail bar rests at 2, the highest, and is disabled; the
        // distance still comes from its stored key.
        EXPECT_EQ(fn_lTrackBar(hDialog, 1363), 2);
        EXPECT_EQ(fn_lTrackBar(hDialog, 1364), 1);
        EXPECT_FALSE(fn_bDetailEnabled(hDialog));
        // The full width is given in dialog units and depends on the font, so it is converted to
        // pixels before comparing.
        EXPECT_GE(fn_iWidth(hDialog), w32::fn_iDialogUnitsToPixelsX(401));
    }));
    auto stStored = Stored();
    EXPECT_EQ(stStored["VisualLevel"], "Custom");
    EXPECT_EQ(stStored["VisibilityRange"], "1");
    EXPECT_EQ(stStored["TRACK_ShowFog"], "Off");
    // The "1" in the file was read as off, and OK writes what the box showed, so the odd value is
    // replaced by a proper one.
    EXPECT_EQ(stStored["PLAYERCAR_ShowChrome"], "Off");
    EXPECT_EQ(stStored["OTHERCARS_ShowSimplifiedCars"], "On");
    EXPECT_EQ(stStored["USE_INTERLACED_VIDEO"], "On");
    // Ranges are fixed point with 16 fraction bits: index 1 stands for 370, stored as 370 * 65536
    // = 24248320.
    EXPECT_EQ(g_lVisibilityRange, 370 << 16);
    // Interlaced video, and 16-bit textures when no quality is stored.
    EXPECT_EQ(g_ulTrackOptions, 0x440u);
}

TEST_F(GraphicsDialogTest, ControlsDriveThePresetsTheCustomOptionsAndWhatOkStoresAndBinds)
{
    m_stTree.ini({{"VisualLevel", "High"}});
    // Bit 8 is one of the texture quality bits (mask 0x1C0). Choosing 32-bit textures must clear
    // it, which the exact 0x4C0 at the end shows.
    g_ulTrackOptions = 0x100;
    ASSERT_TRUE(Choose([&](HWND hDialog) {
        const int iPresetWidth = fn_iWidth(hDialog);
        // In the preset view, moving the detail bar applies the level at once: its boxes are
        // ticked and the distance bar follows to level + 1.
        w32::fn_vUserMoveTrackBar(hDialog, 1363, 0);
        EXPECT_EQ(fn_stCheckedBoxes(hDialog), k_a_stPresetChecks[0]);
        EXPECT_EQ(fn_lTrackBar(hDialog, 1364), 1);

        w32::fn_vUserClickButton(hDialog, 1301);
        EXPECT_EQ(iPresetWidth, fn_iWidth(hDialog) / 2);
        // The preset level has no say while the custom options are open, so its track bar is
        // disabled.
        EXPECT_FALSE(fn_bDetailEnabled(hDialog));
        // Starting from Low, this ticks interlaced video (42051) and chrome (1667) and clears
        // simplified cars (1680). Returning to the presets must undo the last two but keep the
        // first, which is a screen option.
        for (int iId : {42051, 1667, 1680})
            w32::fn_vUserClickButton(hDialog, iId);
        w32::fn_vUserMoveTrackBar(hDialog, 1364, 3);

        // Back to the presets and out again: the track bar's level applies.
        w32::fn_vUserClickButton(hDialog, 1301);
        EXPECT_EQ(fn_iWidth(hDialog), iPresetWidth);
        EXPECT_TRUE(fn_bDetailEnabled(hDialog));
        // The 3 set in the custom view is dropped for the distance of level 0, which is 1.
        EXPECT_EQ(fn_lTrackBar(hDialog, 1364), 1);
        std::set<int> stExpected = k_a_stPresetChecks[0];
        stExpected.insert(42051);
        EXPECT_EQ(fn_stCheckedBoxes(hDialog), stExpected);
        // The changes are made again in the custom view, and this time OK is pressed there, so
        // they are what gets stored.
        w32::fn_vUserClickButton(hDialog, 1301);
        w32::fn_vUserClickButton(hDialog, 1667);
        w32::fn_vUserMoveTrackBar(hDialog, 1364, 3);

        // Texture quality, renderer and resolution are picked by position in their lists, and the
        // same positions are what OK stores: 2, 4 and 5.
        w32::fn_vUserSelectItem(hDialog, 1096, 2);
        w32::fn_vUserSelectItem(hDialog, 1002, 4);
        w32::fn_vUserSelectItem(hDialog, 1003, 5);
        w32::fn_vUserClickButton(hDialog, IDOK);
    }));

    // Keeps the keys in file order, since the order of writing is part of what is checked here.
    std::vector<std::string> a_szKeys;
    for (const auto& stLine : fn_a_stGraphicsLines(m_stTree.iniText()))
        a_szKeys.push_back(stLine.first);
    // The 25 option keys come first, then the two written after them: 27 lines in all, with no key
    // twice although VisualLevel was in the file already.
    std::vector<std::string> a_szExpected = k_a_szSavedKeys;
    a_szExpected.push_back("Resolution");
    a_szExpected.push_back("Renderer");
    EXPECT_EQ(a_szKeys, a_szExpected);

    auto stStored = Stored();
    EXPECT_EQ(stStored["VisualLevel"], "Custom");
    EXPECT_EQ(stStored["VisibilityRange"], "3");
    EXPECT_EQ(stStored["USE_INTERLACED_VIDEO"], "On");
    EXPECT_EQ(stStored["PLAYERCAR_ShowChrome"], "On");
    EXPECT_EQ(stStored["OTHERCARS_ShowSimplifiedCars"], "On");
    EXPECT_EQ(stStored["TextureSize"], "2");
    EXPECT_EQ(stStored["Resolution"], "5");
    EXPECT_EQ(stStored["Renderer"], "4");
    // Entry 4 is the second library's second adapter.
    EXPECT_EQ(g_h3DEngineDll, GetModuleHandleA("TesselBeta.dll"));
    // The adapter index counts within its library: list entry 4 less the three adapters of the
    // first library is 1.
    EXPECT_EQ(g_lAdapterIndex, 1);
    EXPECT_EQ(g_lScreenWidth, 1280);
    EXPECT_EQ(g_lScreenHeight, 1024);
    EXPECT_EQ(g_lVisibilityRange, 1000 << 16);
    // 32-bit textures (bits 6 and 7), interlaced video (bit 10); on the
    // player's car chrome and lights but no transparency.
    EXPECT_EQ(g_ulTrackOptions, 0x4C0u);
    // Chrome is 0x08 and the lights 0x10, together 0x18; transparency would add 0x20.
    EXPECT_EQ(g_ulPlayerCarOptions, 0x18u);
}

TEST_F(GraphicsDialogTest, EmptySelectionsAreStoredAsTheFirstChoice)
{
    m_stTree.ini({{"VisualLevel", "Medium"}, {"Renderer", "3"}, {"Resolution", "4"}, {"TextureSize", "2"}});
    // Two of the three texture bits are set in a pattern that is easy to recognise, so that any
    // write to them would show.
    g_ulTrackOptions = 0x140;
    ASSERT_TRUE(Choose([&](HWND hDialog) {
        // The stored positions are first seen selected. Only then does it mean anything that
        // clearing the lists changes what OK writes.
        EXPECT_EQ(SendDlgItemMessageA(hDialog, 1002, CB_GETCURSEL, 0, 0), 3);
        EXPECT_EQ(SendDlgItemMessageA(hDialog, 1003, CB_GETCURSEL, 0, 0), 4);
        EXPECT_EQ(SendDlgItemMessageA(hDialog, 1096, CB_GETCURSEL, 0, 0), 2);
        // Position -1 clears a list's selection, after which the list reports -1 as its current
        // item. OK has to turn that into 0 and not store it or use it as an index.
        for (int iId : {1002, 1003, 1096})
            SendDlgItemMessageA(hDialog, iId, CB_SETCURSEL, WPARAM(-1), 0);
    }));
    auto stStored = Stored();
    EXPECT_EQ(stStored["TextureSize"], "0");
    EXPECT_EQ(stStored["Resolution"], "0");
    EXPECT_EQ(stStored["Renderer"], "0");
    // Without a texture quality the bits stay as they were.
    EXPECT_EQ(g_ulTrackOptions & 0x1C0u, 0x140u);
    // The stored 0 is also the mode in use: the first resolution is 512 wide.
    EXPECT_EQ(g_lScreenWidth, 512);
}

TEST_F(GraphicsDialogTest, CancelBindsAndStoresNothing)
{
    m_stTree.ini({{"VisualLevel", "Low"}});
    EXPECT_FALSE(Choose([](HWND hDialog) { w32::fn_vUserClickButton(hDialog, IDCANCEL); }));
    // No library is bound and the adapter list made for the dialog is gone again.
    EXPECT_EQ(g_h3DEngineDll, nullptr);
    EXPECT_EQ(g_p_stAdapterChoice, nullptr);
    // The single line is the VisualLevel written by the test; OK would have left 27.
    EXPECT_EQ(fn_a_stGraphicsLines(m_stTree.iniText()).size(), 1u);
}

TEST_F(GraphicsDialogTest, TextsComeFromTheGameDictionary)
{
    // A small section with a few keys only. The "?" is its default text, shown by controls whose
    // key is absent.
    std::vector<tdstDicFixtureSection> a_stSections = {
        {"GROPTDG", "?", {{"TITLE", "Options"}, {"DRIVER", "Card"}, {"SHOESPR", "Sparks"}, {"CUSTOM", "Custom >>"},
                          {"ADVANC", "<< Presets"}, {"OK", "Go"}, {"FAR", "Far away"}}}};
    ASSERT_TRUE(fn_bWriteDictionaryFixture(std::filesystem::current_path(), "English", "DIC_GAM", "Game", a_stSections));
    fn_vInitDataLayer();
    // Taken once the data layer is up and put back after it is closed, so that TearDown runs from
    // the same directory.
    const auto stCurrent = std::filesystem::current_path();
    // Has to be read before the dialog opens, as the controls take their texts from this global
    // dictionary.
    ASSERT_TRUE(fn_bReadDictionnaryBin(&g_stGameDictionnary, "DIC_GAM"));
    m_stTree.ini({{"VisualLevel", "High"}});
    ASSERT_TRUE(Choose([&](HWND hDialog) {
        char szCaption[128] = "";
        GetWindowTextA(hDialog, szCaption, sizeof szCaption);
        // The caption is the game's name, a dash and the TITLE text.
        EXPECT_STREQ(szCaption, "Dashmoor - Options");
        EXPECT_EQ(fn_szText(hDialog, 1147), "Card");
        // One key serves the same option of both cars: 1664 is the player's box and 1670 the other
        // cars'.
        EXPECT_EQ(fn_szText(hDialog, 1664), "Sparks");
        EXPECT_EQ(fn_szText(hDialog, 1670), "Sparks");
        EXPECT_EQ(fn_szText(hDialog, 1), "Go");
        EXPECT_EQ(fn_szText(hDialog, 1437), "Far away");
        EXPECT_EQ(fn_szText(hDialog, 1693), "?"); // the section's default for a missing key
        // The button's text names the view it leads to, so it changes with each press.
        EXPECT_EQ(fn_szText(hDialog, 1301), "Custom >>");
        w32::fn_vUserClickButton(hDialog, 1301);
        EXPECT_EQ(fn_szText(hDialog, 1301), "<< Presets");
    }));
    fn_vFreeDictionnary(&g_stGameDictionnary);
    fn_vCloseDataLayer();
    std::filesystem::current_path(stCurrent);
}

// The default data set's own texts: every labelled control of the dialog,
// in both its modes, reads a text of its own, never the section's default.
TEST_F(GraphicsDialogTest, TheDefaultDataSetLabelsEveryControl)
{
    const std::vector<tdstDicFixtureSection> a_stSections = fn_a_stGameDialogDictionarySections();
    ASSERT_TRUE(fn_bWriteDictionaryFixture(std::filesystem::current_path(), "English", "DIC_GAM", "Game", a_stSections));
    fn_vInitDataLayer();
    const auto stCurrent = std::filesystem::current_path();
    ASSERT_TRUE(fn_bReadDictionnaryBin(&g_stGameDictionnary, "DIC_GAM"));
    // Asking for a key that is not there yields the section's default, whatever it is, so the test
    // does not depend on its wording.
    const std::string szDefault = fn_szGetDictionnaryText(&g_stGameDictionnary, "GROPTDG", "NOTAKEY");
    std::vector<int> a_iLabelled = {1, 2, 1147, 1659, 1693, 1429, 1421, 1422, 1423, 1434,
                                    1435, 1430, 1431, 1432, 1433, 1436, 1437, 1301};
    // The 18 labels and buttons above and the 21 check boxes make 39 controls to look at.
    a_iLabelled.insert(a_iLabelled.end(), std::begin(k_a_iCheckBoxes), std::end(k_a_iCheckBoxes));
    m_stTree.ini({{"VisualLevel", "High"}});
    ASSERT_TRUE(Choose([&](HWND hDialog) {
        char szCaption[128] = "";
        GetWindowTextA(hDialog, szCaption, sizeof szCaption);
        EXPECT_STREQ(szCaption, "Dashmoor - Graphic options");
        // The click at the end of each pass changes the view: the first pass reads the presets,
        // the second the custom options, and the dialog is back in the presets when OK stores.
        for (int iPass = 0; iPass < 2; ++iPass) {
            std::set<std::string> stTexts;
            for (int iId : a_iLabelled) {
                const std::string szText = fn_szText(hDialog, iId);
                EXPECT_FALSE(szText.empty()) << iId;
                EXPECT_NE(szText, szDefault) << iId << " shows the placeholder";
                stTexts.insert(szText);
            }
            // Sparks, chrome and the like label both cars' boxes alike.
            EXPECT_GE(stTexts.size(), 30u);
            w32::fn_vUserClickButton(hDialog, 1301);
        }
    }));
    fn_vFreeDictionnary(&g_stGameDictionnary);
    fn_vCloseDataLayer();
    std::filesystem::current_path(stCurrent);
}

// A person at the host: each box shown is kept, and answered with the
// button whose text is the next one in the script (an empty script, or a
// text no button has, answers nothing: the host has nobody to ask).
struct ScriptedPerson : w32::tdstHostBackend {
    // Holds copies of the texts, because the boxes are examined after the dialog has closed.
    struct Box {
        std::string szCaption, szText;
        std::vector<std::string> a_szButtons;
    };
    std::vector<std::string> a_szPress;
    size_t ulNext = 0;
    std::vector<Box> a_stBoxes;
    void fn_vPresent(HWND, const void*, int, int, int, w32::ePixelFormat) override {}
    int fn_iShowBox(const w32::tdstHostBox& stBox) override
    {
        Box stShown{stBox.szCaption, stBox.szText, {}};
        for (const auto& stButton : stBox.a_stButtons) stShown.a_szButtons.push_back(stButton.szText);
        a_stBoxes.push_back(stShown);
        // With the script used up the answer is 0, no button, as from a host with nobody at it.
        if (ulNext >= a_szPress.size()) return 0;
        // Each box takes one entry of the script, even if no button matches, so entry n answers
        // box n and the indexes into a_stBoxes below can be read off the script.
        const std::string& szPress = a_szPress[ulNext++];
        for (const auto& stButton : stBox.a_stButtons)
            if (stButton.szText == szPress) return stButton.iId;
        // Does not stop the test: the failure names the box that was shown, and the dialog goes on
        // as if unanswered.
        ADD_FAILURE() << "no button " << szPress << " in " << stBox.szCaption << ": " << stBox.szText;
        return 0;
    }
};

// The dialog as a person at a desktop meets it, through the host's boxes
// with the default data set's words: the resolution, detail, distance and
// driver are chosen, "Custom >>" shows the visual options and their boxes
// tick (a box holds eight buttons: more come behind "More..."), OK stores
// and binds the choice; Cancel ends it with nothing chosen.
TEST_F(GraphicsDialogTest, APersonChoosesEverythingThroughTheHostsBoxes)
{
    // No dialog driver is installed in this test, so the dialog is answered by the host's boxes
    // and not by code acting on its controls.
    ASSERT_TRUE(fn_bWriteDictionaryFixture(std::filesystem::current_path(), "English", "DIC_GAM", "Game",
                                           fn_a_stGameDialogDictionarySections()));
    fn_vInitDataLayer();
    const auto stCurrent = std::filesystem::current_path();
    ASSERT_TRUE(fn_bReadDictionnaryBin(&g_stGameDictionnary, "DIC_GAM"));
    // These three button texts are read from the dictionary and so stay in step with the data
    // set's words.
    const std::string szCustom = fn_szGetDictionnaryText(&g_stGameDictionnary, "GROPTDG", "CUSTOM");
    const std::string szOk = fn_szGetDictionnaryText(&g_stGameDictionnary, "GROPTDG", "OK");
    const std::string szCancel = fn_szGetDictionnaryText(&g_stGameDictionnary, "GROPTDG", "CANCEL");
    m_stTree.ini({{"VisualLevel", "High"}});

    auto p_stPerson = std::make_shared<ScriptedPerson>();
    // By box number: 0 to 6 alternate between the main box and a choice, and box 6 takes Custom.
    // Box 7 is the main box with the visual options, 8 and 9 the player's car before and after
    // ticking chrome, 10 the main box again and 11 its further buttons. Box 12 is the distance and
    // 13 takes OK.
    p_stPerson->a_szPress = {"Resolution...", "800x600", "Graphic details...", "Low", "Driver...", "Beta 1",
                             szCustom, "Player's car...", "Show chrome", "Done", "More...", "Clipping distance...",
                             "4 of 4 (Far)", szOk};
    w32::fn_vSetHostBackend(p_stPerson);
    const bool bChosen = fn_bChooseRendererAndMode();
    // The host is removed before the first assertion that can end the test, so that a failure does
    // not leave the scripted person in place for later tests.
    w32::fn_vSetHostBackend(nullptr);
    ASSERT_TRUE(bChosen);
    // Fourteen entries need fourteen boxes; this also keeps the indexes used below within the
    // list.
    ASSERT_GE(p_stPerson->a_stBoxes.size(), 14u);
    for (const ScriptedPerson::Box& stBox : p_stPerson->a_stBoxes)
        EXPECT_LE(stBox.a_szButtons.size(), w32::k_ulHostBoxMaxButtons) << "more come behind More...";
    const ScriptedPerson::Box& stFirst = p_stPerson->a_stBoxes[0];
    EXPECT_EQ(stFirst.szCaption, "Dashmoor - Graphic options");
    // With no keys but the level in the file, these are the defaults. The resolution starts at
    // 640x480, which is not the first of the list.
    for (const char* szLine : {"Resolution: 640x480", "Graphic details: High", "Driver: Alpha 0", "Texture quality: 16 Bits"})
        EXPECT_NE(stFirst.szText.find(szLine), std::string::npos) << szLine << " in\n" << stFirst.szText;
    EXPECT_EQ(stFirst.szText.find("Player's car"), std::string::npos) << "the visual options wait for Custom";
    const ScriptedPerson::Box& stCustom = p_stPerson->a_stBoxes[7];
    // The chosen level is still shown, but marked as not in effect while the custom options are
    // on.
    EXPECT_NE(stCustom.szText.find("Graphic details: Low (not now)"), std::string::npos) << stCustom.szText;
    // The box counts from one and the key from zero: Low's stored 1 reads "2 of 4", and "4 of 4
    // (Far)" is stored as 3.
    EXPECT_NE(stCustom.szText.find("Clipping distance: 2 of 4"), std::string::npos) << stCustom.szText;
    EXPECT_NE(p_stPerson->a_stBoxes[8].szText.find("[ ] Show chrome"), std::string::npos) << "off at Low";
    EXPECT_NE(p_stPerson->a_stBoxes[9].szText.find("[x] Show chrome"), std::string::npos);

    auto stStored = Stored();
    EXPECT_EQ(stStored["Resolution"], "3");
    // "Beta 1" is the second adapter of the second library: 3 + 1 = 4.
    EXPECT_EQ(stStored["Renderer"], "4");
    EXPECT_EQ(stStored["VisualLevel"], "Custom");
    EXPECT_EQ(stStored["VisibilityRange"], "3");
    EXPECT_EQ(stStored["PLAYERCAR_ShowChrome"], "On");
    // The file said High, which has skid marks on. Off shows that the custom options start from
    // the level picked in the dialog, here Low.
    EXPECT_EQ(stStored["PLAYERCAR_ShowSkidMarks"], "Off") << "the Low preset's";
    EXPECT_EQ(g_lScreenWidth, 800);
    // Frees the renderer bound by OK, so that the null handle checked after Cancel shows that
    // nothing was bound there.
    fn_vFree3DEngineDll();

    // Escape on a choice's box changes nothing; Cancel chooses nothing.
    p_stPerson = std::make_shared<ScriptedPerson>();
    p_stPerson->a_szPress = {"Resolution...", "Back", szCancel};
    w32::fn_vSetHostBackend(p_stPerson);
    EXPECT_FALSE(fn_bChooseRendererAndMode());
    w32::fn_vSetHostBackend(nullptr);
    // The main box, the resolution box left by "Back", and the main box again, where Cancel ends
    // it.
    EXPECT_EQ(p_stPerson->a_stBoxes.size(), 3u);
    EXPECT_EQ(g_h3DEngineDll, nullptr);
    EXPECT_EQ(Stored()["Resolution"], "3") << "as the first choice left it";

    fn_vFreeDictionnary(&g_stGameDictionnary);
    fn_vCloseDataLayer();
    std::filesystem::current_path(stCurrent);
}

} // namespace

namespace {

// The game's own Glide renderers, as the build stages them: both listed,
// each with its one adapter, and the dialog binds the Glide 2 one.
TEST_F(GraphicsDialogTest, BothGlideRenderersAreListedAndTesselHeronIsChosen)
{
    // Both renderers are staged together with the Glide libraries.
    for (const char* szName : {"TesselFalcon.dll", "TesselHeron.dll", "glide3x.dll", "glide2x.dll"})
        m_stTree.addStaged(szName);
    // TesselAlpha and TesselBeta (three adapters each) sort before them.
    ASSERT_EQ(fn_lListRendererAdapters(), 8);
    // Entries 0 to 5 are the six test adapters, so the two Glide renderers with one each take 6
    // and 7 and make up the eight. The Glide libraries themselves add no entry.
    EXPECT_STREQ(g_p_stAdapterChoice->a_stEntry[6].szFileName, "TesselFalcon.dll");
    EXPECT_STREQ(g_p_stAdapterChoice->a_stEntry[6].szAdapterName, "3Dfx2 renderer (3dfx2 graphics cards)");
    EXPECT_STREQ(g_p_stAdapterChoice->a_stEntry[7].szFileName, "TesselHeron.dll");
    EXPECT_STREQ(g_p_stAdapterChoice->a_stEntry[7].szAdapterName, "3Dfx renderer (3dfx graphics cards)");
    ASSERT_TRUE(Choose([&](HWND hDialog) {
        w32::fn_vUserSelectItem(hDialog, 1002, 7);
        w32::fn_vUserClickButton(hDialog, IDOK);
    }));
    EXPECT_EQ(Stored()["Renderer"], "7");
    ASSERT_NE(g_h3DEngineDll, nullptr);
    EXPECT_EQ(g_h3DEngineDll, GetModuleHandleA("TesselHeron.dll"));
    // Entry 7 of the list is adapter 0 of its own library.
    EXPECT_EQ(g_lAdapterIndex, 0);
}

} // namespace
