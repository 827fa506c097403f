// tests/core/release_test.cpp — the game program run whole, headless, on a
// fixture install tree: start-up into the menus and out again, the missing
// menu library, the second instance.
#include "dataset.h"
#include "dictionary_writer.h"
#include "elf_reader.h"
#include "fixture_tree.h"
#include "loading_writer.h"
#include "recording_renderer_path.h"
#include "stepped_race.h"
#include "tempdir.h"
#include "tga_reader.h"
#include "tree_links.h"
#include "win32_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <sys/inotify.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace release_test {

namespace {

// The install directory as the maker's INI holds it: a Windows path.
std::string fn_szWindowsPath(const std::filesystem::path& path)
{
    std::string szPath = path.string();
    for (char& cChar : szPath)
        if (cChar == '/')
            cChar = '\\';
    return szPath;
}

class ReleaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_ERR", "DIC_ERR", fn_a_stErrorDictionaryFixture());
        fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_GAM", "DIC_GAM",
                                   {{"GROPTDG", "Options", {{"TITLE", "Graphics"}}}});
        fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_MNU", "DIC_MNU",
                                   {{"MENU", "Menu", {{"PLAY", "Play"}}}});
        m_stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
        m_stTree.writeMachine("Quenby/Quenby.ini", "[DASHMOOR]\r\nDirectory=" + fn_szWindowsPath(m_stTree.root()) + "\r\n");
    }

    // Runs the game with a menu script; the calibration is given so the
    // start-up measures nothing.
    tdstRunResult fn_stRun(const std::string& szScript, std::vector<std::string> a_szArgs = {},
                           std::map<std::string, std::string> mEnv = {}) const
    {
        tdstRunOptions stOptions;
        stOptions.mEnvSet = std::move(mEnv);
        stOptions.a_szArgs = std::move(a_szArgs);
        stOptions.mEnvSet["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
        // Far beyond the run's own limit: only the script's quit request ends
        // a run in time, which shows the menus ran.
        stOptions.mEnvSet["DASHMOOR_MENU_TIME_LIMIT"] = "600000";
        if (!szScript.empty())
            stOptions.mEnvSet["DASHMOOR_MENU_SCRIPT"] = m_stTree.write("menu_script.txt", szScript).string();
        stOptions.timeLimit = std::chrono::milliseconds(60000);
        return m_stTree.run("release", stOptions);
    }

    FixtureTree m_stTree;
};

} // namespace

TEST_F(ReleaseTest, StartsIntoTheMenusAndQuitsOnTheScriptsRequest)
{
    const tdstRunResult stResult = fn_stRun("wait 3\npost 100002\nleave\n");
    EXPECT_FALSE(stResult.bTimedOut);
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    EXPECT_EQ(stResult.szStderr.find("Fatal"), std::string::npos) << stResult.szStderr;
    // The renderer choice ran and stored what it chose.
    std::ifstream stIni(m_stTree.root() / "DMR.ini");
    const std::string szIni((std::istreambuf_iterator<char>(stIni)), std::istreambuf_iterator<char>());
    EXPECT_NE(szIni.find("TRACK_ShowFog"), std::string::npos) << szIni;

    // The single-instance lock went with the first run.
    const tdstRunResult stAgain = fn_stRun("post 100002\nleave\n", {"-WONJOIN 10.0.0.1 -name Racer7 timegettime"});
    EXPECT_EQ(stAgain.iExitCode, 0) << stAgain.szStderr;
    EXPECT_EQ(stAgain.szStderr.find("already running"), std::string::npos);
}

TEST_F(ReleaseTest, WithoutTheMakersIniTheCurrentDirectoryIsTheInstallDirectory)
{
    std::filesystem::remove(m_stTree.machineDir() / "Quenby" / "Quenby.ini");
    const tdstRunResult stResult = fn_stRun("post 100002\nleave\n");
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
}

TEST_F(ReleaseTest, WithoutTheMenuLibraryItSaysSoAndEnds)
{
    m_stTree.remove("kvx/dll/menu.dll");
    const tdstRunResult stResult = fn_stRun("");
    EXPECT_EQ(stResult.iExitCode, 255);
    EXPECT_NE(stResult.szStderr.find("Cannot find file : kvx\\dll\\menu.dll"), std::string::npos) << stResult.szStderr;
}

TEST_F(ReleaseTest, SecondInstanceShowsRunningBox)
{
    // This test process is the first instance: it holds the game's lock in
    // the same machine folder.
    setenv("DASHMOOR_WINDOWS_DIR", m_stTree.machineDir().c_str(), 1);
    HANDLE hFirst = CreateMutexA(nullptr, TRUE, "Dashmoor");
    ASSERT_NE(hFirst, nullptr);
    const tdstRunResult stResult = fn_stRun("post 100002\nleave\n");
    CloseHandle(hFirst);
    unsetenv("DASHMOOR_WINDOWS_DIR");
    EXPECT_EQ(stResult.iExitCode, 0);
    EXPECT_NE(stResult.szStderr.find("Dashmoor is already running."), std::string::npos) << stResult.szStderr;
}

// With the machine folder unusable (a plain file) the lock cannot be made:
// each copy says so and stops, rather than two copies running at once.
TEST_F(ReleaseTest, AnUnusableSettingsFolderStopsEveryCopy)
{
    const std::filesystem::path machine = m_stTree.write("not_a_folder", "plain file");
    auto fn_stStart = [&] { return fn_stRun("wait 50\npost 100002\nleave\n", {}, {{"DASHMOOR_WINDOWS_DIR", machine.string()}}); };
    auto stFirst = std::async(std::launch::async, fn_stStart);
    auto stSecond = std::async(std::launch::async, fn_stStart);
    for (const tdstRunResult& stResult : {stFirst.get(), stSecond.get()}) {
        EXPECT_FALSE(stResult.bTimedOut);
        EXPECT_EQ(stResult.iExitCode, 255) << stResult.szStderr;
        EXPECT_NE(stResult.szStderr.find("Dashmoor cannot use its settings folder " + fn_szWindowsPath(machine)),
                  std::string::npos)
            << stResult.szStderr;
    }
}

TEST_F(ReleaseTest, AnInstallFolderThatIsNotThereIsNamed)
{
    const std::string szMissing = fn_szWindowsPath(m_stTree.root() / "gone");
    m_stTree.writeMachine("Quenby/Quenby.ini", "[DASHMOOR]\r\nDirectory=" + szMissing + "\r\n");
    const tdstRunResult stResult = fn_stRun("post 100002\nleave\n");
    EXPECT_EQ(stResult.iExitCode, 255) << stResult.szStderr;
    EXPECT_NE(stResult.szStderr.find("Dashmoor cannot find its install folder " + szMissing + "\\"), std::string::npos)
        << stResult.szStderr;
    EXPECT_EQ(stResult.szStderr.find("Direct3D or 3Dfx"), std::string::npos) << stResult.szStderr;
}

// With no install folder registered the game takes its own folder, never the
// current one: a folder someone else filled with a tree of libraries (each
// leaving a mark when loaded) is not run from. Without a tree in its own
// folder the game says where it looked and for what, once, and stops.
TEST_F(ReleaseTest, StartedFromElsewhereItRunsItsOwnTreeNeverOnePlantedInTheCurrentFolder)
{
    std::filesystem::remove(m_stTree.machineDir() / "Quenby" / "Quenby.ini");
    TempDir stElsewhere("dm-elsewhere");
    const std::filesystem::path mark = m_stTree.root().parent_path() / "planted.mark";
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(m_stTree.root())) {
        const std::string szExtension = stEntry.path().extension().string();
        if (szExtension != ".dll" && szExtension != ".DLL" && szExtension != ".so") continue;
        const std::filesystem::path planted = stElsewhere.path() / std::filesystem::relative(stEntry.path(), m_stTree.root());
        std::filesystem::create_directories(planted.parent_path());
        std::filesystem::copy_file(fn_szPlantedLibraryPath(), planted);
    }
    ASSERT_TRUE(std::filesystem::exists(stElsewhere.path() / "kvx/dll/menu.dll"));
    const std::set<std::string> setPlanted = fn_setTreeState(stElsewhere.path());
    tdstRunOptions stOptions;
    stOptions.workingDir = stElsewhere.path();
    stOptions.mEnvSet["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
    stOptions.mEnvSet["DM_PLANTED_MARK"] = mark.string();
    stOptions.mEnvSet["DASHMOOR_USER_DIR"] = (m_stTree.root().parent_path() / "player").string();
    stOptions.mEnvSet["DASHMOOR_MENU_SCRIPT"] = m_stTree.write("menu_script.txt", "post 100002\nleave\n").string();
    stOptions.timeLimit = std::chrono::milliseconds(60000);
    const tdstRunResult stFound = m_stTree.run("release", stOptions);
    EXPECT_EQ(stFound.iExitCode, 0) << stFound.szStderr;
    EXPECT_EQ(stFound.szStderr.find("Fatal"), std::string::npos) << stFound.szStderr;
    EXPECT_EQ(fn_setTreeState(stElsewhere.path()), setPlanted) << "nothing written in the current folder";

    m_stTree.remove("kvx/dll/menu.dll");
    const tdstRunResult stLost = m_stTree.run("release", stOptions);
    EXPECT_EQ(stLost.iExitCode, 255) << stLost.szStderr;
    const std::string szSaid = "Dashmoor cannot find its install folder: it looked in " +
                               fn_szWindowsPath(m_stTree.root()) + " (the program's folder) for kvx\\dll\\menu.dll.";
    EXPECT_NE(stLost.szStderr.find(szSaid), std::string::npos) << stLost.szStderr;
    EXPECT_EQ(stLost.szStderr.find("Cannot find file"), std::string::npos) << stLost.szStderr;
    EXPECT_FALSE(std::filesystem::exists(mark)) << "a planted library ran";
}

// Asked for help or its version the game answers before anything starts,
// with no display and nothing written; a word it does not read is named once
// and the game runs on.
TEST_F(ReleaseTest, HelpAndVersionAreAnsweredFirstAndStrayWordsAreNamedOnce)
{
    TempDir stElsewhere("dm-asked");
    for (const auto& [szWord, szAnswer] : {std::pair<std::string, std::string>{"--help", "usage: dashmoor"},
                                           {"-h", "usage: dashmoor"},
                                           {"--version", "dashmoor 1.1\n"}}) {
        SCOPED_TRACE(szWord);
        tdstRunOptions stOptions;
        stOptions.workingDir = stElsewhere.path();
        stOptions.a_szArgs = {szWord};
        stOptions.a_szEnvUnset = {"DASHMOOR_HOST", "DISPLAY", "WAYLAND_DISPLAY"};
        stOptions.mEnvSet["DASHMOOR_USER_DIR"] = (stElsewhere.path() / "player").string();
        const tdstRunResult stResult = m_stTree.run("release", stOptions);
        EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
        EXPECT_EQ(stResult.szStdout.find(szAnswer), 0u) << stResult.szStdout;
        EXPECT_EQ(stResult.szStderr, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(stElsewhere.path()));

    const tdstRunResult stRun = fn_stRun("post 100002\nleave\n", {"-bogus", "timegettime", "-name", "Ann", "-bogus", "x"});
    EXPECT_EQ(stRun.iExitCode, 0) << stRun.szStderr;
    const std::string szLine = "dashmoor: \"-bogus\" is not a word the game reads: it is ignored";
    const size_t ulAt = stRun.szStderr.find(szLine);
    EXPECT_NE(ulAt, std::string::npos) << stRun.szStderr;
    EXPECT_EQ(stRun.szStderr.find(szLine, ulAt + 1), std::string::npos) << stRun.szStderr;
    EXPECT_NE(stRun.szStderr.find("dashmoor: \"x\" is not a word"), std::string::npos) << stRun.szStderr;
    for (const char* szKnown : {"\"timegettime\"", "\"-name\"", "\"Ann\""})
        EXPECT_EQ(stRun.szStderr.find(szKnown), std::string::npos) << szKnown << stRun.szStderr;
}

// The graphics choice is stored in one write, and a start that changes
// nothing does not write at all: each write replaces the whole file.
TEST_F(ReleaseTest, TheSettingsFileIsWrittenOnceAndOnlyWhenItChanges)
{
    const int iWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(iWatch, 0);
    ASSERT_GE(inotify_add_watch(iWatch, m_stTree.root().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    auto fn_iWritesOfDmrIni = [&] {
        int iCount = 0;
        alignas(inotify_event) char a_cEvents[64 * 1024];
        for (;;) {
            const ssize_t lRead = read(iWatch, a_cEvents, sizeof a_cEvents);
            if (lRead <= 0)
                return iCount;
            for (ssize_t i = 0; i < lRead;) {
                const auto* p_stEvent = reinterpret_cast<const inotify_event*>(a_cEvents + i);
                if (p_stEvent->len && std::string(p_stEvent->name) == "DMR.ini")
                    ++iCount;
                i += ssize_t(sizeof(inotify_event) + p_stEvent->len);
            }
        }
    };
    const tdstRunResult stFirst = fn_stRun("post 100002\nleave\n");
    EXPECT_EQ(stFirst.iExitCode, 0) << stFirst.szStderr;
    EXPECT_EQ(fn_iWritesOfDmrIni(), 1);
    const std::string szStored = fn_szReadWholeFile(m_stTree.root() / "DMR.ini");
    EXPECT_NE(szStored.find("Renderer=0\r\n"), std::string::npos) << szStored;
    EXPECT_NE(szStored.find("TRACK_ShowFog="), std::string::npos) << szStored;
    EXPECT_NE(szStored.find("USE_INTERLACED_VIDEO="), std::string::npos) << szStored;

    const tdstRunResult stSecond = fn_stRun("post 100002\nleave\n");
    EXPECT_EQ(stSecond.iExitCode, 0) << stSecond.szStderr;
    EXPECT_EQ(fn_iWritesOfDmrIni(), 0);
    EXPECT_EQ(fn_szReadWholeFile(m_stTree.root() / "DMR.ini"), szStored);
    close(iWatch);
}

// Every program and library of the install tree finds the others through
// its own place ($ORIGIN) only; a copy of the tree runs where it lies.
TEST_F(ReleaseTest, ACopiedInstallTreeRunsFromWhereItLies)
{
    int iElfFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fn_GetStagedGameDir())) {
        tdstElfDynamic stDynamic;
        if (!entry.is_regular_file() || !fn_bReadElfDynamic(entry.path(), stDynamic))
            continue;
        ++iElfFiles;
        for (const std::string& szEntry : stDynamic.a_szSearchPaths)
            EXPECT_EQ(szEntry.rfind("$ORIGIN", 0), 0u) << entry.path() << " searches " << szEntry;
    }
    EXPECT_GE(iElfFiles, 8) << "release, regtool, libdmwin32.so and the libraries it loads";

    TempDir stCopy("dm-copied-game");
    const std::filesystem::path copy = stCopy.path() / "Dashmoor";
    std::filesystem::copy(m_stTree.root(), copy, std::filesystem::copy_options::recursive);
    m_stTree.writeMachine("Quenby/Quenby.ini", "[DASHMOOR]\r\nDirectory=" + fn_szWindowsPath(copy) + "\r\n");
    tdstRunOptions stOptions;
    stOptions.workingDir = copy;
    stOptions.mEnvSet["DASHMOOR_WINDOWS_DIR"] = m_stTree.machineDir().string();
    stOptions.mEnvSet["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
    stOptions.mEnvSet["DASHMOOR_MENU_SCRIPT"] = stCopy.write("script.txt", "post 100002\nleave\n").string();
    // The loader reports each library it maps: all from the copy.
    stOptions.mEnvSet["LD_DEBUG"] = "files";
    const tdstRunResult stResult = fn_stRunProgram(copy / "release", stOptions);
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr.substr(0, 4000);
    EXPECT_EQ(stResult.szStderr.find(fn_GetStagedGameDir().string() + "/"), std::string::npos)
        << "a library of the build tree was loaded";
    EXPECT_NE(stResult.szStderr.find(copy.string() + "/kvx/dll/menu.dll"), std::string::npos);
    EXPECT_NE(fn_szReadWholeFile(copy / "DMR.ini").find("TRACK_ShowFog"), std::string::npos);
}

// A loading picture with a different colour at every checked place.
uint16_t fn_uwLoadingPattern(int32_t x, int32_t y)
{
    return uint16_t((x * 7) ^ (y << 5));
}
const std::pair<int32_t, int32_t> k_a_stCheckedPlaces[] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 240}, {17, 301}};

// A frame the software board dumped as it presented it: 8 bits a channel
// by bit replication of its 565 pixels.
class PresentedFrame {
public:
    explicit PresentedFrame(const std::filesystem::path& path)
    {
        std::ifstream stIn(path, std::ios::binary);
        m_szFile.assign(std::istreambuf_iterator<char>(stIn), std::istreambuf_iterator<char>());
    }
    bool ok() const
    {
        return m_szFile.size() == k_szHeader.size() + 640u * 480u * 3u && m_szFile.compare(0, k_szHeader.size(), k_szHeader) == 0;
    }
    // The pixel as 0xRRGGBB, and what a 565 pixel shows as.
    uint32_t pixel(int32_t x, int32_t y) const
    {
        const size_t i = k_szHeader.size() + (size_t(y) * 640 + size_t(x)) * 3;
        return uint32_t(uint8_t(m_szFile[i])) << 16 | uint32_t(uint8_t(m_szFile[i + 1])) << 8 | uint8_t(m_szFile[i + 2]);
    }
    static uint32_t shown(uint16_t uw)
    {
        const uint32_t r5 = uw >> 11, g6 = (uw >> 5) & 0x3F, b5 = uw & 0x1F;
        return ((r5 << 3) | (r5 >> 2)) << 16 | ((g6 << 2) | (g6 >> 4)) << 8 | ((b5 << 3) | (b5 >> 2));
    }

private:
    inline static const std::string k_szHeader = "P6\n640 480\n255\n";
    std::string m_szFile;
};

TEST_F(ReleaseTest, FirstPicturePresentedIsTheLoadingImage)
{
    ASSERT_TRUE(fn_bWriteLoadingImage(m_stTree.root(), fn_a_uwLoadingPattern(fn_uwLoadingPattern)));
    const std::filesystem::path frames = m_stTree.root() / "frames";
    std::filesystem::create_directories(frames);
    const tdstRunResult stResult = fn_stRun("wait 3\npost 100002\nleave\n", {}, {{"DASHMOOR_SWGLIDE_DUMP", frames.string()}});
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;

    const PresentedFrame stFrame(frames / "swap-1.ppm");
    ASSERT_TRUE(stFrame.ok());
    for (const auto& p : k_a_stCheckedPlaces)
        EXPECT_EQ(stFrame.pixel(p.first, p.second), PresentedFrame::shown(fn_uwLoadingPattern(p.first, p.second)))
            << p.first << "," << p.second;
}

// Both Glide renderers show the same loading picture: the game run once on
// each (index 0 TesselFalcon, 1 TesselHeron in the sorted renderer list)
// presents identical first frames and reaches the menus both times.
TEST_F(ReleaseTest, OnTesselHeronTheMenusOpenWithTesselFalconsLoadingPicture)
{
    ASSERT_TRUE(fn_bWriteLoadingImage(m_stTree.root(), fn_a_uwLoadingPattern(fn_uwLoadingPattern)));
    std::map<int, std::string> mFirstFrame;
    for (int iRenderer : {0, 1}) {
        SCOPED_TRACE(iRenderer);
        m_stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=" + std::to_string(iRenderer) +
                                      "\r\nResolution=0\r\nVisualLevel=Low\r\n");
        const std::filesystem::path frames = m_stTree.root() / ("frames" + std::to_string(iRenderer));
        std::filesystem::create_directories(frames);
        const tdstRunResult stResult =
            fn_stRun("wait 3\npost 100002\nleave\n", {}, {{"DASHMOOR_SWGLIDE_DUMP", frames.string()}});
        EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
        std::ifstream stIni(m_stTree.root() / "DMR.ini");
        const std::string szIni((std::istreambuf_iterator<char>(stIni)), std::istreambuf_iterator<char>());
        EXPECT_NE(szIni.find("Renderer=" + std::to_string(iRenderer)), std::string::npos) << szIni;
        std::ifstream stFrame(frames / "swap-1.ppm", std::ios::binary);
        ASSERT_TRUE(stFrame.good());
        mFirstFrame[iRenderer].assign((std::istreambuf_iterator<char>(stFrame)), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(mFirstFrame[0].empty());
    EXPECT_TRUE(mFirstFrame[0] == mFirstFrame[1]) << "the renderers presented different loading pictures";
    const PresentedFrame stHeron(m_stTree.root() / "frames1" / "swap-1.ppm");
    ASSERT_TRUE(stHeron.ok());
    for (const auto& p : k_a_stCheckedPlaces)
        EXPECT_EQ(stHeron.pixel(p.first, p.second), PresentedFrame::shown(fn_uwLoadingPattern(p.first, p.second)))
            << p.first << "," << p.second;
}

// The staged install tree as the build leaves it, nothing written by the
// test but the graphics choice: the data set's own loading picture comes
// first and its dictionaries carry the game into the menus.
TEST(ReleaseOnTheStagedDataSet, ShowsTheStagedLoadingPictureAndReachesTheMenus)
{
    FixtureTree stTree;
    tdstRunOptions stOptions = stTree.presentingOnSoftwareBoard();
    const std::filesystem::path frames = stTree.root() / "frames";
    stOptions.mEnvSet.insert({{"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                              {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", "wait 3\npost 100002\nleave\n").string()}});
    stOptions.timeLimit = std::chrono::milliseconds(60000);
    const tdstRunResult stResult = stTree.run("release", stOptions);
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    const PresentedFrame stFrame(frames / "swap-1.ppm");
    ASSERT_TRUE(stFrame.ok());
    for (const auto& p : {std::pair{0, 0}, {320, 100}, {320, 470}, {10, 470}, {639, 479}})
        EXPECT_EQ(stFrame.pixel(p.first, p.second), PresentedFrame::shown(fn_uwDefaultLoadingPixel(p.first, p.second)))
            << p.first << "," << p.second;
}

// The start-up builds the car catalogue from the staged cars, in name order,
// each with its two skins in name order, and still reaches the menus.
TEST(ReleaseOnTheStagedDataSet, BuildsTheCarCatalogueFromTheStagedCars)
{
    FixtureTree stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_DEBUG_OUTPUT", "1"},
                         {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", "wait 3\npost 100002\nleave\n").string()}};
    stOptions.timeLimit = std::chrono::milliseconds(60000);
    const tdstRunResult stResult = stTree.run("release", stOptions);
    EXPECT_FALSE(stResult.bTimedOut);
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    const std::string& szOut = stResult.szStderr;
    size_t ulAt = 0;
    for (const char* szCar : {"Car catalogue: Arrow (red, silver)", "Car catalogue: Bolt (blue, white)",
                              "Car catalogue: Comet (black, green)", "Car catalogue: Drifter (orange, yellow)"}) {
        const size_t ulFound = szOut.find(szCar, ulAt);
        ASSERT_NE(ulFound, std::string::npos) << szCar << "\n" << szOut;
        ulAt = ulFound + 1;
    }
    EXPECT_EQ(szOut.find("Car catalogue:", ulAt), std::string::npos) << szOut;
}

// The race that cannot start yet still shows the track's progress screen
// and, as it is freed, its last cell complete.
TEST_F(ReleaseTest, ARaceRequestShowsTheProgressScreen)
{
    tdstProgressFixture stProgress;
    stProgress.a_uwBackground.assign(640 * 480, 0x5555);
    stProgress.lWidth = 4, stProgress.lHeight = 4;
    stProgress.a_a_uwBitmaps = {std::vector<uint16_t>(16, 0x001F), std::vector<uint16_t>(16, 0xF800)};
    stProgress.lRows = 1, stProgress.lCellsPerRow = 4;
    stProgress.a_stPositions = {{0, 100}, {20, 100}, {40, 100}, {60, 100}};
    ASSERT_TRUE(fn_bWriteProgressScreen(m_stTree.root(), stProgress));
    m_stTree.remove("databin/textures/loading.img");
    // No track to race on: the race set-up shows its progress, finds no level
    // and the game comes back to the menus, which quit.
    for (const auto& stEntry : std::filesystem::directory_iterator(m_stTree.root() / "Databin" / "Tracks"))
        if (stEntry.is_directory()) std::filesystem::remove_all(stEntry.path());
    const std::filesystem::path frames = m_stTree.root() / "frames";
    std::filesystem::create_directories(frames);
    const tdstRunResult stResult = fn_stRun("post 100001\nleave\npost 100002\nleave\n", {},
                                            {{"DASHMOOR_SWGLIDE_DUMP", frames.string()}});
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;

    // No loading picture in this tree: the progress background comes first.
    const PresentedFrame stLoaded(frames / "swap-1.ppm");
    ASSERT_TRUE(stLoaded.ok());
    EXPECT_EQ(stLoaded.pixel(61, 101), PresentedFrame::shown(0x5555));
    EXPECT_EQ(stLoaded.pixel(300, 300), PresentedFrame::shown(0x5555));
    // Complete: the last cell at the last step, the others at the first.
    const PresentedFrame stComplete(frames / "swap-2.ppm");
    ASSERT_TRUE(stComplete.ok());
    EXPECT_EQ(stComplete.pixel(61, 101), PresentedFrame::shown(0xF800));
    EXPECT_EQ(stComplete.pixel(1, 101), PresentedFrame::shown(0x001F));
    EXPECT_EQ(stComplete.pixel(300, 300), PresentedFrame::shown(0x5555));
}

// Ctrl+F11 held from the start: the menus' first step writes the loading
// picture, still in the back buffer, as DMSHOT00.TGA; the next step writes
// the menu page the first menu frame put there.
TEST_F(ReleaseTest, ScreenshotKeysHeldAsTheMenusOpenCaptureTheLoadingPicture)
{
    ASSERT_TRUE(fn_bWriteLoadingImage(m_stTree.root(), fn_a_uwLoadingPattern(fn_uwLoadingPattern)));
    const tdstRunResult stResult = fn_stRun("wait 3\npost 100002\nleave\n", {}, {{"DASHMOOR_HELD_KEYS", "1d 57"}});
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;

    std::map<std::string, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(m_stTree.root()))
        if (stEntry.path().filename().string().rfind("DMSHOT", 0) == 0)
            mShots[stEntry.path().filename().string()] = stEntry.path();
    ASSERT_TRUE(mShots.count("DMSHOT00.TGA") && mShots.count("DMSHOT01.TGA")) << mShots.size() << " screenshots";
    EXPECT_EQ(mShots["DMSHOT00.TGA"].parent_path(), mShots["DMSHOT01.TGA"].parent_path());

    const tdstTgaPicture stLoading = fn_stReadTga(mShots["DMSHOT00.TGA"]);
    ASSERT_TRUE(stLoading.bOk) << stLoading.szError;
    ASSERT_EQ(stLoading.lWidth, 640);
    ASSERT_EQ(stLoading.lHeight, 480);
    for (const auto& p : k_a_stCheckedPlaces)
        EXPECT_EQ(stLoading.Pixel(p.first, p.second), fn_ulTgaColorOf565(fn_uwLoadingPattern(p.first, p.second)))
            << p.first << "," << p.second;

    // The menu engine's plain page: its background colour away from the band.
    const tdstTgaPicture stMenu = fn_stReadTga(mShots["DMSHOT01.TGA"]);
    ASSERT_TRUE(stMenu.bOk) << stMenu.szError;
    const uint16_t uwMenuBackground = uint16_t(((16 >> 3) << 11) | ((24 >> 2) << 5) | (64 >> 3));
    for (const auto& p : k_a_stCheckedPlaces)
        EXPECT_EQ(stMenu.Pixel(p.first, p.second), fn_ulTgaColorOf565(uwMenuBackground)) << p.first << "," << p.second;
}

// The same run on TesselPrism (the third renderer entry, after the two Glide
// renderers'): it shows the loading picture, and a menu page captured as
// the menus run matches what the game copied, pixel for pixel.
TEST_F(ReleaseTest, OnTesselPrismTheLoadingPictureAndTheMenusShowAndCaptureAsCopied)
{
    m_stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=2\r\nResolution=0\r\nVisualLevel=Low\r\n");
    ASSERT_TRUE(fn_bWriteLoadingImage(m_stTree.root(), fn_a_uwLoadingPattern(fn_uwLoadingPattern)));
    const std::filesystem::path frames = m_stTree.root() / "frames";
    std::filesystem::create_directories(frames);
    const tdstRunResult stResult = fn_stRun("wait 3\npost 100002\nleave\n", {},
                                            {{"DASHMOOR_HELD_KEYS", "1d 57"}, {"DASHMOOR_SWDDRAW_DUMP", frames.string()}});
    EXPECT_FALSE(stResult.bTimedOut);
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    EXPECT_EQ(stResult.szStderr.find("Fatal"), std::string::npos) << stResult.szStderr;

    std::map<std::string, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(m_stTree.root()))
        if (stEntry.path().filename().string().rfind("DMSHOT", 0) == 0)
            mShots[stEntry.path().filename().string()] = stEntry.path();
    ASSERT_TRUE(mShots.count("DMSHOT01.TGA")) << mShots.size() << " screenshots";
    // The engine's start shows cleared frames; the first picture with
    // something in it is the loading picture.
    int iShown = 0;
    for (int i = 1; i <= 4 && iShown == 0; ++i) {
        const PresentedFrame stFrame(frames / ("swap-" + std::to_string(i) + ".ppm"));
        if (stFrame.ok() && stFrame.pixel(320, 240) != 0) iShown = i;
    }
    ASSERT_NE(iShown, 0);
    const PresentedFrame stFrame(frames / ("swap-" + std::to_string(iShown) + ".ppm"));
    for (const auto& p : k_a_stCheckedPlaces)
        EXPECT_EQ(stFrame.pixel(p.first, p.second), PresentedFrame::shown(fn_uwLoadingPattern(p.first, p.second)))
            << p.first << "," << p.second;
    // A flip swaps the buffers: the first capture holds the frame before the
    // loading picture, the next ones the menu page.
    const tdstTgaPicture stMenu = fn_stReadTga(mShots["DMSHOT01.TGA"]);
    ASSERT_TRUE(stMenu.bOk) << stMenu.szError;
    const uint16_t uwMenuBackground = uint16_t(((16 >> 3) << 11) | ((24 >> 2) << 5) | (64 >> 3));
    for (const auto& p : k_a_stCheckedPlaces)
        EXPECT_EQ(stMenu.Pixel(p.first, p.second) & 0xFFFFFF, fn_ulTgaColorOf565(uwMenuBackground) & 0xFFFFFF) << p.first << "," << p.second;
}

// The staged install tree run into a single race from a menu script on the
// stepped clock; szKeys are DASHMOOR_KEYS_AT_FRAME (frames counted as
// k_lStagedRaceStart counts them), szUnfocused DASHMOOR_UNFOCUSED_AT_FRAME.
// Ctrl+F11 on the first menu frame captures the menus; the keys then end the
// race at lEndFrame and the script quits. The screenshots, in number order
// (the first is the menus' own, the others the race frames').
struct tdstStagedRace {
    std::unique_ptr<FixtureTree> p_stTree;   // holds the screenshots
    tdstRunResult stResult;
    std::vector<std::filesystem::path> a_shots;
};

// The frames presented before the race's first: the loading picture, the
// menus' one step and the race's loading progress.
constexpr int32_t k_lStagedRaceStart = 19;

tdstStagedRace fn_stRunStagedRace(int32_t lOpponents, const std::string& szKeys, int32_t lEndFrame,
                                  const std::string& szUnfocused = "")
{
    tdstStagedRace st;
    st.p_stTree = std::make_unique<FixtureTree>();
    const FixtureTree& stTree = *st.p_stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    tdstRunOptions stOptions;
    const std::string szScript = "set ucGameKind 4\nset ucAutomaticGearbox 1\nset lNbOpponents " +
                                 std::to_string(lOpponents) + "\npost 100001\nleave\n" + k_szQuitAfterTheRace;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_FRAME_CLOCK", k_szSteppedFrameMs},
                         {"DASHMOOR_KEYS_AT_FRAME",
                          fn_szPressAtFrame(1, "1D 57", 2) + szKeys + fn_szEndTheRaceAt(k_lStagedRaceStart + lEndFrame)},
                         {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", szScript).string()}};
    if (!szUnfocused.empty()) stOptions.mEnvSet["DASHMOOR_UNFOCUSED_AT_FRAME"] = szUnfocused;
    stOptions.timeLimit = std::chrono::milliseconds(120000);
    st.stResult = stTree.run("release", stOptions);
    std::map<uint32_t, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(stTree.root())) {
        const std::string szName = stEntry.path().filename().string();
        if (szName.rfind("DMSHOT", 0) == 0) mShots[uint32_t(std::stoul(szName.substr(6)))] = stEntry.path();
    }
    for (const auto& [ulNumber, path] : mShots) st.a_shots.push_back(path);
    return st;
}

// The race frame of the grid's captures: over the first race frames the
// camera comes in behind the local car.
constexpr int32_t k_lGridShots = 20;

// The start sequence run without the focus: from a few frames after the grid's
// captures, 5 s of game time (odd, so the focus comes back while the game
// waits for its next frame).
const std::string k_szStartSequenceUnfocused = std::to_string(k_lStagedRaceStart + 30) + " 5005";

// Ctrl+F11 over race frames lFirst to lLast.
std::string fn_szCaptureRaceFrames(int32_t lFirst, int32_t lLast)
{
    return fn_szCaptureFrames(k_lStagedRaceStart + lFirst, k_lStagedRaceStart + lLast);
}

// The share of the pixels of a rectangle whose colour differs between two
// pictures by more than a little in some channel.
double fn_dChangedShare(const tdstTgaPicture& a, const tdstTgaPicture& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int32_t lChanged = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t ulA = a.Pixel(x, y), ulB = b.Pixel(x, y);
            int32_t lMax = 0;
            for (int32_t lShift : {0, 8, 16})
                lMax = std::max(lMax, std::abs(int32_t((ulA >> lShift) & 0xFF) - int32_t((ulB >> lShift) & 0xFF)));
            lChanged += lMax > 24;
        }
    return double(lChanged) / double((x1 - x0) * (y1 - y0));
}

// The race frames are captured from the grid on: the first two show the
// grid (few pixels differ), a late one a view that has moved on from it by
// more than dMovedShare of its pixels. The menus' one capture comes first,
// at the menus' size.
void fn_vExpectGridThenMovingAway(const tdstStagedRace& st, double dMovedShare)
{
    ASSERT_GE(st.a_shots.size(), 12u) << "race frames captured";
    const tdstTgaPicture stMenu = fn_stReadTga(st.a_shots[0]);
    const tdstTgaPicture stGrid = fn_stReadTga(st.a_shots[1]);
    const tdstTgaPicture stNext = fn_stReadTga(st.a_shots[2]);
    // The last capture of a window may be one frame past it.
    const tdstTgaPicture stLater = fn_stReadTga(st.a_shots[st.a_shots.size() - 2]);
    ASSERT_TRUE(stMenu.bOk && stGrid.bOk && stNext.bOk && stLater.bOk);
    EXPECT_EQ(stMenu.lWidth, 640);
    const int32_t w = stGrid.lWidth, h = stGrid.lHeight;
    ASSERT_GT(w * h, 0);
    ASSERT_EQ(stLater.lWidth, w);
    // A race view: sky above, road below, no plain picture.
    EXPECT_NE(stGrid.Pixel(w / 2, h / 8), stGrid.Pixel(w / 2, h - h / 8));
    EXPECT_LT(fn_dChangedShare(stGrid, stNext, 0, 0, w, h), 0.05) << "the first frames stand on the grid";
    // Between the horizon and the player's own car, which the camera behind
    // it keeps in place: the grid stands on a straight, whose far end and
    // sky look the same a few seconds down it; the road and its verges near
    // the car pass by.
    EXPECT_GT(fn_dChangedShare(stGrid, stLater, 0, h / 2, w, h * 2 / 3), dMovedShare) << "the view moved on from the grid";
}

// The run went through the race and back to the menus, which quit.
void fn_vExpectNoReports(const tdstRunResult& stResult)
{
    EXPECT_FALSE(stResult.bTimedOut) << stResult.szStderr;
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal", "FILEIO"})
        EXPECT_EQ(stResult.szStderr.find(szReport), std::string::npos) << stResult.szStderr;
}

// A single race with three opponents entered from the menus on the staged
// data set: the menus take one step (one screenshot) and hand over; the
// track and the four cars load, settle on the grid and the race frames run,
// with no fatal error and no sanitizer report. The first race frames are
// captured with the cars on the grid; the start sequence runs without the
// focus (nothing drawn), then the accelerate key is held and the later
// captures show the local car driven away from the grid.
TEST(ReleaseOnTheStagedDataSet, ASingleRaceWithThreeOpponentsIsCapturedFromTheGridAsTheCarDrivesAway)
{
    const std::string szKeys = fn_szCaptureRaceFrames(k_lGridShots, k_lGridShots + 2) +
                               fn_szPressAtFrame(k_lStagedRaceStart + 60, "C8", 205) + fn_szCaptureRaceFrames(250, 260);
    const tdstStagedRace st = fn_stRunStagedRace(3, szKeys, 270, k_szStartSequenceUnfocused);
    fn_vExpectNoReports(st.stResult);
    // Driven two seconds (the automatic gearbox chosen): most of the view has changed.
    fn_vExpectGridThenMovingAway(st, 0.15);
}

// Seven opponents (the grid's eight places), not driven: the eight cars load
// and settle and the race frames are captured from the grid on.
TEST(ReleaseOnTheStagedDataSet, ASingleRaceWithSevenOpponentsIsCapturedFromTheGrid)
{
    const std::string szKeys = fn_szCaptureRaceFrames(k_lGridShots, k_lGridShots + 2) + fn_szCaptureRaceFrames(60, 70);
    const tdstStagedRace st = fn_stRunStagedRace(7, szKeys, 80, k_szStartSequenceUnfocused);
    fn_vExpectNoReports(st.stResult);
    fn_vExpectGridThenMovingAway(st, 0.0);
}

// A menu page reached by key presses alone: the fourth presented frame (the
// first menu frame runs the script's keys up to its first wait), after the
// rest of the script has gone back through the pages to the quit entry.
PresentedFrame fn_stMenuPageByKeys(const std::string& szScript)
{
    FixtureTree stTree;
    tdstRunOptions stOptions = stTree.presentingOnSoftwareBoard();
    const std::filesystem::path frames = stTree.root() / "frames";
    stOptions.mEnvSet.insert({{"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                              {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", szScript).string()}});
    stOptions.timeLimit = std::chrono::milliseconds(60000);
    const tdstRunResult stResult = stTree.run("release", stOptions);
    EXPECT_FALSE(stResult.bTimedOut);
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    return PresentedFrame(frames / "swap-4.ppm");
}

// Pixels of a colour inside and outside a rectangle (ends included), every
// other pixel and row.
std::pair<int, int> fn_stInAndOutOfView(const PresentedFrame& stFrame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        const std::function<bool(uint32_t)>& fnColour)
{
    int iInside = 0, iOutside = 0;
    for (int32_t y = 0; y < 480; y += 2)
        for (int32_t x = 0; x < 640; x += 2) {
            const bool bInView = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (fnColour(stFrame.pixel(x, y))) ++(bInView ? iInside : iOutside);
        }
    return {iInside, iOutside};
}

constexpr const char* k_szBackToQuit = "key escape\nwait 1\nkey escape\nwait 1\nkey escape\nwait 1\nkey enter\n";

// Key presses alone: main page, single race, the car page, whose view shows
// the chosen car (the staged Arrow in red) over the page; then back through
// the pages to the quit entry, which ends the game.
TEST(ReleaseOnTheStagedDataSet, KeyPressesShowTheChosenCarInItsViewAndQuit)
{
    const PresentedFrame stFrame =
        fn_stMenuPageByKeys(std::string("key down\nkey enter\nkey down\nkey enter\nwait 8\n") + k_szBackToQuit);
    ASSERT_TRUE(stFrame.ok());
    const auto [iInside, iOutside] = fn_stInAndOutOfView(
        stFrame, 320, 220, 620, 460, [](uint32_t ul) { return (ul >> 16 & 0xFF) > 150 && (ul >> 8 & 0xFF) < 80 && (ul & 0xFF) < 80; });
    EXPECT_GT(iInside, 500) << "the car's red body";
    EXPECT_EQ(iOutside, 0);
    // Its dark wheels where the car's data puts them: towards both ends of
    // the body, none at its middle alone, none outside the view.
    auto Red = [](uint32_t ul) { return (ul >> 16 & 0xFF) > 150 && (ul >> 8 & 0xFF) < 80 && (ul & 0xFF) < 80; };
    int32_t lRedLeft = 640, lRedRight = -1, lWheelLeft = 640, lWheelRight = -1, lWheels = 0, lWheelsOutside = 0;
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) {
            const uint32_t ul = stFrame.pixel(x, y);
            const bool bInView = x >= 320 && x <= 620 && y >= 220 && y <= 460;
            if (Red(ul) && bInView) lRedLeft = std::min(lRedLeft, x), lRedRight = std::max(lRedRight, x);
            if (ul != 0x101010) continue;
            if (!bInView) {
                ++lWheelsOutside;
                continue;
            }
            ++lWheels;
            lWheelLeft = std::min(lWheelLeft, x);
            lWheelRight = std::max(lWheelRight, x);
        }
    EXPECT_GT(lWheels, 100) << "the wheels";
    EXPECT_EQ(lWheelsOutside, 0);
    const int32_t lThird = (lRedRight - lRedLeft) / 3;
    EXPECT_LT(lWheelLeft, lRedLeft + lThird) << "a wheel at one end";
    EXPECT_GT(lWheelRight, lRedRight - lThird) << "a wheel at the other";
}

// Key presses alone: main page, championship, a new one, its shop: the
// shop's nine rows with the band on the tyres.
TEST(ReleaseOnTheStagedDataSet, KeyPressesReachTheChampionshipShop)
{
    const PresentedFrame stFrame = fn_stMenuPageByKeys(
        std::string("key down\nkey down\nkey down\nkey enter\nkey enter\n"
                    "key down\nkey down\nkey down\nkey enter\nwait 8\n") + k_szBackToQuit);
    ASSERT_TRUE(stFrame.ok());
    const uint32_t ulText = PresentedFrame::shown(uint16_t(((220 >> 3) << 11) | ((220 >> 2) << 5) | (230 >> 3)));
    const uint32_t ulBand = PresentedFrame::shown(uint16_t(((200 >> 3) << 11) | ((120 >> 2) << 5) | (24 >> 3)));
    std::vector<int32_t> a_lText(12), a_lBand(12);
    for (int32_t lRow = 0; lRow < 12; ++lRow)
        for (int32_t y = 120 + lRow * 28; y < 144 + lRow * 28; ++y)
            for (int32_t x = 80; x < 320; ++x) {
                a_lText[lRow] += stFrame.pixel(x, y) == ulText;
                a_lBand[lRow] += stFrame.pixel(x, y) == ulBand;
            }
    for (int32_t lRow = 0; lRow < 9; ++lRow) EXPECT_GT(a_lText[lRow], 20) << "row " << lRow;
    EXPECT_EQ(a_lText[9], 0) << "nine rows";
    EXPECT_GT(a_lBand[0], 2000) << "the tyres highlighted";
    EXPECT_EQ(a_lBand[1], 0);
    int32_t lMoney = 0;   // the money's value right of its label
    for (int32_t y = 120 + 7 * 28; y < 144 + 7 * 28; ++y)
        for (int32_t x = 300; x < 560; ++x) lMoney += stFrame.pixel(x, y) == ulText;
    EXPECT_GT(lMoney, 100) << "the starting money shown";
}

// The track page's view shows the staged track's map (the road's light grey
// ribbon, its start stretch red) in the view's rectangle below the best
// times, none of it over them.
TEST(ReleaseOnTheStagedDataSet, KeyPressesShowTheTrackMapInItsView)
{
    const PresentedFrame stFrame =
        fn_stMenuPageByKeys(std::string("key down\nkey enter\nkey enter\nwait 8\n") + k_szBackToQuit);
    ASSERT_TRUE(stFrame.ok());
    // The map may reach the page's right and bottom edges; the page's own
    // light grey text lies outside (above) the view.
    const int iRoad = fn_stInAndOutOfView(stFrame, 320, 240, 639, 479, [](uint32_t ul) {
        const int32_t r = int32_t(ul >> 16 & 0xFF), g = int32_t(ul >> 8 & 0xFF), b = int32_t(ul & 0xFF);
        return r > 150 && std::abs(r - g) < 20 && std::abs(g - b) < 20;
    }).first;
    const auto [iStart, iStartOutside] = fn_stInAndOutOfView(
        stFrame, 320, 240, 639, 479, [](uint32_t ul) { return (ul >> 16 & 0xFF) > 150 && (ul >> 8 & 0xFF) < 80 && (ul & 0xFF) < 80; });
    EXPECT_GT(iRoad, 200) << "the road";
    EXPECT_GT(iStart, 30) << "the start stretch";   // the oval's 200 m straight, 900 m across it
    EXPECT_EQ(iStartOutside, 0);
}

// The start overlay in the race frames' captures (Ctrl+F11 over chosen frames): a square
// in the middle of the screen that grows (the stream's dark centre without
// the ring's colour at the full square's corner), then stands at full size,
// 160 x 160 from y = 60, while the stream's frames play (the ring's colour
// at its corner runs from red to green), and is gone once they have played.
TEST(ReleaseOnTheStagedDataSet, TheStartOverlayGrowsPlaysAndEnds)
{
    // Captures from the grid on: every few frames while the square grows (for
    // 0.8 s of game time) and plays, then, the middle of its play run without
    // the focus, on past its end 3.85 s after the race's start.
    std::string szKeys = fn_szCaptureRaceFrames(k_lGridShots, k_lGridShots + 2);
    for (int32_t lFrame : {26, 34, 42, 50, 60, 70, 85, 95, 105, 115, 125, 170, 180, 190, 200, 210, 220, 230})
        szKeys += fn_szCaptureRaceFrames(lFrame, lFrame);
    const tdstStagedRace st = fn_stRunStagedRace(3, szKeys, 240, std::to_string(k_lStagedRaceStart + 130) + " 2005");
    fn_vExpectNoReports(st.stResult);
    ASSERT_GE(st.a_shots.size(), 12u) << "race frames captured";
    // The stream's pixels as captured: its dark centre and its ring (blue 4 of 31).
    const uint32_t ulDark = fn_ulTgaColorOf565(0x0841);
    auto Ring = [](uint32_t ul) { return (ul & 0xFF) == 0x20; };
    int32_t lGrowing = 0, lPlaying = 0, lFirstGreen = -1, lLastGreen = -1;
    bool bEnded = false;
    std::vector<tdstTgaPicture> a_stShots;
    for (const auto& shot : st.a_shots) {
        a_stShots.push_back(fn_stReadTga(shot));
        ASSERT_TRUE(a_stShots.back().bOk) << a_stShots.back().szError;
    }
    // Two pictures alike outside the overlay's square: the start line's
    // marshal waves and its barrier lifts while the grid waits, about one
    // pixel in a hundred.
    auto Still = [](const tdstTgaPicture& a, const tdstTgaPicture& b) {
        const int32_t lCentreX = a.lWidth / 2;
        int32_t lMoved = 0, lAround = 0;
        for (int32_t y = 0; y < a.lHeight; ++y)
            for (int32_t x = 0; x < a.lWidth; ++x) {
                if (x >= lCentreX - 90 && x <= lCentreX + 90 && y >= 50 && y <= 230) continue;
                ++lAround;
                lMoved += a.Pixel(x, y) != b.Pixel(x, y);
            }
        return lMoved * 50 < lAround;
    };
    // The captures while the overlay holds the cars (its dark centre).
    auto Held = [&](const tdstTgaPicture& a) { return a.Pixel(a.lWidth / 2, 140) == ulDark; };
    std::vector<size_t> a_iHeld;
    for (size_t i = 1; i < a_stShots.size(); ++i)
        if (Held(a_stShots[i])) a_iHeld.push_back(i);
    // The camera comes in behind the car first: the grid's picture is the
    // held capture after the last one that moved against the next.
    size_t k = a_iHeld.size();
    while (k > 1 && Still(a_stShots[a_iHeld[k - 2]], a_stShots[a_iHeld[k - 1]])) --k;
    if (k > 0) --k;
    ASSERT_GE(a_iHeld.size(), k + 6) << "the camera settled too late for the grid to be watched";
    const size_t iGrid = a_iHeld[k];
    const tdstTgaPicture& stGrid = a_stShots[iGrid];
    {
        // From the grid the start line's banner (its texture's red) shows
        // over the right verge ahead.
        int32_t lRed = 0;
        for (int32_t y = 0; y < stGrid.lHeight * 4 / 5; ++y)
            for (int32_t x = stGrid.lWidth / 2; x < stGrid.lWidth; ++x) {
                const uint32_t ul = stGrid.Pixel(x, y);
                lRed += ((ul >> 16) & 0xFF) > 180 && ((ul >> 8) & 0xFF) < 90 && (ul & 0xFF) < 90;
            }
        EXPECT_GE(lRed, 200) << "the start banner seen from the grid";
    }
    for (size_t i = 1; i < a_stShots.size(); ++i) {
        const tdstTgaPicture& stShot = a_stShots[i];
        const int32_t lCentreX = stShot.lWidth / 2;
        const uint32_t ulCentre = stShot.Pixel(lCentreX, 140), ulCorner = stShot.Pixel(lCentreX - 76, 64);
        // While the overlay holds the cars, the settled grid stands still
        // around its square: no car bounces or creeps.
        if (ulCentre == ulDark && i > iGrid) {
            EXPECT_TRUE(Still(stShot, stGrid)) << "the grid moved at capture " << i;
        }
        if (Ring(ulCorner) && ulCentre == ulDark) {
            EXPECT_GT(lGrowing, 0) << "played before it grew";
            ++lPlaying;
            const int32_t lGreen = int32_t((ulCorner >> 8) & 0xFF);
            if (lFirstGreen < 0) lFirstGreen = lGreen;
            lLastGreen = lGreen;
        } else if (ulCentre == ulDark) {
            EXPECT_EQ(lPlaying, 0) << "grew again at " << i;
            ++lGrowing;
        } else if (lPlaying > 0) {
            bEnded = true;
            break;                              // the later frames are the race's own
        }
    }
    EXPECT_GE(lGrowing, 1);
    EXPECT_GE(lPlaying, 3);
    EXPECT_GT(lLastGreen, lFirstGreen);
    EXPECT_TRUE(bEnded);
}

} // namespace release_test
