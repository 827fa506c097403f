// tests/race/records_fixture.h — a race's records on disk: the current
// folder a temporary one, the data layer fresh, a catalogue of one track
// ("Holly", folder "holly", 3 laps) current, and the local driver "Ann" in
// racer slot 0.
#pragma once
#include "championship.h"
#include "dataconst.h"
#include "datafile.h"
#include "drivers.h"
#include "ghostfile.h"
#include "options.h"
#include "records.h"
#include "laps.h"
#include "routes.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stOldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_stDir.path());
        fn_vInitDataLayer();
        Clear();
        g_a_stTracks.ucCount = 1;
        tdstTrack& st = g_a_stTracks.a_stTracks[0];
        std::strcpy(st.szFolderName, "holly");
        std::strcpy(st.szFullName, "HOLLY");
        st.lLaps = 3;
        st.lId = 4;
        g_a_stTracks.p_stCurrentTrack = &st;
        g_a_stPilots.ucCount = 2;
        std::strcpy(g_a_stPilots.a_stPilots[0].szName, "Ann");
        std::strcpy(g_a_stPilots.a_stPilots[1].szName, "Bob");
        g_p_stLocalPilot = &g_a_stPilots.a_stPilots[0];
        Table_Joueurs.ucTotal = 2;
        Table_Joueurs.ucHumans = 1;
        Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
        for (int r = 0; r < 2; ++r) Table_Joueurs.a_stRacer[r].p_stPilot = &g_a_stPilots.a_stPilots[r];
        Table_Joueurs.a_stRacer[0].ucKind = RACER_HUMAN;
        Table_Joueurs.a_stRacer[1].ucKind = RACER_AI;
    }
    void TearDown() override
    {
        Clear();
        fn_vCloseDataLayer();
        std::filesystem::current_path(m_stOldDir);
    }
    static void Clear()
    {
        g_a_stTracks = tdstTrackCatalogue{};
        g_a_stPilots = tdstPilotTable{};
        g_p_stLocalPilot = nullptr;
        Table_Joueurs = tdstRacerTable{};
        g_stGameMode = tdstGameMode{};
        g_stReplayPlayback = tdstReplayBlock{};
        g_stReplayRecord = tdstReplayBlock{};
        g_bNewGhostLap = false;
        fn_vClearLapRecords();
        for (tdstRaceProgress& st : g_a_stRaceProgress) st = tdstRaceProgress{};
        g_a_stRoutes[0] = tdstRoute{};
        fn_vNewChampionship();
        fn_vResetRaceEndState();
        g_bCheatAllRacesOpen = false;
    }
    // A racer that has run the track's laps, the last ending at lRaceTime, as
    // the track logic counts them.
    static void SetRaceTime(int32_t lRacer, int32_t lRaceTime)
    {
        const int32_t lLaps = g_a_stTracks.p_stCurrentTrack->lLaps;
        g_a_stRaceProgress[lRacer].lLaps = lLaps;
        g_a_stRaceProgress[lRacer].a_lPass[lLaps][0] = lRaceTime;
    }
    // Main trajectory 0 a closed square of the given side (metres): the
    // course is four sides long.
    void SetSquareCourse(int32_t lSide)
    {
        const int32_t s = lSide << 16;
        m_a_stCourse = {};
        m_a_stCourse[1].stPosition.x = s;
        m_a_stCourse[2].stPosition = {s, s, 0};
        m_a_stCourse[3].stPosition.y = s;
        g_a_stRoutes[0].p_stPoints = m_a_stCourse.data();
        g_a_stRoutes[0].lNbPoints = 4;
    }
    // The bytes of a data file as handed to the data layer.
    static std::vector<uint8_t> ReadBack(const char* szFolder, const char* szName, uint32_t ulKey, long lKind = -1)
    {
        fn_vSetDataDirectory(szFolder);
        const bool bOpen = lKind >= 0 ? fn_bOpenDataFile(lKind, ulKey) : fn_bOpenDataFileByName(szName, ulKey);
        std::vector<uint8_t> a_uc;
        if (!bOpen) return a_uc;
        uint8_t uc;
        while (fn_bReadDataFile(&uc, 1)) a_uc.push_back(uc);
        fn_vCloseDataFile();
        return a_uc;
    }
    static int32_t S32(const std::vector<uint8_t>& a_uc, size_t ulAt)
    {
        int32_t l;
        std::memcpy(&l, a_uc.data() + ulAt, 4);
        return l;
    }
    static std::string Text(const std::vector<uint8_t>& a_uc, size_t ulAt)
    {
        return std::string(reinterpret_cast<const char*>(a_uc.data() + ulAt));
    }

    std::array<tdstRoutePoint, 4> m_a_stCourse{};
    TempDir m_stDir{"dm-records"};
    std::filesystem::path m_stOldDir;
};
