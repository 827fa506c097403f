// snd/src/sound3d.h — the 3D layer: object types and their callbacks, volume
// lines, microphones, the active sounds started by event requests, and the
// per-frame update that keeps them placed as their objects move.
#pragma once
#include "sndtypes.h"

constexpr int32_t C_lSndNoObject = -1;
constexpr int C_iSndMaxMicrophones = 2;
constexpr int C_iSndMaxActiveSounds = 65;
constexpr int C_iSndMaxEventChain = 16;   // chained stop-and-request events followed this deep

struct tdstSndMicrophone;
struct tdstSndVolumeLine;

typedef SndReal (*SND_tdpfnObjectReal)(int32_t lObject);
typedef uint8_t (*SND_tdpfnObjectFlag)(int32_t lObject);
// Fills the factors asked for (a null pointer: not asked).
typedef void (*SND_tdpfnObjectFactors)(int32_t lObject, tdstSndBinEvent* p_stEvent, SndReal* p_rPitch, SndReal* p_rPan,
                                       SndReal* p_rVolume);
typedef int32_t (*SND_tdpfnObjectSwitch)(int32_t lObject, int32_t lParameter);
typedef SndBool (*SND_tdpfnObjectAudible)(int32_t lObject, int32_t lMicrophone);
typedef void (*SND_tdpfnObjectInfo)(int32_t lObject, char* szText, int32_t lSize);
typedef SndBool (*SND_tdpfnObjectRollOff)(int32_t lObject, tdstSndRollOff* p_stPair, tdstSnd3DParams* p_stParams);

struct tdstSndObjectTypeCallbacks {
    SND_tdpfnObjectReal a_pfnPosition[3];
    SND_tdpfnObjectReal a_pfnSpeed[3];
    SND_tdpfnObjectFlag pfnFlag;
    SND_tdpfnObjectFactors pfnFactors;
    SND_tdpfnObjectSwitch pfnSwitchValue;
    SND_tdpfnObjectAudible pfnAudible;
};

typedef SndReal (*SND_tdpfnMicroReal)(tdstSndMicrophone* p_stMicrophone);

struct tdstSndMicroCallbacks {
    SND_tdpfnMicroReal a_pfnPosition[3];
    SND_tdpfnMicroReal a_pfnSpeed[3];
    SND_tdpfnMicroReal a_pfnFront[3];
    SND_tdpfnMicroReal a_pfnUp[3];
    SND_tdpfnMicroReal pfnUnused;
};

struct tdstSndMicrophone {
    int32_t lDriverHandle;
    tdstSndMicrophone* p_stNext;
    tdstSndMicrophone* p_stPrevious;
};

struct tdstSndVolumeLine {
    int32_t lVolume;             // the low byte is what counts
    tdstSndVolumeLine* p_stNext;
    tdstSndVolumeLine* p_stPrevious;
};

// What a failed microphone creation answers.
inline tdstSndMicrophone* const C_hSndNoMicrophone = reinterpret_cast<tdstSndMicrophone*>(intptr_t(-1));

// ---- object types -------------------------------------------------------------
int32_t SND_fn_lRegisterObjectType(const tdstSndObjectTypeCallbacks* p_stCallbacks, tdstSndVolumeLine* p_stLine);
void SND_fn_vReplaceObjectType(int32_t lType, const tdstSndObjectTypeCallbacks* p_stCallbacks);
void SND_fn_vSetObjectTypeInfoFunction(int32_t lType, SND_tdpfnObjectInfo pfnInfo);
void SND_fn_vSetObjectTypeRollOffFunction(int32_t lType, SND_tdpfnObjectRollOff pfnRollOff);
void SND_fn_vGetObjectInfo(int32_t lObject, int32_t lType, char* szText, int32_t lSize);
int32_t SND_fn_lGetTypeSwitchValue(int32_t lType, int32_t lObject, const tdstSndResource* p_stSwitch);
void SND_fn_vSetLastEventOfType(int32_t lType, tdstSndBinEvent* p_stEvent);
tdstSndBinEvent* SND_fn_pGetLastEventOfType(int32_t lType);
int32_t SND_fn_lGetObjectTypeCount();

// Internal (the caller holds the lock): a type volume forgets the type's
// object volumes; an object volume of 127 removes the object's entry.
void SND_fn_vSetTypeVolume(int32_t lType, int32_t lVolume);
void SND_fn_vSetObjectVolume(int32_t lObject, int32_t lType, int32_t lVolume);
int32_t SND_fn_lGetTypeVolume(int32_t lType);
int32_t SND_fn_lGetObjectVolume(int32_t lObject, int32_t lType);   // 127 without an entry
// Locked forms; playing sounds take the new volume at once.
void SND_fn_vSetObjectVolumeInType(int32_t lObject, int32_t lType, int32_t lVolume);
void SND_fn_vResetObjectVolumeInType(int32_t lObject, int32_t lType);
void SND_fn_vSetTypeVolumeEx(int32_t lType, int32_t lVolume);
void SND_fn_vResetTypeVolume(int32_t lType);
void SND_fn_vSetOtherTypesVolume(int32_t lType, int32_t lVolume);
void SND_fn_vResetOtherTypesVolume(int32_t lType);
void SND_fn_vSetAllTypesVolume(int32_t lVolume);
void SND_fn_vResetAllTypesVolume();

// ---- volume lines ---------------------------------------------------------
tdstSndVolumeLine* SND_fn_hCreateVolumeLine();
uint8_t SND_fn_ucGetVolumeLine(const tdstSndVolumeLine* p_stLine);
void SND_fn_vSetVolumeLine(tdstSndVolumeLine* p_stLine, int32_t lVolume);
void SND_fn_vRefreshVolumeLine(tdstSndVolumeLine* p_stLine);

// ---- microphones ----------------------------------------------------------
tdstSndMicrophone* SND_fn_hCreateMicrophone();    // C_hSndNoMicrophone beyond two
void SND_fn_vDestroyMicrophone(tdstSndMicrophone* p_stMicrophone);
void SND_fn_vDestroyAllMicrophones();
// Null slots (or a null table) keep the default callbacks.
void SND_fn_vSetMicrophoneCallbacks(const tdstSndMicroCallbacks* p_stCallbacks);
void SND_fn_vSetDopplerOnObjects(SndReal rFactor);
int32_t SND_fn_lGetMicrophoneCount();

// ---- parameters -----------------------------------------------------------
// The object's part of a sound's parameters; the record holds room for
// every microphone.
void SND_fn_vGetObjectTemplate(int32_t lObject, int32_t lType, tdstSnd3DParams* p_stRecord);
void SND_fn_vComputeSoundParams(int32_t lObject, int32_t lType, const tdstSndBinEvent* p_stEvent,
                                tdstSnd3DParams* p_stOutput, SndReal rPitchVariation,
                                const tdstSnd3DParams* p_stTemplate);
SndReal SND_fn_rGetPitchVariation(const tdstSndBinEvent* p_stEvent);

// ---- requests, update, stops ----------------------------------------------
// The sound identifier, -1 (an end callback that nothing will call) or -2.
int32_t SND_fn_lRequestEventOnObject(int32_t lObject, int32_t lType, tdstSndBinEvent* p_stEvent, int32_t lContext,
                                     SND_tdpfnEndCallback pfnEnd);
void SND_fn_vUpdateSound3D();
int32_t SND_fn_lGetSoundPosition(int32_t lSoundId);   // -2 for no playing sound
int32_t SND_fn_lGetSoundLength(int32_t lSoundId);     // -1 when unknown
void SND_fn_vStopObjectSounds(int32_t lObject, int32_t lType);
void SND_fn_vStopObjectSoundsAllTypes(int32_t lObject);
void SND_fn_vStopAllSoundsOfType(int32_t lType);
void SND_fn_vStopSoundsOfOtherTypes(int32_t lType);
void SND_fn_vStopAllSounds();

// Start-up and close of the layer; the caller holds the lock. The close
// leaves what a start-up finds: no types, lines, microphones or sounds,
// the default microphone callbacks, Doppler on, sound identifiers from 1.
void SND_fn_vInitSound3D();
void SND_fn_vDesInitSound3D();

