// snd/src/sndlist.cpp — the one list player.
#include "sndlist.h"

#include "sndbank.h"
#include "sndplay.h"

#include "byteio.h"

namespace {

// Plays one music list at a time by keeping the driver a member ahead: a transition voice holds
// the playing member and the one to follow. When a member ends, the driver's callback makes the
// next member the playing one, works out the one after it and queues that on the same voice. All
// state lives in the static g_stPlayer, so the handles passed in are ignored. A list change during
// play is parked as pending and takes effect in fn_vAdvance at the next callback.
constexpr uint32_t C_ulElementSize = 20;
constexpr int32_t C_lPlayerHandle = 0;

struct tdstSndListPlayer {
    int32_t lActive;
    int32_t lPendingChange;
    tdstSndResource* p_stList;
    tdstSndResource* p_stPending;
    int32_t lPlayingIndex;
    int32_t lNextIndex;
    int32_t lBlockStartIndex;    // -1 no block open
    int32_t lRepeatsRemaining;   // -1 repeats without end
    int32_t lVoice;              // the transition voice
    // The caller's flag, 1 while the player runs and cleared by SND_fn_vStopList; it must stay
    // valid until then or until another play replaces it.
    uint32_t* p_ulVoiceActive;
    SND_tdpfnEndCallback pfnEnd;
    uintptr_t ulEndArgument;
    tdstSnd3DParams* p_stParams; // own copy
    int32_t lBusy;               // transition ends arriving meanwhile are ignored
};

tdstSndListPlayer g_stPlayer;

struct tdstElement {
    int32_t lResource;
    int32_t lBlockStart;
    int32_t lBlockEnd;
    int32_t lRepeatCount;
    int32_t lTransitionMode;     // 0 change now with a fade, 1 at the element's end
};

tdstElement fn_stElement(const tdstSndResource* p_stList, int32_t lIndex)
{
    tdstElement stElement{-1, 0, 0, 0, 0};
    if (const uint8_t* p = SND_fn_pGetCompositeElement(p_stList, uint32_t(lIndex), C_ulElementSize)) {
        ByteReader r(p, C_ulElementSize);
        stElement.lResource = r.s32();
        stElement.lBlockStart = r.s32();
        stElement.lBlockEnd = r.s32();
        stElement.lRepeatCount = r.s32();
        stElement.lTransitionMode = r.s32();
    }
    return stElement;
}

int32_t fn_lCount(const tdstSndResource* p_stList) { return fn_lGetS32(p_stList->a_ucDescription, 28); }

int32_t fn_lLoopIndex(const tdstSndResource* p_stList)
{
    int32_t lLoop = fn_lGetS32(p_stList->a_ucDescription, 24);
    return lLoop >= 0 && lLoop < fn_lCount(p_stList) ? lLoop : 0;
}

void fn_vOpenBlock(int32_t lIndex)
{
    g_stPlayer.lBlockStartIndex = lIndex;
    g_stPlayer.lRepeatsRemaining = fn_stElement(g_stPlayer.p_stList, lIndex).lRepeatCount;
}

// A switch or random member is resolved against the parameter copy.
tdstSndResource* fn_pElementResource(const tdstSndResource* p_stList, int32_t lIndex)
{
    tdstSndResource* p_stMember = SND_fn_pGetBinRes(fn_stElement(p_stList, lIndex).lResource);
    if (p_stMember && (p_stMember->ulType == 8 || p_stMember->ulType == 10))
        p_stMember = SND_fn_pGetPlayedResource(p_stMember, g_stPlayer.p_stParams);
    return p_stMember;
}

// Moves the next element one step on from the playing one.
void fn_vAdvance()
{
    tdstSndListPlayer& p = g_stPlayer;
    // The swap has to come before the lookups below: the playing index already counts in the new
    // list, and SND_fn_lPlayList has set up the new list's first block.
    if (p.lPendingChange) {
        p.p_stList = p.p_stPending;
        p.p_stPending = nullptr;
        p.lPendingChange = 0;
    }
    int32_t lCount = fn_lCount(p.p_stList);
    // The count is of repeats after the first pass: with 2, the block's end goes back at 2 and at
    // 1, then passes on at 0, three passes in all. A count of -1 is not lowered, so only a change
    // of list or a stop leaves the block.
    if (fn_stElement(p.p_stList, p.lPlayingIndex).lBlockEnd && p.lRepeatsRemaining != 0) {
        if (p.lRepeatsRemaining > 0) p.lRepeatsRemaining--;
        p.lNextIndex = p.lBlockStartIndex >= 0 ? p.lBlockStartIndex : 0;
        return;
    }
    if (p.lRepeatsRemaining == 0) p.lBlockStartIndex = -1;
    p.lNextIndex = p.lPlayingIndex + 1;
    if (p.lNextIndex >= lCount) {
        p.lNextIndex = fn_lLoopIndex(p.p_stList);
        // A loop point inside a block has to reopen that block, so the walk goes back to the
        // block's start and gives up at an earlier block end. With a block from 2 to 4 and loop
        // index 3, element 2 opens it, and playing resumes at 3 with the full repeat count.
        for (int32_t i = p.lNextIndex; i >= 0; --i) {
            tdstElement stElement = fn_stElement(p.p_stList, i);
            if (i != p.lNextIndex && stElement.lBlockEnd) break;
            if (stElement.lBlockStart) {
                fn_vOpenBlock(i);
                break;
            }
        }
    }
    if (p.lBlockStartIndex < 0 && fn_stElement(p.p_stList, p.lNextIndex).lBlockStart) fn_vOpenBlock(p.lNextIndex);
}

void fn_vScaledCopy(tdstSnd3DParams* p_stParams)
{
    if (!SND_fn_bCopyParams(&g_stPlayer.p_stParams, p_stParams)) return;
    // The volume is scaled on the copy, so the caller's parameters stay as they were: 100 with a
    // list volume of 64 becomes 100 x 64 / 128 = 50. A waiting list's volume already counts.
    const tdstSndResource* p_stList = g_stPlayer.lPendingChange ? g_stPlayer.p_stPending : g_stPlayer.p_stList;
    if (p_stList) g_stPlayer.p_stParams->ucVolume = uint8_t(g_stPlayer.p_stParams->ucVolume * p_stList->ucVolume / 128);
}

} // namespace

int32_t SND_fn_lPlayList(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t, SND_tdpfnEndCallback pfnEnd,
                         uintptr_t ulEndArgument, uint32_t* p_ulActive)
{
    if (fn_lCount(p_stResource) <= 0) return -1;
    tdstSndListPlayer& p = g_stPlayer;
    SND_fn_bCopyParams(&p.p_stParams, p_stParams);
    if (p.lActive && p.p_stList == p_stResource && !p.lPendingChange) {
        // Nothing restarts; the new voice carries the player on.
        p.p_ulVoiceActive = p_ulActive;
        if (p_ulActive) *p_ulActive = 1;
        return C_lPlayerHandle;
    }
    p.lBusy = 1;
    if (p.lActive) {
        // The playing element of the old list decides how it is left, not the new list's first
        // one.
        int32_t lMode = fn_stElement(p.p_stList, p.lPlayingIndex).lTransitionMode;
        p.p_stPending = p_stResource;
        p.lPendingChange = 1;
        p.lNextIndex = 0;
        // The block is opened by hand because fn_vOpenBlock would read the old list, which stays
        // current until the callback.
        if (fn_stElement(p_stResource, 0).lBlockStart) {
            p.lBlockStartIndex = 0;
            p.lRepeatsRemaining = fn_stElement(p_stResource, 0).lRepeatCount;
        } else {
            p.lBlockStartIndex = -1;
            p.lRepeatsRemaining = 0;
        }
        if (tdstSndResource* p_stFirst = fn_pElementResource(p_stResource, 0)) {
            if (lMode == 0) SND_fn_bDoTransitionWithFade(p.lVoice, p_stFirst);
            else SND_fn_bSetNextTransition(p.lVoice, p_stFirst);
        }
        p.p_ulVoiceActive = p_ulActive;
        if (p_ulActive) *p_ulActive = 1;
    } else {
        p.p_stList = p_stResource;
        p.lPlayingIndex = 0;
        p.lBlockStartIndex = -1;
        p.lRepeatsRemaining = 0;
        if (fn_stElement(p_stResource, 0).lBlockStart) fn_vOpenBlock(0);
        fn_vAdvance();
        fn_vScaledCopy(p_stParams);
        tdstSndResource* p_stPlaying = fn_pElementResource(p_stResource, p.lPlayingIndex);
        tdstSndResource* p_stNext = fn_pElementResource(p_stResource, p.lNextIndex);
        p.lVoice = p_stPlaying ? SND_fn_lPlayTransition(p_stPlaying, p_stNext, SND_fn_vListTransitionCallback,
                                                        reinterpret_cast<uintptr_t>(&g_stPlayer), p.p_stParams)
                               : -1;
        // Without a voice the player stays inactive, -1 goes back and the end callback is not
        // kept, so it will not be called for this attempt.
        p.lActive = p.lVoice != -1;
        p.p_ulVoiceActive = p_ulActive;
        if (p_ulActive) *p_ulActive = p.lActive;
        if (p.lActive) {
            p.pfnEnd = pfnEnd;
            p.ulEndArgument = ulEndArgument;
        }
    }
    p.lBusy = 0;
    return p.lActive ? C_lPlayerHandle : -1;
}

void SND_fn_vListTransitionCallback(uintptr_t ulPlayer)
{
    tdstSndListPlayer& p = g_stPlayer;
    // The argument must be the player's own address, as given to SND_fn_lPlayTransition. For plain
    // elements 0, 1, 2 with 0 playing and 1 queued, the call makes 1 the playing one and queues 2.
    if (ulPlayer != reinterpret_cast<uintptr_t>(&g_stPlayer) || p.lBusy || !p.lActive) return;
    p.lPlayingIndex = p.lNextIndex;
    fn_vAdvance();
    if (tdstSndResource* p_stNext = fn_pElementResource(p.p_stList, p.lNextIndex))
        SND_fn_bSetNextTransition(p.lVoice, p_stNext);
}

SndBool SND_fn_bSetParamList(int32_t, tdstSnd3DParams* p_stParams)
{
    fn_vScaledCopy(p_stParams);
    if (g_stPlayer.lActive && g_stPlayer.p_stParams) SND_fn_bSetParamTransition(g_stPlayer.lVoice, g_stPlayer.p_stParams);
    return g_stPlayer.lActive;
}

SndBool SND_fn_bTestListActive(int32_t) { return g_stPlayer.lActive; }

void SND_fn_vStopList(int32_t)
{
    tdstSndListPlayer& p = g_stPlayer;
    p.lBusy = 1;
    if (p.lActive) SND_fn_vStopTransition(p.lVoice);
    // The end callback is taken out and the state cleared first, so the callback runs last and may
    // start a new list without its state being wiped.
    SND_tdpfnEndCallback pfnEnd = p.pfnEnd;
    uintptr_t ulArgument = p.ulEndArgument;
    p.pfnEnd = nullptr;
    p.ulEndArgument = 0;
    p.lActive = 0;
    p.lPendingChange = 0;
    p.p_stPending = nullptr;
    if (p.p_ulVoiceActive) *p.p_ulVoiceActive = 0;
    p.p_ulVoiceActive = nullptr;
    p.lBusy = 0;
    if (pfnEnd) pfnEnd(ulArgument);
}

void SND_fn_vPauseList(int32_t)
{
    if (g_stPlayer.lActive) SND_fn_vPauseTransition(g_stPlayer.lVoice);
}

void SND_fn_vResumeList(int32_t)
{
    if (g_stPlayer.lActive) SND_fn_vResumeTransition(g_stPlayer.lVoice);
}

void SND_fn_vGetListPlayerState(tdstSndResource** p_p_stList, int32_t* p_lIndex, int32_t* p_lRepeats,
                                tdstSndResource** p_p_stPending, int32_t* p_lNextIndex)
{
    // After a stop the list pointers come back null while the indices keep their last values.
    // While a change waits, the repeats belong to the new list's first block.
    if (p_p_stList) *p_p_stList = g_stPlayer.lActive ? g_stPlayer.p_stList : nullptr;
    if (p_lIndex) *p_lIndex = g_stPlayer.lPlayingIndex;
    if (p_lRepeats) *p_lRepeats = g_stPlayer.lRepeatsRemaining;
    if (p_p_stPending) *p_p_stPending = g_stPlayer.lPendingChange ? g_stPlayer.p_stPending : nullptr;
    if (p_lNextIndex) *p_lNextIndex = g_stPlayer.lNextIndex;
}

SndBool SND_fn_bCheckListBlocks(const tdstSndResource* p_stList)
{
    if (!p_stList) return 0;
    bool bOpen = false;
    for (int32_t i = 0, lCount = fn_lCount(p_stList); i < lCount; ++i) {
        tdstElement stElement = fn_stElement(p_stList, i);
        // The start is tested before the end so that an element with both flags passes as a block
        // of its own.
        if (stElement.lBlockStart) {
            if (bOpen) return 0;
            bOpen = true;
        }
        if (stElement.lBlockEnd) {
            if (!bOpen) return 0;
            bOpen = false;
        }
    }
    return !bOpen;
}

void SND_fn_vInitListPlayer()
{
    // The copy is released before the reset, which would otherwise lose its pointer. No voice is
    // stopped and no end callback is called here.
    SND_fn_vFreeParamsCopy(&g_stPlayer.p_stParams);
    g_stPlayer = {};
    g_stPlayer.lVoice = -1;
    g_stPlayer.lBlockStartIndex = -1;
}

void SND_fn_vDesInitListPlayer() { SND_fn_vInitListPlayer(); }
