// core/stub_sound.cpp — stand-ins for the game's sound start and close:
// nothing is started, so the library's driver calls answer "not started".
#include "stub_sound.h"

void fn_vInitGameSound() {}
void fn_vCloseGameSound() {}
