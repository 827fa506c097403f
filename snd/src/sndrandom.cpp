// snd/src/sndrandom.cpp — the weighted draw and random instances.
#include "sndrandom.h"

#include "sndbank.h"
#include "sndmath.h"
#include "sndplay.h"

#include "byteio.h"

namespace {

// Draws one element of a random resource by weight and plays it as a voice tracked in a fixed
// instance table. SND_fn_pChooseRandomMember reads count, silence chance and weights from the
// resource's description bytes and keeps the outcome in lLastChoice, so plays of the same resource
// share one history. SND_fn_lPlayRandom takes a free instance, draws and starts the member; the
// other calls take the returned index and act on the member's voice. An instance is freed by a
// stop, or when a test or a parameter update finds the member gone.
constexpr uint32_t C_ulElementSize = 12;
constexpr int C_iInstanceCount = C_iSndVoiceCount; // one per voice at most

// The address of stMember.lAlive is handed to the play core with the voice, so an entry must stay
// in place while its member plays.
struct tdstSndRandomInstance {
    int32_t lUsed;
    tdstSndMemberVoice stMember;
};

tdstSndRandomInstance g_a_stInstances[C_iInstanceCount];

// 1.0 in 16.16 fixed point; 0x8000 is a chance of one half.
constexpr SndReal C_rOne = 0x10000;

// Weights and the silence weight are probabilities, 0 to 1.0.
SndReal fn_rProbability(SndReal r) { return r < 0 ? 0 : (r > C_rOne ? C_rOne : r); }

// A non-zero lRepeat lets the element be drawn twice in a row.
struct tdstElement {
    int32_t lResource;
    SndReal rWeight;
    int32_t lRepeat;
};

// An element that cannot be fetched reads as resource -1 with weight 0, so callers need no
// separate error path.
tdstElement fn_stElement(const tdstSndResource* p_stRandom, int32_t lIndex)
{
    tdstElement stElement{-1, 0, 0};
    if (const uint8_t* p = SND_fn_pGetCompositeElement(p_stRandom, uint32_t(lIndex), C_ulElementSize)) {
        stElement.lResource = fn_lGetS32(p, 0);
        stElement.rWeight = fn_rProbability(fn_lGetS32(p, 4));
        stElement.lRepeat = fn_lGetS32(p, 8);
    }
    return stElement;
}

tdstSndRandomInstance* fn_pInstance(int32_t lInstance)
{
    if (lInstance < 0 || lInstance >= C_iInstanceCount || !g_a_stInstances[lInstance].lUsed) return nullptr;
    return &g_a_stInstances[lInstance];
}

} // namespace

// The draw is a point on a line: silence takes the first stretch, then each weight in element
// order. With silence 0x4000, weights 0x6000 and 0x6000 and a draw of 0x9000, 0x5000 is left after
// silence and element 0 is chosen. Had element 0 been barred, the rest would be -0x1000 and
// element 1 would take it.
tdstSndResource* SND_fn_pChooseRandomMember(tdstSndResource* p_stResource)
{
    int32_t lCount = fn_lGetS32(p_stResource->a_ucDescription, 24);
    SndReal rSilence = fn_rProbability(fn_lGetS32(p_stResource->a_ucDescription, 28));
    if (lCount <= 0) return nullptr;
    // What this draw must not give: an index bars that element, -1 bars silence, -2 bars nothing.
    int32_t a = p_stResource->lLastChoice;
    if (a < 0 || a >= lCount) {
        if (!(a == -1 && rSilence != 0)) a = -2;
    } else if (fn_stElement(p_stResource, a).lRepeat) {
        a = -2;
    }
    int64_t r = SND_fn_rRandomSnd(C_rOne); // 64 bits: many weights are taken off it
    // When silence was the last outcome it is not given again; the subtraction below then leaves r
    // negative and the first element takes the draw.
    if (r < rSilence && a != -1) {
        p_stResource->lLastChoice = -1;
        return nullptr;
    }
    r -= rSilence;
    int32_t lChosen = -1;
    for (int32_t i = 0; i < lCount && lChosen == -1; ++i) {
        SndReal rWeight = fn_stElement(p_stResource, i).rWeight;
        if (rWeight >= r && i != a) lChosen = i;
        else r -= rWeight;
    }
    if (lChosen == -1) {
        // Rounding left the draw past the weights: the last element, unless
        // that is the one just played.
        lChosen = lCount - 1;
        // A single element has no neighbour to fall back on, so it repeats even with lRepeat at 0.
        if (lChosen == a && lCount > 1) lChosen--;
    }
    p_stResource->lLastChoice = lChosen;
    return SND_fn_pGetBinRes(fn_stElement(p_stResource, lChosen).lResource);
}

// Silence is stored as -1, so it gives null here just as an index outside the table does.
tdstSndResource* SND_fn_pGetLastRandomMember(tdstSndResource* p_stResource)
{
    int32_t lCount = fn_lGetS32(p_stResource->a_ucDescription, 24);
    int32_t lLast = p_stResource->lLastChoice;
    if (lLast < 0 || lLast >= lCount) return nullptr;
    return SND_fn_pGetBinRes(fn_stElement(p_stResource, lLast).lResource);
}

int32_t SND_fn_lPlayRandom(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                           SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t*)
{
    // The free entry is sought before the draw, so a full table leaves lLastChoice untouched.
    int32_t lInstance = 0;
    while (lInstance < C_iInstanceCount && g_a_stInstances[lInstance].lUsed) ++lInstance;
    if (lInstance == C_iInstanceCount) return -1;
    tdstSndResource* p_stMember = SND_fn_pChooseRandomMember(p_stResource);
    // Silence is reported like a failed start, and the callback is not called here.
    if (!p_stMember) return -1;
    tdstSndRandomInstance& stInstance = g_a_stInstances[lInstance];
    stInstance = {};
    // Taken before the member starts, so a random resource nested in it finds another entry.
    stInstance.lUsed = 1;
    // The member calls the requester's callback itself.
    stInstance.stMember.lVoice = SND_fn_lPlayResource(p_stMember, p_stParams, lContext, pfnEnd, ulEndArgument,
                                                      &stInstance.stMember.lAlive);
    if (stInstance.stMember.lVoice == -1) {
        stInstance = {};
        return -1;
    }
    return lInstance;
}

SndBool SND_fn_bSetParamRandom(int32_t lInstance, tdstSnd3DParams* p_stParams)
{
    tdstSndRandomInstance* p_stInstance = fn_pInstance(lInstance);
    if (!p_stInstance) return 0;
    // Ownership is tested first: the stored voice number alone does not show that the voice still
    // plays this member.
    if (SND_fn_bMemberOwned(p_stInstance->stMember) && SND_fn_bSetVoiceParams(p_stInstance->stMember.lVoice, p_stParams))
        return 1;
    *p_stInstance = {};
    return 0;
}

SndBool SND_fn_bTestRandomPlaying(int32_t lInstance)
{
    tdstSndRandomInstance* p_stInstance = fn_pInstance(lInstance);
    if (!p_stInstance) return 0;
    if (SND_fn_bMemberOwned(p_stInstance->stMember) && SND_fn_bTestVoicePlaying(p_stInstance->stMember.lVoice))
        return 1;
    *p_stInstance = {};
    return 0;
}

void SND_fn_vStopRandom(int32_t lInstance)
{
    tdstSndRandomInstance* p_stInstance = fn_pInstance(lInstance);
    if (!p_stInstance) return;
    // The member is stopped before the entry is wiped, since the entry holds the only voice number
    // this code has for it.
    SND_fn_vStopMember(p_stInstance->stMember);
    *p_stInstance = {};
}

namespace {

// A gone instance reads as a gone member.
const tdstSndMemberVoice& fn_stMember(int32_t lInstance)
{
    static const tdstSndMemberVoice k_stNone{-1, 0};
    tdstSndRandomInstance* p_stInstance = fn_pInstance(lInstance);
    return p_stInstance ? p_stInstance->stMember : k_stNone;
}

} // namespace

void SND_fn_vPauseRandom(int32_t lInstance) { SND_fn_vPauseMember(fn_stMember(lInstance)); }
void SND_fn_vResumeRandom(int32_t lInstance) { SND_fn_vResumeMember(fn_stMember(lInstance)); }
int32_t SND_fn_lGetPosRandom(int32_t lInstance) { return SND_fn_lGetMemberPosition(fn_stMember(lInstance)); }
int32_t SND_fn_lGetLengthRandom(int32_t lInstance) { return SND_fn_lGetMemberLength(fn_stMember(lInstance)); }

// The callback was given to the member's voice at the start, so it is removed there and not from
// the instance.
void SND_fn_vRemoveCallbackRandom(int32_t lInstance)
{
    const tdstSndMemberVoice& stMember = fn_stMember(lInstance);
    if (SND_fn_bMemberOwned(stMember)) SND_fn_vRemoveVoiceCallback(stMember.lVoice);
}

// Only forgets the members; voices still playing are not stopped.
void SND_fn_vInitRandoms()
{
    for (tdstSndRandomInstance& stInstance : g_a_stInstances) stInstance = {};
}
