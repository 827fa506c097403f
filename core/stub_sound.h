// core/stub_sound.h — the game's sound start and close that the game core
// calls. Stand-ins until the game's sound is built on the sound library;
// giving the devices up and back on focus changes is the library's own.
#pragma once
#include "sndlib.h"

void fn_vInitGameSound();
void fn_vCloseGameSound();

// The car sounds and force feedback the car library plays. Stand-ins:
// empty event tables, nothing audible, no effect.
struct tdstGCDPlayer;
extern const int32_t g_a_pstMainCarSoundEvents[16];
extern const int32_t g_a_pstOtherCarSoundEvents[16];
// A car's sound event: fn_lPlayCarSoundIfAudible (core/standins/stub_collision.h).
void fn_vPlayForceFeedbackJolt(tdstGCDPlayer* p_stPlayer, int32_t lKind);
void fn_vSetCentringSuspended(tdstGCDPlayer* p_stPlayer, int32_t lValue);
void fn_vSetUpPlayerForceFeedback(tdstGCDPlayer* p_stPlayer);
void fn_vApplyMenuControlSettings(tdstGCDPlayer* p_stPlayer);
