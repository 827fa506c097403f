// race/face/racetables.h — the race's tables the game program, the menus
// and network play read and set: drivers and racers, network participants,
// laps, championship, tracks and their records, race values, car catalogue.
#pragma once
#include <cstdint>

struct tdstCarCatalogueEntry;
struct tdstNetParticipant;
struct tdstResultBlock;

// Driver records: who drives, with the money and opponent tuning from the track's driver file.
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
// The local pilot's money (no local pilot: nothing).
void fn_vSetLocalPilotMoney(int32_t lMoney);

// Racers: the kinds, one racer slot and the racer table.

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
constexpr uint8_t RACER_REMOTE = 1u << 5;   // controlled by another machine
constexpr uint8_t k_ucRacerHuman = RACER_HUMAN;
constexpr uint8_t k_ucRacerOpponent = RACER_AI;
constexpr uint8_t k_ucRacerRemote = RACER_REMOTE;

constexpr int32_t k_lNbDamageParts = 12;    // 8 body parts, then the 4 road wheels
constexpr int32_t k_lNbSpecialParts = 5;    // low trunk, enlarged trunk, blower, back wing, side exhausts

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

// Every count, the slots cleared; the current racer is slot 0.
void fn_vResetRacerTable();
// Participant slots kept beyond the racers; none from each start state on.
void fn_vSetExtraParticipantSlots(int32_t lSlots);

// Network participants: the machines of a network race and the game's network mode.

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

tdstNetParticipant* fn_p_stFindNetPlayer(uint16_t uwId);
// The driver record of network player n (0..7): n + 14; any other n: 0.
uint8_t fn_ucNetPlayerPilotSlot(int32_t lPlayer);

// Laps and progress: every racer's laps, checkpoints and pass times, the race clock.
constexpr int32_t k_lProgressRacers = 22;
constexpr int32_t k_lProgressPassRows = 90;
constexpr int32_t k_lLapCheckpoints = 4;

constexpr int32_t k_lStateFinished = 1, k_lStateOut = 2, k_lStateRacing = 3;

// The race clock (16.16 s): every crossing is stamped with it; the race
// frame advances it.
extern int32_t g_lRaceClock;
void fn_vSetRaceClock(int32_t lClock);
extern int32_t g_lRaceLaps;
extern int32_t g_lLocalRacer;

struct tdstRaceProgress {
    int32_t lIndex;
    int32_t lEndCamera;
    int32_t lLaps;                      // -1 before the first start-line crossing
    int32_t lPreviousPosition;
    int32_t lPosition;                  // 0 the leader
    int32_t lLastCheckpoint;            // 0 start line, 1..3
    int32_t lState;
    int32_t lLapStart;
    int32_t lOnRoadPosition;
    int32_t a_lBest[k_lLapCheckpoints];   // [0] lap, [1..3] splits
    int32_t a_lPass[k_lProgressPassRows][k_lLapCheckpoints];   // -1 not passed
    int32_t lFinishKey;
    int32_t lGapAhead, lLapsBehind, lRacerAhead;
    int32_t lPreviousGapAhead, lPreviousLapsBehind, lPreviousRacerAhead;
    tdstRaceProgress* p_stAhead;
    tdstRaceProgress* p_stBehind;
};
extern tdstRaceProgress g_a_stRaceProgress[k_lProgressRacers];

constexpr int32_t k_lLapRecordRows = 8;
struct tdstLapRecord {
    int32_t a_lPass[k_lLapRecordRows][k_lLapCheckpoints];   // -1 not yet seen
    int32_t a_lLapEnd[8];
    int32_t a_lRadarSpeed[3];
    int32_t a_lRadarBonus[3];
    int32_t lSpare;
    int32_t lArcadeTime;                // 16.16 s, -1 no clock
    int32_t lCurrentLap;
    int32_t lCurrentCheckpoint;
    int32_t lHudValue;
};
static_assert(sizeof(tdstLapRecord) == 51 * 4);
extern tdstLapRecord g_a_stLapRecords[k_lProgressRacers];

void fn_vApplyRemoteCheckpoint(int32_t lRacer, int32_t lIgnored, int32_t k, int32_t lTime);
int32_t fn_lGetRaceProgress(int32_t lRacer, int32_t* p_lLaps, int32_t* p_lCheckpoint, int32_t* p_lTime, int32_t* p_lFinished);
void fn_vResortRanking(int32_t lRacer);
void fn_vSetEndCameraReached(int32_t lRacer, int32_t lFlag);

// Championship: each racer's result per race, the standings, the race's end.
constexpr int32_t k_lChampionshipRaces = 15;
constexpr int32_t k_lChampionshipSlots = 22;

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

// A race's prize share by finishing place: the racer's bonus total times
// the share, truncated. The lobby server checks reported prizes by it.
inline constexpr float k_a_fChampionshipCashFactors[] = {1.0f, 0.6f, 0.4f, 0.2f};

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

void fn_vNewChampionship();
void fn_vResetRaceResults();
void fn_vNextChampionshipRace();
bool fn_bIsNextRaceOpen();
uint8_t fn_ucGetChampionshipRace();
// The catalogue index of championship race lRace's track (the menus' track
// index too); 0 outside the races.
int32_t fn_lChampionshipTrack(int32_t lRace);
// The result of a racer slot in the current race.
tdstChampionshipResult* fn_p_stCurrentResult(int32_t lRacer);
void fn_vRemoveRaceFromStandings();

// Tracks and records: the track catalogue, its records tables and the players' record files.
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

constexpr int32_t k_lMaxTracks = 32;

struct tdstRecordEntry {
    int32_t lValue;                     // 0: empty
    char szName[32];
};
static_assert(sizeof(tdstRecordEntry) == 36);

// Kinds 0 and 1 rank smaller values first (times), 2-5 larger first. Each
// kind's table lies at its offset in the record tables.
int32_t fn_lRecordTableOffset(int32_t lKind);

struct tdstTrackCatalogue {
    uint8_t ucCount;
    tdstTrack* p_stCurrentTrack;
    tdstTrack a_stTracks[k_lMaxTracks];
};
extern tdstTrackCatalogue g_a_stTracks;
// The menus' tracks are the track catalogue's, in its order: a menu track
// index is a catalogue index (the championship order and the ghost lists
// read it so).
int32_t fn_lMenuTrackCount();
const char* fn_szMenuTrackFolder(int32_t lIndex);

// The course-length table: the lap length of course lCourse (main trajectory
// lCourse, round its closed loop) in 16.16 metres; 0 when it is not loaded.
// Drivers have no course of their own: they read course 0.
int32_t fn_lGetCourseLength(int32_t lCourse);

void fn_vSaveTrackRecords(tdstTrack* p_stTrack);
tdstResultBlock* fn_vUpdateTrackResults(int32_t lRacer, tdstTrack* p_stTrack);
void fn_vSaveRecordFile(tdstPilot* p_stPilot, int32_t lRacer);

// Race values: what a network race's settings carry, and its result rows.

// The damage mode (2 on, 0 off), the most players of a session, the race
// value, the weather, the chosen track's catalogue index (255 none) and the
// second name the network set-up gives the local racer.
struct tdstRaceValues {
    uint8_t ucDamageMode;
    uint8_t ucMaxPlayers;
    int32_t lRaceValue;
    uint8_t ucWeather;
    uint8_t ucTrackIndex;
    char szSecondName[256];
};
extern tdstRaceValues g_stRaceValues;

// Per racer, two result values of a network race (the finishing crossing's
// result value in the first); the human players' rows, then the opponents'.
extern int32_t g_a_a_lNetRaceResults[2][k_lMaxRacers];

// No damage, no track, race value 40000, every row zero.
void fn_vResetRaceValues();

// Car catalogue: every car folder with its information and skins.
constexpr int32_t k_lMaxCatalogueCars = 22;
constexpr int32_t k_lMaxCarSkins = 50;
constexpr int32_t k_lCarDescriptionSize = 1728;

struct tdstCarSkinSlot {
    char szFile[32];                    // the skin's file name without its extension
    char szName[33];                    // its display name
    int32_t lFirst, lSecond;
    uint8_t ucByte;
};

struct tdstCarCatalogueEntry {
    uint32_t ulCarId;
    char szFolder[32];
    char szTextA[14];
    char szTextB[14];
    int32_t lValueAfterTextB;
    uint8_t a_ucDescription[k_lCarDescriptionSize];
    int32_t a_lValues[4];
    uint8_t a_a_ucBlocks[2][20];
    float a_fPerformance[12];           // the file's integers times 0.01
    int32_t lValueBeforeBytes;
    uint8_t a_ucBytes[2];
    uint8_t ucNbSkins;
    tdstCarSkinSlot a_stSkins[k_lMaxCarSkins];
    uint8_t a_ucBlock[32];
    char szFinalText[33];
    // The driver records driving it in this race (the race set-up links them).
    uint8_t ucNbPilots;
    tdstPilot* a_p_stPilots[22];         // room for every driver record
};

struct tdstCarCatalogue {
    uint8_t ucNbCars;
    tdstCarCatalogueEntry a_stCars[k_lMaxCatalogueCars];
};
extern tdstCarCatalogue g_stCarCatalogue;

// The racer table reset, the track catalogue, the car catalogue, the preferences.
void fn_vLoadCatalogues();

tdstCarCatalogueEntry* fn_p_stFindCarById(uint32_t ulCarId);
int32_t fn_lFindCarIndexById(uint32_t ulCarId);   // -1 when none
// The skin slot whose file name matches szName cut at its first '.' (any
// case); -1 for a negative car index or no match.
int32_t fn_lFindSkinByName(int32_t lCar, const char* szName);
