// race/sound/gamesound.h — the game's side of the sound library: start-up on
// the game thread, the listener on the viewed car (or a fixed point while
// the menus run), the game's object types and their callbacks, the volume
// lines the sound options drive, the sound data directory, and the close.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

#include "sndobj.h"
#include "sound3d.h"

// The start-up's result: -1 before it ran, 0 without a wave driver, 1 with.
extern int32_t g_lSndResult;
// Menu mode: no listener car. Set at first, cleared by the race load and
// set again by the menu sound load.
extern bool g_bSndMenuMode;

// Created at start-up in this order; the fourth is set to full volume.
extern tdstSndVolumeLine* g_p_stSndMusicLine;
extern tdstSndVolumeLine* g_p_stSndCarLine;
extern tdstSndVolumeLine* g_p_stSndEffectLine;
extern tdstSndVolumeLine* g_p_stSndSpeakerLine;

// Where a sound object stands and how fast it moves (16.16); any unknown
// kind reads 0 for both.
void fn_vGetSoundObjectPlace(int32_t lObject, tdstVector3D* p_stPosition, tdstVector3D* p_stSpeed);
// The callbacks every game object type shares.
extern const tdstSndObjectTypeCallbacks g_stSndGameTypeCallbacks;
// The dynamic factors of an object's sound (each filled only when asked).
void fn_vSndObjectFactors(int32_t lObject, tdstSndBinEvent* p_stEvent, SndReal* p_rPitch, SndReal* p_rPan,
                          SndReal* p_rVolume);

// The listener: the viewed car's frame, or in menu mode the origin facing -X.
struct tdstSndListenerPlace {
    tdstVector3D stPosition, stSpeed, stFront, stUp;
};
tdstSndListenerPlace fn_stGetSoundListenerPlace();
extern const tdstSndMicroCallbacks g_stSndListenerCallbacks;

// Chooses the sound data directory from what the installation holds.
void fn_vChooseSoundDataDirectory();
