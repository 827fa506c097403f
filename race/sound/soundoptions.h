// race/sound/soundoptions.h — the menus' sounds, each player's own sound
// (a wave file played on their car on a key), and the sound options
// (volumes, mutes, music off, reverse stereo, speakers).
#pragma once
#include <cstdint>

#include "raceaudio.h"   // the part the rooms above use
#include "sndtypes.h"

// Counters the menu sound load puts back to 0.
extern int32_t g_a_lMenuSoundCounters[3];

// The ambience played instead of the global music when the music is off; 0
// for none.
extern int32_t g_lSndAmbienceEventId;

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
void fn_vLoadPlayerSounds();
void fn_vStepPlayerSounds();
void fn_vReleasePlayerSounds();

// The effects line is muted in the options (no object collision sound then).
bool fn_bEffectsMuted();
// The music is off in the options (muted or at volume 0).
bool fn_bMusicOff();
