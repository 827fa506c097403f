// snd/src/sndsplits.cpp — splits instances and their zone voices.
#include "sndsplits.h"

#include "sndbank.h"
#include "snderr.h"
#include "sndmath.h"
#include "sndplay.h"

#include "byteio.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Plays the zones of a splits resource that contain the current pitch, each with a volume that
// depends on where the pitch lies in the zone. Start and update both go through fn_lUpdate, which
// stops the voices of zones left behind, refreshes those still selected and starts the new ones.
// An instance ends when no zone is selected, unless the resource's keep-alive word is set. Entries
// are marked by lFree, so a zeroed table reads as fully taken and SND_fn_vInitSplits must run
// before the first play.
constexpr uint32_t C_ulZoneSize = 36;

// lUsed says the entry belongs to a zone, lAlive whether its voice still sounds; an entry can stay
// used for a while after its voice has ended.
struct tdstSndZoneVoice {
    int32_t lUsed;
    int32_t lVoice;
    int32_t lZone;
    int32_t lAlive;              // the member voice's owner flag
};

// Only the working set of zones can sound at once, so it bounds the voices.
struct tdstSndSplitsInstance {
    tdstSndResource* p_stSplits;
    int32_t lContext;
    uint32_t* p_ulVoiceActive;
    int32_t lFree;
    tdstSndZoneVoice a_stZoneVoices[C_iSndSplitsWorkingZones];
};

tdstSndSplitsInstance g_a_stInstances[C_iSndSplitsInstances];

// The volume rises from a to b, holds from b to c and falls from c to d.
struct tdstSndSplitZone {
    int32_t lResource;
    SndReal a, b, c, d;
    SndReal rPitch;
    int32_t lVolume;
};

bool fn_bReadZone(const tdstSndResource* p_stSplits, int32_t lZone, tdstSndSplitZone& stZone)
{
    const uint8_t* p_ucZone = SND_fn_pGetCompositeElement(p_stSplits, uint32_t(lZone), C_ulZoneSize);
    if (!p_ucZone) return false;
    // The fields are read in stored order, so the order of these reads is the layout. Seven values
    // take 28 of the 36 bytes.
    ByteReader r(p_ucZone, C_ulZoneSize);
    stZone.lResource = r.s32();
    stZone.a = r.s32();
    stZone.b = r.s32();
    stZone.c = r.s32();
    stZone.d = r.s32();
    stZone.rPitch = r.s32();
    int32_t lVolume = r.s32();
    stZone.lVolume = lVolume < 0 ? 0 : (lVolume > 127 ? 127 : lVolume); // zone volumes are 0-127
    return r.ok();
}

bool fn_bKeepAlive(const tdstSndResource* p_stSplits) { return fn_ulGetU32(p_stSplits->a_ucDescription, 28) != 0; }

tdstSndSplitsInstance* fn_pInstance(int32_t lInstance)
{
    if (lInstance < 0 || lInstance >= C_iSndSplitsInstances || g_a_stInstances[lInstance].lFree) return nullptr;
    return &g_a_stInstances[lInstance];
}

// The voice is stopped only while this entry still owns it; the entry is freed in either case.
void fn_vStopZoneVoice(tdstSndZoneVoice& stZoneVoice)
{
    if (SND_fn_bVoiceOwnedBy(stZoneVoice.lVoice, &stZoneVoice.lAlive)) SND_fn_vStopVoice(stZoneVoice.lVoice);
    stZoneVoice = {};
    stZoneVoice.lVoice = -1;
}

// Nothing is stopped here: with lAlive at 0 the voice is no longer this entry's.
void fn_vDropDeadZoneVoices(tdstSndSplitsInstance& stInstance)
{
    for (tdstSndZoneVoice& stZoneVoice : stInstance.a_stZoneVoices)
        if (stZoneVoice.lUsed && !stZoneVoice.lAlive) stZoneVoice = {};
}

void fn_vRelease(tdstSndSplitsInstance& stInstance)
{
    for (tdstSndZoneVoice& stZoneVoice : stInstance.a_stZoneVoices)
        if (stZoneVoice.lUsed) fn_vStopZoneVoice(stZoneVoice);
    // The flag is cleared before the wipe below, which loses the pointer to it.
    if (stInstance.p_ulVoiceActive) *stInstance.p_ulVoiceActive = 0;
    stInstance = {};
    // The wipe alone would leave the entry marked as taken.
    stInstance.lFree = 1;
}

// A difference of two zone bounds or of a bound and the value; a damaged
// zone may hold bounds whose distance leaves 32 bits.
SndReal fn_rSpan(SndReal rFrom, SndReal rTo)
{
    // From -0x70000000 to 0x70000000 is 0xE0000000, which does not fit and becomes INT32_MAX.
    int64_t ll = int64_t(rTo) - rFrom;
    return ll > INT32_MAX ? INT32_MAX : (ll < INT32_MIN ? INT32_MIN : SndReal(ll));
}

uint8_t fn_ucVolumeOf(SndReal r) { return uint8_t(r < 0 ? 0 : (r > 127 ? 127 : r)); }

// The ramps use the zone's own volume; the plateau scales the given one.
uint8_t fn_ucZoneVolume(const tdstSndSplitZone& stZone, SndReal x, uint8_t ucGiven)
{
    // At exactly a or d the zone is silent, although fn_lUpdate still selects it; its voice then
    // runs at volume 0.
    if (x <= stZone.a || x >= stZone.d) return 0;
    // A zone volume of 100 with a given volume of 127 yields 12700 / 128, that is 99.
    if (x >= stZone.b && x <= stZone.c) return fn_ucVolumeOf(stZone.lVolume * ucGiven / 128);
    if (x < stZone.b) {
        // The slope is volume per 1.0 of pitch. With a at 0x8000, b at 0x10000 and volume 100 it
        // is 200, and x at 0xC000, halfway up, gives 50.
        SndReal rSlope =
            stZone.b == stZone.a ? 0x10000 : SND_fn_rDivRealRealSnd(stZone.lVolume, fn_rSpan(stZone.a, stZone.b));
        return fn_ucVolumeOf(SND_fn_rMulRealRealSnd(fn_rSpan(stZone.a, x), rSlope));
    }
    // Both spans run backwards from d, so both are negative and the product is positive. With c at
    // 0x10000, d at 0x20000 and volume 100 the slope is -100, and x at 0x18000 gives 50.
    SndReal rSlope =
        stZone.c == stZone.d ? 0x10000 : SND_fn_rDivRealRealSnd(stZone.lVolume, fn_rSpan(stZone.d, stZone.c));
    return fn_ucVolumeOf(SND_fn_rMulRealRealSnd(fn_rSpan(stZone.d, x), rSlope));
}

// The result counts the selected zones, not the voices that sound: a zone whose member is missing
// still counts and keeps the instance going.
int32_t fn_lUpdate(tdstSndSplitsInstance& stInstance, tdstSnd3DParams* p_stParams)
{
    const tdstSndResource* p_stSplits = stInstance.p_stSplits;
    SndReal x = p_stParams->rPitch;
    int32_t a_lSelected[C_iSndSplitsWorkingZones];
    tdstSndSplitZone a_stZones[C_iSndSplitsWorkingZones];
    int32_t lSelected = 0;
    int32_t lZoneCount = fn_lGetS32(p_stSplits->a_ucDescription, 24);
    // When more zones match than the working set holds, those with the lowest index win.
    for (int32_t i = 0; i < lZoneCount && lSelected < C_iSndSplitsWorkingZones; ++i) {
        tdstSndSplitZone stZone;
        if (!fn_bReadZone(p_stSplits, i, stZone) || x < stZone.a || x > stZone.d) continue;
        a_stZones[lSelected] = stZone;
        a_lSelected[lSelected++] = i;
    }
    // Runs before any start, so the entries of zones left behind are free for the new ones.
    for (tdstSndZoneVoice& stZoneVoice : stInstance.a_stZoneVoices) {
        if (!stZoneVoice.lUsed) continue;
        bool bSelected = false;
        for (int32_t i = 0; i < lSelected; ++i) bSelected |= a_lSelected[i] == stZoneVoice.lZone;
        if (!bSelected) fn_vStopZoneVoice(stZoneVoice);
    }
    // The parameter block varies in size with lMicroCount, so it is copied as bytes. The caller's
    // block stays unchanged while each zone sets its own flags, pitch and volume.
    std::vector<uint8_t> a_ucParams(SND_fn_ulParamsSize(p_stParams->lMicroCount));
    std::memcpy(a_ucParams.data(), p_stParams, a_ucParams.size());
    auto* p_stZoneParams = reinterpret_cast<tdstSnd3DParams*>(a_ucParams.data());
    for (int32_t i = 0; i < lSelected; ++i) {
        const tdstSndSplitZone& stZone = a_stZones[i];
        p_stZoneParams->ucFlags = p_stParams->ucFlags | C_ucSnd3DSplits;
        // A pitch of 1.5 (0x18000) in a zone with factor 0.5 (0x8000) plays its member at 0.75
        // (0xC000).
        p_stZoneParams->rPitch = SND_fn_rMulRealRealSnd(x, stZone.rPitch);
        p_stZoneParams->ucVolume = fn_ucZoneVolume(stZone, x, p_stParams->ucVolume);
        tdstSndZoneVoice* p_stZoneVoice = nullptr;
        for (tdstSndZoneVoice& stZoneVoice : stInstance.a_stZoneVoices)
            if (stZoneVoice.lUsed && stZoneVoice.lZone == a_lSelected[i]) p_stZoneVoice = &stZoneVoice;
        if (p_stZoneVoice) {
            // A voice that has ended only gives its entry back in this pass; if the zone is still
            // selected, the next update starts its member again.
            if (p_stZoneVoice->lAlive) p_stZoneVoice->lAlive = SND_fn_bSetVoiceParams(p_stZoneVoice->lVoice, p_stZoneParams);
            else *p_stZoneVoice = {};
            continue;
        }
        tdstSndResource* p_stMember = SND_fn_pGetBinRes(stZone.lResource);
        if (!p_stMember) continue; // a zone whose member is gone stays silent
        for (tdstSndZoneVoice& stZoneVoice : stInstance.a_stZoneVoices) {
            if (stZoneVoice.lUsed) continue;
            stZoneVoice.lUsed = 1;
            stZoneVoice.lZone = a_lSelected[i];
            stZoneVoice.lVoice = SND_fn_lPlayResource(p_stMember, p_stZoneParams, stInstance.lContext, nullptr, 0,
                                                      &stZoneVoice.lAlive);
            // A failed start frees the entry, so the next update tries again.
            if (stZoneVoice.lVoice == -1) stZoneVoice = {};
            break;
        }
    }
    return lSelected;
}

} // namespace

int32_t SND_fn_lPlaySplits(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                           SND_tdpfnEndCallback, uintptr_t, uint32_t* p_ulActive)
{
    // Done for every running instance, so voices that have ended do not hold their entries.
    for (tdstSndSplitsInstance& stInstance : g_a_stInstances)
        if (!stInstance.lFree) fn_vDropDeadZoneVoices(stInstance);
    int32_t lInstance = 0;
    while (lInstance < C_iSndSplitsInstances && !g_a_stInstances[lInstance].lFree) ++lInstance;
    if (lInstance == C_iSndSplitsInstances) {
        SND_fn_vDisplayErrorEx(E_uwSndTooManySplitsVoices, nullptr, C_lSndDisplayAsk);
        return -1;
    }
    tdstSndSplitsInstance& stInstance = g_a_stInstances[lInstance];
    // The wipe also sets lFree to 0, which takes the entry.
    stInstance = {};
    stInstance.p_stSplits = p_stResource;
    stInstance.lContext = lContext;
    stInstance.p_ulVoiceActive = p_ulActive;
    // With the keep-alive word set, an instance may start silent and wait for the pitch to enter a
    // zone.
    if (fn_lUpdate(stInstance, p_stParams) == 0 && !fn_bKeepAlive(p_stResource)) {
        fn_vRelease(stInstance);
        return -1;
    }
    return lInstance;
}

SndBool SND_fn_bUpdateSplits(int32_t lInstance, tdstSnd3DParams* p_stParams)
{
    tdstSndSplitsInstance* p_stInstance = fn_pInstance(lInstance);
    if (!p_stInstance) return 0;
    // After a 0 the entry is free and the caller's index no longer stands for this sound.
    if (fn_lUpdate(*p_stInstance, p_stParams) == 0 && !fn_bKeepAlive(p_stInstance->p_stSplits)) {
        fn_vRelease(*p_stInstance);
        return 0;
    }
    return 1;
}

void SND_fn_vStopSplits(int32_t lInstance)
{
    if (tdstSndSplitsInstance* p_stInstance = fn_pInstance(lInstance)) fn_vRelease(*p_stInstance);
}

SndBool SND_fn_bTestSplitsPlaying(int32_t lInstance)
{
    tdstSndSplitsInstance* p_stInstance = fn_pInstance(lInstance);
    if (!p_stInstance) return 0;
    // A kept-alive instance counts as playing even when silent, so only a stop ends it.
    if (fn_bKeepAlive(p_stInstance->p_stSplits)) return 1;
    for (const tdstSndZoneVoice& stZoneVoice : p_stInstance->a_stZoneVoices)
        if (stZoneVoice.lUsed) return 1;
    return 0;
}

// Neither stops voices nor clears the callers' active flags; it only marks the entries free.
void SND_fn_vInitSplits()
{
    for (tdstSndSplitsInstance& stInstance : g_a_stInstances) {
        stInstance = {};
        stInstance.lFree = 1;
    }
}
