// race/radars.h — speed radars and their warnings in championship races,
// checkpoint time gates in single races.
#pragma once
#include "eventactions.h"

#include <cstdint>

constexpr int32_t k_lRadarRacers = 22;
constexpr int32_t k_lMaxRadarNumbers = 3;    // room in the per-racer records
constexpr int32_t k_lMaxRadarRecords = 32;
constexpr int32_t k_lMaxPreRadars = 3;
constexpr int32_t k_lCheckpointBonuses = 16;
constexpr int32_t k_lRadarNeverPassed = int32_t(0x8F8F8F8F);

struct tdstRadarParams {
    int32_t lNumber;                    // 0-based
    int32_t lLimit;                     // km/h
    int32_t lBaseBonus;
    int32_t lBonusPerKmh;
};
struct tdstRadarRecord {
    const tdstRadarParams* p_stParams;
    int32_t a_lLapMarker[k_lRadarRacers];   // the laps value of the last pass
    int32_t a_lBest[k_lRadarRacers];        // km/h
    int32_t a_lLast[k_lRadarRacers];
};
struct tdstRadarTable {
    int32_t lCount;
    tdstRadarRecord a_stRecords[k_lMaxRadarRecords];
};
extern tdstRadarTable g_stRadars;

struct tdstPreRadar {
    const void* p_vBeacon;
    int32_t lAnnounced;                 // -1 unfilled
    int32_t lKey;                       // distance index on the main trajectory, -1 unfilled
};
struct tdstPreRadarList {
    int32_t lCount;
    tdstPreRadar a_stEntries[k_lMaxPreRadars];
};
extern tdstPreRadarList g_stPreRadars;
extern int32_t g_lLastRadar;
extern const void* g_p_vLastCheckpointBonus;

struct tdstCheckpointParams {
    int32_t lNumber;
    int32_t a_lTriples[2][3][3];        // [class][difficulty] time value (s), minimum, step
};
static_assert(sizeof(tdstCheckpointParams) == 76);
struct tdstCheckpointBonus {
    int32_t lStart, lMinimum, lStep;
    int32_t a_lCurrent[k_lRadarRacers]; // whole seconds
    int32_t bInitialised;
};
extern tdstCheckpointBonus g_a_stCheckpointBonuses[k_lCheckpointBonuses];
extern int32_t g_a_lCheckpointTaken[k_lRadarRacers][k_lCheckpointBonuses];

// Race start: the radars and pre-radars collected from the beacons'
// chains, the radar HUD cleared, the taken table emptied.
void fn_vSetupRadars();
void fn_vResetCheckpointBonuses();
// Race end: the radar table forgotten.
void fn_vEndRadars();
void fn_vRearmPreRadars();

tdstEventNode* fn_p_stEventPreRadar(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventRadar(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventCheckpointBonus(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);

// The km/h a radar reads of a 16.16 speed: |speed x 3.6|, whole units.
int32_t fn_lRadarKmh(int32_t lSpeed);
