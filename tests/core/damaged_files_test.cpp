// tests/core/damaged_files_test.cpp — files a player can damage, read by the
// game's own readers on a copy of the staged data set: each damaged file is
// named once on standard error, as the file the player would open (the
// player's copy where the game read that one), with what the game does
// instead.
#include "fixture_tree.h"
#include "machine_dir.h"

#include "carcatalogue.h"
#include "championship.h"
#include "datafile.h"
#include "datapath.h"
#include "folders.h"
#include "hudfiles.h"
#include "options.h"
#include "racefiles.h"
#include "records.h"
#include "renderchoice.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string fn_szRead(const fs::path& stFile)
{
    std::ifstream in(stFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void fn_vWrite(const fs::path& stFile, const std::string& szBytes)
{
    fs::create_directories(stFile.parent_path());
    std::ofstream(stFile, std::ios::binary | std::ios::trunc) << szBytes;
}

// The staged file cut to dKeep bytes (below 1: that share of it).
void fn_vCut(const fs::path& stFrom, const fs::path& stTo, double dKeep)
{
    const std::string szWhole = fn_szRead(stFrom);
    ASSERT_FALSE(szWhole.empty()) << stFrom;
    const size_t ulKeep = dKeep < 1 ? size_t(double(szWhole.size()) * dKeep) : size_t(dKeep);
    fn_vWrite(stTo, szWhole.substr(0, ulKeep));
}

class DamagedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        DM_InitFiles();
        m_stOld = fs::current_path();
        m_stRoot = fs::canonical(m_stInstall.path());
        fs::current_path(m_stRoot);
        fn_vInitDataLayer();
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s\\",
                      w32::fn_szToWindowsPath(m_stRoot.string()).c_str());
    }
    void TearDown() override
    {
        fn_vCloseDataLayer();
        fs::current_path(m_stOld);
        DM_ShutdownFiles();
    }
    fs::path staged(const std::string& szRel) const { return fn_GetStagedGameDir() / szRel; }
    fs::path install(const std::string& szRel) const { return m_stRoot / szRel; }
    fs::path player(const std::string& szRel) const { return fs::path(m_stPlayer.path()) / szRel; }

    MachineDir m_stMachine;
    UserDir m_stPlayer;
    TempDir m_stInstall{"dminstall"};
    fs::path m_stRoot;
    fs::path m_stOld;
};

} // namespace

TEST_F(DamagedFiles, EachIsNamedOnceAsThePlayersFileWithWhatTheGameDoesInstead)
{
    struct Case {
        const char* szKind;
        std::function<void()> fn_vDamage;
        std::function<void()> fn_vRead;      // the game's reader, as the game calls it
        fs::path stNamed;                    // the file the line must name
        std::string szSaid;                  // what it must say after the name
    };
    const auto fn_vTrackInfo = [] {
        fn_vSetTrackFolders("Oval");
        tdstTrack st{};
        fn_bReadTrkInfoBin(&st);
        EXPECT_STREQ(st.szFullName, "Full name not set");
    };
    const auto fn_vGraphicsIndex = [] { EXPECT_EQ(fn_lReadGraphicsIndex("Resolution", "2", 0, k_lResolutionCount - 1), 6); };
    const Case a_stCases[] = {
        {"track information cut to 7 bytes",
         [&] { fn_vCut(staged("Databin/Tracks/Oval/trkinfo.bin"), install("Databin/Tracks/Oval/trkinfo.bin"), 7); },
         fn_vTrackInfo, install("Databin/Tracks/Oval/trkinfo.bin"),
         "is damaged (track information cut short); the track is listed with default information"},
        {"car information cut to half",
         [&] { fn_vCut(staged("Databin/Cars/Arrow/carinfo.bin"), install("Databin/Cars/Arrow/carinfo.bin"), 0.5); },
         [] { fn_vLoadCarCatalogue(); }, install("Databin/Cars/Arrow/carinfo.bin"),
         "is damaged (car information cut short); the car is listed without its information"},
        {"menu sound events cut to 7 bytes",
         [&] { fn_vCut(staged("Databin/Resson/MenuEvt.bin"), install("Databin/Resson/MenuEvt.bin"), 7); },
         [] { EXPECT_FALSE(fn_bReadMenuEvtBin()); }, install("Databin/Resson/MenuEvt.bin"),
         "is damaged (menu sound events cut short or out of range); the menus play no sound events"},
        {"a savegame whose header is bit noise",
         [&] {
             std::mt19937 stBits(75);
             std::string sz(64, '\0');
             for (char& c : sz) c = char(stBits());
             fn_vWrite(player("DataBin/savegame1.sav"), sz);
         },
         [] { EXPECT_FALSE(fn_bLoadChampionship(nullptr)); }, player("DataBin/savegame1.sav"),
         "is damaged; the game keeps it as it is and goes on without the saved championship"},
        // The player's own DMR.ini: the line names it, not the install tree's.
        {"a graphics value out of range",
         [&] { fn_vWrite(player("DMR.ini"), "[GRAPHICS]\r\nResolution=97\r\n"); }, fn_vGraphicsIndex,
         player("DMR.ini"), "[GRAPHICS] Resolution=97 is out of range (0 to 6); the game uses 6 instead"},
        {"a graphics switch flipped to letters",
         [&] { fn_vWrite(player("DMR.ini"), "[GRAPHICS]\r\nTRACK_ShowFog=O#\r\n"); },
         [] {
             g_ulTrackOptions = ~0u;
             fn_vReadGraphicsOptions(0xFF);
             EXPECT_EQ(g_ulTrackOptions & (1u << 3), 0u);
         },
         player("DMR.ini"), "[GRAPHICS] TRACK_ShowFog=O# is neither ON nor OFF; the game takes it as OFF"},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szKind);
        // Each case starts as a fresh game does: nothing named yet.
        DM_InitFiles();
        fs::remove_all(install("Databin"));
        fs::remove_all(player("DataBin"));
        fs::remove(player("DMR.ini"));
        stCase.fn_vDamage();
        testing::internal::CaptureStderr();
        stCase.fn_vRead();
        stCase.fn_vRead();
        const std::string szSaid = testing::internal::GetCapturedStderr();
        const std::string szLine = stCase.stNamed.string() + ": " + stCase.szSaid + "\n";
        const size_t ulAt = szSaid.find(szLine);
        ASSERT_NE(ulAt, std::string::npos) << szSaid;
        // Once: neither the second read nor any other line names it again.
        EXPECT_EQ(szSaid.find(stCase.stNamed.string() + ":", ulAt + 1), std::string::npos) << szSaid;
    }
}

// The file layer's init is the one reset: after it a file is named again.
TEST_F(DamagedFiles, TheFileLayersInitStartsANewRunsNaming)
{
    fn_vWrite(player("DMR.ini"), "[GRAPHICS]\r\nResolution=-3\r\n");
    for (int iRun = 0; iRun < 2; ++iRun) {
        DM_ShutdownFiles();
        DM_InitFiles();
        testing::internal::CaptureStderr();
        EXPECT_EQ(fn_lReadGraphicsIndex("Resolution", "2", 0, k_lResolutionCount - 1), 0);
        EXPECT_EQ(fn_lReadGraphicsIndex("Resolution", "2", 0, k_lResolutionCount - 1), 0);
        const std::string szSaid = testing::internal::GetCapturedStderr();
        EXPECT_EQ(szSaid, player("DMR.ini").string() +
                              ": [GRAPHICS] Resolution=-3 is out of range (0 to 6); the game uses 0 instead\n")
            << "run " << iRun;
    }
}
