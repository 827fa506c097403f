// core/stub_sound.cpp — stand-ins for the game's sound start and close:
// nothing is started, so the library's driver calls answer "not started".
#include "stub_sound.h"

void fn_vInitGameSound() {}
void fn_vCloseGameSound() {}

const int32_t g_a_pstMainCarSoundEvents[16] = {};
const int32_t g_a_pstOtherCarSoundEvents[16] = {};
void fn_vPlayForceFeedbackJolt(tdstGCDPlayer*, int32_t) {}
void fn_vSetCentringSuspended(tdstGCDPlayer*, int32_t) {}
void fn_vSetUpPlayerForceFeedback(tdstGCDPlayer*) {}
void fn_vApplyMenuControlSettings(tdstGCDPlayer*) {}
