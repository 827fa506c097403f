// core/standins/stub_tracklogic.cpp — track sounds and race end stand-ins.
#include "stub_tracklogic.h"

tdstTrackSoundRequests g_stTrackSoundRequests = {};

bool fn_bRequestTrackSound(eTrackSound eSound)
{
    if (g_stTrackSoundRequests.bSoundOff || eSound < 0 || eSound >= TRACK_SOUND_COUNT) return false;
    ++g_stTrackSoundRequests.a_lCount[eSound];
    return true;
}
