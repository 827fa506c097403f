// snd/src/sndplay.cpp — voices, dispatch by resource type, load and unload.
#include "sndplay.h"

#include "snd_internal.h"

#include "snddrv.h"
#include "snderr.h"
#include "sndlist.h"
#include "sndmath.h"
#include "sndmem.h"
#include "sndrandom.h"
#include "sndseq.h"
#include "sndsplits.h"
#include "sndswitch.h"

#include "byteio.h"

#include <cstring>

namespace {

// A voice number is an index into this table. The zeroed table reads as 64 used voices, because
// ulFree is 0, so SND_fn_vInitVoices has to run before anything can be allocated.
tdstSndVoice g_a_stVoices[C_iSndVoiceCount];
// Starts at 1, so a voice marked with the current depth by the global pause never gets 0, which
// means not paused.
int32_t g_lPauseDepth = 1;
// What each driver's init answered. Only C_lSndDriverRunning makes SND_fn_vDesInitDriversStates
// close that driver.
int32_t g_lSxdState = 0;
int32_t g_lMidiState = 0;
int32_t g_lCdState = 0;

// Fills the position column for types that have no single position. -1 differs from the -2 that
// SND_fn_lGetVoicePosition answers for a voice that is not active.
int32_t fn_lNoPosition(int32_t) { return -1; }
void fn_vNothing(int32_t) {}

// Indexed directly by the resource's type, so the row order matters. Rows 0, 5 and 7 are empty,
// and fn_pOps recognises them by their null pfnStop; a filled row needs all six pointers, as
// callers don't test the others. A new type also needs a case in the switches for play, length,
// callback removal and load, and the bound of 11 in fn_pOps raised if it goes past the end.
const tdstSndResourceTypeOps k_a_stTypeOps[11] = {
    {},
    {SND_fn_vPauseSxd, SND_fn_vResumeSxd, SND_fn_bSetParamSxd, SND_fn_vStopSxd, SND_fn_rGetPosSxd,
     SND_fn_bTestIsPlayingSxd},
    {SND_fn_vPauseMidi, SND_fn_vResumeMidi, SND_fn_bSetParamMidi, SND_fn_vStopMidi, SND_fn_rGetPosMidi,
     SND_fn_bTestIsPlayingMidi},
    {SND_fn_vPauseCD, SND_fn_vResumeCD, SND_fn_bSetParamCD, SND_fn_vStopCD, SND_fn_rGetPosCD, SND_fn_bTestIsPlayingCD},
    {SND_fn_vPauseSequence, SND_fn_vResumeSequence, SND_fn_bSetParamSequence, SND_fn_vStopSequence, fn_lNoPosition,
     SND_fn_bTestSequenceActive},
    {},
    {fn_vNothing, fn_vNothing, SND_fn_bUpdateSplits, SND_fn_vStopSplits, fn_lNoPosition, SND_fn_bTestSplitsPlaying},
    {},
    {SND_fn_vPauseSwitch, SND_fn_vResumeSwitch, SND_fn_bSetParamSwitch, SND_fn_vStopSwitch, SND_fn_lGetPosSwitch,
     SND_fn_bTestSwitchPlaying},
    {SND_fn_vPauseList, SND_fn_vResumeList, SND_fn_bSetParamList, SND_fn_vStopList, fn_lNoPosition,
     SND_fn_bTestListActive},
    {SND_fn_vPauseRandom, SND_fn_vResumeRandom, SND_fn_bSetParamRandom, SND_fn_vStopRandom, SND_fn_lGetPosRandom,
     SND_fn_bTestRandomPlaying},
};

// The row of a voice's resource type, or null (error 21) for none.
const tdstSndResourceTypeOps* fn_pOps(const tdstSndVoice& stVoice)
{
    // A voice without a resource counts as type 0, whose row is empty, so it takes the same error
    // path as an unknown type.
    uint32_t ulType = stVoice.p_stResource ? stVoice.p_stResource->ulType : 0;
    if (ulType < 11 && k_a_stTypeOps[ulType].pfnStop) return &k_a_stTypeOps[ulType];
    SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
    return nullptr;
}

// A used voice, or null for a number outside the table or a free voice.
tdstSndVoice* fn_pUsedVoice(int32_t lVoice)
{
    // The range is tested first because callers pass numbers that may be -1, the answer of a
    // failed play. ulActive is not looked at: a composite that has ended still counts as used
    // until it is freed.
    if (lVoice < 0 || lVoice >= C_iSndVoiceCount || g_a_stVoices[lVoice].ulFree) return nullptr;
    return &g_a_stVoices[lVoice];
}

// Takes the lowest free slot. Clearing the record sets ulFree to 0, which reserves the slot at
// once, so a play started before this one is assigned gets another slot.
int32_t fn_lAllocateVoice()
{
    for (int32_t i = 0; i < C_iSndVoiceCount; ++i) {
        tdstSndVoice& stVoice = g_a_stVoices[i];
        if (!stVoice.ulFree) continue;
        stVoice = {};
        stVoice.lHandle = -1;
        // With the handle still -1, this flag is what tells a voice being started from a stale one
        // when a play nested in this one sweeps the table.
        stVoice.ulStarting = 1;
        stVoice.ulActive = 1;
        return i;
    }
    // The table is full: no running voice is given up for the new one, and the play fails with -1.
    SND_fn_vDisplayErrorEx(E_uwSndTooManyPlayVoices, nullptr, C_lSndDisplayAsk);
    return -1;
}

// Frees what has ended before a new voice is handed out: stale handles,
// handles the driver has given out again, composites that are over.
void fn_vSweepVoices(int32_t lNew, int32_t lHandle, uint32_t ulType)
{
    // Voices are freed here but not stopped. Stopping one whose handle was given out again would
    // cut off the sound that has just started on it.
    for (int32_t i = 0; i < C_iSndVoiceCount; ++i) {
        tdstSndVoice& stVoice = g_a_stVoices[i];
        if (i == lNew || stVoice.ulFree) continue;
        // An ended composite is freed before its resource is looked at: the
        // resource may belong to a bank unloaded since.
        if (!stVoice.ulActive) {
            SND_fn_vFreeVoice(i);
            continue;
        }
        // A voice inside its own type's play also holds -1, but has ulStarting set and must
        // survive the sweep done by the member voices it starts.
        bool bStale = stVoice.lHandle == -1 && !stVoice.ulStarting;
        // Handles are compared within one type only, since each type numbers its own. If a new
        // sample gets handle 5, an older sample voice with handle 5 must have ended and is freed,
        // while a MIDI voice with handle 5 stays.
        bool bReused = lHandle != -1 && stVoice.lHandle == lHandle && stVoice.p_stResource &&
                       stVoice.p_stResource->ulType == ulType;
        if (bStale || bReused) SND_fn_vFreeVoice(i);
    }
}

// Ends the start of a voice: binds the handle to the reserved slot and returns the voice number,
// or gives the slot back and returns -1 when the type refused to play.
int32_t fn_lAssign(int32_t lVoice, int32_t lHandle, tdstSndResource* p_stResource, int32_t* p_lOwnerFlag,
                   uint32_t ulTransition)
{
    // The sweep must come before the owner flag is set. If the same flag is used again for a new
    // voice and the old voice is swept now, freeing it writes 0 to the flag, and the 1 written
    // below then stands.
    fn_vSweepVoices(lVoice, lHandle, p_stResource ? p_stResource->ulType : 0);
    tdstSndVoice& stVoice = g_a_stVoices[lVoice];
    if (lHandle == -1) {
        // The owner pointer has not been stored yet, so a failed play leaves the caller's flag as
        // it was.
        SND_fn_vFreeVoice(lVoice);
        return -1;
    }
    stVoice.lHandle = lHandle;
    stVoice.p_stResource = p_stResource;
    stVoice.ulFree = 0;
    stVoice.ulStarting = 0;
    stVoice.ulActive = 1;
    stVoice.p_lOwnerFlag = p_lOwnerFlag;
    // From here on the play core writes through this pointer when the voice is freed, so the
    // flag's memory must last until then or until SND_fn_vDetachVoice.
    if (p_lOwnerFlag) *p_lOwnerFlag = 1;
    stVoice.ulTransition = ulTransition;
    // A voice started during a global pause is not marked as paused; the next global pause will
    // take it.
    stVoice.lPauseLevel = 0;
    return lVoice;
}

} // namespace

// The variable part of a parameter record follows the fixed struct directly: two int32 for each
// microphone, two for the roll-off pair, then the owner. The block must have been sized by
// SND_fn_ulParamsSize for these accessors to stay inside it.
int32_t* SND_fn_pGetParamsMicroEntries(tdstSnd3DParams* p_stParams)
{
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(p_stParams) + sizeof(tdstSnd3DParams));
}

int32_t* SND_fn_pGetParamsRollOff(tdstSnd3DParams* p_stParams)
{
    // With lMicroCount 2 the pair starts four int32 after the first entry and the owner six after
    // it. A negative count is taken as 0, as in SND_fn_ulParamsSize, so both agree on the layout.
    return SND_fn_pGetParamsMicroEntries(p_stParams) + 2 * (p_stParams->lMicroCount < 0 ? 0 : p_stParams->lMicroCount);
}

int32_t* SND_fn_pGetParamsOwner(tdstSnd3DParams* p_stParams) { return SND_fn_pGetParamsRollOff(p_stParams) + 2; }

// The copy pointer must be null or a block from this allocator on entry, because its value chooses
// between a first allocation and a resize.
bool SND_fn_bCopyParams(tdstSnd3DParams** p_p_stCopy, const tdstSnd3DParams* p_stParams)
{
    if (!p_stParams) return false;
    uint32_t ulSize = SND_fn_ulParamsSize(p_stParams->lMicroCount);
    // The reallocation answers null for a null block, so the first copy needs the plain
    // allocation. The result is kept aside until it is known to be good; on failure the old copy
    // is still valid and still owned by the caller.
    void* p_vBlock = *p_p_stCopy ? SND_fn_pvReAllocSnd(*p_p_stCopy, ulSize) : SND_fn_pvMallocSnd(ulSize);
    if (!p_vBlock) return false;
    std::memcpy(p_vBlock, p_stParams, ulSize);
    *p_p_stCopy = static_cast<tdstSnd3DParams*>(p_vBlock);
    return true;
}

// Setting the pointer to null lets a later SND_fn_bCopyParams allocate afresh instead of resizing
// a freed block.
void SND_fn_vFreeParamsCopy(tdstSnd3DParams** p_p_stCopy)
{
    SND_fn_vFreeSnd(*p_p_stCopy);
    *p_p_stCopy = nullptr;
}

// Finds one entry of a composite's element table inside the resource's data, or null when there is
// no data or the entry would not fit whole.
const uint8_t* SND_fn_pGetCompositeElement(const tdstSndResource* p_stResource, uint32_t ulIndex,
                                           uint32_t ulElementSize)
{
    if (!p_stResource || !p_stResource->p_ucData) return nullptr;
    // The sum is done in 64 bits so that a large index cannot wrap round to a small offset. With a
    // table offset of 32 and 12-byte elements, index 3 starts at 68 and needs at least 80 bytes of
    // data.
    uint64_t ullStart = uint64_t(fn_ulGetU32(p_stResource->a_ucDescription, 16)) + uint64_t(ulIndex) * ulElementSize;
    if (ullStart + ulElementSize > p_stResource->ulDataSize) return nullptr;
    return p_stResource->p_ucData + ullStart;
}

// Reserves a voice, lets the resource's type start the sound, then binds the handle it got to the
// voice. The result is a voice number, not the type's handle; -1 means nothing plays.
int32_t SND_fn_lPlayResource(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                             SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, int32_t* p_lOwnerFlag)
{
    if (!p_stResource) return -1;
    int32_t lVoice = fn_lAllocateVoice();
    if (lVoice == -1) return -1;
    // The voice has to be reserved before the type's play because composites are given this
    // address and clear the flag when they end. The table is static, so the address stays good,
    // but the slot may later serve another voice.
    uint32_t* p_ulActive = &g_a_stVoices[lVoice].ulActive;
    int32_t lHandle;
    switch (p_stResource->ulType) {
    case 1: lHandle = SND_fn_lPlaySxd(p_stResource, p_stParams, lContext, pfnEnd, ulEndArgument); break;
    case 2: lHandle = SND_fn_lPlayMidi(p_stResource, p_stParams, lContext, pfnEnd, ulEndArgument); break;
    case 3: lHandle = SND_fn_lPlayCD(p_stResource, p_stParams, lContext, pfnEnd, ulEndArgument); break;
    case 4: lHandle = SND_fn_lPlaySequence(p_stResource, p_stParams, lContext, pfnEnd, ulEndArgument, p_ulActive); break;
    case 6: lHandle = SND_fn_lPlaySplits(p_stResource, p_stParams, lContext, pfnEnd, ulEndArgument, p_ulActive); break;
    case 8: lHandle = SND_fn_lPlaySwitch(p_stResource, p_stParams, lContext, pfnEnd, ulEndArgument, p_ulActive); break;
    case 9: lHandle = SND_fn_lPlayList(p_stResource, p_stParams, lContext, pfnEnd, ulEndArgument, p_ulActive); break;
    case 10: lHandle = SND_fn_lPlayRandom(p_stResource, p_stParams, lContext, pfnEnd, ulEndArgument, p_ulActive); break;
    default:
        // Nothing was started; fn_lAssign sees the -1 and gives the reserved slot back.
        SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
        lHandle = -1;
        break;
    }
    return fn_lAssign(lVoice, lHandle, p_stResource, p_lOwnerFlag, 0);
}

// A refusal by the type is taken to mean the sound is over: the voice is freed, which also clears
// its owner's flag, and no stop is sent.
SndBool SND_fn_bSetVoiceParams(int32_t lVoice, tdstSnd3DParams* p_stParams)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    if (!p_stVoice) return 0;
    const tdstSndResourceTypeOps* p_stOps = fn_pOps(*p_stVoice);
    if (p_stOps && p_stOps->pfnSetParams(p_stVoice->lHandle, p_stParams)) return 1;
    SND_fn_vFreeVoice(lVoice);
    return 0;
}

// More than a query: the first call that finds the sound ended frees the voice and clears its
// owner's flag, so the number may be given to another sound afterwards.
SndBool SND_fn_bTestVoicePlaying(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    if (!p_stVoice) return 0;
    const tdstSndResourceTypeOps* p_stOps = fn_pOps(*p_stVoice);
    if (p_stOps && p_stOps->pfnTestPlaying(p_stVoice->lHandle)) return 1;
    SND_fn_vFreeVoice(lVoice);
    return 0;
}

void SND_fn_vStopVoice(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    if (!p_stVoice) return;
    // The stop goes out while the record still holds the handle and resource. Without a row for
    // the type there is nothing to stop, and the voice is freed all the same.
    if (const tdstSndResourceTypeOps* p_stOps = fn_pOps(*p_stVoice)) p_stOps->pfnStop(p_stVoice->lHandle);
    SND_fn_vFreeVoice(lVoice);
}

// Leaves lPauseLevel alone, which belongs to the global pause; the global pause sets it before
// coming here.
void SND_fn_vPauseVoice(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    if (!p_stVoice) return;
    if (const tdstSndResourceTypeOps* p_stOps = fn_pOps(*p_stVoice)) p_stOps->pfnPause(p_stVoice->lHandle);
}

void SND_fn_vResumeVoice(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    if (!p_stVoice) return;
    if (const tdstSndResourceTypeOps* p_stOps = fn_pOps(*p_stVoice)) p_stOps->pfnResume(p_stVoice->lHandle);
}

// -2 covers a free, ended or unknown voice. -1 comes from a running sequence, splits or list,
// whose row uses fn_lNoPosition.
int32_t SND_fn_lGetVoicePosition(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    if (!p_stVoice || !p_stVoice->ulActive) return -2;
    const tdstSndResourceTypeOps* p_stOps = fn_pOps(*p_stVoice);
    return p_stOps ? p_stOps->pfnGetPosition(p_stVoice->lHandle) : -2;
}

int32_t SND_fn_lGetVoiceLength(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    if (!p_stVoice || !p_stVoice->ulActive || !p_stVoice->p_stResource) return -1;
    int32_t lHandle = p_stVoice->lHandle;
    switch (p_stVoice->p_stResource->ulType) {
    case 1: return SND_fn_rGetLengthSxd(lHandle);
    case 2: return SND_fn_rGetLengthMidi(lHandle);
    case 3: return SND_fn_rGetLengthCD(lHandle);
    // Sequences, splits and lists report no length, and this is not an error.
    case 4: case 6: case 9: return -1;
    case 8: return SND_fn_lGetLengthSwitch(lHandle);
    case 10: return SND_fn_lGetLengthRandom(lHandle);
    default:
        SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
        return -1;
    }
}

// The voice itself stays as it is and plays on; only the type is told to drop the end callback.
void SND_fn_vRemoveVoiceCallback(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    if (!p_stVoice || !p_stVoice->p_stResource) return;
    int32_t lHandle = p_stVoice->lHandle;
    switch (p_stVoice->p_stResource->ulType) {
    case 1: SND_fn_vRemoveCallbackSxd(lHandle); break;
    case 2: SND_fn_vRemoveCallbackMidi(lHandle); break;
    case 3: SND_fn_vRemoveCallbackCD(lHandle); break;
    case 4: SND_fn_vRemoveCallbackSequence(lHandle); break;
    // Splits and lists have no callback removal, so the request is ignored without an error.
    case 6: case 9: break;
    case 8: SND_fn_vRemoveCallbackSwitch(lHandle); break;
    case 10: SND_fn_vRemoveCallbackRandom(lHandle); break;
    default: SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr); break;
    }
}

// Gives back the slot only; the sound is not stopped, so callers that want silence send the stop
// first. Freeing twice is harmless to the owner, because the flag pointer is dropped the first
// time.
void SND_fn_vFreeVoice(int32_t lVoice)
{
    if (lVoice < 0 || lVoice >= C_iSndVoiceCount) return;
    tdstSndVoice& stVoice = g_a_stVoices[lVoice];
    if (stVoice.p_lOwnerFlag) *stVoice.p_lOwnerFlag = 0;
    stVoice.p_lOwnerFlag = nullptr;
    stVoice.ulFree = 1;
}

// For a caller that looks after the owner's flag itself. SND_fn_bVoiceOwnedBy answers false from
// now on even though the flag may still be 1, because it tests ulFree as well.
void SND_fn_vMarkVoiceFree(int32_t lVoice)
{
    if (lVoice >= 0 && lVoice < C_iSndVoiceCount) g_a_stVoices[lVoice].ulFree = 1;
}

// Must be called before the memory that holds the flag goes away while the voice plays on;
// otherwise freeing the voice later would write 0 into it.
void SND_fn_vDetachVoice(int32_t lVoice)
{
    if (lVoice >= 0 && lVoice < C_iSndVoiceCount) g_a_stVoices[lVoice].p_lOwnerFlag = nullptr;
}

bool SND_fn_bVoiceOwnedBy(int32_t lVoice, const int32_t* p_lOwnerFlag)
{
    // The number alone proves nothing, since slots are used again. If an owner's voice 7 was freed
    // and voice 7 now plays for someone else, the stored flag pointer differs and the answer is
    // false.
    return p_lOwnerFlag && *p_lOwnerFlag && lVoice >= 0 && lVoice < C_iSndVoiceCount &&
           !g_a_stVoices[lVoice].ulFree && g_a_stVoices[lVoice].p_lOwnerFlag == p_lOwnerFlag;
}

bool SND_fn_bMemberOwned(const tdstSndMemberVoice& stMember)
{
    // Compares the address of lAlive, so the member record must stay where it was when its voice
    // was started. A copied or moved record no longer owns the voice.
    return SND_fn_bVoiceOwnedBy(stMember.lVoice, &stMember.lAlive);
}

void SND_fn_vStopMember(const tdstSndMemberVoice& stMember)
{
    // The ownership test keeps a member that has already gone from stopping the sound now using
    // its old slot.
    if (SND_fn_bMemberOwned(stMember)) SND_fn_vStopVoice(stMember.lVoice);
}

void SND_fn_vPauseMember(const tdstSndMemberVoice& stMember)
{
    if (SND_fn_bMemberOwned(stMember)) SND_fn_vPauseVoice(stMember.lVoice);
}

void SND_fn_vResumeMember(const tdstSndMemberVoice& stMember)
{
    if (SND_fn_bMemberOwned(stMember)) SND_fn_vResumeVoice(stMember.lVoice);
}

int32_t SND_fn_lGetMemberPosition(const tdstSndMemberVoice& stMember)
{
    return SND_fn_bMemberOwned(stMember) ? SND_fn_lGetVoicePosition(stMember.lVoice) : -1;
}

int32_t SND_fn_lGetMemberLength(const tdstSndMemberVoice& stMember)
{
    return SND_fn_bMemberOwned(stMember) ? SND_fn_lGetVoiceLength(stMember.lVoice) : -1;
}

// ---- transitions ----------------------------------------------------------

namespace {

// Guards all transition calls. Since only 1 and 2 pass, the callers can treat anything other than
// 1 as MIDI.
bool fn_bTransitionType(const tdstSndResource* p_stResource, uint32_t& ulType)
{
    ulType = p_stResource ? p_stResource->ulType : 0;
    if (ulType == 1 || ulType == 2) return true;
    SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
    return false;
}

} // namespace

int32_t SND_fn_lPlayTransition(tdstSndResource* p_stResource, tdstSndResource* p_stNext, SND_tdpfnEndCallback pfnEnd,
                               uintptr_t ulEndArgument, tdstSnd3DParams* p_stParams)
{
    uint32_t ulType;
    if (!fn_bTransitionType(p_stResource, ulType)) return -1;
    int32_t lVoice = fn_lAllocateVoice();
    if (lVoice == -1) return -1;
    int32_t lHandle = ulType == 1 ? SND_fn_lPlayTransitionExSxd(p_stResource, p_stNext, pfnEnd, ulEndArgument, p_stParams)
                                  : SND_fn_lPlayTransitionMidi(p_stResource, p_stNext, pfnEnd, ulEndArgument, p_stParams);
    // Transitions have no owner flag, and the 1 marks the voice so that global pause, global
    // resume and SND_fn_vStopResourceVoices use the transition calls for it.
    return fn_lAssign(lVoice, lHandle, p_stResource, nullptr, 1);
}

SndBool SND_fn_bSetParamTransition(int32_t lVoice, tdstSnd3DParams* p_stParams)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    uint32_t ulType;
    if (!p_stVoice || !fn_bTransitionType(p_stVoice->p_stResource, ulType)) return 0;
    SndBool bOk = ulType == 1 ? SND_fn_bSetParamTransitionSxd(p_stVoice->lHandle, p_stParams)
                              : SND_fn_bSetParamTransitionMidi(p_stVoice->lHandle, p_stParams);
    // As with ordinary voices, a refusal counts as the end of the sound and the voice is freed
    // without a stop.
    if (!bOk) SND_fn_vFreeVoice(lVoice);
    return bOk;
}

// A refusal is only reported here; the voice stays in use, unlike after a refused
// SND_fn_bSetParamTransition.
SndBool SND_fn_bSetNextTransition(int32_t lVoice, tdstSndResource* p_stResource)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    uint32_t ulType;
    if (!p_stVoice || !fn_bTransitionType(p_stVoice->p_stResource, ulType)) return 0;
    return ulType == 1 ? SND_fn_bSetNextTransitionSxd(p_stVoice->lHandle, p_stResource)
                       : SND_fn_bSetNextTransitionMidi(p_stVoice->lHandle, p_stResource);
}

SndBool SND_fn_bDoTransitionWithFade(int32_t lVoice, tdstSndResource* p_stResource)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    uint32_t ulType;
    if (!p_stVoice || !fn_bTransitionType(p_stVoice->p_stResource, ulType)) return 0;
    return ulType == 1 ? SND_fn_bDoTransitionWithFadeSxd(p_stVoice->lHandle, p_stResource)
                       : SND_fn_bDoTransitionWithFadeMidi(p_stVoice->lHandle, p_stResource);
}

// Depends on the resource's type still being there: once SND_fn_vUnLoadResource has set it to 0,
// this returns without stopping or freeing the voice.
void SND_fn_vStopTransition(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    uint32_t ulType;
    if (!p_stVoice || !fn_bTransitionType(p_stVoice->p_stResource, ulType)) return;
    if (ulType == 1) SND_fn_vStopTransitionSxd(p_stVoice->lHandle);
    else SND_fn_vStopTransitionMidi(p_stVoice->lHandle);
    SND_fn_vFreeVoice(lVoice);
}

void SND_fn_vPauseTransition(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    uint32_t ulType;
    if (!p_stVoice || !fn_bTransitionType(p_stVoice->p_stResource, ulType)) return;
    if (ulType == 1) SND_fn_vPauseTransitionSxd(p_stVoice->lHandle);
    else SND_fn_vPauseTransitionMidi(p_stVoice->lHandle);
}

void SND_fn_vResumeTransition(int32_t lVoice)
{
    tdstSndVoice* p_stVoice = fn_pUsedVoice(lVoice);
    uint32_t ulType;
    if (!p_stVoice || !fn_bTransitionType(p_stVoice->p_stResource, ulType)) return;
    if (ulType == 1) SND_fn_vResumeTransitionSxd(p_stVoice->lHandle);
    else SND_fn_vResumeTransitionMidi(p_stVoice->lHandle);
}

// ---- resources ------------------------------------------------------------

SndBool SND_fn_bLoadResource(const uint8_t* p_ucDescription, tdstSndResource* p_stRecord,
                             const uint8_t* p_ucDataBlock)
{
    // The common fields are read from fixed offsets of the description. The type goes into the
    // record case by case, as it does not always equal the one read.
    uint32_t ulType = fn_ulGetU32(p_ucDescription, 4);
    p_stRecord->ulReserved = fn_ulGetU32(p_ucDescription, 0);
    p_stRecord->ulParam8 = fn_ulGetU32(p_ucDescription, 8);
    p_stRecord->ucVolume = fn_ucGetU8(p_ucDescription, 20);
    p_stRecord->ulParam24 = fn_ulGetU32(p_ucDescription, 24);
    p_stRecord->ucLoaded = 1;
    switch (ulType) {
    case 1: p_stRecord->ulType = 1; return SND_fn_bLoadResBinarySxd(p_ucDescription, p_stRecord, p_ucDataBlock);
    case 2: p_stRecord->ulType = 2; return SND_fn_bLoadResBinaryMidi(p_ucDescription, p_stRecord, p_ucDataBlock);
    case 3: p_stRecord->ulType = 3; return SND_fn_bLoadResBinaryCd(p_ucDescription, p_stRecord, p_ucDataBlock);
    case 5: // the older switch form: a switch without its field at 48
        // The change is made in the record's own description, so the caller must already have
        // filled that in. With type 8 stored, all later dispatch treats it as an ordinary switch,
        // and no row for type 5 is needed.
        fn_vPutU32(p_stRecord->a_ucDescription, 48, 0);
        p_stRecord->ulType = 8;
        return 1;
    case 10:
        p_stRecord->lLastChoice = -2;
        p_stRecord->ulType = ulType;
        return 1;
    case 4: case 6: case 8: case 9:
        // Composites keep their element tables in the bank's composite area.
        p_stRecord->ulType = ulType;
        return 1;
    default:
        // Type 0 makes later plays of this record fail with the invalid-type error.
        p_stRecord->ulType = 0;
        p_stRecord->ucLoaded = 0;
        SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
        return 0;
    }
}

// Needs the resource's type intact, so it has to run before the unload: the stop is chosen by
// type, and with type 0 a sound would go on playing without being stopped.
void SND_fn_vStopResourceVoices(tdstSndResource* p_stResource)
{
    for (int32_t i = 0; i < C_iSndVoiceCount; ++i) {
        tdstSndVoice& stVoice = g_a_stVoices[i];
        if (stVoice.ulFree || stVoice.p_stResource != p_stResource) continue;
        // A voice whose composite has ended keeps pointing at the resource
        // until the next play sweeps it: let it go now, without a stop (its
        // handle may already serve another sound).
        if (!stVoice.ulActive) SND_fn_vFreeVoice(i);
        else if (stVoice.ulTransition) SND_fn_vStopTransition(i);
        else SND_fn_vStopVoice(i);
    }
}

void SND_fn_vUnLoadResource(tdstSndResource* p_stRecord)
{
    // Only samples and MIDI have an unload in their driver; for the other types clearing the
    // record is enough here. The record's own memory is not freed.
    if (p_stRecord->ulType == 1) SND_fn_vUnLoadResSxd(p_stRecord);
    else if (p_stRecord->ulType == 2) SND_fn_vUnLoadResMidi(p_stRecord);
    p_stRecord->ulType = 0;
    p_stRecord->ucLoaded = 0;
}

// Builds a sample description in the layout that SND_fn_bLoadResource reads, puts it into a fresh
// record and lets the sample driver convert it. The record is released with
// SND_fn_vDestroyResourceFromWave.
tdstSndResource* SND_fn_pCreateResourceFromWave(const void* p_vData, const tdstSndWaveDescription* p_stDescription,
                                                SndBool bLoop)
{
    if (!p_stDescription || p_stDescription->uwFormatTag != 1) {
        SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
        return nullptr;
    }
    // Size of the data in bytes, counted from frames: 1000 frames in 16-bit stereo give 1000 * 2 *
    // 2 = 4000. Any other bit depth counts as one byte per sample, and any channel count other
    // than 2 as one channel.
    uint32_t ulBytes = p_stDescription->ulFrameCount;
    if (p_stDescription->uwBits == 16) ulBytes *= 2;
    if (p_stDescription->uwChannels == 2) ulBytes *= 2;
    uint8_t a_ucDesc[C_ulSndResDescriptionSize] = {};
    // Type 1, a sample, at the offset where the loader looks for the type.
    fn_vPutU32(a_ucDesc, 4, 1);
    for (uint32_t ulOffset : {8u, 24u, 28u, 32u, 36u, 40u}) fn_vPutU32(a_ucDesc, ulOffset, 1);
    fn_vPutU32(a_ucDesc, 12, ulBytes);
    fn_vPutU8(a_ucDesc, 20, 127);
    fn_vPutU32(a_ucDesc, 44, 0);
    fn_vPutU32(a_ucDesc, 48, bLoop ? 1 : 0);
    fn_vPutU32(a_ucDesc, 56, p_stDescription->ulFrameCount);
    fn_vPutU32(a_ucDesc, 60, p_stDescription->ulSampleRate);
    fn_vPutU16(a_ucDesc, 64, p_stDescription->uwBits);
    fn_vPutU16(a_ucDesc, 66, p_stDescription->uwChannels);
    fn_vPutU32(a_ucDesc, 68, 1);
    auto* p_stResource = static_cast<tdstSndResource*>(SND_fn_pvMallocSnd(sizeof(tdstSndResource)));
    if (!p_stResource) {
        SND_fn_vDisplayError(E_uwSndDataMemory, nullptr);
        return nullptr;
    }
    *p_stResource = {};
    // The block is cleared first because the allocator does not promise zeroed memory, then gets
    // its own copy of the local description.
    std::memcpy(p_stResource->a_ucDescription, a_ucDesc, sizeof a_ucDesc);
    p_stResource->ulType = 1;
    // These repeat the values at 8, 20 and 24 in the description, as SND_fn_bLoadResource would
    // have set them; a change to one must be made to the other.
    p_stResource->ulParam8 = 1;
    p_stResource->ucVolume = 127;
    p_stResource->ulParam24 = 1;
    p_stResource->ucLoaded = 1;
    SND_fn_vConvertResDiskToMemSxd(a_ucDesc, p_stResource, const_cast<void*>(p_vData));
    return p_stResource;
}

void SND_fn_vDestroyResourceFromWave(tdstSndResource* p_stResource)
{
    if (!p_stResource) return;
    // Order matters: stopping needs the type, which the unload sets to 0, and voices point at the
    // record, so it may be freed only last.
    SND_fn_vStopResourceVoices(p_stResource);
    SND_fn_vUnLoadResource(p_stResource);
    SND_fn_vFreeSnd(p_stResource);
}

// ---- start, close, global pause -------------------------------------------

void SND_fn_vInitVoices()
{
    for (tdstSndVoice& stVoice : g_a_stVoices) {
        stVoice = {};
        stVoice.lHandle = -1;
        // Has to follow the clearing, which by itself would mark the voice as used.
        stVoice.ulFree = 1;
    }
    SND_fn_vInitSplits();
}

// Forgets the driver states without closing anything, so running drivers must be closed with
// SND_fn_vDesInitDriversStates before this. Owners' alive flags are not written either: the
// pointers to them are just dropped.
void SND_fn_vClearPlayCore()
{
    SND_fn_vInitVoices();
    g_lPauseDepth = 1;
    g_lSxdState = g_lMidiState = g_lCdState = 0;
    SND_fn_vInitSequences();
    SND_fn_vInitSwitches();
    SND_fn_vInitRandoms();
    SND_fn_vInitListPlayer();
}

int32_t SND_fn_iInitTypeModules(tdstSndInitParams* p_stParams)
{
    // Comes first because it zeroes the states filled in below.
    SND_fn_vClearPlayCore();
    g_lSxdState = SND_fn_iInitSxd(p_stParams);
    // The sample driver is given the library's default roll-off after its init, so both start from
    // the same pair.
    tdstSndRollOff stRollOff;
    SND_fn_vGetDefaultRollOff(&stRollOff);
    SND_fn_vSetDefaultRollOffSxd(&stRollOff);
    g_lMidiState = SND_fn_iInitMidi(p_stParams);
    g_lCdState = SND_fn_iInitCD(p_stParams);
    SND_fn_iInitRecord(p_stParams);
    // Only the sample driver decides the result; a MIDI or CD driver that did not start does not
    // make the call fail.
    return g_lSxdState == C_lSndDriverRunning ? 1 : 0;
}

void SND_fn_vDesInitTypeModules()
{
    SND_fn_vDesInitSequences();
    SND_fn_vDesInitListPlayer();
}

void SND_fn_vDesInitDriversStates()
{
    SND_fn_vDesInitRecord();
    // Drivers close in the reverse of their starting order, and only those that reached the
    // running state. The states are zeroed at the end, so a second call does not close them again.
    if (g_lCdState == C_lSndDriverRunning) SND_fn_vDesInitCD();
    if (g_lMidiState == C_lSndDriverRunning) SND_fn_vDesInitMidi();
    if (g_lSxdState == C_lSndDriverRunning) SND_fn_vDesInitSxd();
    g_lCdState = g_lMidiState = g_lSxdState = 0;
}

// The library and the sample driver each hold a default roll-off; setting only one would leave
// them apart. The Doppler factor is handled the same way.
void SND_fn_vSetRollOffAll(tdstSndRollOff* p_stPair)
{
    SND_fn_vSetDefaultRollOff(p_stPair);
    SND_fn_vSetDefaultRollOffSxd(p_stPair);
}

void SND_fn_vSetDopplerFactorAll(SndReal rFactor)
{
    SND_fn_vSetDopplerFactor(rFactor);
    SND_fn_vSetDopplerFactorSxd(rFactor);
}

void SND_fn_vPauseAllVoices()
{
    for (int32_t i = 0; i < C_iSndVoiceCount; ++i) {
        tdstSndVoice& stVoice = g_a_stVoices[i];
        // A voice that already has a level was taken by an earlier global pause and is not paused
        // again or marked anew.
        if (stVoice.ulFree || !stVoice.ulActive || stVoice.lPauseLevel != 0) continue;
        // The depth is at least 1, so the mark can't be mistaken for 0. On the first pause a
        // playing voice gets level 1, and the depth then goes to 2.
        stVoice.lPauseLevel = g_lPauseDepth;
        if (stVoice.ulTransition) SND_fn_vPauseTransition(i);
        else SND_fn_vPauseVoice(i);
    }
    g_lPauseDepth++;
}

void SND_fn_vResumeAllVoices()
{
    // A resume without its pause must not take the depth below where it
    // starts, or the next pause would mark voices as never paused.
    if (g_lPauseDepth > 1) g_lPauseDepth--;
    for (int32_t i = 0; i < C_iSndVoiceCount; ++i) {
        tdstSndVoice& stVoice = g_a_stVoices[i];
        if (stVoice.ulFree || !stVoice.ulActive || stVoice.lPauseLevel > g_lPauseDepth) continue;
        if (stVoice.ulTransition) SND_fn_vResumeTransition(i);
        else SND_fn_vResumeVoice(i);
        // Without this the next global pause would see the voice as still paused and let it play
        // on.
        stVoice.lPauseLevel = 0;
    }
}

SndBool SND_fn_bTestInitDrivers()
{
    // Asked in this order, and the first driver that says no ends the test without asking the
    // rest.
    return SND_fn_bTestInitSxd() && SND_fn_bTestInitCD() && SND_fn_bTestInitMidi();
}

SndBool SND_fn_bCheckResourceVersion(tdstSndResource* p_stResource)
{
    switch (p_stResource ? p_stResource->ulType : 0) {
    case 1: return SND_fn_bCheckVersionResourceSxd(p_stResource);
    case 2: return SND_fn_bCheckVersionResourceMidi(p_stResource);
    case 3: return SND_fn_bCheckVersionResourceCD(p_stResource);
    // Composites, unknown types and a null resource have no version test and pass.
    default: return 1;
    }
}

// Answers without starting anything or taking a voice. A switch is resolved with the parameters
// given, while a random resource's choice doesn't depend on them.
tdstSndResource* SND_fn_pGetPlayedResource(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams)
{
    switch (p_stResource ? p_stResource->ulType : 0) {
    case 1: case 2: case 3: case 4: case 9: return p_stResource;
    case 8: return SND_fn_pChooseSwitchMember(p_stResource, p_stParams);
    case 10: return SND_fn_pChooseRandomMember(p_stResource);
    default:
        SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
        return nullptr;
    }
}

const tdstSndVoice* SND_fn_pGetVoice(int32_t lVoice)
{
    // Free slots are returned too, unlike fn_pUsedVoice, so the caller has to look at ulFree
    // before relying on the other fields.
    return lVoice >= 0 && lVoice < C_iSndVoiceCount ? &g_a_stVoices[lVoice] : nullptr;
}

int32_t SND_fn_lGetPauseDepth() { return g_lPauseDepth; }
