// race/drivers.h — who drives: the driver records of a race (their identity,
// money and opponent tuning, filled from the track's driver file) and the
// racer fields an opponent takes from the track's competitor file.
#pragma once
#include <cstdint>
#include <vector>

struct tdstCarCatalogueEntry;

constexpr int32_t k_lMaxPilots = 22;

struct tdstPilot {
    int32_t lId;                        // the file's id, the record index for -1; -1 empty
    char szName[32];
    char szSecondName[256];
    tdstCarCatalogueEntry* p_stCar;     // null until linked
    uint8_t ucGearboxBits;              // bits 2-3: 1 manual gearbox
    int32_t lSteeringSetting1;          // 16.16
    int32_t lSteeringSetting2;          // 16.16
    int32_t lRaceEarnings;
    int32_t lMoney;
    uint8_t a_ucAILevels[3];            // 12, 1, 12 when absent
    uint8_t ucTuningByte1;              // 50 when absent
    int32_t lTuningWord1;               // 2000 when absent: money kept back from upgrades
    int32_t lRoutePickA;                // trajectory index of the opponent
    int32_t lRoutePickB;
    int32_t a_lAIVectors[6];
    int32_t lTuningWord2;               // 50 when absent
    uint8_t ucTuningByte2;              // 0 when absent
    int32_t lLapsLed;
    int32_t lBestLap;                   // 16.16 s
    int32_t lNitroUsed;                 // 16.16 units
    int32_t lCheckpointTime;            // 16.16 s
    int32_t lAverageSpeed;              // 16.16 km/h
    uint8_t ucRadarPasses;
    int32_t a_lBestRadarSpeeds[8];
    int32_t a_lBestRadarBonuses[8];
    uint8_t a_ucRecordImage[148];
};

// The driver records of the race: the count from the driver file, the
// local player's record, and the records (the file's first, then the
// local player's, network players from 14).
struct tdstPilotTable {
    uint8_t ucCount;
    tdstPilot* p_stLocalPilot;
    tdstPilot a_stPilots[k_lMaxPilots];
};
extern tdstPilotTable g_a_stPilots;   // owned by drivers.cpp

// Route pick A of each driver record the race loaded (the first ucCount),
// in record order: the main trajectories the opponents will drive.
std::vector<int32_t> fn_a_lLoadedRoutePicks();

// An opponent's driving parameters from the competitor file, by its car.
struct tdstCompetitorParams {
    uint8_t ucParam577;
    uint8_t ucParam576;
    int32_t lParam580;
    uint8_t ucFlags;                    // bits 0-5
};

// Racer kinds: the low five bits of the kind byte, bit 5 a remote player.
constexpr uint8_t k_ucRacerKindMask = 0x1F;
constexpr uint8_t k_ucRacerHuman = 1;
constexpr uint8_t k_ucRacerOpponent = 2;
constexpr uint8_t k_ucRacerGhost = 3;
constexpr uint8_t k_ucRacerRemote = 1u << 5;

// One racer slot: what the driver and competitor files fill, the kind, the
// car option that picks the second variant of light parts, and the value
// the race frame copies in from the car.
struct tdstRacer {
    tdstPilot* p_stPilot;               // its car names the car
    char szSkinName[256];
    char szSecondName[256];
    uint8_t ucGridSlot;
    uint8_t ucKind;
    tdstCompetitorParams stCompetitor;
    uint8_t ucLightOption;
    int32_t lRaceValue;
};
inline bool fn_bIsGhostRacer(const tdstRacer& stRacer) { return (stRacer.ucKind & k_ucRacerKindMask) == k_ucRacerGhost; }
// The car of this machine's player: a human racer not playing from afar.
inline bool fn_bIsLocalHumanRacer(const tdstRacer& stRacer)
{
    return (stRacer.ucKind & k_ucRacerKindMask) == k_ucRacerHuman && !(stRacer.ucKind & k_ucRacerRemote);
}

constexpr int32_t k_lMaxRacers = 22;
struct tdstRacerTable {
    uint8_t ucTotal;                    // at most 22
    uint8_t ucHumans;
    uint8_t ucComputers;
    tdstRacer* p_stCurrent;             // the current local racer's slot
    tdstRacer a_stRacer[k_lMaxRacers];
};
extern tdstRacerTable Table_Joueurs;   // owned by drivers.cpp

// Every count, the slots cleared; the current racer is slot 0.
void fn_vResetRacerTable();
