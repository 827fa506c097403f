// snd/src/sndswitch.cpp — switch choice and switch instances.
#include "sndswitch.h"

#include "sndbank.h"
#include "snderr.h"
#include "sndplay.h"
#include "sound3d.h"

#include "byteio.h"

namespace {

// Resolves a switch resource to one member by its current value and plays that member as a voice
// tracked in a fixed instance table. SND_fn_pChooseSwitchMember follows nested switches down to a
// resource that is not one. If the switch is dynamic, each parameter update chooses again and
// replaces the member when the choice differs. The requester's callback stays in the instance, so
// a replaced member does not count as an end; fn_vEnd calls it on the calling thread after a stop,
// or when a test or update finds nothing playing.
constexpr uint32_t C_ulElementSize = 8;
constexpr int C_iInstanceCount = C_iSndVoiceCount; // one per voice at most
constexpr int C_iMaxNesting = 16;                  // a switch naming itself must not spin

// p_stChosen is kept to compare with a later choice, p_stSwitch to make that choice again.
struct tdstSndSwitchInstance {
    int32_t lUsed;
    tdstSndMemberVoice stMember;
    tdstSndResource* p_stChosen;
    tdstSndResource* p_stSwitch;
    int32_t lContext;
    SND_tdpfnEndCallback pfnEnd;
    uintptr_t ulEndArgument;
};

tdstSndSwitchInstance g_a_stInstances[C_iInstanceCount];

// The member of the element holding the value; elements whose member is
// gone do not count.
tdstSndResource* fn_pFindValue(const tdstSndResource* p_stSwitch, int32_t lValue)
{
    int32_t lCount = fn_lGetS32(p_stSwitch->a_ucDescription, 32);
    for (int32_t i = 0; i < lCount; ++i) {
        const uint8_t* p_ucElement = SND_fn_pGetCompositeElement(p_stSwitch, uint32_t(i), C_ulElementSize);
        if (!p_ucElement || fn_lGetS32(p_ucElement, 4) != lValue) continue;
        // The search goes on past a member that is gone, so a later element with the same value
        // can take its place.
        if (tdstSndResource* p_stMember = SND_fn_pGetBinRes(fn_lGetS32(p_ucElement, 0))) return p_stMember;
    }
    return nullptr;
}

tdstSndSwitchInstance* fn_pInstance(int32_t lInstance)
{
    if (lInstance < 0 || lInstance >= C_iInstanceCount || !g_a_stInstances[lInstance].lUsed) return nullptr;
    return &g_a_stInstances[lInstance];
}

// A gone instance reads as a gone member.
const tdstSndMemberVoice& fn_stMember(int32_t lInstance)
{
    // Voice -1 with a cleared flag stands for no member, so the calls below need no check of their
    // own. It is static because a reference to it is returned.
    static const tdstSndMemberVoice k_stNone{-1, 0};
    tdstSndSwitchInstance* p_stInstance = fn_pInstance(lInstance);
    return p_stInstance ? p_stInstance->stMember : k_stNone;
}

// The switch is over: its requester hears of it, the instance goes.
void fn_vEnd(tdstSndSwitchInstance& stInstance)
{
    // The entry is wiped before the call, so the callback may start a new switch in it and a
    // repeated end cannot report twice.
    SND_tdpfnEndCallback pfnEnd = stInstance.pfnEnd;
    uintptr_t ulArgument = stInstance.ulEndArgument;
    stInstance = {};
    if (pfnEnd) pfnEnd(ulArgument);
}

// A null member counts as a failed start. The member gets no end callback, as its end is not
// always the end of the switch.
bool fn_bPlayMember(tdstSndSwitchInstance& stInstance, tdstSndResource* p_stMember, tdstSnd3DParams* p_stParams)
{
    stInstance.p_stChosen = p_stMember;
    stInstance.stMember.lVoice = p_stMember ? SND_fn_lPlayResource(p_stMember, p_stParams, stInstance.lContext, nullptr,
                                                                    0, &stInstance.stMember.lAlive)
                                             : -1;
    return stInstance.stMember.lVoice != -1;
}

} // namespace

tdstSndResource* SND_fn_pChooseSwitchMember(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams)
{
    // Type 8 is a switch. Sixteen of them in a chain are followed; if the result is still a
    // switch, the choice is null.
    for (int iDepth = 0; p_stResource && p_stResource->ulType == 8; ++iDepth) {
        if (iDepth == C_iMaxNesting) return nullptr;
        const uint8_t* p_ucDesc = p_stResource->a_ucDescription;
        int32_t lDefault = fn_lGetS32(p_ucDesc, 40);
        int32_t lValue = lDefault;
        // Without an owner there is nothing to look a value up for, so the default applies.
        if (p_stParams && (p_stParams->ucFlags & C_ucSnd3DOwner)) {
            const int32_t* p_lOwner = SND_fn_pGetParamsOwner(p_stParams);
            lValue = SND_fn_lGetTypeSwitchValue(p_lOwner[0], p_lOwner[1], p_stResource);
        }
        tdstSndResource* p_stNext = fn_pFindValue(p_stResource, lValue);
        // If the value is 5, no element holds 5 and the default is 2, the element holding 2 is
        // used. A default of -1 means there is no fallback.
        if (!p_stNext && lDefault != -1) p_stNext = fn_pFindValue(p_stResource, lDefault);
        p_stResource = p_stNext;
    }
    return p_stResource;
}

int32_t SND_fn_lPlaySwitch(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                           SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t*)
{
    int32_t lInstance = 0;
    while (lInstance < C_iInstanceCount && g_a_stInstances[lInstance].lUsed) ++lInstance;
    if (lInstance == C_iInstanceCount) {
        SND_fn_vDisplayErrorEx(E_uwSndTooManySwitchVoices, nullptr, C_lSndDisplayAsk);
        return -1;
    }
    tdstSndSwitchInstance& stInstance = g_a_stInstances[lInstance];
    stInstance = {};
    // Taken before the member starts, so a switch reached again through that member finds another
    // entry.
    stInstance.lUsed = 1;
    stInstance.p_stSwitch = p_stResource;
    stInstance.lContext = lContext;
    if (!fn_bPlayMember(stInstance, SND_fn_pChooseSwitchMember(p_stResource, p_stParams), p_stParams)) {
        stInstance = {};
        return -1;
    }
    // Set only after a successful start; a failed one returns -1 and the callback is not called.
    stInstance.pfnEnd = pfnEnd;
    stInstance.ulEndArgument = ulEndArgument;
    return lInstance;
}

SndBool SND_fn_bSetParamSwitch(int32_t lInstance, tdstSnd3DParams* p_stParams)
{
    tdstSndSwitchInstance* p_stInstance = fn_pInstance(lInstance);
    if (!p_stInstance) return 0;
    tdstSndSwitchInstance& stInstance = *p_stInstance;
    // Without the dynamic word the first choice stands, whatever the value becomes.
    bool bDynamic = fn_ulGetU32(stInstance.p_stSwitch->a_ucDescription, 44) != 0;
    tdstSndResource* p_stChoice = bDynamic ? SND_fn_pChooseSwitchMember(stInstance.p_stSwitch, p_stParams)
                                           : stInstance.p_stChosen;
    if (p_stChoice != stInstance.p_stChosen) {
        // The old member stops before the new one starts, so the two do not overlap. The new one
        // starts with these parameters and needs no further update.
        SND_fn_vStopMember(stInstance.stMember);
        if (fn_bPlayMember(stInstance, p_stChoice, p_stParams)) return 1;
    } else if (SND_fn_bMemberOwned(stInstance.stMember) &&
               SND_fn_bSetVoiceParams(stInstance.stMember.lVoice, p_stParams)) {
        return 1;
    }
    // Reached when the new choice is null or cannot play, or when the current voice is gone or
    // refuses the parameters.
    fn_vEnd(stInstance);
    return 0;
}

// More than a query: on finding the member gone it frees the instance and calls the requester back
// before returning 0.
SndBool SND_fn_bTestSwitchPlaying(int32_t lInstance)
{
    tdstSndSwitchInstance* p_stInstance = fn_pInstance(lInstance);
    if (!p_stInstance) return 0;
    if (SND_fn_bMemberOwned(p_stInstance->stMember) && SND_fn_bTestVoicePlaying(p_stInstance->stMember.lVoice))
        return 1;
    fn_vEnd(*p_stInstance);
    return 0;
}

void SND_fn_vStopSwitch(int32_t lInstance)
{
    tdstSndSwitchInstance* p_stInstance = fn_pInstance(lInstance);
    if (!p_stInstance) return;
    // Must come before fn_vEnd, which wipes the voice number.
    SND_fn_vStopMember(p_stInstance->stMember);
    fn_vEnd(*p_stInstance);
}

void SND_fn_vPauseSwitch(int32_t lInstance) { SND_fn_vPauseMember(fn_stMember(lInstance)); }
void SND_fn_vResumeSwitch(int32_t lInstance) { SND_fn_vResumeMember(fn_stMember(lInstance)); }
int32_t SND_fn_lGetPosSwitch(int32_t lInstance) { return SND_fn_lGetMemberPosition(fn_stMember(lInstance)); }
int32_t SND_fn_lGetLengthSwitch(int32_t lInstance) { return SND_fn_lGetMemberLength(fn_stMember(lInstance)); }

void SND_fn_vRemoveCallbackSwitch(int32_t lInstance)
{
    if (tdstSndSwitchInstance* p_stInstance = fn_pInstance(lInstance)) {
        // Cleared in the instance and not on the voice, because the member was started without a
        // callback.
        p_stInstance->pfnEnd = nullptr;
        p_stInstance->ulEndArgument = 0;
    }
}

// Forgets the instances without stopping voices or calling requesters back.
void SND_fn_vInitSwitches()
{
    for (tdstSndSwitchInstance& stInstance : g_a_stInstances) stInstance = {};
}
