// snd/src/sndseq.cpp — sequence slots, the member step and the end threads.
#include "sndseq.h"

#include "snderr.h"
#include "sndbank.h"
#include "sndmem.h"
#include "sndplay.h"
#include "sndthrd.h"

#include "byteio.h"
#include "win32.h"

namespace {

// Plays the elements of a sequence one after the other through a fixed table of slots.
// SND_fn_lPlaySequence takes a slot and starts the first playable element with
// SND_fn_vSequenceStepCallback as its end callback; that callback frees the ended voice and starts
// the next element. When none is left, or on a stop, the slot is closed and the requester's
// callback is handed to a new thread. Later members use the slot's own copy of the parameters,
// which SND_fn_bSetParamSequence replaces.
constexpr uint32_t C_ulElementSize = 16;

// The member voice knows its slot by index and by the address of lMemberAlive, so a slot must not
// move while a member plays.
struct tdstSndSequenceSlot {
    int32_t lActive;
    int32_t lMemberAlive;        // the member voice's owner flag
    int32_t lPaused;
    int32_t lStepPending;
    uint32_t* p_ulVoiceActive;   // the play core's active flag of the sequence's voice
    tdstSndResource* p_stSequence;
    int32_t lIndex;              // -1 none
    int32_t lMemberVoice;
    uint32_t ulLoopsRemaining;
    int32_t lLoopStart;
    int32_t lLoopEnd;
    tdstSnd3DParams* p_stParams; // own copy
    int32_t lContext;
    SND_tdpfnEndCallback pfnEnd;
    uintptr_t ulEndArgument;
    int32_t lInStep;
};

tdstSndSequenceSlot g_a_stSlots[C_iSndSequenceSlots];

// Takes the thread critical section before the deferred call, so the call waits for another thread
// that still holds it.
DWORD WINAPI fn_ulEndThread(LPVOID p_vCall)
{
    SND_fn_vEnterCriticalSectionThreadSnd_();
    SND_fn_vMouchardThreadsnd("sndseq", __LINE__);
    SND_fn_vRunDeferredCall(static_cast<tdstSndDeferredCall*>(p_vCall));
    SND_fn_vQuitCriticalSectionThreadSnd();
    return 0;
}

// The requester's callback runs on its own thread, so it may call the
// library while the driver that ended the member still holds the lock.
void fn_vCallEndOnThread(tdstSndSequenceSlot& stSlot)
{
    SND_tdpfnEndCallback pfnEnd = stSlot.pfnEnd;
    uintptr_t ulArgument = stSlot.ulEndArgument;
    // Emptied before the call is set up, so a second end of the same slot cannot report twice.
    stSlot.pfnEnd = nullptr;
    stSlot.ulEndArgument = 0;
    if (!pfnEnd) return;
    // The call is copied to the heap because the slot may already serve another sequence when the
    // thread runs.
    auto* p_stCall = static_cast<tdstSndDeferredCall*>(SND_fn_pvMallocSnd(sizeof(tdstSndDeferredCall)));
    if (!p_stCall) {
        SND_fn_vDisplayError(E_uwSndCreateThread, nullptr);
        return;
    }
    *p_stCall = {pfnEnd, ulArgument};
    HANDLE hThread = CreateThread(nullptr, 0, fn_ulEndThread, p_stCall, 0, nullptr);
    if (!hThread) {
        // No thread took the block over, so it still has to be freed here.
        SND_fn_vFreeSnd(p_stCall);
        SND_fn_vDisplayError(E_uwSndCreateThread, nullptr);
        return;
    }
    // Closing the handle does not end the thread; it only gives up this reference to it.
    CloseHandle(hThread);
}

int32_t fn_lElementCount(const tdstSndResource* p_stSequence)
{
    return fn_lGetS32(p_stSequence->a_ucDescription, 40);
}

bool fn_bLoops(const tdstSndResource* p_stSequence) { return fn_ulGetU32(p_stSequence->a_ucDescription, 24) != 0; }

// The element after lIndex, -1 when the sequence is over.
int32_t fn_lNextIndex(tdstSndSequenceSlot& stSlot, int32_t lIndex)
{
    // A looping sequence ends at lLoopEnd, and elements behind it are not reached. With a start of
    // 1, an end of 2 and 2 loops remaining the order is 0, 1, 2, 1, 2, 1, 2: the section sounds
    // once more than the count. The test also decrements the count when it is 0, so do not ask
    // again in the same run after -1.
    bool bLoops = fn_bLoops(stSlot.p_stSequence);
    int32_t lLast = bLoops ? stSlot.lLoopEnd : fn_lElementCount(stSlot.p_stSequence) - 1;
    if (lIndex < lLast) return lIndex + 1;
    if (bLoops && stSlot.ulLoopsRemaining-- != 0) return stSlot.lLoopStart;
    return -1;
}

// Plays from lIndex on, skipping members that cannot play (at most one try
// per element, so a sequence of unplayable members cannot spin). The index
// played, or -1 when none could.
int32_t fn_lPlayFrom(int32_t lSlot, int32_t lIndex, tdstSnd3DParams* p_stParams)
{
    tdstSndSequenceSlot& stSlot = g_a_stSlots[lSlot];
    // The budget covers one call only. In a looping sequence, skipped elements still use up loops,
    // because the step goes through fn_lNextIndex.
    int32_t lTries = fn_lElementCount(stSlot.p_stSequence);
    for (; lIndex != -1 && lTries-- > 0; lIndex = fn_lNextIndex(stSlot, lIndex)) {
        const uint8_t* p_ucElement = SND_fn_pGetCompositeElement(stSlot.p_stSequence, uint32_t(lIndex), C_ulElementSize);
        tdstSndResource* p_stMember = p_ucElement ? SND_fn_pGetBinRes(fn_lGetS32(p_ucElement, 12)) : nullptr;
        // The continue still runs the loop's step, so the search goes on with the following
        // element.
        if (!p_stMember) continue;
        // The slot number travels as the callback argument and is how the step finds its way back
        // here.
        int32_t lVoice = SND_fn_lPlayResource(p_stMember, p_stParams, stSlot.lContext, SND_fn_vSequenceStepCallback,
                                              uintptr_t(lSlot), &stSlot.lMemberAlive);
        if (lVoice != -1) {
            stSlot.lMemberVoice = lVoice;
            stSlot.lIndex = lIndex;
            return lIndex;
        }
    }
    return -1;
}

// Checks the range only; whether the slot is active is left to the caller.
tdstSndSequenceSlot* fn_pSlot(int32_t lSlot)
{
    return lSlot >= 0 && lSlot < C_iSndSequenceSlots ? &g_a_stSlots[lSlot] : nullptr;
}

bool fn_bMemberOwned(const tdstSndSequenceSlot& stSlot)
{
    return SND_fn_bVoiceOwnedBy(stSlot.lMemberVoice, &stSlot.lMemberAlive);
}

// Wipes the slot but carries the parameter copy over; losing that pointer would leak the block,
// which SND_fn_vDesInitSequences releases.
void fn_vClearSlot(tdstSndSequenceSlot& stSlot)
{
    tdstSnd3DParams* p_stParams = stSlot.p_stParams;
    stSlot = {};
    stSlot.p_stParams = p_stParams; // kept for the next sequence of this slot
    stSlot.lIndex = -1;
    stSlot.lMemberVoice = -1;
}

} // namespace

int32_t SND_fn_lPlaySequence(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                             SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t* p_ulActive)
{
    int32_t lSlot = 0;
    while (lSlot < C_iSndSequenceSlots && g_a_stSlots[lSlot].lActive) ++lSlot;
    if (lSlot == C_iSndSequenceSlots) {
        SND_fn_vDisplayErrorEx(E_uwSndTooManySeqVoices, nullptr, C_lSndDisplayAsk);
        return -1;
    }
    const uint8_t* p_ucDesc = p_stResource->a_ucDescription;
    int32_t lCount = fn_lElementCount(p_stResource);
    // An empty sequence is refused before the slot is touched.
    if (lCount <= 0) return -1;
    bool bLoops = fn_bLoops(p_stResource);
    int32_t lLoopStart = bLoops ? fn_lGetS32(p_ucDesc, 28) : 0;
    int32_t lLoopEnd = bLoops ? fn_lGetS32(p_ucDesc, 32) : 0;
    // Without a loop both bounds are 0 and pass. With 3 elements, a loop may use indices 0 to 2.
    if (lLoopStart < 0 || lLoopEnd < 0 || lLoopStart >= lCount || lLoopEnd >= lCount) {
        SND_fn_vDisplayError(E_uwSndInvalidStaticParams, nullptr);
        return -1;
    }
    tdstSndSequenceSlot& stSlot = g_a_stSlots[lSlot];
    fn_vClearSlot(stSlot);
    // Later members start long after this call returns, when the caller's block may be gone, so
    // the slot needs its own copy.
    if (!SND_fn_bCopyParams(&stSlot.p_stParams, p_stParams)) return -1;
    stSlot.p_stSequence = p_stResource;
    stSlot.ulLoopsRemaining = bLoops ? fn_ulGetU32(p_ucDesc, 36) : 0;
    stSlot.lLoopStart = lLoopStart;
    stSlot.lLoopEnd = lLoopEnd;
    stSlot.lContext = lContext;
    stSlot.lActive = 1; // taken, so a nested sequence member finds another slot
    // Starts at element 0, but a later one may be the first to sound if the earlier ones cannot
    // play.
    if (fn_lPlayFrom(lSlot, 0, p_stParams) == -1) {
        fn_vClearSlot(stSlot);
        return -1;
    }
    // Stored only once a member plays, so a failed start returns -1 without calling the requester
    // back.
    stSlot.pfnEnd = pfnEnd;
    stSlot.ulEndArgument = ulEndArgument;
    stSlot.p_ulVoiceActive = p_ulActive;
    if (p_ulActive) *p_ulActive = 1;
    return lSlot;
}

void SND_fn_vSequenceStepCallback(uintptr_t ulSlot)
{
    // The range is checked before narrowing, so a large 64-bit value cannot wrap into a valid slot
    // number.
    tdstSndSequenceSlot* p_stSlot = fn_pSlot(ulSlot < C_iSndSequenceSlots ? int32_t(ulSlot) : -1);
    // A member that ends after the sequence was stopped finds the slot inactive and starts
    // nothing.
    if (!p_stSlot || !p_stSlot->lActive) return;
    tdstSndSequenceSlot& stSlot = *p_stSlot;
    stSlot.lInStep = 1;
    // The member has ended: its voice goes back to the table.
    if (fn_bMemberOwned(stSlot)) SND_fn_vFreeVoice(stSlot.lMemberVoice);
    // If no further member starts, the slot must not keep the number of a voice it has given back.
    stSlot.lMemberVoice = -1;
    int32_t lNext = fn_lNextIndex(stSlot, stSlot.lIndex);
    if (lNext == -1 || fn_lPlayFrom(int32_t(ulSlot), lNext, stSlot.p_stParams) == -1) {
        stSlot.lActive = 0;
        stSlot.lIndex = -1;
        fn_vCallEndOnThread(stSlot);
        if (stSlot.p_ulVoiceActive) *stSlot.p_ulVoiceActive = 0;
    }
    stSlot.lInStep = 0;
}

void SND_fn_vPauseSequence(int32_t lSlot)
{
    tdstSndSequenceSlot* p_stSlot = fn_pSlot(lSlot);
    // A second pause is ignored, so the member's voice gets one pause for each resume.
    if (!p_stSlot || !p_stSlot->lActive || p_stSlot->lPaused) return;
    if (fn_bMemberOwned(*p_stSlot)) SND_fn_vPauseVoice(p_stSlot->lMemberVoice);
    p_stSlot->lPaused = 1;
}

void SND_fn_vResumeSequence(int32_t lSlot)
{
    tdstSndSequenceSlot* p_stSlot = fn_pSlot(lSlot);
    if (!p_stSlot || !p_stSlot->lActive || !p_stSlot->lPaused) return;
    if (fn_bMemberOwned(*p_stSlot)) SND_fn_vResumeVoice(p_stSlot->lMemberVoice);
    p_stSlot->lPaused = 0;
}

SndBool SND_fn_bSetParamSequence(int32_t lSlot, tdstSnd3DParams* p_stParams)
{
    tdstSndSequenceSlot* p_stSlot = fn_pSlot(lSlot);
    if (!p_stSlot) return 0;
    // An idle slot is left alone; the result tells whether the sequence is still active.
    if (p_stSlot->lActive) SND_fn_bCopyParams(&p_stSlot->p_stParams, p_stParams);
    return p_stSlot->lActive;
}

void SND_fn_vStopSequence(int32_t lSlot)
{
    tdstSndSequenceSlot* p_stSlot = fn_pSlot(lSlot);
    if (!p_stSlot || !p_stSlot->lActive) return;
    // Cleared before the voice is stopped, so a step callback arriving from now on cannot start
    // the next member.
    p_stSlot->lActive = 0;
    if (fn_bMemberOwned(*p_stSlot)) SND_fn_vStopVoice(p_stSlot->lMemberVoice);
    p_stSlot->lMemberVoice = -1;
    // A stopped sequence reports its end just as one that has played through.
    fn_vCallEndOnThread(*p_stSlot);
    if (p_stSlot->p_ulVoiceActive) *p_stSlot->p_ulVoiceActive = 0;
    p_stSlot->lIndex = -1;
}

SndBool SND_fn_bTestSequenceActive(int32_t lSlot)
{
    tdstSndSequenceSlot* p_stSlot = fn_pSlot(lSlot);
    return p_stSlot && p_stSlot->lActive;
}

void SND_fn_vRemoveCallbackSequence(int32_t lSlot)
{
    if (tdstSndSequenceSlot* p_stSlot = fn_pSlot(lSlot)) {
        // Has no effect on a callback already handed to its thread, which works from its own copy.
        p_stSlot->pfnEnd = nullptr;
        p_stSlot->ulEndArgument = 0;
    }
}

// A start-up also frees the copies a run that was never closed left behind.
void SND_fn_vInitSequences() { SND_fn_vDesInitSequences(); }

void SND_fn_vDesInitSequences()
{
    for (tdstSndSequenceSlot& stSlot : g_a_stSlots) {
        // The copy is released first because fn_vClearSlot keeps the pointer. Members still
        // playing are not stopped here.
        SND_fn_vFreeParamsCopy(&stSlot.p_stParams);
        fn_vClearSlot(stSlot);
    }
}
