// tests/core/racerun_test.cpp — races run in process through the game's
// states on the staged default data: the menus ask for the race, the local
// car follows the track's main trajectory under scripted control, and the
// track logic, results, records and replays are checked on what the race
// left. One championship race is run for the whole suite.
#include "race_harness.h"

#include "dataconst.h"
#include "records.h"

#include "car.h"
#include "championship.h"
#include "cheats.h"
#include "drivers.h"
#include "ghostfile.h"
#include "laps.h"
#include "menucatalogue.h"
#include "menudata.h"
#include "menusettings.h"
#include "options.h"
#include "racecore.h"
#include "racekeys.h"
#include "aidriver.h"
#include "raceend.h"
#include "racerecords.h"
#include "racestart.h"
#include "raceinit.h"
#include "radars.h"
#include "replay.h"
#include "texset.h"
#include "frameclock.h"
#include "timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using tdstCarPlaces = std::vector<tdstVector3D>;   // one per participant

tdstCarPlaces fn_a_stCarPlaces()
{
    tdstCarPlaces a_st;
    for (int32_t i = 0; i < Table_Joueurs.ucTotal && i < k_lMaxCars; ++i)
        a_st.push_back(g_a_stJoueurs[i].p_stCar ? g_a_stJoueurs[i].p_stCar->stDynamics.stPosition : tdstVector3D{});
    return a_st;
}

double fn_dDistance(const tdstVector3D& a, const tdstVector3D& b)
{
    const double dx = (a.x - b.x) / 65536.0, dy = (a.y - b.y) / 65536.0, dz = (a.z - b.z) / 65536.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::string fn_szLower(std::string sz)
{
    for (char& c : sz) c = char(std::tolower(static_cast<unsigned char>(c)));
    return sz;
}

// The files below the tree whose lower-case name ends with the suffix.
std::vector<std::filesystem::path> fn_a_FindFiles(const std::filesystem::path& stRoot, const std::string& szSuffix)
{
    std::vector<std::filesystem::path> a;
    for (const auto& st : std::filesystem::recursive_directory_iterator(stRoot)) {
        const std::string szName = fn_szLower(st.path().filename().string());
        if (st.is_regular_file() && szName.size() >= szSuffix.size() &&
            szName.compare(szName.size() - szSuffix.size(), szSuffix.size(), szSuffix) == 0)
            a.push_back(st.path());
    }
    return a;
}

// The menus begin a new championship, then its first race.
constexpr const char* k_szChampionship = "set ucGameKind 5\nset lNbOpponents 3\nset szPlayerName Tester\n"
                                         "set ucAutomaticGearbox 1\npost 100016\npost 100001\nleave\n";
constexpr int32_t k_lReplayFrames = 50 * 12;

// What the shared championship race left.
struct tdstChampionshipRun {
    bool bEntered = false;
    int32_t lLocal = 0, lRacers = 0, lRaceLaps = 0;
    int32_t lTrackId = -1;              // the catalogue track the menus chose
    // When the local car had run its first full lap and the next checkpoint.
    bool bFirstLap = false;
    tdstRaceProgress stFirstLap{};
    int32_t lRadars = 0;
    bool bRadarReadLocal = false;
    int32_t lLapRecordRadar = 0;
    // The race's end.
    int32_t lFrames = 0;
    tdstRaceEnd stEnd{};
    tdstChampionshipResult stLocalResult{};
    std::vector<uint8_t> a_ucFinished;
    std::vector<int32_t> a_lPositions;
    std::vector<tdstCarPlaces> a_stLive;                // every car, every frame
    // Two plays of the finished race's replay, from its restart.
    std::vector<tdstCarPlaces> a_stReplay, a_stReplayAgain;
    // The replay played to its end, and the race clock then and a second later.
    bool bReplayEnded = false;
    int32_t lClockAtReplayEnd = 0, lClockAfterReplayEnd = 0;
    // After leaving the race.
    uint8_t ucStateAfterQuit = 0;
    struct tdstFile {
        std::string szName, szFolder;
        uintmax_t ulSize;
    };
    std::vector<tdstFile> a_stRecordsBin, a_stRcd;
    // The next menus: the raced track's first lap and race records, and its
    // best times as the menu track shows them.
    tdstRecordEntry stLapRecord{}, stRaceRecord{};
    std::string szMenuBestLap, szMenuBestRace;
};

std::vector<tdstChampionshipRun::tdstFile> fn_a_stFiles(const std::vector<std::filesystem::path>& a)
{
    std::vector<tdstChampionshipRun::tdstFile> a_st;
    for (const auto& p : a) a_st.push_back({p.filename().string(), p.parent_path().string(), std::filesystem::file_size(p)});
    return a_st;
}

// A ghost file's bytes as the data layer hands them back.
std::vector<uint8_t> fn_a_ucReadGhostFile(const std::filesystem::path& stPath)
{
    const std::string szFolder = "Databin\\Tracks\\" + stPath.parent_path().filename().string() + "\\";
    fn_vSetDataDirectory(szFolder.c_str());
    std::vector<uint8_t> a_uc;
    if (!fn_bOpenDataFileByName(stPath.filename().string().c_str(), k_ulGhostKey)) return a_uc;
    uint8_t uc;
    while (fn_bReadDataFile(&uc, 1)) a_uc.push_back(uc);
    fn_vCloseDataFile();
    return a_uc;
}

std::unique_ptr<tdstChampionshipRun> s_p_stRun;

std::vector<tdstCarPlaces> fn_a_stPlayReplay()
{
    fn_vSaveCarsState();
    g_bRestartRequested = 1;
    RaceHarness::Step();   // the frame ends with the restart under the replay
    std::vector<tdstCarPlaces> a;
    for (int32_t f = 0; f < k_lReplayFrames && g_ucGameState == GAME_STATE_RACE; ++f) {
        RaceHarness::Step();
        a.push_back(fn_a_stCarPlaces());
    }
    return a;
}

class ChampionshipRaceRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_p_stRun = std::make_unique<tdstChampionshipRun>();
        tdstChampionshipRun& R = *s_p_stRun;
        RaceHarness stRace;
        if (!stRace.ready() || !stRace.EnterRace(k_szChampionship)) return;
        R.bEntered = true;
        R.lLocal = fn_lLocalSlot();
        if (g_lLocalRacer != R.lLocal) return;   // the ranking knows the local racer
        R.lRacers = Table_Joueurs.ucTotal;
        R.lRaceLaps = g_lRaceLaps;
        R.lRadars = g_stRadars.lCount;
        R.lTrackId = g_a_stTracks.p_stCurrentTrack ? g_a_stTracks.p_stCurrentTrack->lId : -1;
        RaceHarness::DriveAlongRoute(R.lLocal, k_dScriptedSpeed);
        const tdstRaceProgress& P = g_a_stRaceProgress[R.lLocal];
        R.a_stLive.push_back(fn_a_stCarPlaces());
        while (R.lFrames < k_lMaxRaceFrames && g_ucGameState == GAME_STATE_RACE && !g_stRaceEnd.lRaceOver) {
            RaceHarness::Step();
            ++R.lFrames;
            R.a_stLive.push_back(fn_a_stCarPlaces());
            if (!R.bFirstLap && P.lLaps >= 1 && P.lLastCheckpoint >= 1) {
                R.bFirstLap = true;
                R.stFirstLap = P;
                for (int32_t r = 0; r < g_stRadars.lCount; ++r)
                    if (g_stRadars.a_stRecords[r].a_lBest[R.lLocal] > 0) R.bRadarReadLocal = true;
                R.lLapRecordRadar = g_a_stLapRecords[R.lLocal].a_lRadarSpeed[0];
            }
        }
        R.stEnd = g_stRaceEnd;
        const uint8_t ucRace = g_stChampionship.ucCurrentRace;
        for (int32_t r = 0; r < R.lRacers; ++r) {
            const tdstChampionshipResult& st = g_stChampionship.a_a_stResults[ucRace % k_lChampionshipRaces][r];
            R.a_ucFinished.push_back(st.ucFinished);
            R.a_lPositions.push_back(st.lPosition);
        }
        R.stLocalResult = g_stChampionship.a_a_stResults[ucRace % k_lChampionshipRaces][R.lLocal];
        if (g_stRaceEnd.lRaceOver && g_ucGameState == GAME_STATE_RACE) {
            R.a_stReplay = fn_a_stPlayReplay();
            R.a_stReplayAgain = fn_a_stPlayReplay();
            RaceHarness::RunUntil([] { return g_bReplayEnded; }, k_lMaxRaceFrames);
            R.bReplayEnded = g_bReplayEnded;
            R.lClockAtReplayEnd = g_lRaceClock;
            RaceHarness::RunUntil([] { return false; }, 50);
            R.lClockAfterReplayEnd = g_lRaceClock;
        }
        // Left from the replay, as the pause menu's leave entry does.
        if (fn_bReplayingFinishedRace()) fn_vRestoreCarsState();
        RaceHarness::QuitRace();
        R.ucStateAfterQuit = g_ucGameState;
        R.a_stRecordsBin = fn_a_stFiles(fn_a_FindFiles(stRace.tree().root(), "records.bin"));
        R.a_stRcd = fn_a_stFiles(fn_a_FindFiles(stRace.tree().root(), ".rcd"));
        // On into the menus, whose data fill lists the tracks.
        const tdstTrack* p_stRaced = g_a_stTracks.p_stCurrentTrack;
        for (int32_t i = 0; i < 4 && g_ucGameState != GAME_STATE_MENU; ++i) RaceHarness::Step();
        const auto* a_stMenuTracks = g_p_stMenuSettings ? static_cast<const tdstMenuTrack*>(g_p_stMenuSettings->p_stMenuTracks) : nullptr;
        if (p_stRaced && a_stMenuTracks) {
            std::memcpy(&R.stLapRecord, p_stRaced->a_ucRecordTables + fn_lRecordTableOffset(0), sizeof R.stLapRecord);
            std::memcpy(&R.stRaceRecord, p_stRaced->a_ucRecordTables + fn_lRecordTableOffset(1), sizeof R.stRaceRecord);
            const tdstMenuTrack& stMenuTrack = a_stMenuTracks[p_stRaced - g_a_stTracks.a_stTracks];
            R.szMenuBestLap = stMenuTrack.szBestLap;
            R.szMenuBestRace = stMenuTrack.szBestRace;
        }
        // The run stops in these menus: their catalogues go as leaving them does.
        fn_vFreeMenuCatalogues();
    }
    static void TearDownTestSuite() { s_p_stRun.reset(); }

    void SetUp() override { ASSERT_TRUE(s_p_stRun && s_p_stRun->bEntered) << "the menus' race never started"; }
};

// The local car, moved round the default track by the computer, counts its
// laps and checkpoints in order, and the track's radar reads its speed.
TEST_F(ChampionshipRaceRun, LocalCarCountsLapsCheckpointsAndRadar)
{
    const tdstChampionshipRun& R = *s_p_stRun;
    ASSERT_TRUE(R.bFirstLap) << "no full lap in " << R.lFrames << " frames";
    const tdstRaceProgress& P = R.stFirstLap;
    // The start line, the first lap's checkpoints, the start line again and
    // the next lap's first checkpoint, each later than the one before.
    const int32_t a_lOrder[] = {P.a_lPass[0][0], P.a_lPass[0][1], P.a_lPass[0][2],
                                P.a_lPass[0][3], P.a_lPass[1][0], P.a_lPass[1][1]};
    EXPECT_GE(a_lOrder[0], 0);
    for (size_t i = 1; i < std::size(a_lOrder); ++i) EXPECT_GT(a_lOrder[i], a_lOrder[i - 1]) << "pass " << i;
    EXPECT_LT(P.a_lBest[0], k_lNoBestTime) << "the full lap is timed";
    EXPECT_EQ(P.a_lBest[0], P.a_lPass[1][0] - P.a_lPass[0][0]);
    EXPECT_GE(R.lRadars, 1) << "the default track has a radar";
    EXPECT_TRUE(R.bRadarReadLocal) << "a radar read the local car's speed";
    EXPECT_GT(R.lLapRecordRadar, 0) << "the lap record keeps the radar's reading";
}

// Three laps with three opponents, the local car driven by the computer:
// the race ends, every racer has a result and a place, the local one's
// race time is its three laps.
TEST_F(ChampionshipRaceRun, ThreeLapRaceEndsWithResults)
{
    const tdstChampionshipRun& R = *s_p_stRun;
    EXPECT_EQ(R.lRacers, 4);
    EXPECT_GE(R.lRaceLaps, 3);
    ASSERT_TRUE(R.stEnd.lRaceOver) << "not over after " << R.lFrames << " frames";
    EXPECT_TRUE(R.stEnd.lLocalFinished);
    EXPECT_EQ(R.stLocalResult.ucFinished, RESULT_FINISHED);
    EXPECT_EQ(R.stLocalResult.lPosition, 0) << "the scripted car leads the stalled opponents";
    std::vector<int32_t> a_lPlaces = R.a_lPositions;
    std::sort(a_lPlaces.begin(), a_lPlaces.end());
    for (int32_t i = 0; i < int32_t(a_lPlaces.size()); ++i) EXPECT_EQ(a_lPlaces[size_t(i)], i) << "one racer a place";
    for (size_t r = 0; r < R.a_ucFinished.size(); ++r) EXPECT_NE(R.a_ucFinished[r], RESULT_NONE) << "racer " << r;
}

// A new championship's first race is on the first track of the
// championship order (id 4, the oval), whatever the order the folders were
// found in: the menus' track index is the catalogue's.
TEST_F(ChampionshipRaceRun, FirstRaceRunsOnTheFirstTrackOfTheChampionshipOrder)
{
    EXPECT_EQ(s_p_stRun->lTrackId, 4);
}

// Leaving the finished race writes the track's records.bin and the local
// player's .rcd in the player data, and goes back to the menus.
TEST_F(ChampionshipRaceRun, LeavingWritesRecordsAndThePlayersRecordFile)
{
    const tdstChampionshipRun& R = *s_p_stRun;
    EXPECT_EQ(R.ucStateAfterQuit, GAME_STATE_MENU_ENTER);
    ASSERT_EQ(R.a_stRecordsBin.size(), 1u);
    EXPECT_EQ(R.a_stRecordsBin[0].ulSize, 19792u);
    ASSERT_EQ(R.a_stRcd.size(), 1u);
    EXPECT_EQ(fn_szLower(R.a_stRcd[0].szName), "tester.rcd");
    EXPECT_EQ(R.a_stRcd[0].ulSize, 148u);
    EXPECT_EQ(R.a_stRcd[0].szFolder, R.a_stRecordsBin[0].szFolder) << "both in the track's records folder";
}

// The race set the track's first lap and race records, in the local
// player's name; the next menus show them as the track's best times.
TEST_F(ChampionshipRaceRun, TheRaceRecordsShowAsTheTracksBestTimesInTheNextMenus)
{
    const tdstChampionshipRun& R = *s_p_stRun;
    ASSERT_GT(R.stLapRecord.lValue, 0);
    ASSERT_GT(R.stRaceRecord.lValue, R.stLapRecord.lValue);
    EXPECT_EQ(fn_szLower(R.stLapRecord.szName), "tester");
    EXPECT_EQ(fn_szLower(R.stRaceRecord.szName), "tester");
    char szLap[16], szRace[16];
    fn_vFormatMenuTime(R.stLapRecord.lValue, szLap, sizeof szLap);
    fn_vFormatMenuTime(R.stRaceRecord.lValue, szRace, sizeof szRace);
    EXPECT_EQ(R.szMenuBestLap, szLap);
    EXPECT_EQ(R.szMenuBestRace, szRace);
}

// The finished race replays: a second play places every car exactly as the
// first; the local car, whose path is smooth, replays within a few metres
// of where it drove at the same frame, and the opponents do (between their
// samples) except around a recovery's jump back onto the road.
TEST_F(ChampionshipRaceRun, FinishedRaceReplaysTheSameCarPlaces)
{
    const tdstChampionshipRun& R = *s_p_stRun;
    ASSERT_EQ(R.a_stReplay.size(), size_t(k_lReplayFrames));
    ASSERT_EQ(R.a_stReplayAgain.size(), R.a_stReplay.size());
    ASSERT_GT(R.a_stLive.size(), R.a_stReplay.size());
    double dWorstLocal = 0;
    int32_t lFar = 0, lPlaces = 0;
    for (size_t f = 0; f < R.a_stReplay.size(); ++f) {
        ASSERT_EQ(R.a_stReplay[f].size(), size_t(R.lRacers));
        for (size_t c = 0; c < R.a_stReplay[f].size(); ++c) {
            EXPECT_EQ(std::memcmp(&R.a_stReplay[f][c], &R.a_stReplayAgain[f][c], sizeof(tdstVector3D)), 0)
                << "frame " << f << " car " << c;
            const double d = fn_dDistance(R.a_stReplay[f][c], R.a_stLive[f + 1][c]);
            if (int32_t(c) == R.lLocal) dWorstLocal = std::max(dWorstLocal, d);
            ++lPlaces;
            if (d > 3.0) ++lFar;
        }
    }
    EXPECT_LT(dWorstLocal, 3.0);
    EXPECT_LT(lFar * 20, lPlaces) << "at most one place in twenty off the race";
    EXPECT_GT(fn_dDistance(R.a_stReplay.back()[size_t(R.lLocal)], R.a_stReplay.front()[size_t(R.lLocal)]), 50.0)
        << "the local car moves in the replay";
}

// A replay played to its end holds the race clock where the recording
// stopped.
TEST_F(ChampionshipRaceRun, ReplayEndHoldsTheRaceClock)
{
    const tdstChampionshipRun& R = *s_p_stRun;
    ASSERT_TRUE(R.bReplayEnded);
    EXPECT_GT(R.lClockAtReplayEnd, 0);
    EXPECT_EQ(R.lClockAfterReplayEnd, R.lClockAtReplayEnd);
}

// A time-attack lap kept as the ghost is written at the race's end; chosen
// for the next race, the ghost drives beside the player from the start.
TEST(TimeAttackGhostRun, SavedLapDrivesBesideThePlayerInTheNextRace)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    // Two races, the same settings.
    const std::string szScript = "set ucGameKind 6\nset ucTimeAttackVariant 1\nset szPlayerName Tester\n"
                                 "post 100001\nleave\npost 100001\nleave\n";
    // The race's load restarts the frame clock: its first frame is timed
    // from there, one frame, not from the frames before the load.
    const auto fn_lFirstFrameTime = [] {
        RaceHarness::Step();
        return g_lGameTime;
    };
    const int32_t lOneFrame = int32_t(RaceHarness::k_ulFrameMs * 65.536);
    ASSERT_TRUE(stRace.EnterRace(szScript));
    EXPECT_EQ(fn_lFirstFrameTime(), lOneFrame);
    EXPECT_STREQ(g_szChosenGhostFile, "") << "no ghost on the track yet";
    EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_TIMEATTACK);
    ASSERT_EQ(Table_Joueurs.ucTotal, 2) << "the player and the ghost's slot";
    RaceHarness::DriveAlongRoute(0, k_dScriptedSpeed);
    const int32_t lFrames = RaceHarness::RunUntil([] { return g_bNewGhostLap; }, k_lMaxRaceFrames / 2);
    ASSERT_TRUE(g_bNewGhostLap) << "no lap kept after " << lFrames << " frames";
    // The race's stepping moved the race tick on past the race time; the
    // race's end forgets the cars' model instances with the race memory.
    EXPECT_GT(g_lRaceTickDeadline, g_lRaceClock);
    EXPECT_GT(g_lRaceTickDeadline, 10 * FIX_ONE);
    EXPECT_GT(g_a_stModelInstances.lCount, 0);
    RaceHarness::QuitRace();
    EXPECT_EQ(g_a_stModelInstances.lCount, 0);
    const std::vector<std::filesystem::path> a_Ghosts = fn_a_FindFiles(stRace.tree().root(), ".gst");
    ASSERT_EQ(a_Ghosts.size(), 1u);

    // The next race: the menus list the track's ghosts and their first
    // choice is the saved lap. Its track load clears the profile display and
    // the section timers, and the first frame does not count the time since
    // the last race's last frame.
    g_lProfileDisplayMode = 2;
    g_a_stSectionTimers[3].ulAccumulated = g_a_stSectionTimers[3].ulStart = 7;
    ASSERT_TRUE(stRace.EnterRace());
    EXPECT_EQ(fn_lFirstFrameTime(), lOneFrame);
    EXPECT_EQ(g_lProfileDisplayMode, 0);
    EXPECT_EQ(g_a_stSectionTimers[3].ulAccumulated, 0u);
    EXPECT_EQ(g_a_stSectionTimers[3].ulStart, 0u);
    EXPECT_STREQ(g_szChosenGhostFile, a_Ghosts[0].filename().string().c_str());
    ASSERT_EQ(Table_Joueurs.ucTotal, 2);
    EXPECT_TRUE(g_bReplayActive) << "the ghost plays from the start";
    // What the race loaded is what the file holds: the kept lap's time and
    // every sample, byte for byte.
    const std::vector<uint8_t> a_ucFile = fn_a_ucReadGhostFile(a_Ghosts[0]);
    const tdstGhostHeader& stLoaded = g_stReplayPlayback.stHeader;
    ASSERT_GE(a_ucFile.size(), sizeof(tdstGhostHeader));
    tdstGhostHeader stSaved;
    std::memcpy(&stSaved, a_ucFile.data(), sizeof stSaved);
    EXPECT_EQ(stLoaded.lTotalTime, stSaved.lTotalTime);
    ASSERT_EQ(stLoaded.lNbSamples, stSaved.lNbSamples);
    ASSERT_GT(stSaved.lNbSamples, 0);
    const size_t ulSamples = sizeof(tdstGhostHeader) + stSaved.ucCars * (k_ulGhostCarFileSize + stSaved.ucLaps * sizeof(tdstGhostLap)) + 40;
    ASSERT_GE(a_ucFile.size(), ulSamples + size_t(stSaved.lNbSamples) * sizeof(tdstGhostSample));
    EXPECT_EQ(std::memcmp(a_ucFile.data() + ulSamples, g_stReplayPlayback.a_stSamples.data(),
                          size_t(stSaved.lNbSamples) * sizeof(tdstGhostSample)), 0);
    EXPECT_TRUE(g_a_stJoueurs[1].ulFlags & k_ulParticipantGhost);
    ASSERT_NE(g_a_stJoueurs[1].p_stCar, nullptr);
    // The ghost wears the skin its car keeps for ghosts: its texture set is
    // loaded beside the player's.
    EXPECT_STREQ(g_a_stCars.a_stCar[1].szTextureSet, "ghost");
    bool bGhostSkin = false;
    for (int32_t q = 0; q < g_stTextureSetList.lCount; ++q)
        bGhostSkin = bGhostSkin || (std::strcmp(g_stTextureSetList.a_stSet[q].szName, "ghost") == 0 &&
                                    g_stTextureSetList.a_stSet[q].lPageCount > 0);
    EXPECT_TRUE(bGhostSkin);
    const tdstVector3D stGhostStart = g_a_stJoueurs[1].p_stCar->stDynamics.stPosition;
    const tdstVector3D stPlayerStart = g_a_stJoueurs[0].p_stCar->stDynamics.stPosition;
    RaceHarness::DriveAlongRoute(0, k_dScriptedSpeed);
    RaceHarness::RunUntil([] { return false; }, 50 * 15);
    ASSERT_EQ(g_ucGameState, GAME_STATE_RACE);
    const double dGhost = fn_dDistance(g_a_stJoueurs[1].p_stCar->stDynamics.stPosition, stGhostStart);
    const double dPlayer = fn_dDistance(g_a_stJoueurs[0].p_stCar->stDynamics.stPosition, stPlayerStart);
    EXPECT_GT(dGhost, 50.0) << "the ghost drives its lap";
    EXPECT_GT(dPlayer, 50.0);
    EXPECT_LT(fn_dDistance(g_a_stJoueurs[1].p_stCar->stDynamics.stPosition, g_a_stJoueurs[0].p_stCar->stDynamics.stPosition),
              200.0)
        << "beside the player, not across the track";
    RaceHarness::QuitRace();
}

// A single race of three laps on the first track against three opponents,
// the local car handed to the computer from the grid as the demo key does,
// and the arcade clock switched off by its cheat (the computer laps slower
// than the clock allows): the race ends by itself, every racer has a result
// and a place, and leaving writes the track's records.bin and the player's
// .rcd.
TEST(ComputerDrivenRaceRun, ThreeLapsEndWithResultsAndRecords)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace("set ucGameKind 4\nset lNbOpponents 3\nset szPlayerName Tester\n"
                                 "set ucAutomaticGearbox 1\npost 100001\nleave\n"));
    const int32_t lLocal = fn_lLocalSlot();
    ASSERT_EQ(Table_Joueurs.ucTotal, 4);
    ASSERT_GE(g_lRaceLaps, 3);
    ASSERT_NE(g_a_stJoueurs[lLocal].p_stCar, nullptr);
    const tdstVector3D stGrid = g_a_stJoueurs[lLocal].p_stCar->stDynamics.stPosition;
    fn_vGiveCarToAI(&g_a_stJoueurs[lLocal]);
    g_bDemoMode = 1;
    g_ucCheatNoTimeOut = 1;
    double dFarthest = 0;
    const int32_t lFrames = RaceHarness::RunUntil(
        [&] {
            dFarthest = std::max(dFarthest, fn_dDistance(g_a_stJoueurs[lLocal].p_stCar->stDynamics.stPosition, stGrid));
            return g_stRaceEnd.lRaceOver != 0;
        },
        k_lMaxRaceFrames);
    g_bDemoMode = 0;
    g_ucCheatNoTimeOut = 0;
    ASSERT_TRUE(g_stRaceEnd.lRaceOver) << "not over after " << lFrames << " frames: the local car " << fn_lRacerLapsDone(lLocal)
                                       << " laps done, at most " << dFarthest << " m from its grid place";
    EXPECT_TRUE(g_stRaceEnd.lLocalFinished);
    ASSERT_NE(fn_p_stCurrentResult(lLocal), nullptr);
    EXPECT_EQ(fn_p_stCurrentResult(lLocal)->ucFinished, RESULT_FINISHED);
    EXPECT_GT(fn_p_stCurrentResult(lLocal)->lRaceTime, 0);
    std::vector<int32_t> a_lPlaces;
    for (int32_t r = 0; r < Table_Joueurs.ucTotal; ++r) {
        EXPECT_NE(fn_p_stCurrentResult(r)->ucFinished, RESULT_NONE) << "racer " << r;
        a_lPlaces.push_back(fn_p_stCurrentResult(r)->lPosition);
    }
    std::sort(a_lPlaces.begin(), a_lPlaces.end());
    for (int32_t i = 0; i < int32_t(a_lPlaces.size()); ++i) EXPECT_EQ(a_lPlaces[size_t(i)], i) << "one racer a place";
    RaceHarness::QuitRace();
    EXPECT_EQ(g_ucGameState, GAME_STATE_MENU_ENTER);
    const auto a_stRecordsBin = fn_a_stFiles(fn_a_FindFiles(stRace.tree().root(), "records.bin"));
    const auto a_stRcd = fn_a_stFiles(fn_a_FindFiles(stRace.tree().root(), ".rcd"));
    ASSERT_EQ(a_stRecordsBin.size(), 1u);
    EXPECT_EQ(a_stRecordsBin[0].ulSize, 19792u);
    ASSERT_EQ(a_stRcd.size(), 1u);
    EXPECT_EQ(fn_szLower(a_stRcd[0].szName), "tester.rcd");
    EXPECT_EQ(a_stRcd[0].ulSize, 148u);
    fn_vNewChampionship();
    fn_vResetRaceEndState();
}

} // namespace
