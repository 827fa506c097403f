// race/ghostfile.h — recordings and their files: the ghost header and the
// packed records a recording holds, the record and playback blocks, and the
// .gst/.rcg ghost files saved, loaded and listed for the menus.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t k_ulGhostMagic = 0xB6B6B6B6u;
constexpr uint32_t k_ulGhostMagicOld = 0xB5B5B5B5u;
constexpr uint32_t REPLAY_FLAG_SINGLE_GHOST = 1;
constexpr uint32_t REPLAY_FLAG_ALL_CARS = 2;
constexpr uint32_t REPLAY_FLAG_VALID = 4;
constexpr int32_t k_lGhostMaxSamples = 12000;           // a time-attack recording
constexpr int32_t k_lGhostEventsPerCar = 48;
constexpr int32_t k_lGhostMaxCars = 22;

struct tdstGhostSample {
    int32_t lX, lY;                     // 16.16
    int16_t wZ;                         // bits 10-25 of the 16.16 z
    int16_t wHeading;
    uint32_t ulAngles;                  // steering level, pitch, roll
    uint8_t ucFlags;                    // brake lights, nitro, gear
    uint8_t a_ucZero[3];
};
static_assert(sizeof(tdstGhostSample) == 20);

struct tdstGhostLap {
    int32_t lStart;
    int32_t a_lCheckpoints[3];
    int32_t lEnd;
};
static_assert(sizeof(tdstGhostLap) == 20);

struct tdstGhostEvent {
    int32_t lTime;
    uint8_t ucParticipantLevel;         // bits 0-3 participant, 4-7 the part's level
    uint8_t ucPart;
    uint8_t a_ucZero[2];
};
static_assert(sizeof(tdstGhostEvent) == 8);

struct tdstGhostHeader {
    uint32_t ulMagic;
    uint8_t ucLaps;
    uint8_t ucCars;
    uint8_t a_ucZero[2];
    uint32_t ulFlags;
    int32_t lTotalTime;                 // 16.16 s; a saved ghost's kept lap
    int32_t lNbSamples;                 // all cars together
    char szTrackName[256];
    char szLabel[256];
    uint32_t ulReverse;
};
static_assert(sizeof(tdstGhostHeader) == 536);
constexpr size_t k_ulGhostHeaderOldSize = 532;

struct tdstGhostCar {
    char szCarName[256];
    uint32_t a_ulReserved[2];
    std::vector<tdstGhostLap> a_stLaps; // one per lap of the track
};
constexpr size_t k_ulGhostCarFileSize = 264;

struct tdstReplayBlock {
    tdstGhostHeader stHeader;
    std::vector<tdstGhostCar> a_stCars;
    char szDriverName[32];
    uint32_t a_ulReserved[2];
    std::vector<tdstGhostSample> a_stSamples;
    size_t ulSampleCursor;
    std::vector<tdstGhostEvent> a_stEvents;
    size_t ulEventCursor;
    std::vector<int32_t> a_lTimestamps;
    size_t ulTimestampCursor;
};
extern tdstReplayBlock g_stReplayRecord;
extern tdstReplayBlock g_stReplayPlayback;
extern bool g_bNewGhostLap;

// The kept lap of the playback block: end minus start of car 0's lap slot 0.
int32_t fn_lKeptGhostLapTime();
// "%1.5s%1d%08d%c.gst" from the header, the car count and the reverse flag.
void fn_vFormatGhostFileName(const tdstGhostHeader& stHeader, bool bReverse, char* szDestination, size_t ulSize);
// "mm:ss:hh" of a 16.16 time, " r" appended for a reversed ghost.
void fn_vFormatGhostTime(int32_t lTime, bool bReverse, char* szDestination, size_t ulSize);
bool fn_bIsReverseGhostName(const char* szName);
// The track's ghost folder: "Databin\Tracks\<folder>\".
void fn_vGetGhostFolder(int32_t lTrack, char* szDestination, size_t ulSize);

void fn_vSaveGhost(const char* szFileName, const char* szFolder);
void fn_vLoadGhost(const char* szFileName);

// The menu track record's two ghost lists.
constexpr size_t k_ulMenuGhostListNormal = 148;
constexpr size_t k_ulMenuGhostListReverse = 2763;
constexpr size_t k_ulMenuGhostEntrySize = 523;
constexpr int32_t k_lMenuGhostEntries = 5;
struct tdstGhostListEntry {
    char szTime[13];
    char szFileName[255];
    char szCarName[255];
};
static_assert(sizeof(tdstGhostListEntry) == k_ulMenuGhostEntrySize);
void fn_vCopyGhostListEntry(const tdstGhostHeader& stLoaded, tdstGhostHeader* p_stEntry);
