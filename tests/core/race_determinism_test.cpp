// tests/core/race_determinism_test.cpp — the same race run twice gives the
// same cars, frame by frame: the in-process race (the menus ask for a
// championship race or a single race with three opponents, the fake clock
// steps it, nobody touches the local car) is recorded as every car's
// physical state at every frame, and two records are compared word by word.
// Twice in one process the second run comes after the libraries' shutdown
// and init; in two processes (this test binary run again with a dump file)
// the addresses and the heap differ. Replays, ghosts and network play rest
// on this.
#include "race_harness.h"

#include "aidriver.h"
#include "laps.h"
#include "random.h"

#include "run_program.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The races run: a championship's first (its opponents fixed) and a single
// race (its opponents drawn at random).
struct tdstRaceKind {
    const char* szName;
    const char* szScript;
};
constexpr tdstRaceKind k_a_stRaces[] = {
    {"championship", "set ucGameKind 5\nset lNbOpponents 3\nset szPlayerName Tester\n"
                     "set ucAutomaticGearbox 1\npost 100016\npost 100001\nleave\n"},
    {"single race", "set ucGameKind 4\nset lNbOpponents 3\nset szPlayerName Tester\n"
                    "set ucAutomaticGearbox 1\npost 100001\nleave\n"},
};
// Past the start overlay and well into the run to the first bend.
constexpr int32_t k_lFrames = 1500;
constexpr const char* k_szDumpVariable = "DASHMOOR_RACE_DUMP";

// One recorded word of a car: its name and how it is read.
struct tdstCarWord {
    std::string szName;
    std::function<int32_t(const tdstJoueur&, const tdstCarDynamics&)> fn_lRead;
};

void fn_vAddVector(std::vector<tdstCarWord>& a, const std::string& szName,
                   const std::function<const tdstVector3D&(const tdstCarDynamics&)>& fn_stGet)
{
    a.push_back({szName + ".x", [fn_stGet](const tdstJoueur&, const tdstCarDynamics& D) { return fn_stGet(D).x; }});
    a.push_back({szName + ".y", [fn_stGet](const tdstJoueur&, const tdstCarDynamics& D) { return fn_stGet(D).y; }});
    a.push_back({szName + ".z", [fn_stGet](const tdstJoueur&, const tdstCarDynamics& D) { return fn_stGet(D).z; }});
}

// What is compared of every car: the body's place, orientation and motion,
// the drivetrain, each contact's hub, suspension and spin, and the driver's
// controls of the step.
const std::vector<tdstCarWord>& fn_a_stCarWords()
{
    static const std::vector<tdstCarWord> s_a = [] {
        std::vector<tdstCarWord> a;
        fn_vAddVector(a, "stPosition", [](const tdstCarDynamics& D) -> const tdstVector3D& { return D.stPosition; });
        fn_vAddVector(a, "stVelocity", [](const tdstCarDynamics& D) -> const tdstVector3D& { return D.stVelocity; });
        fn_vAddVector(a, "stAxisX", [](const tdstCarDynamics& D) -> const tdstVector3D& { return D.stAxisX; });
        fn_vAddVector(a, "stAxisY", [](const tdstCarDynamics& D) -> const tdstVector3D& { return D.stAxisY; });
        fn_vAddVector(a, "stAxisZ", [](const tdstCarDynamics& D) -> const tdstVector3D& { return D.stAxisZ; });
        fn_vAddVector(a, "stAngularVelocity",
                      [](const tdstCarDynamics& D) -> const tdstVector3D& { return D.stAngularVelocity; });
        a.push_back({"lSpeed", [](const tdstJoueur&, const tdstCarDynamics& D) { return D.lSpeed; }});
        a.push_back({"lEngineSpeed", [](const tdstJoueur&, const tdstCarDynamics& D) { return D.lEngineSpeed; }});
        a.push_back({"ucGear", [](const tdstJoueur&, const tdstCarDynamics& D) { return int32_t(D.ucGear); }});
        for (int32_t w = 0; w < k_lCarContacts; ++w) {
            const std::string szWheel = "a_stWheel[" + std::to_string(w) + "]";
            fn_vAddVector(a, szWheel + ".stAnchorWorld",
                          [w](const tdstCarDynamics& D) -> const tdstVector3D& { return D.a_stWheel[w].stAnchorWorld; });
            a.push_back({szWheel + ".stAnchorLocal.z",
                         [w](const tdstJoueur&, const tdstCarDynamics& D) { return D.a_stWheel[w].stAnchorLocal.z; }});
            a.push_back({szWheel + ".lSpinRate",
                         [w](const tdstJoueur&, const tdstCarDynamics& D) { return D.a_stWheel[w].lSpinRate; }});
            a.push_back({szWheel + ".lSteerAngle",
                         [w](const tdstJoueur&, const tdstCarDynamics& D) { return D.a_stWheel[w].lSteerAngle; }});
        }
        a.push_back({"ulActiveActions", [](const tdstJoueur& J, const tdstCarDynamics&) { return int32_t(J.ulActiveActions); }});
        a.push_back({"lLateralTarget", [](const tdstJoueur& J, const tdstCarDynamics&) { return J.lLateralTarget; }});
        a.push_back({"lRouteIndex", [](const tdstJoueur& J, const tdstCarDynamics&) { return J.lRouteIndex; }});
        a.push_back({"lLateralOffset", [](const tdstJoueur& J, const tdstCarDynamics&) { return J.lLateralOffset; }});
        a.push_back({"lRoomLeft", [](const tdstJoueur& J, const tdstCarDynamics&) { return J.lRoomLeft; }});
        a.push_back({"lRoomRight", [](const tdstJoueur& J, const tdstCarDynamics&) { return J.lRoomRight; }});
        // The opponent's own record (none for the local car).
        const auto fn_lAI = [](int32_t tdstAIDriver::*p_l) {
            return [p_l](const tdstJoueur& J, const tdstCarDynamics&) { return J.p_stAIDriver ? J.p_stAIDriver->*p_l : 0; };
        };
        a.push_back({"p_stAIDriver->lHomeRoute", fn_lAI(&tdstAIDriver::lHomeRoute)});
        a.push_back({"p_stAIDriver->bBranchDecided", fn_lAI(&tdstAIDriver::bBranchDecided)});
        a.push_back({"p_stAIDriver->lTargetSteer", fn_lAI(&tdstAIDriver::lTargetSteer)});
        a.push_back({"p_stAIDriver->lRecoveryCount", fn_lAI(&tdstAIDriver::lRecoveryCount)});
        a.push_back({"p_stAIDriver->lRecoveryAttempts", fn_lAI(&tdstAIDriver::lRecoveryAttempts)});
        a.push_back({"p_stAIDriver->ulAIFlags", [](const tdstJoueur& J, const tdstCarDynamics&) {
                         return J.p_stAIDriver ? int32_t(J.p_stAIDriver->ulAIFlags) : 0;
                     }});
        return a;
    }();
    return s_a;
}

// Every car's words at every frame, and the race clock of each frame.
struct tdstRaceRecord {
    int32_t lCars = 0;
    std::vector<int32_t> a_lWords;   // frame, then car, then word
    std::string szFailure;           // why no race was recorded

    size_t Frames() const
    {
        const size_t ulFrame = size_t(lCars) * fn_a_stCarWords().size() + 1;
        return ulFrame ? a_lWords.size() / ulFrame : 0;
    }
};

void fn_vRecordFrame(tdstRaceRecord& R)
{
    R.a_lWords.push_back(g_lRaceClock);
    for (int32_t c = 0; c < R.lCars; ++c) {
        const tdstJoueur& J = g_a_stJoueurs[c];
        static const tdstCarDynamics s_stNoCar{};
        const tdstCarDynamics& D = J.p_stCar ? J.p_stCar->stDynamics : s_stNoCar;
        for (const tdstCarWord& W : fn_a_stCarWords()) R.a_lWords.push_back(W.fn_lRead(J, D));
    }
}

// A race from the game's start, through the menus, k_lFrames frames long,
// then left for the menus and the game shut down.
tdstRaceRecord fn_stRecordRace(const char* szScript)
{
    tdstRaceRecord R;
    RaceHarness stRace;
    if (!stRace.ready() || !stRace.EnterRace(szScript)) {
        R.szFailure = "no race started";
        return R;
    }
    R.lCars = Table_Joueurs.ucTotal < k_lMaxCars ? Table_Joueurs.ucTotal : k_lMaxCars;
    fn_vRecordFrame(R);
    for (int32_t f = 0; f < k_lFrames && g_ucGameState == GAME_STATE_RACE; ++f) {
        RaceHarness::Step();
        fn_vRecordFrame(R);
    }
    if (g_ucGameState != GAME_STATE_RACE) R.szFailure = "the race ended early";
    RaceHarness::QuitRace();
    return R;
}

// Where two records first differ, as "frame F car C field" with both values;
// empty when they are the same.
std::string fn_szFirstDifference(const tdstRaceRecord& A, const tdstRaceRecord& B)
{
    if (A.lCars != B.lCars)
        return "cars: " + std::to_string(A.lCars) + " against " + std::to_string(B.lCars);
    const std::vector<tdstCarWord>& a_stWords = fn_a_stCarWords();
    const size_t ulFrame = size_t(A.lCars) * a_stWords.size() + 1;
    for (size_t i = 0; i < A.a_lWords.size() && i < B.a_lWords.size(); ++i) {
        if (A.a_lWords[i] == B.a_lWords[i]) continue;
        const size_t f = i / ulFrame, k = i % ulFrame;
        std::ostringstream st;
        st << "frame " << f;
        if (k == 0) {
            st << " g_lRaceClock";
        } else {
            st << " car " << (k - 1) / a_stWords.size() << ' ' << a_stWords[(k - 1) % a_stWords.size()].szName;
        }
        st << ": " << A.a_lWords[i] << " against " << B.a_lWords[i];
        return st.str();
    }
    if (A.a_lWords.size() != B.a_lWords.size())
        return "frames: " + std::to_string(A.Frames()) + " against " + std::to_string(B.Frames());
    return {};
}

bool fn_bWriteRecord(const tdstRaceRecord& R, const std::filesystem::path& stPath)
{
    std::ofstream st(stPath, std::ios::binary);
    st.write(reinterpret_cast<const char*>(&R.lCars), sizeof R.lCars);
    st.write(reinterpret_cast<const char*>(R.a_lWords.data()), std::streamsize(R.a_lWords.size() * sizeof(int32_t)));
    return bool(st);
}

tdstRaceRecord fn_stReadRecord(const std::filesystem::path& stPath)
{
    tdstRaceRecord R;
    std::ifstream st(stPath, std::ios::binary);
    if (!st.read(reinterpret_cast<char*>(&R.lCars), sizeof R.lCars)) {
        R.szFailure = "no record in " + stPath.string();
        return R;
    }
    for (int32_t l; st.read(reinterpret_cast<char*>(&l), sizeof l);) R.a_lWords.push_back(l);
    return R;
}

std::filesystem::path fn_stDumpOfRace(const std::filesystem::path& stDump, size_t ulRace)
{
    return stDump.string() + "." + std::to_string(ulRace);
}

// The records of every race made by a fresh run of this test program.
std::vector<tdstRaceRecord> fn_a_stRecordInAnotherProcess(const std::filesystem::path& stDump)
{
    tdstRunOptions stOptions;
    stOptions.a_szArgs = {"--gtest_filter=RaceDeterminism.RecordsTheRaceWhenAskedByAnotherProcess"};
    stOptions.mEnvSet = {{k_szDumpVariable, stDump.string()}};
    stOptions.timeLimit = std::chrono::milliseconds(100000);
    const tdstRunResult stRun = fn_stRunProgram(std::filesystem::read_symlink("/proc/self/exe"), stOptions);
    std::vector<tdstRaceRecord> a_st;
    for (size_t r = 0; r < std::size(k_a_stRaces); ++r) {
        a_st.push_back(fn_stReadRecord(fn_stDumpOfRace(stDump, r)));
        if (stRun.iExitCode != 0) a_st.back().szFailure = "the recording run failed:\n" + stRun.szStdout + stRun.szStderr;
    }
    return a_st;
}

} // namespace

// The game's one generator is process-wide: the pilots' route picks and the
// opponents' choices draw from it, so a game started again after a shutdown
// must draw as a fresh process does, whatever the last game drew.
TEST(RaceDeterminism, TheGameCoreStartsTheGamesGeneratorAsAFreshProcess)
{
    uint32_t ulFresh = 1;
    std::vector<int32_t> a_lFresh;
    for (int32_t i = 0; i < 4; ++i) a_lFresh.push_back(fn_lRandomStep(&ulFresh));
    for (int32_t lDrawnBefore : {0, 1, 7}) {
        fn_vInitGameCore();
        for (int32_t i = 0; i < lDrawnBefore; ++i) fn_lRand();
        fn_vCloseGameCore();
        fn_vInitGameCore();
        std::vector<int32_t> a_lDrawn;
        for (int32_t i = 0; i < 4; ++i) a_lDrawn.push_back(fn_lRand());
        EXPECT_EQ(a_lDrawn, a_lFresh) << lDrawnBefore << " drawn by the game before";
        fn_vCloseGameCore();
    }
}

// The child side of the two-process test: only when the dump file is named.
TEST(RaceDeterminism, RecordsTheRaceWhenAskedByAnotherProcess)
{
    const char* szDump = std::getenv(k_szDumpVariable);
    if (!szDump || !*szDump) GTEST_SKIP() << "run by TheSameRacesTwiceInTwoProcesses";
    for (size_t r = 0; r < std::size(k_a_stRaces); ++r) {
        const tdstRaceRecord R = fn_stRecordRace(k_a_stRaces[r].szScript);
        ASSERT_EQ(R.szFailure, "") << k_a_stRaces[r].szName;
        ASSERT_TRUE(fn_bWriteRecord(R, fn_stDumpOfRace(szDump, r)));
    }
}

TEST(RaceDeterminism, TheSameRacesTwiceInOneProcessAfterShutdownAndInit)
{
    for (const tdstRaceKind& K : k_a_stRaces) {
        const tdstRaceRecord A = fn_stRecordRace(K.szScript);
        ASSERT_EQ(A.szFailure, "") << K.szName;
        ASSERT_GE(A.lCars, 4) << K.szName << ": the local car and three opponents";
        const tdstRaceRecord B = fn_stRecordRace(K.szScript);
        ASSERT_EQ(B.szFailure, "") << K.szName;
        EXPECT_EQ(fn_szFirstDifference(A, B), "") << K.szName;
        // The cars drove: the record holds motion, not parked cars.
        const size_t ulFrame = A.a_lWords.size() / A.Frames(), ulLast = A.a_lWords.size() - ulFrame;
        int32_t lMoved = 0;
        for (int32_t c = 0; c < A.lCars; ++c) {
            const size_t ulX = 1 + size_t(c) * fn_a_stCarWords().size();   // stPosition.x
            lMoved += std::abs(A.a_lWords[ulLast + ulX] - A.a_lWords[ulX]) > (10 << 16);
        }
        EXPECT_GE(lMoved, 3) << K.szName << ": cars more than 10 m from their grid place";
    }
}

TEST(RaceDeterminism, TheSameRacesTwiceInTwoProcesses)
{
    TempDir stTemp{"dm-determinism"};
    const std::vector<tdstRaceRecord> a_stFirst = fn_a_stRecordInAnotherProcess(stTemp.path() / "first.bin");
    const std::vector<tdstRaceRecord> a_stSecond = fn_a_stRecordInAnotherProcess(stTemp.path() / "second.bin");
    for (size_t r = 0; r < std::size(k_a_stRaces); ++r) {
        const tdstRaceRecord &A = a_stFirst[r], &B = a_stSecond[r];
        ASSERT_EQ(A.szFailure, "") << k_a_stRaces[r].szName;
        ASSERT_EQ(B.szFailure, "") << k_a_stRaces[r].szName;
        ASSERT_EQ(A.Frames(), size_t(k_lFrames + 1)) << k_a_stRaces[r].szName;
        EXPECT_EQ(fn_szFirstDifference(A, B), "") << k_a_stRaces[r].szName;
    }
}
