// tests/e2e/readme_directions_test.cpp — the README's keys to the menu
// pages, pressed as printed into one game: each row's keys from the main
// page (after the keys of the row it starts from), the page they reach read
// off the frame the game then presents (its title, or the highlighted
// line), then Escape back to the main page; last QUIT ends the game.
#include "fixture_tree.h"
#include "menu_text.h"
#include "ppm_reader.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef DM_README
#error "DM_README must name the README"
#endif

namespace readme_directions_test {

namespace {

struct tdstDirection {
    std::string szRow;                 // the row as printed
    std::string szTitle;               // the page's title, or the line's label
    bool bLine = false;                // a line of the page it starts from
    std::string szFrom;                // "main", or the page of an earlier row
    std::vector<std::string> a_szKeys; // scan codes, one a key press
};

std::string fn_szTrim(const std::string& sz)
{
    const size_t ulBegin = sz.find_first_not_of(' ');
    return ulBegin == std::string::npos ? "" : sz.substr(ulBegin, sz.find_last_not_of(' ') - ulBegin + 1);
}

// "Down five times" and the like: the key's scan code that many times;
// false for words that are no key.
bool fn_bParseKeys(const std::string& szItem, std::vector<std::string>& a_szKeys)
{
    static const std::map<std::string, std::string> k_mapKeys = {{"Up", "C8"},    {"Down", "D0"},  {"Left", "CB"},
                                                                  {"Right", "CD"}, {"Enter", "1C"}, {"Escape", "01"}};
    static const std::map<std::string, int> k_mapTimes = {{"", 1},        {"once", 1},        {"twice", 2},
                                                          {"three times", 3}, {"four times", 4}, {"five times", 5},
                                                          {"six times", 6},  {"seven times", 7}, {"eight times", 8}};
    const std::string sz = fn_szTrim(szItem);
    const size_t ulSpace = sz.find(' ');
    const auto itKey = k_mapKeys.find(sz.substr(0, ulSpace));
    const auto itTimes = k_mapTimes.find(ulSpace == std::string::npos ? "" : sz.substr(ulSpace + 1));
    if (itKey == k_mapKeys.end() || itTimes == k_mapTimes.end()) return false;
    a_szKeys.insert(a_szKeys.end(), size_t(itTimes->second), itKey->second);
    return true;
}

// The table between the README's directions markers.
std::vector<tdstDirection> fn_a_stDirections(std::string& szError)
{
    std::ifstream stIn(DM_README);
    std::stringstream stText;
    stText << stIn.rdbuf();
    const std::string szReadme = stText.str();
    const std::string szBegin = "<!-- menu directions: begin -->", szEnd = "<!-- menu directions: end -->";
    const size_t ulBegin = szReadme.find(szBegin), ulEnd = szReadme.find(szEnd);
    if (ulBegin == std::string::npos || ulEnd == std::string::npos || ulEnd < ulBegin) {
        szError = "no directions between the markers";
        return {};
    }
    std::istringstream stLines(szReadme.substr(ulBegin + szBegin.size(), ulEnd - ulBegin - szBegin.size()));
    std::vector<tdstDirection> a_st;
    std::string szLine;
    while (std::getline(stLines, szLine)) {
        if (szLine.rfind("| ", 0) != 0 || szLine.rfind("| page ", 0) == 0) continue;
        std::vector<std::string> a_szCells;
        std::istringstream stCells(szLine.substr(1));
        for (std::string szCell; std::getline(stCells, szCell, '|');) a_szCells.push_back(fn_szTrim(szCell));
        if (a_szCells.size() < 3) {
            szError = "a row without its three cells: " + szLine;
            return {};
        }
        tdstDirection st;
        st.szRow = szLine;
        std::string szPage = fn_szTrim(a_szCells[0].substr(0, a_szCells[0].find(" (")));
        if (szPage.rfind("the ", 0) == 0 && szPage.size() > 9 && szPage.compare(szPage.size() - 5, 5, " line") == 0) {
            st.bLine = true;
            szPage = szPage.substr(4, szPage.size() - 9);
        }
        st.szTitle = szPage;
        st.szFrom = a_szCells[1];
        if (st.szFrom != "main") {
            const tdstDirection* p_stFrom = nullptr;
            for (const tdstDirection& stEarlier : a_st)
                if (!stEarlier.bLine && stEarlier.szTitle == st.szFrom) p_stFrom = &stEarlier;
            if (!p_stFrom) {
                szError = "a row from a page no earlier row reaches: " + szLine;
                return {};
            }
            st.a_szKeys = p_stFrom->a_szKeys;
        }
        std::istringstream stKeys(a_szCells[2]);
        for (std::string szItem; std::getline(stKeys, szItem, ',');)
            if (!fn_bParseKeys(szItem, st.a_szKeys)) {
                szError = "keys the test does not know (\"" + szItem + "\") in: " + szLine;
                return {};
            }
        a_st.push_back(st);
    }
    if (a_st.empty()) szError = "no rows";
    return a_st;
}

// Presented frames: after the loading picture's frames (a key pressed
// during them cuts them short) the main page shows from frame 27 on and
// takes keys from k_lFirst (a key shows two frames later); each row has
// k_lPeriod frames: its keys (a frame down, a frame up), the frame read at
// k_lLook, then Escape back to the main page from k_lBack on.
constexpr int32_t k_lFirst = 32, k_lMaxKeys = 14, k_lLook = 2 * k_lMaxKeys + 3, k_lBack = k_lLook + 3;
constexpr int32_t k_lPeriod = k_lBack + 2 * 4 + 4;

bool fn_bHighlightBand(const tdstPpmPicture& st, int32_t lRow)
{
    const tdstRgb c = fn_stRgb(st.Pixel(k_lMenuItemLeft + 4, k_lMenuItemTop + lRow * k_lMenuItemPitch + 2));
    return c.r > 180 && c.g > 90 && c.g < 150 && c.b < 60;
}

} // namespace

TEST(MenuDirections, EveryReadmeDirectionReachesItsPage)
{
    std::string szError;
    const std::vector<tdstDirection> a_stDirections = fn_a_stDirections(szError);
    ASSERT_FALSE(a_stDirections.empty()) << szError;

    std::string szKeys;
    auto fn_vPress = [&](int32_t lFrame, const std::string& szKey) {
        szKeys += std::to_string(lFrame) + " " + szKey + "; " + std::to_string(lFrame + 1) + " -" + szKey + "; ";
    };
    int32_t lRowStart = k_lFirst;
    for (const tdstDirection& st : a_stDirections) {
        ASSERT_LE(int32_t(st.a_szKeys.size()), k_lMaxKeys) << st.szRow;
        int32_t lOpened = 0;
        for (size_t i = 0; i < st.a_szKeys.size(); ++i) {
            fn_vPress(lRowStart + 2 * int32_t(i), st.a_szKeys[i]);
            lOpened += st.a_szKeys[i] == "1C" || st.a_szKeys[i] == "01";
        }
        ASSERT_LE(lOpened, 4) << st.szRow;
        for (int32_t i = 0; i < lOpened; ++i) fn_vPress(lRowStart + k_lBack + 2 * i, "01");
        lRowStart += k_lPeriod;
    }
    // QUIT, then QUIT GAME.
    fn_vPress(lRowStart, "01");
    fn_vPress(lRowStart + 2, "1C");

    FixtureTree stTree;
    tdstRunOptions stOptions = stTree.presentingOnSoftwareBoard();
    const std::filesystem::path frames = stTree.root() / "frames";
    stOptions.mEnvSet.insert({{"DASHMOOR_FRAME_CLOCK", "10"},
                              {"DASHMOOR_MENU_TIME_LIMIT", "60000"},
                              {"DASHMOOR_KEYS_AT_FRAME", szKeys},
                              {"DASHMOOR_DUMP_SWAPS", std::to_string(k_lFirst + k_lLook) + "-" + std::to_string(lRowStart) +
                                                          "/" + std::to_string(k_lPeriod)}});
    stOptions.timeLimit = std::chrono::milliseconds(120000);
    const tdstRunResult stResult = stTree.run("release", stOptions);
    ASSERT_FALSE(stResult.bTimedOut) << stResult.szStderr;
    EXPECT_EQ(stResult.iExitCode, 0) << "QUIT, then Enter, ends the game\n" << stResult.szStderr;

    for (size_t i = 0; i < a_stDirections.size(); ++i) {
        const tdstDirection& st = a_stDirections[i];
        SCOPED_TRACE(st.szRow);
        const int32_t lFrame = k_lFirst + int32_t(i) * k_lPeriod + k_lLook;
        const tdstPpmPicture stFrame = fn_stReadPpm(frames / ("swap-" + std::to_string(lFrame) + ".ppm"));
        ASSERT_TRUE(stFrame.bOk) << stFrame.szError;
        std::string szUpper;
        for (char c : st.szTitle) szUpper += char(std::toupper(static_cast<unsigned char>(c)));
        if (!st.bLine) {
            EXPECT_EQ(fn_szMenuTitle(stFrame), szUpper);
            continue;
        }
        int32_t lHighlighted = -1;
        for (int32_t lRow = 0; lRow < 12; ++lRow)
            if (fn_bHighlightBand(stFrame, lRow)) lHighlighted = lRow;
        ASSERT_GE(lHighlighted, 0) << "no line highlighted";
        EXPECT_EQ(fn_szMenuRowLabel(stFrame, lHighlighted), szUpper);
    }
}

} // namespace readme_directions_test
