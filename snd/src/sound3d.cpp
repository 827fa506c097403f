// snd/src/sound3d.cpp — object types, lines, microphones, active sounds,
// event requests and the per-frame update.
#include "sound3d.h"

#include "snd_internal.h"

#include "sndbank.h"
#include "snddrv.h"
#include "snderr.h"
#include "sndlib.h"
#include "sndmath.h"
#include "sndmem.h"
#include "sndplay.h"
#include "sndrandom.h"
#include "sndswitch.h"
#include "sndthrd.h"

#include "byteio.h"
#include "host_backend.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr SndReal C_rOne = 0x10000;

// Banks are outside input: volumes hold to 0-127 and sums of 16.16 values
// are made in 64 bits and held to 32.
int32_t fn_lVolume0To127(int32_t lVolume) { return lVolume < 0 ? 0 : (lVolume > 127 ? 127 : lVolume); }

int32_t fn_lHold32(int64_t llValue)
{
    return llValue > INT32_MAX ? INT32_MAX : (llValue < INT32_MIN ? INT32_MIN : static_cast<int32_t>(llValue));
}

// ---- defaults -------------------------------------------------------------

SndReal fn_rZero(int32_t) { return 0; }
uint8_t fn_ucNoFlag(int32_t) { return 0; }
void fn_vNeutralFactors(int32_t, tdstSndBinEvent*, SndReal* p_rPitch, SndReal* p_rPan, SndReal* p_rVolume)
{
    if (p_rPitch) *p_rPitch = C_rOne;
    if (p_rPan) *p_rPan = C_rOne;
    if (p_rVolume) *p_rVolume = C_rOne;
}
int32_t fn_lNoSwitchValue(int32_t, int32_t) { return 0; }
SndBool fn_bAlwaysAudible(int32_t, int32_t) { return 1; }

const tdstSndObjectTypeCallbacks k_stDefaultTypeCallbacks = {
    {fn_rZero, fn_rZero, fn_rZero}, {fn_rZero, fn_rZero, fn_rZero}, fn_ucNoFlag, fn_vNeutralFactors,
    fn_lNoSwitchValue,                fn_bAlwaysAudible,
};

SndReal fn_rMicroZero(tdstSndMicrophone*) { return 0; }
SndReal fn_rMicroOne(tdstSndMicrophone*) { return C_rOne; }

const tdstSndMicroCallbacks k_stDefaultMicroCallbacks = {
    {fn_rMicroZero, fn_rMicroZero, fn_rMicroZero}, {fn_rMicroZero, fn_rMicroZero, fn_rMicroZero},
    {fn_rMicroZero, fn_rMicroZero, fn_rMicroOne},  {fn_rMicroOne, fn_rMicroZero, fn_rMicroZero},
    fn_rMicroZero,
};

// ---- records --------------------------------------------------------------

struct tdstSndObjectVolume {
    int32_t lVolume;
    int32_t lObject;
    tdstSndObjectVolume* p_stNext;
    tdstSndObjectVolume* p_stPrevious;
};

struct tdstSndObjectType {
    tdstSndObjectTypeCallbacks stCallbacks;
    tdstSndVolumeLine* p_stLine;
    SND_tdpfnObjectInfo pfnInfo;
    SND_tdpfnObjectRollOff pfnRollOff;
    tdstSndBinEvent* p_stLastEvent;
    int32_t lTypeVolume;
    tdstSndObjectVolume* p_stFirstVolume;
    tdstSndObjectVolume* p_stLastVolume;
    int32_t lVolumeCount;
};

struct tdstSndActiveSound {
    bool bUsed;
    int32_t lObject;
    int32_t lType;
    tdstSndBinEvent* p_stEvent;  // what the game asked for, compared only
    tdstSndBinEvent stEvent;     // the fields read while it plays, in case its bank goes first
    int32_t lContext;
    int32_t lVoice;
    tdstSndResource* p_stResource;
    int32_t lAlive;              // the voice's owner flag
    SndReal rPitchVariation;
    int32_t lSoundId;
    tdstSndActiveSound* p_stNext;
    tdstSndActiveSound* p_stPrevious;
};

// A parameter record with room for every microphone.
union tdstParamsBuffer {
    tdstSnd3DParams st;
    uint8_t a_ucBytes[56 + 8 * C_iSndMaxMicrophones];
};

tdstSndObjectType* g_a_stTypes = nullptr;
int32_t g_lTypeCount = 0;

tdstSndActiveSound g_a_stSoundPool[C_iSndMaxActiveSounds];
tdstSndActiveSound* g_p_stFirstSound = nullptr;
tdstSndActiveSound* g_p_stLastSound = nullptr;
int32_t g_lSoundCount = 0;

tdstSndMicrophone* g_p_stFirstMicro = nullptr;
tdstSndMicrophone* g_p_stLastMicro = nullptr;
int32_t g_lMicroCount = 0;
tdstSndMicroCallbacks g_stMicroCallbacks = k_stDefaultMicroCallbacks;

tdstSndVolumeLine* g_p_stFirstLine = nullptr;
tdstSndVolumeLine* g_p_stLastLine = nullptr;
int32_t g_lLineCount = 0;

bool g_bDoppler = true;
uint32_t g_ulNextSoundId = 1;

tdstSndObjectType* fn_pType(int32_t lType)
{
    return lType >= 0 && lType < g_lTypeCount ? &g_a_stTypes[lType] : nullptr;
}

// A type nobody registered reads as the built-in one.
const tdstSndObjectTypeCallbacks& fn_stCallbacks(int32_t lType)
{
    const tdstSndObjectType* p_stType = fn_pType(lType);
    return p_stType ? p_stType->stCallbacks : k_stDefaultTypeCallbacks;
}

void fn_vFillCallbacks(tdstSndObjectTypeCallbacks& stTo, const tdstSndObjectTypeCallbacks* p_stFrom)
{
    stTo = k_stDefaultTypeCallbacks;
    if (!p_stFrom) return;
    for (int i = 0; i < 3; ++i) {
        if (p_stFrom->a_pfnPosition[i]) stTo.a_pfnPosition[i] = p_stFrom->a_pfnPosition[i];
        if (p_stFrom->a_pfnSpeed[i]) stTo.a_pfnSpeed[i] = p_stFrom->a_pfnSpeed[i];
    }
    if (p_stFrom->pfnFlag) stTo.pfnFlag = p_stFrom->pfnFlag;
    if (p_stFrom->pfnFactors) stTo.pfnFactors = p_stFrom->pfnFactors;
    if (p_stFrom->pfnSwitchValue) stTo.pfnSwitchValue = p_stFrom->pfnSwitchValue;
    if (p_stFrom->pfnAudible) stTo.pfnAudible = p_stFrom->pfnAudible;
}

tdstSndObjectVolume* fn_pFindObjectVolume(tdstSndObjectType& stType, int32_t lObject)
{
    for (tdstSndObjectVolume* p = stType.p_stFirstVolume; p; p = p->p_stNext)
        if (p->lObject == lObject) return p;
    return nullptr;
}

void fn_vRemoveObjectVolume(tdstSndObjectType& stType, tdstSndObjectVolume* p_stEntry)
{
    if (p_stEntry->p_stPrevious) p_stEntry->p_stPrevious->p_stNext = p_stEntry->p_stNext;
    else stType.p_stFirstVolume = p_stEntry->p_stNext;
    if (p_stEntry->p_stNext) p_stEntry->p_stNext->p_stPrevious = p_stEntry->p_stPrevious;
    else stType.p_stLastVolume = p_stEntry->p_stPrevious;
    stType.lVolumeCount--;
    SND_fn_vFreeSnd(p_stEntry);
}

void fn_vForgetObjectVolumes(tdstSndObjectType& stType)
{
    while (stType.p_stFirstVolume) fn_vRemoveObjectVolume(stType, stType.p_stFirstVolume);
}

// ---- active sounds --------------------------------------------------------

tdstSndActiveSound* fn_pAllocateSound()
{
    if (g_lSoundCount < C_iSndMaxActiveSounds)
        for (tdstSndActiveSound& stSound : g_a_stSoundPool)
            if (!stSound.bUsed) {
                stSound = {};
                stSound.bUsed = true;
                stSound.lVoice = -1;
                return &stSound;
            }
    SND_fn_vDisplayErrorEx(E_uwSndTooManyEvents, nullptr, C_lSndDisplayAsk);
    return nullptr;
}

void fn_vUnlinkSound(tdstSndActiveSound* p_stSound)
{
    if (p_stSound->p_stPrevious) p_stSound->p_stPrevious->p_stNext = p_stSound->p_stNext;
    else g_p_stFirstSound = p_stSound->p_stNext;
    if (p_stSound->p_stNext) p_stSound->p_stNext->p_stPrevious = p_stSound->p_stPrevious;
    else g_p_stLastSound = p_stSound->p_stPrevious;
    g_lSoundCount--;
    dbgSND_fn_vKillEventToObject(uintptr_t(p_stSound->lObject), uintptr_t(p_stSound));
    *p_stSound = {};
}

// Inserted after the first sound of the same object and type, so an
// object's sounds stay together and its callbacks are read once a frame.
void fn_vLinkSound(tdstSndActiveSound* p_stSound)
{
    tdstSndActiveSound* p_stAfter = nullptr;
    for (tdstSndActiveSound* p = g_p_stFirstSound; p && !p_stAfter; p = p->p_stNext)
        if (p->lObject == p_stSound->lObject && p->lType == p_stSound->lType) p_stAfter = p;
    if (!p_stAfter) p_stAfter = g_p_stLastSound;
    p_stSound->p_stPrevious = p_stAfter;
    p_stSound->p_stNext = p_stAfter ? p_stAfter->p_stNext : g_p_stFirstSound;
    if (p_stSound->p_stNext) p_stSound->p_stNext->p_stPrevious = p_stSound;
    else g_p_stLastSound = p_stSound;
    if (p_stAfter) p_stAfter->p_stNext = p_stSound;
    else g_p_stFirstSound = p_stSound;
    g_lSoundCount++;
}

bool fn_bVoiceOwned(const tdstSndActiveSound* p_stSound)
{
    return SND_fn_bVoiceOwnedBy(p_stSound->lVoice, &p_stSound->lAlive);
}

// Stops the sound's voice, or only lets it go when its event says so.
void fn_vKillSound(tdstSndActiveSound* p_stSound, bool bForceStop)
{
    if (fn_bVoiceOwned(p_stSound)) {
        if (bForceStop || p_stSound->stEvent.lStopOnKill) SND_fn_vStopVoice(p_stSound->lVoice);
        else SND_fn_vDetachVoice(p_stSound->lVoice);
    }
    fn_vUnlinkSound(p_stSound);
}

template <class F>
void fn_vKillSoundsWhere(F fnMatch, bool bForceStop)
{
    for (tdstSndActiveSound* p = g_p_stFirstSound; p;) {
        tdstSndActiveSound* p_stNext = p->p_stNext;
        if (fnMatch(*p)) fn_vKillSound(p, bForceStop);
        p = p_stNext;
    }
}

tdstSndActiveSound* fn_pFindSound(int32_t lSoundId)
{
    for (tdstSndActiveSound* p = g_p_stFirstSound; p; p = p->p_stNext)
        if (p->lSoundId == lSoundId) return p;
    return nullptr;
}

int32_t fn_lTakeSoundId()
{
    // Unsigned so the wrap past the largest value is defined; -1 and -2 are
    // the request's failure answers and never identify a sound.
    int32_t lId = static_cast<int32_t>(g_ulNextSoundId);
    g_ulNextSoundId++;
    if (g_ulNextSoundId == 0xFFFFFFFFu || g_ulNextSoundId == 0xFFFFFFFEu) g_ulNextSoundId = 1;
    return lId;
}

tdstSndBinEvent* fn_pEventToStop(const tdstSndBinEvent* p_stEvent)
{
    return p_stEvent->p_stEvent ? p_stEvent->p_stEvent : SND_fn_pGetBinEvent(p_stEvent->lParam8);
}

tdstSndResource* fn_pEventResource(const tdstSndBinEvent* p_stEvent)
{
    return p_stEvent->p_stResource ? p_stEvent->p_stResource : SND_fn_pGetBinRes(p_stEvent->lParam8);
}

// A sound's parameters from the event's fields; the object's factors are
// asked with the named event.
void fn_vComputeParams(int32_t lObject, int32_t lType, const tdstSndBinEvent& stFields, tdstSndBinEvent* p_stNamed,
                       tdstSnd3DParams* p_stOutput, SndReal rPitchVariation, const tdstSnd3DParams* p_stTemplate);

// Re-sends one sound's parameters; false when its voice has gone.
bool fn_bResend(tdstSndActiveSound* p_stSound, const tdstSnd3DParams* p_stTemplate)
{
    tdstParamsBuffer uParams;
    // The fields from the sound's own copy, the factors asked of the object
    // with the event it requested: the game tells its events apart by them.
    fn_vComputeParams(p_stSound->lObject, p_stSound->lType, p_stSound->stEvent, p_stSound->p_stEvent, &uParams.st,
                      p_stSound->rPitchVariation, p_stTemplate);
    return SND_fn_bSetVoiceParams(p_stSound->lVoice, &uParams.st);
}

void fn_vUpdateMicrophones()
{
    for (tdstSndMicrophone* p = g_p_stFirstMicro; p; p = p->p_stNext) {
        tdstSndMicroParams stParams;
        for (int i = 0; i < 3; ++i) {
            stParams.a_rPosition[i] = g_stMicroCallbacks.a_pfnPosition[i](p);
            stParams.a_rSpeed[i] = g_stMicroCallbacks.a_pfnSpeed[i](p);
            stParams.a_rFront[i] = g_stMicroCallbacks.a_pfnFront[i](p);
            stParams.a_rUp[i] = g_stMicroCallbacks.a_pfnUp[i](p);
        }
        if (!stParams.a_rFront[0] && !stParams.a_rFront[1] && !stParams.a_rFront[2]) stParams.a_rFront[0] = C_rOne;
        if (!stParams.a_rUp[0] && !stParams.a_rUp[1] && !stParams.a_rUp[2]) stParams.a_rUp[1] = C_rOne;
        SND_fn_vSetMicroParamSxd(p->lDriverHandle, &stParams);
        dbgSND_fn_vSetPosMicro(uintptr_t(p), uintptr_t(&stParams));
    }
}

void fn_vUpdateSounds()
{
    tdstParamsBuffer uTemplate;
    bool bHaveTemplate = false;
    int32_t lObject = 0, lType = 0;
    for (tdstSndActiveSound* p = g_p_stFirstSound; p;) {
        tdstSndActiveSound* p_stNext = p->p_stNext;
        if (!p->lAlive) {
            fn_vUnlinkSound(p);
        } else if (p->stEvent.lFollow) {
            if (!bHaveTemplate || p->lObject != lObject || p->lType != lType) {
                SND_fn_vGetObjectTemplate(p->lObject, p->lType, &uTemplate.st);
                bHaveTemplate = true;
                lObject = p->lObject;
                lType = p->lType;
            }
            if (!fn_bResend(p, &uTemplate.st)) fn_vUnlinkSound(p);
        } else if (!SND_fn_bTestVoicePlaying(p->lVoice)) {
            fn_vUnlinkSound(p);
        }
        p = p_stNext;
    }
}

void fn_vSetTypeVolumeWhere(bool (*fnMatch)(int32_t lType, int32_t lGiven), int32_t lGiven, int32_t lVolume)
{
    for (int32_t i = 0; i < g_lTypeCount; ++i)
        if (fnMatch(i, lGiven)) SND_fn_vSetTypeVolume(i, lVolume);
}

bool fn_bOtherType(int32_t lType, int32_t lGiven) { return lType != lGiven; }
bool fn_bAnyType(int32_t, int32_t) { return true; }

} // namespace

// ---- object types ---------------------------------------------------------

int32_t SND_fn_lRegisterObjectType(const tdstSndObjectTypeCallbacks* p_stCallbacks, tdstSndVolumeLine* p_stLine)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    uint32_t ulSize = uint32_t(sizeof(tdstSndObjectType)) * uint32_t(g_lTypeCount + 1);
    void* p_vTypes = g_a_stTypes ? SND_fn_pvReAllocSnd(g_a_stTypes, ulSize) : SND_fn_pvMallocSnd(ulSize);
    if (!p_vTypes) {
        SND_fn_vDisplayError(E_uwSndDataReAlloc, nullptr);
        return -1;
    }
    g_a_stTypes = static_cast<tdstSndObjectType*>(p_vTypes);
    tdstSndObjectType& stType = g_a_stTypes[g_lTypeCount];
    stType = {};
    fn_vFillCallbacks(stType.stCallbacks, p_stCallbacks);
    stType.p_stLine = p_stLine;
    stType.lTypeVolume = 127;
    return g_lTypeCount++;
}

void SND_fn_vReplaceObjectType(int32_t lType, const tdstSndObjectTypeCallbacks* p_stCallbacks)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    tdstSndObjectType* p_stType = fn_pType(lType);
    if (!p_stType) {
        SND_fn_vDisplayError(E_uwSndApiSystem, "Invalid sound ovejct type");
        return;
    }
    fn_vFillCallbacks(p_stType->stCallbacks, p_stCallbacks);
}

void SND_fn_vSetObjectTypeInfoFunction(int32_t lType, SND_tdpfnObjectInfo pfnInfo)
{
    if (tdstSndObjectType* p_stType = fn_pType(lType)) p_stType->pfnInfo = pfnInfo;
}

void SND_fn_vSetObjectTypeRollOffFunction(int32_t lType, SND_tdpfnObjectRollOff pfnRollOff)
{
    if (tdstSndObjectType* p_stType = fn_pType(lType)) p_stType->pfnRollOff = pfnRollOff;
}

void SND_fn_vGetObjectInfo(int32_t lObject, int32_t lType, char* szText, int32_t lSize)
{
    if (!szText || lSize <= 0) return;
    tdstSndObjectType* p_stType = fn_pType(lType);
    if (p_stType && p_stType->pfnInfo) p_stType->pfnInfo(lObject, szText, lSize);
    else std::snprintf(szText, size_t(lSize), "%s", "no info");
}

int32_t SND_fn_lGetTypeSwitchValue(int32_t lType, int32_t lObject, const tdstSndResource* p_stSwitch)
{
    return fn_stCallbacks(lType).pfnSwitchValue(lObject, fn_lGetS32(p_stSwitch->a_ucDescription, 36));
}

void SND_fn_vSetLastEventOfType(int32_t lType, tdstSndBinEvent* p_stEvent)
{
    if (tdstSndObjectType* p_stType = fn_pType(lType)) p_stType->p_stLastEvent = p_stEvent;
}

tdstSndBinEvent* SND_fn_pGetLastEventOfType(int32_t lType)
{
    tdstSndObjectType* p_stType = fn_pType(lType);
    return p_stType ? p_stType->p_stLastEvent : nullptr;
}

int32_t SND_fn_lGetObjectTypeCount() { return g_lTypeCount; }

void SND_fn_vSetTypeVolume(int32_t lType, int32_t lVolume)
{
    tdstSndObjectType* p_stType = fn_pType(lType);
    if (!p_stType) return;
    p_stType->lTypeVolume = fn_lVolume0To127(lVolume);
    fn_vForgetObjectVolumes(*p_stType);
}

void SND_fn_vSetObjectVolume(int32_t lObject, int32_t lType, int32_t lVolume)
{
    tdstSndObjectType* p_stType = fn_pType(lType);
    if (!p_stType) return;
    tdstSndObjectVolume* p_stEntry = fn_pFindObjectVolume(*p_stType, lObject);
    lVolume = fn_lVolume0To127(lVolume);
    if (lVolume == 127) {
        if (p_stEntry) fn_vRemoveObjectVolume(*p_stType, p_stEntry);
        return;
    }
    if (!p_stEntry) {
        p_stEntry = static_cast<tdstSndObjectVolume*>(SND_fn_pvMallocSnd(sizeof(tdstSndObjectVolume)));
        if (!p_stEntry) {
            SND_fn_vDisplayError(E_uwSndDataMemory, nullptr);
            return;
        }
        *p_stEntry = {};
        p_stEntry->lObject = lObject;
        p_stEntry->p_stPrevious = p_stType->p_stLastVolume;
        if (p_stType->p_stLastVolume) p_stType->p_stLastVolume->p_stNext = p_stEntry;
        else p_stType->p_stFirstVolume = p_stEntry;
        p_stType->p_stLastVolume = p_stEntry;
        p_stType->lVolumeCount++;
    }
    p_stEntry->lVolume = lVolume;
}

int32_t SND_fn_lGetTypeVolume(int32_t lType)
{
    tdstSndObjectType* p_stType = fn_pType(lType);
    return p_stType ? p_stType->lTypeVolume : 127;
}

int32_t SND_fn_lGetObjectVolume(int32_t lObject, int32_t lType)
{
    tdstSndObjectType* p_stType = fn_pType(lType);
    tdstSndObjectVolume* p_stEntry = p_stType ? fn_pFindObjectVolume(*p_stType, lObject) : nullptr;
    return p_stEntry ? p_stEntry->lVolume : 127;
}

void SND_fn_vSetObjectVolumeInType(int32_t lObject, int32_t lType, int32_t lVolume)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    SND_fn_vSetObjectVolume(lObject, lType, lVolume);
    SND_fn_vUpdateSound3D();
}

void SND_fn_vResetObjectVolumeInType(int32_t lObject, int32_t lType) { SND_fn_vSetObjectVolumeInType(lObject, lType, 127); }

void SND_fn_vSetTypeVolumeEx(int32_t lType, int32_t lVolume)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    SND_fn_vSetTypeVolume(lType, lVolume);
    SND_fn_vUpdateSound3D();
}

void SND_fn_vResetTypeVolume(int32_t lType) { SND_fn_vSetTypeVolumeEx(lType, 127); }

void SND_fn_vSetOtherTypesVolume(int32_t lType, int32_t lVolume)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    fn_vSetTypeVolumeWhere(fn_bOtherType, lType, lVolume);
    SND_fn_vUpdateSound3D();
}

void SND_fn_vResetOtherTypesVolume(int32_t lType) { SND_fn_vSetOtherTypesVolume(lType, 127); }

void SND_fn_vSetAllTypesVolume(int32_t lVolume)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    fn_vSetTypeVolumeWhere(fn_bAnyType, 0, lVolume);
    SND_fn_vUpdateSound3D();
}

void SND_fn_vResetAllTypesVolume() { SND_fn_vSetAllTypesVolume(127); }

// ---- volume lines ---------------------------------------------------------

tdstSndVolumeLine* SND_fn_hCreateVolumeLine()
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    auto* p_stLine = static_cast<tdstSndVolumeLine*>(SND_fn_pvMallocSnd(sizeof(tdstSndVolumeLine)));
    if (!p_stLine) {
        SND_fn_vDisplayError(E_uwSndDataMemory, nullptr);
        return nullptr;
    }
    if (g_lLineCount == 0) g_p_stFirstLine = g_p_stLastLine = nullptr;
    *p_stLine = {};
    p_stLine->lVolume = 127;
    p_stLine->p_stPrevious = g_p_stLastLine;
    if (g_p_stLastLine) g_p_stLastLine->p_stNext = p_stLine;
    else g_p_stFirstLine = p_stLine;
    g_p_stLastLine = p_stLine;
    g_lLineCount++;
    dbgSND_fn_vAddVolumeLine(uintptr_t(p_stLine));
    return p_stLine;
}

uint8_t SND_fn_ucGetVolumeLine(const tdstSndVolumeLine* p_stLine)
{
    return p_stLine ? uint8_t(p_stLine->lVolume & 0xFF) : 127;
}

void SND_fn_vSetVolumeLine(tdstSndVolumeLine* p_stLine, int32_t lVolume)
{
    if (!p_stLine) return;
    p_stLine->lVolume = lVolume;
    dbgSND_fn_vSetVolumeLine(uintptr_t(p_stLine), uintptr_t(lVolume));
    SND_fn_vRefreshVolumeLine(p_stLine);
}

void SND_fn_vRefreshVolumeLine(tdstSndVolumeLine* p_stLine)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    if (!SND_fn_bIsSoundLibraryReady()) return;
    for (tdstSndActiveSound* p = g_p_stFirstSound; p;) {
        tdstSndActiveSound* p_stNext = p->p_stNext;
        tdstSndObjectType* p_stType = fn_pType(p->lType);
        if (!p->lAlive) {
            fn_vUnlinkSound(p);
        } else if (p_stType && p_stType->p_stLine == p_stLine) {
            tdstParamsBuffer uTemplate;
            SND_fn_vGetObjectTemplate(p->lObject, p->lType, &uTemplate.st);
            if (!fn_bResend(p, &uTemplate.st)) fn_vUnlinkSound(p);
        }
        p = p_stNext;
    }
}

// ---- microphones ----------------------------------------------------------

tdstSndMicrophone* SND_fn_hCreateMicrophone()
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    if (g_lMicroCount >= C_iSndMaxMicrophones) {
        SND_fn_vDisplayError(E_uwSndApiSystem, "Too many microphone");
        return C_hSndNoMicrophone;
    }
    auto* p_stMicro = static_cast<tdstSndMicrophone*>(SND_fn_pvMallocSnd(sizeof(tdstSndMicrophone)));
    if (!p_stMicro) {
        SND_fn_vDisplayError(E_uwSndDataMemory, nullptr);
        return C_hSndNoMicrophone;
    }
    *p_stMicro = {};
    p_stMicro->p_stPrevious = g_p_stLastMicro;
    if (g_p_stLastMicro) g_p_stLastMicro->p_stNext = p_stMicro;
    else g_p_stFirstMicro = p_stMicro;
    g_p_stLastMicro = p_stMicro;
    g_lMicroCount++;
    p_stMicro->lDriverHandle = SND_fn_lCreateMicroSxd(uintptr_t(p_stMicro));
    dbgSND_fn_vAddMicro(uintptr_t(p_stMicro));
    return p_stMicro;
}

void SND_fn_vDestroyMicrophone(tdstSndMicrophone* p_stMicrophone)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    tdstSndMicrophone* p = g_p_stFirstMicro;
    while (p && p != p_stMicrophone) p = p->p_stNext;
    if (!p) return; // not one of ours
    if (p->p_stPrevious) p->p_stPrevious->p_stNext = p->p_stNext;
    else g_p_stFirstMicro = p->p_stNext;
    if (p->p_stNext) p->p_stNext->p_stPrevious = p->p_stPrevious;
    else g_p_stLastMicro = p->p_stPrevious;
    g_lMicroCount--;
    SND_fn_vDestroyMicroSxd(p->lDriverHandle);
    dbgSND_fn_vKillMicro(uintptr_t(p));
    SND_fn_vFreeSnd(p);
}

void SND_fn_vDestroyAllMicrophones()
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    while (g_p_stFirstMicro) SND_fn_vDestroyMicrophone(g_p_stFirstMicro);
    g_lMicroCount = 0;
}

void SND_fn_vSetMicrophoneCallbacks(const tdstSndMicroCallbacks* p_stCallbacks)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    // Every slot but the last is called each frame: a missing one keeps its default.
    auto fn_pfnOr = [](SND_tdpfnMicroReal pfnGiven, SND_tdpfnMicroReal pfnDefault) {
        return pfnGiven ? pfnGiven : pfnDefault;
    };
    const tdstSndMicroCallbacks& stFrom = p_stCallbacks ? *p_stCallbacks : k_stDefaultMicroCallbacks;
    for (int i = 0; i < 3; ++i) {
        g_stMicroCallbacks.a_pfnPosition[i] = fn_pfnOr(stFrom.a_pfnPosition[i], k_stDefaultMicroCallbacks.a_pfnPosition[i]);
        g_stMicroCallbacks.a_pfnSpeed[i] = fn_pfnOr(stFrom.a_pfnSpeed[i], k_stDefaultMicroCallbacks.a_pfnSpeed[i]);
        g_stMicroCallbacks.a_pfnFront[i] = fn_pfnOr(stFrom.a_pfnFront[i], k_stDefaultMicroCallbacks.a_pfnFront[i]);
        g_stMicroCallbacks.a_pfnUp[i] = fn_pfnOr(stFrom.a_pfnUp[i], k_stDefaultMicroCallbacks.a_pfnUp[i]);
    }
    g_stMicroCallbacks.pfnUnused = fn_pfnOr(stFrom.pfnUnused, k_stDefaultMicroCallbacks.pfnUnused);
}

void SND_fn_vSetDopplerOnObjects(SndReal rFactor)
{
    g_bDoppler = rFactor != 0;
    SND_fn_vSetDopplerFactorAll(rFactor);
}

int32_t SND_fn_lGetMicrophoneCount() { return g_lMicroCount; }

// ---- parameters -----------------------------------------------------------

void SND_fn_vGetObjectTemplate(int32_t lObject, int32_t lType, tdstSnd3DParams* p_stRecord)
{
    std::memset(p_stRecord, 0, SND_fn_ulParamsSize(g_lMicroCount));
    const tdstSndObjectTypeCallbacks& stCallbacks = fn_stCallbacks(lType);
    p_stRecord->rPitch = C_rOne;
    p_stRecord->ucVolume = 127;
    p_stRecord->ucPan = 64;
    if (lObject == C_lSndNoObject) {
        p_stRecord->ucFlags = C_ucSnd3DPanGiven | C_ucSnd3DNoDoppler;
    } else {
        for (int i = 0; i < 3; ++i) {
            p_stRecord->a_rPosition[i] = stCallbacks.a_pfnPosition[i](lObject);
            p_stRecord->a_rSpeed[i] = stCallbacks.a_pfnSpeed[i](lObject);
        }
        p_stRecord->ucObjectFlag = stCallbacks.pfnFlag(lObject);
        if (!g_bDoppler) p_stRecord->ucFlags |= C_ucSnd3DNoDoppler;
    }
    p_stRecord->lMicroCount = g_lMicroCount;
    int32_t* p_lMicro = SND_fn_pGetParamsMicroEntries(p_stRecord);
    for (tdstSndMicrophone* p = g_p_stFirstMicro; p; p = p->p_stNext, p_lMicro += 2) {
        p_lMicro[0] = p->lDriverHandle;
        p_lMicro[1] = lObject == C_lSndNoObject ? 1 : (stCallbacks.pfnAudible(lObject, p->lDriverHandle) ? 1 : 0);
    }
    tdstSndObjectType* p_stType = fn_pType(lType);
    tdstSndRollOff stPair{};
    if (p_stType && p_stType->pfnRollOff && p_stType->pfnRollOff(lObject, &stPair, p_stRecord)) {
        int32_t* p_lPair = SND_fn_pGetParamsRollOff(p_stRecord);
        p_lPair[0] = stPair.rNear;
        p_lPair[1] = stPair.rMax;
        p_stRecord->ucFlags |= C_ucSnd3DRollOff;
    }
    int32_t* p_lOwner = SND_fn_pGetParamsOwner(p_stRecord);
    p_lOwner[0] = lType;
    p_lOwner[1] = lObject;
    p_stRecord->ucFlags |= C_ucSnd3DOwner;
    dbgSND_fn_vSetPosObject(uintptr_t(lObject), uintptr_t(p_stRecord));
}

namespace {

void fn_vComputeParams(int32_t lObject, int32_t lType, const tdstSndBinEvent& stFields, tdstSndBinEvent* p_stNamed,
                       tdstSnd3DParams* p_stOutput, SndReal rPitchVariation, const tdstSnd3DParams* p_stTemplate)
{
    const tdstSndBinEvent* p_stEvent = &stFields;
    std::memcpy(p_stOutput, p_stTemplate, SND_fn_ulParamsSize(p_stTemplate->lMicroCount));
    tdstSndObjectType* p_stType = fn_pType(lType);
    int32_t lVolume = 127;
    if (p_stType && p_stType->p_stLine) {
        lVolume = SND_fn_ucGetVolumeLine(p_stType->p_stLine);
        p_stOutput->ucFlags |= C_ucSnd3DVolumeGiven;
    }
    if (p_stType && p_stType->lTypeVolume != 127) {
        lVolume = (lVolume * p_stType->lTypeVolume) >> 7;
        p_stOutput->ucFlags |= C_ucSnd3DVolumeGiven;
    } else if (tdstSndObjectVolume* p_stEntry = p_stType ? fn_pFindObjectVolume(*p_stType, lObject) : nullptr) {
        lVolume = (lVolume * p_stEntry->lVolume) >> 7;
        p_stOutput->ucFlags |= C_ucSnd3DVolumeGiven;
    }
    p_stOutput->rPitch = rPitchVariation;

    // The object drives pitch, volume or pan through slope-and-offset pairs.
    SndReal a_rSlope[3] = {}, a_rOffset[3] = {};
    bool a_bDriven[3] = {};
    if (p_stEvent->lKind >= 6 && p_stEvent->lKind <= 8) {
        int i = p_stEvent->lKind - 6;
        a_bDriven[i] = true;
        a_rSlope[i] = p_stEvent->lParam12;
        a_rOffset[i] = p_stEvent->lParam16;
    } else if (p_stEvent->lKind == 10) {
        const SndRealTwin a_tPairs[3] = {p_stEvent->lParam12, p_stEvent->lParam16, p_stEvent->lParam20};
        for (int i = 0; i < 3; ++i) {
            a_bDriven[i] = a_tPairs[i] != 0;
            if (a_bDriven[i]) SND_fn_vSndRealTwinToSndReal(a_tPairs[i], &a_rSlope[i], &a_rOffset[i]);
        }
    }
    if (a_bDriven[0] || a_bDriven[1] || a_bDriven[2]) {
        SndReal rPitch = C_rOne, rVolume = C_rOne, rPan = C_rOne;
        fn_stCallbacks(lType).pfnFactors(lObject, p_stNamed, a_bDriven[0] ? &rPitch : nullptr,
                                         a_bDriven[2] ? &rPan : nullptr, a_bDriven[1] ? &rVolume : nullptr);
        if (a_bDriven[0])
            p_stOutput->rPitch = SND_fn_rMulRealRealSnd(
                p_stOutput->rPitch, fn_lHold32(int64_t(SND_fn_rMulRealRealSnd(rPitch, a_rSlope[0])) + a_rOffset[0]));
        if (a_bDriven[1]) {
            int64_t v = (int64_t(SND_fn_rMulRealRealSnd(rVolume, a_rSlope[1])) + a_rOffset[1]) >> 16;
            bool bGiven = p_stOutput->ucFlags & C_ucSnd3DVolumeGiven;
            if (v < 0) lVolume = 0;
            else if (v <= 127) lVolume = bGiven ? int32_t(lVolume * v / 128) : int32_t(v);
            else if (!bGiven) lVolume = 127;
            p_stOutput->ucFlags |= C_ucSnd3DVolumeGiven;
        }
        if (a_bDriven[2]) {
            int64_t lPan = (int64_t(SND_fn_rMulRealRealSnd(rPan, a_rSlope[2])) + a_rOffset[2]) >> 16;
            p_stOutput->ucPan = uint8_t(lPan < 0 ? 0 : (lPan > 127 ? 127 : lPan));
            p_stOutput->ucFlags |= C_ucSnd3DPanGiven;
        }
    }
    p_stOutput->ucVolume = uint8_t(lVolume);
}

} // namespace

void SND_fn_vComputeSoundParams(int32_t lObject, int32_t lType, const tdstSndBinEvent* p_stEvent,
                                tdstSnd3DParams* p_stOutput, SndReal rPitchVariation,
                                const tdstSnd3DParams* p_stTemplate)
{
    fn_vComputeParams(lObject, lType, *p_stEvent, const_cast<tdstSndBinEvent*>(p_stEvent), p_stOutput, rPitchVariation,
                      p_stTemplate);
}

SndReal SND_fn_rGetPitchVariation(const tdstSndBinEvent* p_stEvent)
{
    SndReal r = 0;
    if (p_stEvent->lKind == 1) r = p_stEvent->lParam12;
    else if (p_stEvent->lKind >= 6 && p_stEvent->lKind <= 8) r = p_stEvent->lParam20;
    if (r == 0) return C_rOne;
    // The draw spans 2r, which must stay within 32 bits.
    constexpr SndReal C_rLargest = 0x3FFFFFFF;
    r = r > C_rLargest ? C_rLargest : (r < -C_rLargest ? -C_rLargest : r);
    return fn_lHold32(int64_t(C_rOne) + SND_fn_rRandomSnd(2 * r) - r);
}

// ---- requests -------------------------------------------------------------

namespace {

int32_t fn_lRequest(int32_t lObject, int32_t lType, tdstSndBinEvent* p_stEvent, int32_t lContext,
                    SND_tdpfnEndCallback pfnEnd, int iDepth)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    if (!SND_fn_bIsSoundLibraryReady()) return -2;
    int32_t lSoundId = fn_lTakeSoundId();
    bool bFailed = false;
    bool bAttached = false;
    tdstSndResource* p_stPlayed = nullptr;
    tdstSndActiveSound* p_stRecord = nullptr;
    auto fn_bSameObject = [&](const tdstSndActiveSound& s) { return s.lObject == lObject && s.lType == lType; };
    switch (p_stEvent->lKind) {
    case 2: case 4: {
        tdstSndBinEvent* p_stToStop = fn_pEventToStop(p_stEvent);
        fn_vKillSoundsWhere([&](const tdstSndActiveSound& s) { return fn_bSameObject(s) && s.p_stEvent == p_stToStop; },
                            false);
        if (p_stEvent->lKind == 2) break;
        tdstSndBinEvent* p_stChained = SND_fn_pGetBinEvent(p_stEvent->lParam12);
        if (!p_stChained || iDepth >= C_iSndMaxEventChain) {
            bFailed = true;
        } else {
            lSoundId = fn_lRequest(lObject, lType, p_stChained, lContext, pfnEnd, iDepth + 1);
            bFailed = lSoundId == -2;
        }
        bAttached = true;
        break;
    }
    case 3:
        fn_vKillSoundsWhere(fn_bSameObject, false);
        break;
    case 9:
        SND_fn_vSetEffectSxd(p_stEvent->lParam8);
        break;
    case 11:
        if (p_stEvent->lParam8 != 0) SND_fn_vSetTypeVolume(lType, p_stEvent->lParam12);
        else SND_fn_vSetObjectVolume(lObject, lType, p_stEvent->lParam12);
        SND_fn_vUpdateSound3D();
        break;
    case 1: case 6: case 7: case 8: case 10: {
        p_stRecord = fn_pAllocateSound();
        tdstSndResource* p_stResource = p_stRecord ? fn_pEventResource(p_stEvent) : nullptr;
        if (!p_stResource) {
            if (p_stRecord) *p_stRecord = {};
            p_stRecord = nullptr;
            bFailed = true;
            break;
        }
        tdstParamsBuffer uTemplate, uParams;
        SndReal rVariation = SND_fn_rGetPitchVariation(p_stEvent);
        SND_fn_vGetObjectTemplate(lObject, lType, &uTemplate.st);
        SND_fn_vComputeSoundParams(lObject, lType, p_stEvent, &uParams.st, rVariation, &uTemplate.st);
        int32_t lVoice = SND_fn_lPlayResource(p_stResource, &uParams.st, lContext, pfnEnd, uintptr_t(uint32_t(lSoundId)),
                                              &p_stRecord->lAlive);
        if (lVoice == -1) {
            *p_stRecord = {};
            p_stRecord = nullptr;
            bFailed = true;
            break;
        }
        fn_vKillSoundsWhere([&](const tdstSndActiveSound& s) { return !s.lAlive || s.lVoice == lVoice; }, false);
        // Those unlinked above no longer own anything; the new record does.
        p_stRecord->lObject = lObject;
        p_stRecord->lType = lType;
        p_stRecord->lContext = lContext;
        p_stRecord->lVoice = lVoice;
        p_stRecord->p_stEvent = p_stEvent;
        p_stRecord->stEvent = *p_stEvent;
        p_stRecord->p_stResource = p_stResource;
        p_stRecord->lAlive = 1;
        p_stRecord->rPitchVariation = rVariation;
        p_stRecord->lSoundId = lSoundId;
        fn_vLinkSound(p_stRecord);
        dbgSND_fn_vAddEventToObject(uintptr_t(p_stEvent), uintptr_t(lObject), uintptr_t(lType), uintptr_t(p_stRecord));
        bAttached = pfnEnd != nullptr;
        // The member a switch or random resource played: the random one is
        // reported as drawn, not drawn again.
        p_stPlayed = p_stResource->ulType == 10  ? SND_fn_pGetLastRandomMember(p_stResource)
                     : p_stResource->ulType == 8 ? SND_fn_pChooseSwitchMember(p_stResource, &uParams.st)
                                                 : p_stResource;
        break;
    }
    default: // 5 and anything unknown
        SND_fn_vDisplayError(E_uwSndInvalidEventType, nullptr);
        bFailed = true;
        break;
    }
    if (p_stRecord)
        dbgSND_fn_vAddHistoric(uintptr_t(p_stEvent), uintptr_t(lObject), uintptr_t(lType), uintptr_t(p_stRecord),
                               uintptr_t(p_stPlayed));
    SND_fn_vSetLastEventOfType(lType, p_stEvent);
    if (bFailed) return -2;
    if (pfnEnd && !bAttached) return -1;
    return lSoundId;
}

} // namespace

int32_t SND_fn_lRequestEventOnObject(int32_t lObject, int32_t lType, tdstSndBinEvent* p_stEvent, int32_t lContext,
                                     SND_tdpfnEndCallback pfnEnd)
{
    if (!p_stEvent) return -2;
    return fn_lRequest(lObject, lType, p_stEvent, lContext, pfnEnd, 0);
}

void SND_fn_vUpdateSound3D()
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    if (!SND_fn_bIsSoundLibraryReady()) return;
    fn_vUpdateMicrophones();
    fn_vUpdateSounds();
    SND_fn_vSynchroSxd();
    SND_fn_vSynchroCD();
    SND_fn_vSynchroMidi();
}

int32_t SND_fn_lGetSoundPosition(int32_t lSoundId)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    tdstSndActiveSound* p_stSound = fn_pFindSound(lSoundId);
    if (!p_stSound || !p_stSound->lAlive) return -2;
    return SND_fn_lGetVoicePosition(p_stSound->lVoice);
}

int32_t SND_fn_lGetSoundLength(int32_t lSoundId)
{
    tdstSndActiveSound* p_stSound = fn_pFindSound(lSoundId);
    if (!p_stSound || !p_stSound->lAlive) return -1;
    return SND_fn_lGetVoiceLength(p_stSound->lVoice);
}

void SND_fn_vStopObjectSounds(int32_t lObject, int32_t lType)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    fn_vKillSoundsWhere([&](const tdstSndActiveSound& s) { return s.lObject == lObject && s.lType == lType; }, false);
    SND_fn_vSetObjectVolume(lObject, lType, 127);
}

void SND_fn_vStopObjectSoundsAllTypes(int32_t lObject)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    fn_vKillSoundsWhere([&](const tdstSndActiveSound& s) { return s.lObject == lObject; }, false);
    for (int32_t i = 0; i < g_lTypeCount; ++i) SND_fn_vSetObjectVolume(lObject, i, 127);
}

void SND_fn_vStopAllSoundsOfType(int32_t lType)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    fn_vKillSoundsWhere([&](const tdstSndActiveSound& s) { return s.lType == lType; }, true);
    SND_fn_vSetTypeVolume(lType, 127);
}

void SND_fn_vStopSoundsOfOtherTypes(int32_t lType)
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    fn_vKillSoundsWhere([&](const tdstSndActiveSound& s) { return s.lType != lType; }, true);
}

void SND_fn_vStopAllSounds()
{
    SND_tdstEngineLock stLock("sound3d", __LINE__);
    fn_vKillSoundsWhere([](const tdstSndActiveSound&) { return true; }, true);
    for (int32_t i = 0; i < g_lTypeCount; ++i) SND_fn_vSetTypeVolume(i, 127);
}

// ---- start and close ------------------------------------------------------

void SND_fn_vInitSound3D()
{
    SND_fn_vDesInitSound3D();
    SND_fn_lRegisterObjectType(nullptr, nullptr);
    g_ulNextSoundId = w32::fn_stGetHostFacts().ulFirstSoundId;
}

namespace {

// Frees every list without touching a voice and puts the settings back.
void fn_vFreeAll()
{
    for (int32_t i = 0; i < g_lTypeCount; ++i) fn_vForgetObjectVolumes(g_a_stTypes[i]);
    SND_fn_vFreeSnd(g_a_stTypes);
    g_a_stTypes = nullptr;
    g_lTypeCount = 0;
    while (g_p_stFirstLine) {
        tdstSndVolumeLine* p_stNext = g_p_stFirstLine->p_stNext;
        dbgSND_fn_vKillVolumeLine(uintptr_t(g_p_stFirstLine));
        SND_fn_vFreeSnd(g_p_stFirstLine);
        g_p_stFirstLine = p_stNext;
    }
    g_p_stLastLine = nullptr;
    g_lLineCount = 0;
    // Microphones are destroyed by the close before it takes the lock.
    for (tdstSndMicrophone* p = g_p_stFirstMicro; p;) {
        tdstSndMicrophone* p_stNext = p->p_stNext;
        SND_fn_vFreeSnd(p);
        p = p_stNext;
    }
    g_p_stFirstMicro = g_p_stLastMicro = nullptr;
    g_lMicroCount = 0;
    for (tdstSndActiveSound& stSound : g_a_stSoundPool) stSound = {};
    g_p_stFirstSound = g_p_stLastSound = nullptr;
    g_lSoundCount = 0;
    g_stMicroCallbacks = k_stDefaultMicroCallbacks;
    g_bDoppler = true;
    g_ulNextSoundId = 1;
}

} // namespace

void SND_fn_vDesInitSound3D()
{
    for (tdstSndActiveSound* p = g_p_stFirstSound; p;) {
        tdstSndActiveSound* p_stNext = p->p_stNext;
        fn_vKillSound(p, true);
        p = p_stNext;
    }
    fn_vFreeAll();
}

int32_t SND_fn_lGetActiveSounds(tdstSndActiveSoundView* a_stViews, int32_t lMax)
{
    int32_t lCount = 0;
    for (tdstSndActiveSound* p = g_p_stFirstSound; p; p = p->p_stNext, ++lCount)
        if (lCount < lMax) a_stViews[lCount] = {p->lObject, p->lType, p->lSoundId, p->lVoice};
    return lCount;
}

