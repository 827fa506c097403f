// tests/layering/layering_test.cpp — every folder includes, links and calls
// only its own room and those below, as CMake and the linker really see it:
// the tree is configured again in a temporary folder for CMake's model, the
// compiler's dependency lists are read from this build's record and the
// symbols from this build's libraries, static and shared.
// DM_LAYERING_REPORT=1 prints every violation instead of the first of each kind.
#include "layering_check.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The rooms, lowest first: the folders on one line are one room and may
// reach each other; a room reaches only the rooms on the lines before it.
const std::vector<std::string> k_a_szBelowTheGame = {
    "platform",
    "base",
    "render snd/src netlib",
    "world",
};
// The game's own rooms: the game base (memory, menu engine binding, loading
// picture, frame state), the race (cars, collisions, rules, opponents,
// set-up, controls, race sounds, loaders), the HUD and menu views, network
// play, the game program.
const std::vector<std::string> k_a_szGameRooms = {
    "gamebase",
    "race",
    "ui",
    "multiplayer",
    "core",
};
const std::vector<std::string> k_a_szAboveTheGame = {
    "tools bench tests fuzz",
};
// Inside the race, the same rule for its folders: the routes below the cars
// that drive on them, the cars below the computer drivers, and those below
// the control step that drives each car by the computer drivers or the
// player's controls.
const tdstLayerTable k_a_a_szRaceFolders = {{"race/routes"}, {"race/car"}, {"race/ai"}, {"race/control"}};
// The race's door: the rooms above reach it only through its face; its
// tests, benches, tools and fuzzers may reach all of it.
const std::vector<tdstLayeringDoor> k_a_stRaceDoor = {{"race", "race/face", {"tests", "bench", "tools", "fuzz"}}};

tdstLayerTable fn_a_a_szTreeTable()
{
    tdstLayerTable a_a_szRooms;
    for (const auto* pa_szPart : {&k_a_szBelowTheGame, &k_a_szGameRooms, &k_a_szAboveTheGame})
        for (const std::string& szLine : *pa_szPart) {
            std::istringstream stWords(szLine);
            a_a_szRooms.emplace_back(std::istream_iterator<std::string>(stWords), std::istream_iterator<std::string>());
        }
    return a_a_szRooms;
}

bool fn_bInTheGame(int iRoom)
{
    const int iFirst = int(k_a_szBelowTheGame.size());
    return iRoom >= iFirst && iRoom < iFirst + int(k_a_szGameRooms.size());
}

struct TreeCheck {
    TempDir stTemp{"layering"};
    tdstCMakeModel stModel;
    tdstLayeringResult stResult;
};

// Configured from this build's cache, so the model has the same options,
// the same targets and the same packages found.
const TreeCheck& fn_stTreeCheck()
{
    static TreeCheck s_stCheck;
    static const bool s_bDone = [] {
        tdstConfigureTools stTools;
        stTools.cmake = DM_CMAKE_COMMAND;
        stTools.seedBuildDir = DM_BINARY_DIR;
        s_stCheck.stModel = fn_stConfigureModel(DM_SOURCE_DIR, s_stCheck.stTemp / "build", stTools);
        s_stCheck.stResult = fn_stCheckLayering(s_stCheck.stModel, fn_a_a_szTreeTable(), DM_BINARY_DIR,
                                                  {DM_NM, fn_ninjaOf(DM_CMAKE_GENERATOR, DM_MAKE_PROGRAM)}, k_a_a_szRaceFolders,
                                                  k_a_stRaceDoor);
        return true;
    }();
    (void)s_bDone;
    return s_stCheck;
}

std::string fn_szReportOf(const std::vector<tdstLayeringViolation>& a_stViolations)
{
    const bool bAll = fn_bReportEveryViolation();
    std::string szReport = fn_szLayeringReport(a_stViolations, bAll ? -1 : 12);
    if (a_stViolations.empty()) return szReport;
    if (!bAll) szReport += "(DM_LAYERING_REPORT=1 prints every one)\n";
    szReport += "the rooms:\n";
    const tdstLayerTable a_a_szRooms = fn_a_a_szTreeTable();
    for (size_t i = 0; i < a_a_szRooms.size(); ++i) {
        szReport += "  " + std::to_string(i) + (fn_bInTheGame(int(i)) ? " (game)" : "") + ":";
        for (const std::string& szFolder : a_a_szRooms[i]) szReport += " " + szFolder;
        szReport += "\n";
    }
    return szReport;
}

std::vector<tdstLayeringViolation> fn_a_stViolations(bool bInTheGame)
{
    std::vector<tdstLayeringViolation> a_stFound;
    for (const tdstLayeringViolation& st : fn_stTreeCheck().stResult.a_stViolations) {
        // The libraries of one game room may call each other both ways;
        // below the game a circle hides which library stands below.
        if (st.bWithinOneRoom && fn_bInTheGame(st.iRoom)) continue;
        if (fn_bInTheGame(st.iRoom) == bInTheGame) a_stFound.push_back(st);
    }
    return a_stFound;
}

} // namespace

TEST(Layering, EverySourceFolderHasARoom)
{
    std::set<std::string> setWithout;
    for (const std::string& szFile : fn_a_szTreeFiles(DM_SOURCE_DIR, DM_BINARY_DIR)) {
        const std::string szExt = fs::path(szFile).extension().string();
        if ((szExt == ".h" || szExt == ".cpp" || szExt == ".c") && fn_iRoomOf(fn_a_a_szTreeTable(), szFile) < 0)
            setWithout.insert(fs::path(szFile).parent_path().generic_string());
    }
    std::string szList;
    for (const std::string& sz : setWithout) szList += "  " + sz + "\n";
    EXPECT_TRUE(setWithout.empty()) << "folders missing from the table of rooms:\n" << szList;
}

// Below the game (and above it), nothing includes, links or calls up, and
// no libraries tie round in a circle.
TEST(Layering, NothingOutsideTheGameReachesUp)
{
    const TreeCheck& stCheck = fn_stTreeCheck();
    EXPECT_TRUE(stCheck.stResult.a_szUnread.empty())
        << "libraries not built, or what could not be read: " << ::testing::PrintToString(stCheck.stResult.a_szUnread);
    const std::vector<tdstLayeringViolation> a_stFound = fn_a_stViolations(false);
    EXPECT_TRUE(a_stFound.empty()) << "outside the game:\n" << fn_szReportOf(a_stFound);
}

// Inside the game, each room reaches only itself and the rooms before it in
// the table, the race's ordered folders likewise, the rooms above the race
// only its face, and libraries tie round only inside one room.
TEST(Layering, TheGameRoomsStandInOrder)
{
    const std::vector<tdstLayeringViolation> a_stFound = fn_a_stViolations(true);
    EXPECT_TRUE(a_stFound.empty()) << "in the game:\n" << fn_szReportOf(a_stFound);
}

TEST(Layering, TheCheckSeesTheTree)
{
    // A check that found nothing to read would pass for the wrong reason.
    const TreeCheck& stCheck = fn_stTreeCheck();
    const tdstCMakeModel& stModel = stCheck.stModel;
    EXPECT_GT(stCheck.stResult.iFilesScanned, 100);
    EXPECT_GT(stCheck.stResult.iArchivesRead, 20);
    EXPECT_GT(stCheck.stResult.iSharedLibrariesRead, 10);
    EXPECT_GT(stCheck.stResult.iUnitsRead, 300);
    EXPECT_GT(stCheck.stResult.ulSymbolsRead, 1000u);
    const tdstModelTarget* pstData = stModel.fn_pFind("base_data");
    ASSERT_NE(pstData, nullptr);
    EXPECT_EQ(pstData->szFolder, "base/data");
    EXPECT_FALSE(pstData->archive.empty());
    const tdstModelTarget* pstCore = stModel.fn_pFind("core");
    ASSERT_NE(pstCore, nullptr);
    EXPECT_EQ(std::count(pstCore->a_szLinks.begin(), pstCore->a_szLinks.end(), "race"), 1);
    auto fn_bReads = [&](const char* szTarget, const char* szFolder) {
        const tdstModelTarget* pstTarget = stModel.fn_pFind(szTarget);
        if (!pstTarget) return false;
        for (const auto& a_stGroup : pstTarget->a_a_stIncludeGroups)
            for (const tdstModelInclude& stInclude : a_stGroup)
                if (stInclude.folder == fs::path(DM_SOURCE_DIR) / szFolder) return true;
        return false;
    };
    // Include folders given by a generator expression in a loop, and by
    // linking a header-only library, are seen.
    EXPECT_TRUE(fn_bReads("racesound_bench", "race/car/behaviour"));
    EXPECT_TRUE(fn_bReads("base_data", "platform/byteio"));
    // The race's door: the rooms above read its face and nothing else of it.
    EXPECT_TRUE(fn_bReads("core", "race/face"));
    EXPECT_FALSE(fn_bReads("core", "race/car"));
    EXPECT_TRUE(fn_bReads("race_tests", "race/car"));

    const tdstLayerTable a_a_szRooms = fn_a_a_szTreeTable();
    EXPECT_EQ(fn_iRoomOf(a_a_szRooms, "platform/byteio/byteio.h"), 0);
    EXPECT_LT(fn_iRoomOf(a_a_szRooms, "platform/win32"), fn_iRoomOf(a_a_szRooms, "base/data"));
    EXPECT_LT(fn_iRoomOf(a_a_szRooms, "world/enginedll.cpp"), fn_iRoomOf(a_a_szRooms, "core/startup.cpp"));
    EXPECT_TRUE(fn_bInTheGame(fn_iRoomOf(a_a_szRooms, "race/car/dynamics/body.cpp")));
    EXPECT_LT(fn_iRoomOf(a_a_szRooms, "gamebase/menudll"), fn_iRoomOf(a_a_szRooms, "race/car"));
    EXPECT_LT(fn_iRoomOf(a_a_szRooms, "ui/pause.cpp"), fn_iRoomOf(a_a_szRooms, "core/scene"));
    EXPECT_FALSE(fn_bInTheGame(fn_iRoomOf(a_a_szRooms, "world")));
    EXPECT_FALSE(fn_bInTheGame(fn_iRoomOf(a_a_szRooms, "tools/dataset")));
}
