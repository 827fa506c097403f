// race/sound/racesound.h — a race's sounds: the banks and events loaded before
// it and unloaded after, the per-frame update, the three engine voices kept
// on the nearest cars, and the volume lines.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

#include "sndtypes.h"
#include "vector3d.h"

struct tdstJoueur;

// What the race load needs of the race set-up, filled by it before the load.
struct tdstRaceSoundSetup {
    char szMainCarFolder[64];          // the player's car's folder under Databin\Cars
    char szMainCarSoundFile[64];       // from its car information; "" or "NULL": none
    bool bSpecialCarInCatalogue;       // a catalogue car is named "special"
    char szTrackFolder[64];
    int32_t lTrackSoundBank;           // -1 none
    int32_t a_lTrackSoundWords[5];     // packed sound parameters of the track table
};
extern tdstRaceSoundSetup g_stRaceSoundSetup;

// Car event lists (7 common events, then 10 of the car) as identifiers
// (bank << 16 | index): the player's car and every other car.
constexpr int32_t k_lCarSoundEvents = 17;
constexpr int32_t k_lEngineSoundEntry = 7;
extern int32_t g_a_pstMainCarSoundEvents[k_lCarSoundEvents];
extern int32_t g_a_pstOtherCarSoundEvents[k_lCarSoundEvents];
extern int32_t g_lMainCarSoundBank, g_lOtherCarSoundBank;
extern int32_t g_lTrackSoundBank;                  // -1 none
constexpr int32_t k_lTrackSoundEvents = 50;
extern tdstSndBinEvent* g_a_p_stTrackSoundEvents[k_lTrackSoundEvents];
// The track's localised sound table (hp.bin's records): the event each
// record names by its first value, resolved after the race's bank pass;
// null for an entry out of the table or an identifier that names no event.
tdstSndBinEvent* fn_p_stLocalisedSoundEvent(int32_t lEntry);
// The track table's ten sound parameters (high half, low half of five words).
extern int16_t g_a_wTrackSoundParameters[10];
// The wave driver's wished voice count, read at race load.
extern int32_t g_lSndVoiceCount;
// The ambience type's roll-off from the track's .lev (-1 absent).
extern int32_t g_lSndDistSatur, g_lSndDistBack;

// 16.16 saturated into 32 bits.
int32_t fn_llClampToInt32(int64_t ll);

// ---- engine voices ----------------------------------------------------------
struct tdstEngineVoice {
    tdstJoueur* p_stPlayer;
    int32_t lDistance;           // Manhattan, 16.16, saturated
    bool bInRange;
};
constexpr int32_t k_lMaxEngineVoices = 3;
constexpr int32_t k_lEngineVoiceRange = 0x500000;   // 80.0
extern tdstEngineVoice g_a_stEngineVoices[k_lMaxEngineVoices];
extern int32_t g_lNbEngineVoices;
// How many of the entries may sound (the opponents' limit).
extern int32_t g_lEngineVoiceLimit;

struct tdstSndListenerRecord {
    tdstJoueur* p_stViewed;
    tdstVector3D stPosition;
};

void fn_vResetEngineVoices();
void fn_vClearEngineVoices();   // no voice, the limit back to 3
bool fn_bRemoveEngineVoice(tdstJoueur* p_stPlayer);
bool fn_bSetEngineVoiceDistance(tdstJoueur* p_stPlayer, int32_t lDistance);
bool fn_bAddEngineVoice(tdstJoueur* p_stPlayer, int32_t lDistance);
void fn_vPauseFarEngineVoices();
bool fn_bCarHasEngineVoice(int32_t lCar);
bool fn_bIsEngineVoiceCar(const tdstJoueur* p_stPlayer);
void fn_vUpdateEngineVoices(const tdstSndListenerRecord* p_stListener);
int32_t fn_lEngineVoiceDistance(const tdstVector3D& stA, const tdstVector3D& stB);

// A car's event when the car holds an engine voice within the limit: the
// request's result, else 0 (also for a null event).
int32_t fn_lPlayCarSoundIfAudible(int32_t lCar, int32_t lObject, int32_t lType, tdstSndBinEvent* p_stEvent,
                                  int32_t lContext, SND_tdpfnEndCallback pfnEnd);
// A car's event given by its identifier (bank << 16 | index; 0 none), as
// the car tables hold them: fn_lPlayCarSoundIfAudible on the resolved event.
int32_t fn_lPlayCarSoundIdIfAudible(int32_t lCar, int32_t lObject, int32_t lType, int32_t lEventId);
// An event given by its identifier on an object, with no context and no end
// callback: the request's result, or 0 for an identifier that names no event
// or before the start-up.
int32_t fn_lRequestSoundId(int32_t lObject, int32_t lType, int32_t lEventId);
// The collision sound of a movable object of model lModel (the track's
// event list by model index) on the object, in the ambience type.
int32_t fn_lPlayObjectCollisionSound(int32_t lObjectIndex, int32_t lModelIndex);
void fn_vStopCarSounds(tdstJoueur* p_stPlayer);

// ---- volume lines -------------------------------------------------------------
void fn_vSetMusicLineVolume(int32_t lVolume);
void fn_vSetCarLineVolume(int32_t lVolume);
void fn_vSetEffectLineVolume(int32_t lVolume);
int32_t fn_lGetMusicLineVolume();
int32_t fn_lGetCarLineVolume();
int32_t fn_lGetEffectLineVolume();
void fn_vSetReverseStereoAndUpdate(int32_t lFlag);

// ---- race load, frame, unload -------------------------------------------------
void fn_vLoadRaceSounds();
void fn_vUnloadRaceSounds();
void fn_vUpdateRaceSounds();
// The text twins of the car sound data: "COMONCAR.CFX" and the car's
// ".cfx" file in "Data\Sounds\" (first line the bank, then one "0x%lx"
// index per line: 7 common, then 10 of the car) into the 17 identifiers
// (bank << 16 | index); the car's bank. A missing file is fatal. Nothing
// calls it: the race load reads the binary twins.
int32_t fn_lReadCarSoundTextFiles(const char* szCarFile, int32_t a_lIds[k_lCarSoundEvents]);
// The track table's five packed words into the ten parameters.
void fn_vReadTrackSoundParameters(const int32_t a_lPacked[5]);
// The ambience's roll-off: (SATUR << 16, BACK << 16).
SndBool fn_bTrackRollOff(int32_t lObject, tdstSndRollOff* p_stPair, tdstSnd3DParams* p_stParams);

// ---- the track's own sounds -----------------------------------------------------
// Played as global sounds at the listener in the music type: the track's
// (bank, event) pairs of its sound parameters (0 the checkpoint, 1 the
// time warning, 2 the radar, 3 the pre-radar, 4 the wrong way) and the
// current global sound. Nothing with the effects muted or before the start-up.
enum eTrackSound : int32_t {
    TRACK_SOUND_PRE_RADAR = 0,
    TRACK_SOUND_RADAR,
    TRACK_SOUND_CHECKPOINT,
    TRACK_SOUND_WRONG_WAY,
    TRACK_SOUND_GLOBAL,                 // the current global sound (music) again
    TRACK_SOUND_COUNT
};
// The event identifier of a track sound (0 none).
int32_t fn_lTrackSoundId(eTrackSound eSound);
bool fn_bRequestTrackSound(eTrackSound eSound);
// The arcade time warning: the track's second pair at the listener object in
// the car type.
void fn_vRequestTimeWarningSound();
