// core/standins/stub_tracklogic.h — what the track's event actions ask of
// the game sound and the race end before those are built. Stand-ins
// that do the least: each request is counted (the last one kept) so a test
// can see what was asked.
#pragma once
#include <cstdint>

// The track sounds the radars, checkpoints and the wrong-way check play.
enum eTrackSound : int32_t {
    TRACK_SOUND_PRE_RADAR = 0,
    TRACK_SOUND_RADAR,
    TRACK_SOUND_CHECKPOINT,
    TRACK_SOUND_WRONG_WAY,
    TRACK_SOUND_GLOBAL,                 // the current global sound (music) again
    TRACK_SOUND_COUNT
};
struct tdstTrackSoundRequests {
    int32_t a_lCount[TRACK_SOUND_COUNT];
    bool bSoundOff;                     // sound disabled: nothing is requested
    bool bMusicOff;
};
extern tdstTrackSoundRequests g_stTrackSoundRequests;
// A global sound at the listener; false when sound is off.
bool fn_bRequestTrackSound(eTrackSound eSound);
