// snd/src/sndplay.h — the play core: 64 voices, every operation on a voice
// dispatched by the type of the resource it plays, and the load and unload
// of bank resources by type.
#pragma once
#include "sndtypes.h"

constexpr int C_iSndVoiceCount = 64;
constexpr int32_t C_lSndDriverRunning = 3;

struct tdstSndVoice {
    int32_t lHandle;             // what the type's play answered; -1 none
    tdstSndResource* p_stResource;
    uint32_t ulFree;
    uint32_t ulStarting;
    uint32_t ulTransition;
    uint32_t ulActive;           // composites clear it through its address when they end
    int32_t* p_lOwnerFlag;       // the owner's alive flag: 1 while assigned, 0 once freed
    int32_t lPauseLevel;         // 0 not paused by the global pause
};

// Composites' play: the voice's active flag is handed over so they can end it.
typedef int32_t (*SND_tdpfnPlayType)(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                                     SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t* p_ulActive);

struct tdstSndResourceTypeOps {
    void (*pfnPause)(int32_t lHandle);
    void (*pfnResume)(int32_t lHandle);
    SndBool (*pfnSetParams)(int32_t lHandle, tdstSnd3DParams* p_stParams);
    void (*pfnStop)(int32_t lHandle);
    int32_t (*pfnGetPosition)(int32_t lHandle);
    SndBool (*pfnTestPlaying)(int32_t lHandle);
};

// The size of a 3D parameter record for n microphones.
inline uint32_t SND_fn_ulParamsSize(int32_t lMicroCount)
{
    return 56 + 8 * static_cast<uint32_t>(lMicroCount < 0 ? 0 : lMicroCount);
}
// Keeps a composite's own copy of a parameter record, resized to the
// record's size; false (copy unchanged) when memory runs out.
bool SND_fn_bCopyParams(tdstSnd3DParams** p_p_stCopy, const tdstSnd3DParams* p_stParams);
void SND_fn_vFreeParamsCopy(tdstSnd3DParams** p_p_stCopy);
// The roll-off pair and the owner behind the microphone entries.
int32_t* SND_fn_pGetParamsMicroEntries(tdstSnd3DParams* p_stParams);
int32_t* SND_fn_pGetParamsRollOff(tdstSnd3DParams* p_stParams);
int32_t* SND_fn_pGetParamsOwner(tdstSnd3DParams* p_stParams);

int32_t SND_fn_lPlayResource(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                             SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, int32_t* p_lOwnerFlag);
// False frees the voice.
SndBool SND_fn_bSetVoiceParams(int32_t lVoice, tdstSnd3DParams* p_stParams);
SndBool SND_fn_bTestVoicePlaying(int32_t lVoice);
void SND_fn_vStopVoice(int32_t lVoice);
void SND_fn_vPauseVoice(int32_t lVoice);
void SND_fn_vResumeVoice(int32_t lVoice);
int32_t SND_fn_lGetVoicePosition(int32_t lVoice);   // -2 when the voice is not active
int32_t SND_fn_lGetVoiceLength(int32_t lVoice);     // -1 when unknown
void SND_fn_vRemoveVoiceCallback(int32_t lVoice);
void SND_fn_vFreeVoice(int32_t lVoice);
void SND_fn_vDetachVoice(int32_t lVoice);           // plays on, unowned
// The voice back in the table, its owner's flag and pointer left as they are.
void SND_fn_vMarkVoiceFree(int32_t lVoice);
// True while the voice still belongs to whoever holds this alive flag.
bool SND_fn_bVoiceOwnedBy(int32_t lVoice, const int32_t* p_lOwnerFlag);

// A composite's member voice; the composite keeps it while the play core
// has not freed it, and every operation on a gone member does nothing.
struct tdstSndMemberVoice {
    int32_t lVoice;
    int32_t lAlive;              // the voice's owner flag
};
bool SND_fn_bMemberOwned(const tdstSndMemberVoice& stMember);
void SND_fn_vStopMember(const tdstSndMemberVoice& stMember);
void SND_fn_vPauseMember(const tdstSndMemberVoice& stMember);
void SND_fn_vResumeMember(const tdstSndMemberVoice& stMember);
int32_t SND_fn_lGetMemberPosition(const tdstSndMemberVoice& stMember);   // -1 once gone
int32_t SND_fn_lGetMemberLength(const tdstSndMemberVoice& stMember);     // -1 once gone

// Transitions, for the list player: samples and MIDI only.
int32_t SND_fn_lPlayTransition(tdstSndResource* p_stResource, tdstSndResource* p_stNext, SND_tdpfnEndCallback pfnEnd,
                               uintptr_t ulEndArgument, tdstSnd3DParams* p_stParams);
SndBool SND_fn_bSetParamTransition(int32_t lVoice, tdstSnd3DParams* p_stParams);
SndBool SND_fn_bSetNextTransition(int32_t lVoice, tdstSndResource* p_stResource);
SndBool SND_fn_bDoTransitionWithFade(int32_t lVoice, tdstSndResource* p_stResource);
void SND_fn_vStopTransition(int32_t lVoice);
void SND_fn_vPauseTransition(int32_t lVoice);
void SND_fn_vResumeTransition(int32_t lVoice);

// Writes the type into the record and hands the description to the loader
// of that type (the driver's for samples, MIDI and CD audio).
SndBool SND_fn_bLoadResource(const uint8_t* p_ucDescription, tdstSndResource* p_stRecord,
                             const uint8_t* p_ucDataBlock);
// Every voice that refers to the resource is let go: stopped while it runs,
// freed once its composite has ended.
void SND_fn_vStopResourceVoices(tdstSndResource* p_stResource);
// The type's unload; the record's type becomes 0.
void SND_fn_vUnLoadResource(tdstSndResource* p_stRecord);
// A loaded sample resource from PCM data in memory; null (error 21) otherwise.
tdstSndResource* SND_fn_pCreateResourceFromWave(const void* p_vData, const tdstSndWaveDescription* p_stDescription,
                                                SndBool bLoop);
void SND_fn_vDestroyResourceFromWave(tdstSndResource* p_stResource);

void SND_fn_vInitVoices();
// The type modules and the drivers; 1 when the wave driver runs.
int32_t SND_fn_iInitTypeModules(tdstSndInitParams* p_stParams);
void SND_fn_vDesInitTypeModules();
// Closes the running drivers. Called without the engine lock: a driver's
// thread may be waiting for it to hand over an ended sound, and the driver
// waits for that thread as it closes.
void SND_fn_vDesInitDriversStates();
void SND_fn_vSetRollOffAll(tdstSndRollOff* p_stPair);
void SND_fn_vSetDopplerFactorAll(SndReal rFactor);
void SND_fn_vPauseAllVoices();
void SND_fn_vResumeAllVoices();
SndBool SND_fn_bTestInitDrivers();
SndBool SND_fn_bCheckResourceVersion(tdstSndResource* p_stResource);
// The resource a play would start: a switch or random resource's member.
tdstSndResource* SND_fn_pGetPlayedResource(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams);

// The members of composites are kept as identifiers and found when played.
const uint8_t* SND_fn_pGetCompositeElement(const tdstSndResource* p_stResource, uint32_t ulIndex,
                                           uint32_t ulElementSize);
