// core/stub_sound.h — the sound entry points the game core calls (start,
// close, giving the devices up and back on focus changes). Stand-ins until
// the game's sound is built on the sound library.
#pragma once

void fn_vInitGameSound();
void fn_vCloseGameSound();
bool SND_fn_bReleaseDrivers();
bool SND_fn_bRestoreDrivers();
