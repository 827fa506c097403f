// core/stub_sound.cpp — stand-ins for the game's sound start and close:
// nothing is started, so the library's driver calls answer "not started".
#include "stub_sound.h"

// Both are empty, so the game can start and stop sound in any order and nothing has to be
// released.
void fn_vInitGameSound() {}
void fn_vCloseGameSound() {}

// The extern declarations in the header give these two const tables external linkage. Without them
// a const at namespace scope would be private to this file and the car code could not link to it.
const int32_t g_a_pstMainCarSoundEvents[16] = {};
const int32_t g_a_pstOtherCarSoundEvents[16] = {};
int32_t g_lCarSoundsRequested = 0;
int32_t fn_lPlayCarSoundIfAudible(int32_t, int32_t)
{
    // The count goes up whatever the event and car are, and the answer is 0 for all of them.
    ++g_lCarSoundsRequested;
    return 0;
}
void fn_vPlayForceFeedbackJolt(tdstGCDPlayer*, int32_t) {}
void fn_vSetCentringSuspended(tdstGCDPlayer*, int32_t) {}
void fn_vSetUpPlayerForceFeedback(tdstGCDPlayer*) {}
void fn_vApplyMenuControlSettings(tdstGCDPlayer*) {}

#include <cstdio>

tdstMenuSoundCalls g_stMenuSoundCalls;

void fn_vClearMenuSoundCalls()
{
    // Everything is zeroed first, then the three fields whose resting value is not zero are set.
    // Before the first call the record holds plain zeros, so music reads as not allowed and the
    // speaker configuration as 0.
    g_stMenuSoundCalls = {};
    g_stMenuSoundCalls.lSpeakerConfig = 1;
    g_stMenuSoundCalls.bMusicAllowed = true;
    g_stMenuSoundCalls.lMusicEvent = -1;
}
void fn_vLoadMenuSounds() { ++g_stMenuSoundCalls.lLoadMenuSounds; }
void fn_vStopAllCarSounds() { ++g_stMenuSoundCalls.lStopAllCarSounds; }
void fn_vSetSoundOptions(int32_t lMusicVolume, int32_t lMusicOff, int32_t lCarVolume, int32_t lCarMute,
                         int32_t lEffectVolume, int32_t lEffectMute)
{
    ++g_stMenuSoundCalls.lSetOptions;
    // The order here must match the one documented for a_lOptions, since readers find each option
    // by its index alone.
    const int32_t a_l[6] = {lMusicVolume, lMusicOff, lCarVolume, lCarMute, lEffectVolume, lEffectMute};
    for (int32_t i = 0; i < 6; ++i) g_stMenuSoundCalls.a_lOptions[i] = a_l[i];
}
bool fn_bPlayPlayerSoundFile(const char* szFile)
{
    // A null name is kept as an empty text and a long one is cut to 255 characters. The false
    // result tells the caller that no sound was played.
    std::snprintf(g_stMenuSoundCalls.szPlayedPlayerSound, sizeof g_stMenuSoundCalls.szPlayedPlayerSound, "%s", szFile ? szFile : "");
    return false;
}
void fn_vSetPlayerSoundFile(const char* szFile)
{
    std::snprintf(g_stMenuSoundCalls.szPlayerSoundFile, sizeof g_stMenuSoundCalls.szPlayerSoundFile, "%s", szFile ? szFile : "");
}
int32_t fn_lGetSpeakerConfig() { return g_stMenuSoundCalls.lSpeakerConfig; }
void fn_vChangeSpeakerConfig(int32_t lConfig)
{
    // A value outside 1 to 5 is ignored and the former configuration stays.
    if (lConfig >= 1 && lConfig <= 5) g_stMenuSoundCalls.lSpeakerConfig = lConfig;
}
bool fn_bMusicAllowed() { return g_stMenuSoundCalls.bMusicAllowed; }
bool fn_bSound3DDriver() { return g_stMenuSoundCalls.b3DDriver; }
void fn_vSetGlobalMusicEvent(int32_t lMenuEvent) { g_stMenuSoundCalls.lMusicEvent = lMenuEvent; }
void fn_vRequestMenuSoundEvent(int32_t lEvent, int32_t lObject, int32_t lType, tdfn_vMenuSoundEnd pfnEnd)
{
    // Only the first 32 requests are stored, but the count below keeps rising. After 33 requests
    // lNbRequests is 33 and the last stored index is 31, so a reader must limit its index by
    // k_lMenuSoundRequestsKept.
    if (g_stMenuSoundCalls.lNbRequests < k_lMenuSoundRequestsKept)
        g_stMenuSoundCalls.a_stRequests[g_stMenuSoundCalls.lNbRequests] = {lEvent, lObject, lType, pfnEnd};
    ++g_stMenuSoundCalls.lNbRequests;
}
void fn_vUpdateMenuSound3D() {}
