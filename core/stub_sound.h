// core/stub_sound.h — the game's sound start and close that the game core
// calls. Stand-ins until the game's sound is built on the sound library;
// giving the devices up and back on focus changes is the library's own.
#pragma once
#include "sndlib.h"

void fn_vInitGameSound();
void fn_vCloseGameSound();
