// race/records.h — the track catalogue and the records kept on disk: each
// track's records.bin (six top-10 tables and four result blocks) and each
// player's .rcd of his own best values.
#pragma once
#include "racetables.h"   // the part the rooms above use
#include <cstddef>
#include <cstdint>

constexpr int32_t k_lNbChampionshipRaces = 15;
constexpr int32_t k_lRecordEntries = 10;
constexpr long k_lKindTrackRecords = 59;            // records.bin
constexpr int32_t k_lTrackRecordsFileSize = k_lTrackRecordTablesSize + k_lTrackResultTablesSize;

// Kinds 0 and 1 rank smaller values first (times), 2-5 larger first. Each
// kind's table lies at its offset in the record tables.
constexpr int32_t k_lNbRecordKinds = 6;

struct tdstChampionshipResultEntry {
    char szName[36];
    int32_t lRaceTime;                  // 16.16 s
    int32_t lBestLap;
    int32_t lRadarPasses;
    int32_t a_lRadarValues[8];
    int32_t a_lRadarBonuses[8];
    int32_t lNitroUsed;
    int32_t lPrize;                     // the sort key, highest first
    int32_t lAverageSpeed;              // km/h 16.16, or 0
    int32_t lNotLocal;
};
static_assert(sizeof(tdstChampionshipResultEntry) == 128);

struct tdstSingleRaceResultEntry {
    char szName[32];
    int32_t lRaceTime;
    int32_t lBestLap;                   // the sort key, shortest first
    char szCarName[256];
    uint8_t ucDifficulty;
    uint8_t ucHumans;
    uint8_t a_ucPad1[2];
    int32_t lNitroUsed;
    uint8_t ucZero;
    uint8_t a_ucPad2[3];
    int32_t lNotLocal;
};
static_assert(sizeof(tdstSingleRaceResultEntry) == 312);

struct tdstResultBlock {
    int32_t lNbChampionship;
    int32_t lNbSingle;
    tdstChampionshipResultEntry a_stChampionship[k_lRecordEntries];
    tdstSingleRaceResultEntry a_stSingle[k_lRecordEntries];
};
static_assert(sizeof(tdstResultBlock) == 4408);
static_assert(4 * sizeof(tdstResultBlock) == k_lTrackResultTablesSize);

// A player's own best values on one track (.rcd), also the record image of
// his driver record.
struct tdstRecordFile {
    char szTrack[32];
    char szPlayer[32];
    int32_t lChampionshipBestLap;
    int32_t lChampionshipBestRace;
    int32_t a_lRadarValues[8];
    int32_t a_lRadarBonuses[8];
    int32_t lSingleBestLap;
    int32_t lSingleBestRace;
    int32_t lTimeAttackBestLap;
};
static_assert(sizeof(tdstRecordFile) == 148);

// Championship race -> catalogue index of its track.
extern uint8_t g_a_ucChampionshipOrder[k_lNbChampionshipRaces];

void fn_vLoadTrackCatalogue();
// Index of the track, 0 when none; names compare without regard to case.
int32_t fn_lFindTrackByFolder(const char* szName);
int32_t fn_lFindTrackByFullName(const char* szName);
tdstTrack* fn_p_stGetTrackByFolder(const char* szName);
int32_t fn_lFindTrackById(int32_t lId);     // -1 when none
tdstTrack* fn_p_stGetTrackById(int32_t lId);
bool fn_bTrackFolderExists(const char* szName);
bool fn_bTrackFullNameExists(const char* szName);

// "playerdata\records\<folder>\" with the folder reduced to a plain name.
void fn_vGetPlayerRecordFolder(const tdstTrack* p_stTrack, char* szDestination, size_t ulSize);
// A player name as a plain file name: no folder parts, no separators.
void fn_vPlainFileName(const char* szName, char* szDestination, size_t ulSize);

void fn_vLoadTrackRecords(tdstTrack* p_stTrack);

bool fn_bRanksBefore(int32_t lA, int32_t lB, int32_t lKind);
// true when the entry became the first of its table.
bool fn_bInsertRecordEntry(const char* szName, int32_t lValue, tdstRecordEntry* p_stTable, int32_t lKind);

// The result block of the current mirror and reverse settings.
tdstResultBlock* fn_p_stGetResultBlock(tdstTrack* p_stTrack);

void fn_vLoadRecordFile(tdstPilot* p_stPilot);
