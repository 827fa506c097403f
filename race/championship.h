// race/championship.h — a series of up to 15 races: each racer's result per
// race, standings, the prize and points tables, which race opens next; the
// race-end state the rules read; the savegame of the block.
#pragma once
#include <cstdint>

constexpr int32_t k_lChampionshipRaces = 15;
constexpr int32_t k_lChampionshipSlots = 22;
constexpr int32_t k_lFinishCountdown = 60 << 16;

// Result states of a racer in a race.
enum : uint8_t {
    RESULT_NONE = 0,
    RESULT_FINISHED = 1,
    RESULT_GAME_OVER = 2,
    RESULT_TIME_OUT = 3,
    RESULT_LEFT = 4,
};

struct tdstChampionshipResult {
    int32_t lPosition;                  // 0 = first
    int32_t lPoints;
    int32_t lPrize;
    int32_t lCarId;
    int32_t lRadarPasses;
    int32_t lNitroUsed;
    int32_t lBestLap;                   // 16.16 s
    int32_t lRaceTime;                  // 16.16 s
    int32_t lAverageSpeed;              // km/h 16.16
    int32_t lLapsLed;
    uint8_t ucFinished;
};

struct tdstStanding {
    int32_t lRank;                      // 0 = leader
    int32_t lPoints;
    int32_t lPrize;
    int32_t lRadarPasses;
    int32_t lRaces;
    int32_t lLapsLed;
    int32_t lMeanSpeed;
    int32_t lFirsts, lSeconds, lThirds;
};

struct tdstChampionship {
    uint8_t ucCurrentRace;
    uint8_t ucNetworkRaces;
    uint8_t a_ucServiceData[44];
    tdstChampionshipResult a_a_stResults[k_lChampionshipRaces][k_lChampionshipSlots];
    tdstStanding a_stStandings[k_lChampionshipSlots];
    float a_fCashFactors[k_lChampionshipSlots];
    int32_t a_lPoints[k_lChampionshipSlots];
    int32_t lLastValue;
};
static_assert(sizeof(tdstChampionship) == 15628, "the savegame holds the block as it is");
extern tdstChampionship g_stChampionship;

// The race's end as this machine sees it.
struct tdstRaceEnd {
    int32_t lRaceOver;
    int32_t lLocalRaceOver;
    int32_t lLocalFinished;
    int32_t lFinishCountdown;           // 16.16 s, 0 when not running
    int32_t lFinishedCount;
    int32_t lFirstFinishTime;           // 16.16 s
};
extern tdstRaceEnd g_stRaceEnd;
// Set by the cheat that opens every race.
extern bool g_bCheatAllRacesOpen;

void fn_vNewChampionship();
void fn_vResetRaceResults();
void fn_vResetRaceEndState();
void fn_vNextChampionshipRace();
bool fn_bIsNextRaceOpen();
uint8_t fn_ucGetChampionshipRace();
// The catalogue index of championship race lRace's track (the menus' track
// index too); 0 outside the races.
int32_t fn_lChampionshipTrack(int32_t lRace);
// The result of a racer slot in the current race.
tdstChampionshipResult* fn_p_stCurrentResult(int32_t lRacer);
// The racer's result in the current race is marked finished: its nitro and
// damage stay as they are from then on.
bool fn_bChampionshipResultSet(int32_t lRacer);

void fn_vComputeRacePrize(int32_t lRacer);
void fn_vComputeRacePoints(int32_t lRacer);
void fn_vFillRaceResult(int32_t lRacer);
void fn_vAddResultToStandings(int32_t lRacer);
void fn_vRankStandings();
void fn_vRemoveRaceFromStandings();
int32_t fn_lFindRacerByPosition(int32_t lPosition);
void fn_vStartFinishCountdown(int32_t lValue);
void fn_vPlaceUnfinishedRacers();

// The savegame: block file "DataBin\savegame1.sav"; nothing offers it.
bool fn_bSaveChampionship(const char* szPath);
bool fn_bLoadChampionship(const char* szPath);
// The debug dump, to the debug trace.
void fn_vDumpChampionship();
