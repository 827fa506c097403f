// race/loaders/racefiles.h — the race data of a track: its information for
// the catalogue (trkinfo.bin), the opponents' driving parameters by car
// (comp.bin) and the driver profiles (pilot*.bin).
#pragma once
#include <cstdint>

struct tdstPilot;
struct tdstRacer;
struct tdstTrack;

constexpr long k_lKindTrackInfo = 41;
constexpr long k_lKindCompetitors = 45;
constexpr long k_lKindPilots = 46;          // pilot.bin; 47-49 easy, medium, hard
constexpr long k_lKindPilotsHard = 49;
constexpr long k_lTrackInfoSize = 168;
constexpr long k_lCompetitorRecordSize = 588;
constexpr long k_lPilotRecordSize = 364;

// Fills the information part of the entry from trkinfo.bin of the current
// track data folder; false, with "Full name not set", "Country not set",
// flag 1, id -1, 1 lap and zero values, when the file is missing or short.
bool fn_bReadTrkInfoBin(tdstTrack* p_stTrack);

// The competitor records of comp.bin in the current track data folder,
// read again whenever that folder changed since the last read; their count
// (0 when the file is missing, cut short or damaged).
int32_t fn_lReadCompBin();
// Copies the driving parameters of the competitor record named as the
// racer's car (its catalogue entry's folder name, exact) into the racer;
// zero when there is none, or the racer has no driver or car.
void fn_vApplyCompetitorParams(tdstRacer* p_stRacer);
// The two texts a competitor record holds after its car name, by car name;
// "NULL" when no record has the name. Nothing in the game asks for them.
const char* fn_szGetCompetitorFirstText(const char* szCarName);
const char* fn_szGetCompetitorSecondText(const char* szCarName);

// The driver records of a driver file (lKind 46 to 49) in the current
// track data folder, read again whenever the folder or the kind changed
// since the last read; their count (0 for another kind, or a file that is
// missing, cut short or damaged).
int32_t fn_lReadPilotBin(long lKind);
// Driver record lIndex of the last file read into p_stPilot: names, id (the
// index for -1), levels, tuning values, one route pick of list B then one
// of list A drawn at random, the six AI values. At or past the count: the
// "NULL" driver.
void fn_vGetPilotRecord(int32_t lIndex, tdstPilot* p_stPilot);

// Forgets the competitor and driver records read (the next calls read
// again) and empties the shop.
void fn_vClearRaceDataFiles();
