// race/trackinfo.h — one entry of the track catalogue: the track's
// information, then the image of its records file.
#pragma once
#include <cstdint>

constexpr int32_t k_lTrackRecordTablesSize = 2160;
constexpr int32_t k_lTrackResultTablesSize = 17632;

struct tdstTrack {
    int32_t lId;                        // -1 without an information file
    int32_t lFlag;                      // 1 without an information file
    char szFullName[32];
    char szCountry[256];
    char szFolderName[16];              // the folder under Databin\Tracks
    int32_t lLaps;                      // 1 without an information file
    int32_t lInfoValue;
    int32_t a_lValues[6];
    uint8_t a_ucRecordTables[k_lTrackRecordTablesSize];
    uint8_t a_ucResultTables[k_lTrackResultTablesSize];
};
