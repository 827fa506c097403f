// tests/race/loaders/loaders_fixture.h — the track readers' surroundings:
// the game core at its start, the staged menu engine's memory with the race
// block chosen, the data layer, and a folder that stands for the track's.
#pragma once
#include "datafile.h"
#include "datafile_writer.h"
#include "fixmath.h"
#include "dataconst.h"
#include "folders.h"
#include "gamememory.h"
#include "menudll_fixture.h"
#include "made_track.h"
#include "startup.h"
#include "tempdir.h"
#include "win32_file.h"

#include <cstdio>
#include <string>
#include <vector>

class TrackLoaderTest : public MenuDllTest {
protected:
    void SetUp() override
    {
        fn_vInitGameCore();
        // Built by the game thread's start, before any reader prepares an object.
        fn_vBuildFixedTables();
        MenuDllTest::SetUp();
        fn_vInitMemoryManager(nullptr);
        fn_vInitGameMemoryBlock(k_ucGameMemoryRace, 0);
        fn_vSelectGameMemoryMode(k_ucGameMemoryRace);
        fn_vInitDataLayer();
        UseTrackFolder(m_stDir.path());
    }
    void TearDown() override
    {
        fn_vCloseDataLayer();
        fn_vCloseGameCore();
        MenuDllTest::TearDown();
    }

    static void UseTrackFolder(const std::filesystem::path& folder)
    {
        std::snprintf(g_szTrackDataDir, sizeof g_szTrackDataDir, "%s", fn_szDataDirectoryOf(folder).c_str());
        fn_vSetDataDirectory(g_szTrackDataDir);
    }
    // Writes a file of a kind into the track folder and opens it.
    bool WriteAndOpen(long lKind, const std::vector<uint8_t>& a_uc)
    {
        if (!fn_bWriteDataFileFixture(m_stDir.path(), lKind, fn_ulDataKindKey(lKind), a_uc)) return false;
        fn_vSetDataDirectory(g_szTrackDataDir);
        return fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind));
    }
    bool Write(long lKind, const std::vector<uint8_t>& a_uc)
    {
        return fn_bWriteDataFileFixture(m_stDir.path(), lKind, fn_ulDataKindKey(lKind), a_uc);
    }

    TempDir m_stDir{"dm-trackload"};
};

// Car files are found from the install directory: the test runs from a
// root it chooses and goes back to where it was.
class CarFolderTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        char szDir[1024];
        GetCurrentDirectoryA(sizeof szDir, szDir);
        m_szSavedDir = szDir;
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(m_szSavedDir.c_str());
        TrackLoaderTest::TearDown();
    }
    static void RunFrom(const std::filesystem::path& root)
    {
        ASSERT_TRUE(SetCurrentDirectoryA(fn_szDataDirectoryOf(root).c_str()));
    }
    std::filesystem::path CarFolder(const std::string& szCar) { return m_stDir.path() / "Databin" / "Cars" / szCar; }
    std::string m_szSavedDir;
};
