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
extern int32_t g_lCarSoundsRequested;   // counts the requests; nothing plays
int32_t fn_lPlayCarSoundIfAudible(int32_t lEvent, int32_t lCar);
void fn_vPlayForceFeedbackJolt(tdstGCDPlayer* p_stPlayer, int32_t lKind);
void fn_vSetCentringSuspended(tdstGCDPlayer* p_stPlayer, int32_t lValue);
void fn_vSetUpPlayerForceFeedback(tdstGCDPlayer* p_stPlayer);
void fn_vApplyMenuControlSettings(tdstGCDPlayer* p_stPlayer);

// The menu sounds, player sounds and sound options the menus call.
// Stand-ins until the game's menu sounds are built: requests are only noted
// (the last ones kept with their end callbacks, so a test can end them), the
// options and the speaker configuration are held as plain values.
constexpr int32_t k_lMenuSoundTypeNone = 0;
constexpr int32_t k_lMenuSoundTypeMusic = 1;
constexpr int32_t k_lMenuSoundTypeCar = 2;
constexpr int32_t k_lMenuSoundTypeAmbience = 3;
constexpr int32_t k_lMenuSoundTypeSpeaker = 4;
typedef void (*tdfn_vMenuSoundEnd)();
struct tdstMenuSoundRequest {
    int32_t lEvent;
    int32_t lObject;                    // -1 the listener; 0x80000000 + n speaker n
    int32_t lType;
    tdfn_vMenuSoundEnd pfnEnd;          // null none
};
constexpr int32_t k_lMenuSoundRequestsKept = 32;
struct tdstMenuSoundCalls {
    tdstMenuSoundRequest a_stRequests[k_lMenuSoundRequestsKept];
    int32_t lNbRequests;                // all requests; the first 32 are kept
    int32_t lLoadMenuSounds, lStopAllCarSounds, lSetOptions;
    int32_t a_lOptions[6];              // music volume, music off, car volume, car mute, effect volume, effect mute
    int32_t lSpeakerConfig;             // 1-5
    bool bMusicAllowed;
    bool b3DDriver;
    char szPlayerSoundFile[256];
    char szPlayedPlayerSound[256];
    int32_t lMusicEvent;                // the global music event, -1 none
};
extern tdstMenuSoundCalls g_stMenuSoundCalls;   // owned by stub_sound.cpp
void fn_vClearMenuSoundCalls();
void fn_vLoadMenuSounds();
void fn_vStopAllCarSounds();
void fn_vSetSoundOptions(int32_t lMusicVolume, int32_t lMusicOff, int32_t lCarVolume, int32_t lCarMute,
                         int32_t lEffectVolume, int32_t lEffectMute);
bool fn_bPlayPlayerSoundFile(const char* szFile);
void fn_vSetPlayerSoundFile(const char* szFile);
int32_t fn_lGetSpeakerConfig();
void fn_vChangeSpeakerConfig(int32_t lConfig);
bool fn_bMusicAllowed();
bool fn_bSound3DDriver();
void fn_vSetGlobalMusicEvent(int32_t lMenuEvent);
void fn_vRequestMenuSoundEvent(int32_t lEvent, int32_t lObject, int32_t lType, tdfn_vMenuSoundEnd pfnEnd);
void fn_vUpdateMenuSound3D();
