// race/sound/soundoptions.h — the menus' sounds, each player's own sound
// (a wave file played on their car on a key), and the sound options
// (volumes, mutes, music off, reverse stereo, speakers).
#pragma once
#include <cstdint>

#include "sndtypes.h"

// Menu events resolved from MenuEvt.bin's identifiers by the menu sound load.
constexpr int32_t k_lMaxResolvedMenuSounds = 1024;
extern tdstSndBinEvent* g_a_p_stMenuSoundEvents[k_lMaxResolvedMenuSounds];
extern int32_t g_a_lMenuSoundCounters[3];
void fn_vLoadMenuSounds();

// Global music (on object -1 in the music type) and the ambience played
// instead when the music is off; 0 for none.
extern int32_t g_lSndGlobalEventId;
extern int32_t g_lSndAmbienceEventId;
void fn_vClearGlobalMusicEvent();

// The data offset of a PCM wave file's samples, or -1 (no file, no PCM
// format, a chunk past the file's end). With bExact the name is the file;
// else it is a pattern whose first match under "PlayerData\Sounds\" is read.
int32_t fn_lReadWaveHeader(const char* szName, tdstSndWaveDescription* p_stDescription, bool bExact);

// Player sounds of the race's participants (by participant index).
constexpr int32_t k_lPlayerSoundNameSize = 32;
struct tdstPlayerSound {
    char szName[k_lPlayerSoundNameSize];     // plain name, no folder
    tdstSndBinEvent* p_stPlay;
    tdstSndBinEvent* p_stStop;
    void* p_vWave;
    bool bPlaying;
};
extern tdstPlayerSound g_a_stPlayerSounds[22];
void fn_vSetPlayerSoundFileName(const char* szName);   // the local player's
void fn_vLoadPlayerSounds();
void fn_vStepPlayerSounds();
void fn_vReleasePlayerSounds();
bool fn_bPlayPlayerSoundFile(const char* szName);
// A name fit for a file: letters, digits, blanks, '-' and '_' only, not empty.
bool fn_bIsPlainSoundName(const char* szName);

void fn_vApplySoundOptions();
// The effects line is muted in the options (no object collision sound then).
bool fn_bEffectsMuted();
// The music is off in the options (muted or at volume 0).
bool fn_bMusicOff();
void fn_vSetSoundOptions(int32_t lMusicVolume, int32_t lMusicOff, int32_t lCarVolume, int32_t lCarMute,
                         int32_t lEffectVolume, int32_t lEffectMute);
// The pause silences the race's car and effect lines, then gives them back
// through the options.
void fn_vSetRaceVolumeLines(int32_t lVolume);
void fn_vResumeGameSounds();

bool fn_bIsSound3DDriver();
bool fn_bGetSpeakerConfiguration(int32_t* p_lFirst, int32_t* p_lSecond);
// The speaker configuration (1-5) answers the menus' asked kind: 1 with 1,
// 2 or 4 with 4, 3 or 5 with 3.
bool fn_bSpeakerKindMatches(int32_t lConfig, int32_t lAsked);
void fn_vChangeSpeakerConfiguration(int32_t lValue);
