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

// The driver records of the race: the count from the driver file and the
// records (the file's first, then the local player's, network players from
// 14). The local player's record is g_p_stLocalPilot.
struct tdstPilotTable {
    uint8_t ucCount;
    tdstPilot a_stPilots[k_lMaxPilots];
};
extern tdstPilotTable g_a_stPilots;   // owned by drivers.cpp
extern tdstPilot* g_p_stLocalPilot;   // set by the participants' set-up
void fn_vSetLocalPilot(tdstPilot* p_stPilot);
// The local pilot's money (no local pilot: nothing).
void fn_vSetLocalPilotMoney(int32_t lMoney);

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

// Racer kinds: the low five bits of the kind byte, bit 5 a remote player,
// bits 6-7 kept.
constexpr uint8_t k_ucRacerKindMask = 0x1F;
constexpr uint8_t RACER_HUMAN = 1;
constexpr uint8_t RACER_AI = 2;
constexpr uint8_t RACER_GHOST = 3;
constexpr uint8_t RACER_REMOTE = 1u << 5;   // controlled by another machine
constexpr uint8_t k_ucRacerHuman = RACER_HUMAN;
constexpr uint8_t k_ucRacerOpponent = RACER_AI;
constexpr uint8_t k_ucRacerGhost = RACER_GHOST;
constexpr uint8_t k_ucRacerRemote = RACER_REMOTE;

constexpr int32_t k_lNbDamageParts = 12;    // 8 body parts, then the 4 road wheels
constexpr int32_t k_lNbSpecialParts = 5;    // low trunk, enlarged trunk, blower, back wing, side exhausts

struct tdstNetParticipant;

// One racer slot: who drives, with which skin, from which grid slot, and
// the budgets and levels the car takes at the start.
struct tdstRacer {
    tdstPilot* p_stPilot;               // its car names the car
    char szSkinName[256];               // "ghost" for the ghost racer
    char szSecondName[256];
    uint8_t ucGridSlot;                 // 1 the local human, 2 and up the opponents
    uint8_t ucKind;
    tdstNetParticipant* p_stOwner;      // network race: the machine controlling it
    int32_t lDamageCapacity;            // 16.16
    int32_t lDamageRemaining;           // 16.16
    int32_t lNitroAmount;               // whole units
    int32_t lNitroAtStart;
    int32_t lNitroKept;                 // shown once the result is set
    int32_t lNitroCapacity;
    uint8_t ucNitroLevel;
    uint8_t ucTyreLevel;
    uint8_t ucPreparationLevel;
    uint8_t a_ucUpgradeLevels[k_lNbSpecialParts];
    uint8_t ucTyresAboveLevel1;
    uint8_t ucOptionBits;               // bit 0 road map, 1 insurance, 2 radar detector
    uint8_t a_ucStoredDamage[k_lNbDamageParts];   // kept between championship races
    int32_t lTyreCondition;
    tdstCompetitorParams stCompetitor;  // from the track's competitor file, by car
    uint8_t ucLightOption;              // the car option picking the second light parts
    int32_t lRaceValue;                 // copied in from the car by the race frame
};
inline bool fn_bIsGhostRacer(const tdstRacer& stRacer) { return (stRacer.ucKind & k_ucRacerKindMask) == RACER_GHOST; }
// The car of this machine's player: a human racer not playing from afar.
inline bool fn_bIsLocalHumanRacer(const tdstRacer& stRacer)
{
    return (stRacer.ucKind & k_ucRacerKindMask) == RACER_HUMAN && !(stRacer.ucKind & RACER_REMOTE);
}

constexpr int32_t k_lMaxRacers = 22;
constexpr int32_t k_lMaxNetRacers = 8;
// total = humans + opponents + ghosts; slots 0..total-1 in use, a free slot
// has kind 0; slot index = participant index everywhere.
struct tdstRacerTable {
    uint8_t ucTotal;                    // at most 22, 8 in a network race
    uint8_t ucHumans;                   // local and remote
    uint8_t ucComputers;
    tdstRacer* p_stCurrentRacer;        // the local player's slot
    tdstRacer a_stRacer[k_lMaxRacers];
};
extern tdstRacerTable Table_Joueurs;   // owned by drivers.cpp
// The racer kind as the participants read it: the low five bits, signed.
inline int32_t fn_lRacerKind(uint8_t ucKind) { return int32_t(int8_t(uint8_t(ucKind << 3)) >> 3); }
inline bool fn_bIsCurrentRacer(int32_t i) { return Table_Joueurs.p_stCurrentRacer == &Table_Joueurs.a_stRacer[i]; }

// One machine of a network race and its one or two human racers.
struct tdstNetParticipant {
    uint16_t uwPlayerId;                // 255 none
    uint8_t ucFlags;                    // bit 0: two local players
    tdstRacer* a_p_stRacers[2];
    int32_t a_lNetWords[2];             // the multiplayer layer's
};
constexpr int32_t k_lMaxRemoteParticipants = 7;
struct tdstNetParticipantTable {
    tdstNetParticipant stLocal;
    int32_t a_lAfterLocal[2];           // -1 on reset
    int32_t lNbRemote;
    tdstNetParticipant a_stRemote[k_lMaxRemoteParticipants];
};
extern tdstNetParticipantTable g_stNetParticipants;   // owned by drivers.cpp
// This machine runs two players (the local entry's bit 0): the second
// viewport's camera keys and views follow the second one.
inline bool fn_bTwoLocalPlayers() { return (g_stNetParticipants.stLocal.ucFlags & 1u) != 0; }
// The game's network mode: not None in a network game.
enum class eNetGameMode : uint8_t { None = 0, Serial = 1, Modem = 2, Lan = 3, Internet = 4, OnlineService = 5 };
extern eNetGameMode g_eNetGameMode;
extern int32_t g_lNetGameWord;          // the network word beside it

// Every count, the slots cleared; the current racer is slot 0.
void fn_vResetRacerTable();
// Participant slots kept beyond the racers; none from each start state on.
extern int32_t g_lExtraParticipantSlots;
void fn_vSetExtraParticipantSlots(int32_t lSlots);

// Frees slot lSlot (in use or not): the total and the opponent or human
// count drop, the slot is zeroed. 1.
bool fn_bRemoveRacer(int32_t lSlot);
// Takes the first free slot, or the first opponent's slot for a human or a
// ghost when none is free. 0 when the table has no room (full of humans
// and ghosts, or full for another opponent).
bool fn_bAddRacer(uint8_t ucKind, tdstPilot* p_stPilot);

void fn_vResetNetParticipants();
void fn_vResetNetParticipant(tdstNetParticipant* p_stEntry);
tdstNetParticipant* fn_p_stFindNetPlayer(uint16_t uwId);
tdstPilot* fn_p_stFindPilotById(int32_t lId);
// The driver record of network player n (0..7): n + 14; any other n: 0.
uint8_t fn_ucNetPlayerPilotSlot(int32_t lPlayer);
