// core/stub_sound.cpp — stand-ins for the game's sound: nothing is started,
// so the driver calls answer "not started" (false), as the library does
// before its start.
#include "stub_sound.h"

void fn_vInitGameSound() {}
void fn_vCloseGameSound() {}
bool SND_fn_bReleaseDrivers() { return false; }
bool SND_fn_bRestoreDrivers() { return false; }
