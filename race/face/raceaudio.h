// race/face/raceaudio.h — the game's sound as the menus and the pause use it:
// the menu sounds, the sound options and speakers, each player's own sound,
// and the sound object types the menus play on.
#pragma once
#include <cstdint>

struct tdstSndBinEvent;

// The menu sound events (MenuEvt.bin): a bank and an event per menu sound.
struct tdstMenuSoundEvent {
    uint16_t uwBank;
    uint16_t uwEvent;
};
// More than this is a damaged file.
constexpr int32_t k_lMaxMenuSoundEvents = 1024;
extern tdstMenuSoundEvent g_a_stMenuSoundEvents[k_lMaxMenuSoundEvents];
extern int32_t g_lNbMenuSoundEvents;

// Menu events resolved from MenuEvt.bin's identifiers by the menu sound load.
constexpr int32_t k_lMaxResolvedMenuSounds = 1024;
extern tdstSndBinEvent* g_a_p_stMenuSoundEvents[k_lMaxResolvedMenuSounds];
void fn_vLoadMenuSounds();

// Global music (on object -1 in the music type); 0 for none.
extern int32_t g_lSndGlobalEventId;
void fn_vClearGlobalMusicEvent();

// The local player's own sound, played on their car on a key.
void fn_vSetPlayerSoundFileName(const char* szName);   // the local player's
bool fn_bPlayPlayerSoundFile(const char* szName);
// A name fit for a file: letters, digits, blanks, '-' and '_' only, not empty.
bool fn_bIsPlainSoundName(const char* szName);

// The sound options: volumes, mutes, music off, reverse stereo.
void fn_vApplySoundOptions();
void fn_vSetSoundOptions(int32_t lMusicVolume, int32_t lMusicOff, int32_t lCarVolume, int32_t lCarMute,
                         int32_t lEffectVolume, int32_t lEffectMute);
// The pause silences the race's car and effect lines, then gives them back
// through the options.
void fn_vSetRaceVolumeLines(int32_t lVolume);
void fn_vResumeGameSounds();

// The speakers.
bool fn_bIsSound3DDriver();
bool fn_bGetSpeakerConfiguration(int32_t* p_lFirst, int32_t* p_lSecond);
// The speaker configuration (1-5) answers the menus' asked kind: 1 with 1,
// 2 or 4 with 4, 3 or 5 with 3.
bool fn_bSpeakerKindMatches(int32_t lConfig, int32_t lAsked);
void fn_vChangeSpeakerConfiguration(int32_t lValue);

// The sound objects the menus play on.
constexpr int32_t SNDOBJ_SPEAKER = int32_t(0x80000000u);   // | speaker 0-5

// The five object types, registered at start-up in this order (-1 before).
extern int32_t g_lSndTypeMusic;
extern int32_t g_lSndTypeCar;
extern int32_t g_lSndTypeCarEffect;
extern int32_t g_lSndTypeAmbience;
extern int32_t g_lSndTypeSpeaker;
