// tests/race/loaders/camfiles_test.cpp — Cam.Bin and modecam.bin: the
// staged tracks' cameras, a list with limit 0, damaged files, the mode table
// with and without its file.
#include "byteio.h"
#include "cameras.h"
#include "camera.h"
#include "camfiles.h"
#include "dataconst.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "datapath.h"
#include "fixmath.h"
#include "fixture_tree.h"
#include "tempdir.h"
#include "track_generator.h"
#include "tvcamera.h"
#include "world.h"
#include "world_writer.h"

#include "drivers.h"

#include <gtest/gtest.h>

namespace {

// Checks the readers of a track's TV cameras and of the camera mode table, against the staged game
// folder and against small files written to a temporary directory. A test points the data or
// install directory at one of the two, calls the reader, then compares the global camera, set and
// mode tables with the values the file was built from. One test goes on to drive a car through the
// loaded sets. The tables are globals that outlive a test, so SetUp prepares the data layer before
// the world and TearDown closes them in the opposite order.
class CamFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vInitDataLayer();
        fn_vInitWorld();
        fn_vBuildFixedTables();
    }
    void TearDown() override
    {
        fn_vCloseWorld();
        fn_vCloseDataLayer();
        // The mode table test redirects this global, so it goes back to the current directory for
        // whatever runs next in the same process.
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");
    }
    // Writes the bytes as data file 13 with that kind's key, points the data directory at them and
    // reads the forward cameras. The write is checked with EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    bool ReadCameras(const std::vector<uint8_t>& a_uc)
    {
        EXPECT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), 13L, fn_ulDataKindKey(13), a_uc));
        fn_vSetDataDirectory(fn_szDataDirectoryOf(m_stDir.path()).c_str());
        return fn_bReadCamBin(false);
    }
    TempDir m_stDir{"dm-camfiles"};
};

// Builds a camera record by byte offset: x at 0, the word that loads as lReferenceDistance at 48
// (0x50000, or 5.0 in 16.16) and the one that loads as lValue at 56.
tdstTrackCameraSpec Camera(int32_t x)
{
    tdstTrackCameraSpec st;
    fn_vPutS32(st.a_ucPosition.data(), 0, x);
    fn_vPutS32(st.a_ucPosition.data(), 48, 0x50000);
    fn_vPutS32(st.a_ucPosition.data(), 56, 77);
    return st;
}

TEST_F(CamFilesTest, StagedTracksCamerasForwardAndReversed)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (bool bReversed : {false, true}) {
            SCOPED_TRACE(std::string(szTrack) + (bReversed ? " reversed" : ""));
            const tdstGeneratedTrack st = fn_stGenerateTrack(szTrack[0] == 'O' ? fn_stOvalTrack() : fn_stHillsTrack());
            fn_vSetDataDirectory(
                fn_szDataDirectoryOf(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack).c_str());
            ASSERT_TRUE(fn_bReadCamBin(bReversed));
            // The bool picks the direction: index 0 holds the forward cameras, index 1 the
            // reversed ones.
            const auto& a_stSpec = st.a_stCameras[bReversed];
            ASSERT_EQ(g_a_stTVCameras.size(), a_stSpec.size());
            for (size_t c = 0; c < a_stSpec.size(); ++c) {
                EXPECT_EQ(g_a_stTVCameras[c].stPosition.x, fn_lGetS32(a_stSpec[c].a_ucPosition.data(), 0));
                EXPECT_EQ(g_a_stTVCameras[c].stPosition.z, fn_lGetS32(a_stSpec[c].a_ucPosition.data(), 8));
            }
            // Angle 0 about every axis: right x, up z, looking along y.
            EXPECT_EQ(g_a_stTVCameras[0].stRight, (tdstVector3D{0x10000, 0, 0}));
            EXPECT_EQ(g_a_stTVCameras[0].stUp, (tdstVector3D{0, 0, 0x10000}));
            EXPECT_EQ(g_a_stTVCameras[0].stView, (tdstVector3D{0, -0x10000, 0}));
            for (int32_t s = 0; s < k_lTVCameraSetCount; ++s) {
                const tdstTVCameraSet& stSet = g_a_stTVCameraSets[s];
                // The count must hold before the entries are looked at. It is 3 although the
                // highest entry stored is 2, as the limit is an index and not a count.
                ASSERT_EQ(stSet.wCount, 3);
                EXPECT_EQ(stSet.a_wCamera[1], 1);
                EXPECT_EQ(stSet.a_wClass[1], 1);
                EXPECT_EQ(stSet.a_wType[2], s == 1 ? 1 : 0);
                EXPECT_EQ(stSet.a_wForward[2], 1);
                EXPECT_EQ(g_a_stTVCameras[size_t(s)].lReferenceDistance, 20 * 0x10000);
                EXPECT_EQ(stSet.a_wFirst[0], 100 + s);
                EXPECT_EQ(stSet.a_wSecond[1], 400);
                EXPECT_EQ(stSet.a_ucByte[0], uint8_t(s));
                EXPECT_EQ(stSet.a_wFirst[5], -1);   // entry 5 is past the limit 2
            }
        }
}

// A list's count comes from its arrays, one element each here, so set 1 still counts one camera
// although limit 0 keeps its entry values at -1. lCamera picks the set: 1 for the first list, 2
// for the second.
TEST_F(CamFilesTest, LimitZeroStoresNothingButReadsItsEntries)
{
    tdstCameraListSpec stZero;
    stZero.lCamera = 1;
    stZero.a_a_uwArrays = {{{0}, {1}, {0}, {1}, {1}}};
    stZero.lLimit = 0;
    // Both entries are in the file even when the limit keeps them out. A reader that skipped them
    // would start the next list at the wrong byte, and set 2 would not get its 5.
    stZero.a_stEntries = {{0, 5, 6, 7}, {1, 8, 9, 10}};
    tdstCameraListSpec stNext = stZero;
    stNext.lCamera = 2, stNext.lLimit = 1;
    ASSERT_TRUE(ReadCameras(fn_a_ucTrackCamerasFile({Camera(0x10000)}, {stZero, stNext})));
    EXPECT_EQ(g_a_stTVCameraSets[1].wCount, 1);
    EXPECT_EQ(g_a_stTVCameraSets[1].a_wFirst[0], -1);
    EXPECT_EQ(g_a_stTVCameraSets[2].a_wFirst[0], 5);   // the next list read in step
    EXPECT_EQ(g_a_stTVCameras[0].lReferenceDistance, 0x50000);
    EXPECT_EQ(g_a_stTVCameras[0].lValue, 77);
}

// Two levels of failure: a list naming a set or camera that does not exist is skipped and the read
// still succeeds, while a count or limit of 101 fails the whole read and leaves the tables empty.
TEST_F(CamFilesTest, BadListsAreDroppedAndBadCountsRefuseTheFile)
{
    tdstCameraListSpec stList;
    stList.a_a_uwArrays = {{{0}, {1}, {0}, {1}, {1}}};
    stList.lLimit = 1;
    stList.a_stEntries = {{0, 5, 6, 7}};
    tdstCameraListSpec stNoSet = stList, stNoCamera = stList, stLong = stList, stBigLimit = stList;
    // The sets are numbered 0 to 2, so 3 is the first number out of range.
    stNoSet.lCamera = 3;
    // Camera 4 does not exist in a file with a single camera.
    stNoCamera.a_a_uwArrays[0] = {4};
    stLong.a_a_uwArrays = {};
    for (auto& a : stLong.a_a_uwArrays) a.assign(101, 0);
    stBigLimit.lLimit = 101;
    // The valid list comes last, so set 0 is filled only if the two dropped lists were read to
    // their full length.
    EXPECT_TRUE(ReadCameras(fn_a_ucTrackCamerasFile({Camera(1)}, {stNoSet, stNoCamera, stList})));
    EXPECT_EQ(g_a_stTVCameraSets[0].wCount, 1);
    EXPECT_EQ(g_a_stTVCameraSets[0].a_wFirst[0], 5);
    for (const tdstCameraListSpec& st : {stLong, stBigLimit}) {
        EXPECT_FALSE(ReadCameras(fn_a_ucTrackCamerasFile({Camera(1)}, {st})));
        // The successful read above left one camera and one entry in set 0, so empty tables here
        // show that a refused file also clears what was loaded before.
        EXPECT_TRUE(g_a_stTVCameras.empty());
        EXPECT_EQ(g_a_stTVCameraSets[0].wCount, 0);
    }
    const std::vector<uint8_t> a_uc = fn_a_ucTrackCamerasFile({Camera(1)}, {stList});
    // Cuts at 0, 7, 14 and so on stay below the full size, so each one, the empty file included,
    // must be refused.
    for (size_t ulCut = 0; ulCut < a_uc.size(); ulCut += 7) {
        EXPECT_FALSE(ReadCameras(std::vector<uint8_t>(a_uc.begin(), a_uc.begin() + long(ulCut))));
        EXPECT_TRUE(g_a_stTVCameras.empty());
    }
    fn_vSetDataDirectory(fn_szDataDirectoryOf(m_stDir.path() / "none").c_str());
    EXPECT_FALSE(fn_bReadCamBin(true));
}

// The read also moves the current mode index: with the file a start of 2 ends at 1 and a start of
// 0 at -1. Without it the call returns false but still leaves one mode of type 3, and index 5
// becomes 0.
TEST_F(CamFilesTest, ModeTableFromTheScriptsFolderOrOneInCarMode)
{
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str());
    g_lCameraModeIndex = 2;
    ASSERT_TRUE(fn_bReadModeCamBin());
    ASSERT_EQ(g_a_stCameraModes.size(), 4u);
    EXPECT_EQ(g_a_stCameraModes[3].lType, 3);
    EXPECT_EQ(g_a_stCameraModes[3].lDistance, 7 * 0x10000);
    EXPECT_EQ(g_a_stCameraModes[1].lSpeedZoom, 1);
    EXPECT_EQ(g_lCameraModeIndex, 1);
    g_lCameraModeIndex = 0;
    ASSERT_TRUE(fn_bReadModeCamBin());
    EXPECT_EQ(g_lCameraModeIndex, -1);

    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(m_stDir.path()).c_str());
    g_lCameraModeIndex = 5;
    EXPECT_FALSE(fn_bReadModeCamBin());
    ASSERT_EQ(g_a_stCameraModes.size(), 1u);
    EXPECT_EQ(g_a_stCameraModes[0].lType, 3);
    EXPECT_EQ(g_a_stCameraModes[0].lClass, 0);
    EXPECT_EQ(g_lCameraModeIndex, 0);
}

} // namespace

// Each staged track's three sets hold the lap's cameras in driving order: a
// car driven from camera to camera is handed on through every entry of
// every set and comes back to the first.
TEST_F(CamFilesTest, StagedSetsCoverEachLap)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (bool bReversed : {false, true}) {
            SCOPED_TRACE(std::string(szTrack) + (bReversed ? " reversed" : ""));
            fn_vSetDataDirectory(
                fn_szDataDirectoryOf(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack).c_str());
            ASSERT_TRUE(fn_bReadCamBin(bReversed));
            fn_vResetNetParticipants();
            fn_vClearCarRecords();
            fn_vResetCameraRequests();
            tdstCar& stCar = g_a_stCars.a_stCar[0];
            for (int32_t s = 0; s < k_lTVCameraSetCount; ++s) {
                const tdstTVCameraSet& stSet = g_a_stTVCameraSets[s];
                ASSERT_EQ(size_t(stSet.wCount), g_a_stTVCameras.size());
                // The walk below starts at entry 0, so the resets above must have left car 0 there
                // in each set.
                ASSERT_EQ(g_a_a_ucTVCameraEntry[0][s], 0);
                std::vector<int32_t> a_lSeen = {0};
                // Leg c runs from entry c - 1 to entry c modulo the count: with three cameras 0 to
                // 1, 1 to 2, then 2 back to 0.
                for (int32_t c = 1; c <= stSet.wCount; ++c) {
                    const tdstVector3D& a = g_a_stTVCameras[size_t(stSet.a_wCamera[c - 1])].stPosition;
                    const tdstVector3D& b = g_a_stTVCameras[size_t(stSet.a_wCamera[c % stSet.wCount])].stPosition;
                    // Step 0 is left out because the car already stands there from the leg before;
                    // step 16 puts it exactly on the next camera.
                    for (int32_t i = 1; i <= 16; ++i) {
                        // The difference is widened to 64 bits before it is multiplied by up to
                        // 16, which could overflow 32 bits on a long leg.
                        for (int a_i = 0; a_i < 3; ++a_i)
                            stCar.stPosition[a_i] = int32_t(a[a_i] + (int64_t(b[a_i]) - a[a_i]) * i / 16);
                        fn_lStepTVCamera(-1, s, 0, 0);
                        // Only changes are recorded, so the list shows the order of the handovers
                        // and not the number of steps.
                        if (a_lSeen.back() != g_a_a_ucTVCameraEntry[0][s])
                            a_lSeen.push_back(g_a_a_ucTVCameraEntry[0][s]);
                    }
                }
                // Straight chords are not the road: past the first camera
                // again the next one may already be nearer.
                ASSERT_GE(a_lSeen.size(), 4u);
                // A fifth handover may follow the return to the first camera, so just the first
                // four entries are compared.
                a_lSeen.resize(4);
                EXPECT_EQ(a_lSeen, (std::vector<int32_t>{0, 1, 2, 0})) << "set " << s;
            }
        }
}
