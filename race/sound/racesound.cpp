// race/sound/racesound.cpp — a race's sounds and the engine voices; see racesound.h.
#include "racesound.h"

#include "gamesound.h"
#include "gamesound_internal.h"
#include "racesndtables.h"
#include "soundoptions.h"

#include "carbhv.h"
#include "cargraphic.h"
#include "datapath.h"
#include "fatal.h"
#include "racedata.h"
#include "sndbank.h"
#include "sndexport.h"
#include "sndfile.h"
#include "sndlib.h"
#include "sound3d.h"
#include "camera.h"
#include "sndobj.h"
#include "win32.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Loads a race's sounds, updates them each frame, unloads them, and limits which cars may be
// heard. fn_vLoadRaceSounds registers the folders, loads the banks and then turns event
// identifiers into pointers, which fn_vUnloadRaceSounds drops again. fn_vUpdateRaceSounds measures
// each car's distance from the viewed one and gives a fixed list of engine voices to the nearest;
// fn_lPlayCarSoundIfAudible consults that list. An event identifier has its bank in the high half
// and its index in the low half. Event requests are dropped while g_lSndResult is -1.
int32_t g_a_pstMainCarSoundEvents[k_lCarSoundEvents];
int32_t g_a_pstOtherCarSoundEvents[k_lCarSoundEvents];
int32_t g_lMainCarSoundBank = -1, g_lOtherCarSoundBank = -1;
int32_t g_lTrackSoundBank = -1;
tdstSndBinEvent* g_a_p_stTrackSoundEvents[k_lTrackSoundEvents];
tdstRaceSoundSetup g_stRaceSoundSetup = {"", "", false, "", -1, {}};
int16_t g_a_wTrackSoundParameters[10];
int32_t g_lSndVoiceCount = 0;
int32_t g_lSndDistSatur = -1, g_lSndDistBack = -1;
tdstEngineVoice g_a_stEngineVoices[k_lMaxEngineVoices];
int32_t g_lNbEngineVoices = 0;
int32_t g_lEngineVoiceLimit = k_lMaxEngineVoices;

namespace {
// One pointer for each track sound point, in the same order; null where the lookup found no event.
std::vector<tdstSndBinEvent*> g_a_p_stLocalisedEvents;
} // namespace

// An entry outside the table gives null, which the beacon handler in shortcuts.cpp takes as
// nothing to play. The negative test must come before the conversion to size_t.
tdstSndBinEvent* fn_p_stLocalisedSoundEvent(int32_t lEntry)
{
    return lEntry >= 0 && size_t(lEntry) < g_a_p_stLocalisedEvents.size() ? g_a_p_stLocalisedEvents[size_t(lEntry)]
                                                                          : nullptr;
}

int32_t fn_llClampToInt32(int64_t ll)
{
    return ll > INT32_MAX ? INT32_MAX : ll < INT32_MIN ? INT32_MIN : int32_t(ll);
}

namespace {

// The subtraction is meaningful only for a pointer into g_a_stJoueurs; null gives -1.
int32_t fn_lParticipantIndex(const tdstJoueur* p_stPlayer)
{
    return p_stPlayer ? int32_t(p_stPlayer - g_a_stJoueurs) : -1;
}

int32_t fn_lFindEngineVoice(const tdstJoueur* p_stPlayer)
{
    for (int32_t i = 0; i < g_lNbEngineVoices; ++i)
        if (g_a_stEngineVoices[i].p_stPlayer == p_stPlayer) return i;
    return -1;
}

// Does nothing without a behaviour, a sound list or a started library. The participant's index
// goes into the object identifier, from which the callbacks in gamesound.cpp find the car again
// for place and pitch.
void fn_vRequestEngine(tdstJoueur* p_stPlayer)
{
    const tdstCarBehaviour* p_stB = p_stPlayer->p_stCarBehaviour;
    if (!p_stB || !p_stB->p_stCarSounds) return;
    if (g_lSndResult == -1) return;
    tdstSndBinEvent* p_stEvent = SND_fn_pGetBinEvent(p_stB->p_stCarSounds[k_lEngineSoundEntry]);
    if (p_stEvent)
        SND_fn_lRequestEventOnObject(SNDOBJ_CAR | fn_lParticipantIndex(p_stPlayer), g_lSndTypeCar, p_stEvent, 0,
                                     nullptr);
}

} // namespace

// Sum of the three axis differences, not the straight line: offsets of 3, 4 and 0 give 7, not 5.
// The work is done in 64 bits because even one difference can overflow 32, and the sum is capped.
int32_t fn_lEngineVoiceDistance(const tdstVector3D& stA, const tdstVector3D& stB)
{
    const int64_t ll = std::llabs(int64_t(stA.x) - stB.x) + std::llabs(int64_t(stA.y) - stB.y) +
                       std::llabs(int64_t(stA.z) - stB.z);
    return ll > INT32_MAX ? INT32_MAX : int32_t(ll);
}

// Only the count goes back to 0: the limit stays and no sound is stopped.
void fn_vResetEngineVoices() { g_lNbEngineVoices = 0; }

void fn_vClearEngineVoices()
{
    for (tdstEngineVoice& st : g_a_stEngineVoices) st = {};
    g_lNbEngineVoices = 0;
    g_lEngineVoiceLimit = k_lMaxEngineVoices;
}

bool fn_bRemoveEngineVoice(tdstJoueur* p_stPlayer)
{
    const int32_t i = fn_lFindEngineVoice(p_stPlayer);
    if (i < 0) return false;
    // Closes the gap without changing the order, which matters because fn_bCarHasEngineVoice
    // counts from the front of the list.
    for (int32_t j = i; j + 1 < g_lNbEngineVoices; ++j) g_a_stEngineVoices[j] = g_a_stEngineVoices[j + 1];
    --g_lNbEngineVoices;
    fn_vStopCarSounds(p_stPlayer);
    return true;
}

// False means that the participant has no voice, which tells fn_vUpdateEngineVoices to offer it
// one.
bool fn_bSetEngineVoiceDistance(tdstJoueur* p_stPlayer, int32_t lDistance)
{
    const int32_t i = fn_lFindEngineVoice(p_stPlayer);
    if (i < 0) return false;
    g_a_stEngineVoices[i].lDistance = lDistance;
    return true;
}

// Takes a free entry if there is one, else the entry of the farthest voice that is no nearer than
// the newcomer. Callers must first check that the participant is not listed, as duplicates are not
// looked for here.
bool fn_bAddEngineVoice(tdstJoueur* p_stPlayer, int32_t lDistance)
{
    if (g_lNbEngineVoices < k_lMaxEngineVoices) {
        g_a_stEngineVoices[g_lNbEngineVoices++] = {p_stPlayer, lDistance, false};
        fn_vRequestEngine(p_stPlayer);
        return true;
    }
    int32_t lFar = -1;
    // With voices at 50, 90 and 70 and a newcomer at 60, those at 90 and 70 qualify and the one at
    // 90 is replaced. Between equal distances the earlier entry is chosen.
    for (int32_t i = 0; i < g_lNbEngineVoices; ++i)
        if (g_a_stEngineVoices[i].lDistance >= lDistance &&
            (lFar < 0 || g_a_stEngineVoices[i].lDistance > g_a_stEngineVoices[lFar].lDistance))
            lFar = i;
    // Every voice is nearer than the newcomer, so the list stays as it is.
    if (lFar < 0) return false;
    // The old car is silenced before its entry is overwritten, since the entry holds the pointer
    // needed to do it.
    fn_vStopCarSounds(g_a_stEngineVoices[lFar].p_stPlayer);
    g_a_stEngineVoices[lFar] = {p_stPlayer, lDistance, false};
    fn_vRequestEngine(p_stPlayer);
    return true;
}

void fn_vPauseFarEngineVoices()
{
    for (int32_t i = 0; i < g_lNbEngineVoices; ++i) {
        tdstEngineVoice& st = g_a_stEngineVoices[i];
        // The flag makes the stop happen once, on the pass that finds the distance beyond the
        // range. A distance equal to the range still counts as inside.
        if (st.bInRange && st.lDistance > k_lEngineVoiceRange) {
            fn_vStopCarSounds(st.p_stPlayer);
            st.bInRange = false;
        } else if (!st.bInRange && st.lDistance <= k_lEngineVoiceRange) {
            st.bInRange = true;
        }
    }
}

// Looks at the first g_lEngineVoiceLimit entries at most, so a car can hold a voice and still be
// refused here; fn_bIsEngineVoiceCar searches the whole list. The match is on the car's own
// lCarIndex.
bool fn_bCarHasEngineVoice(int32_t lCar)
{
    const int32_t n = g_lEngineVoiceLimit < g_lNbEngineVoices ? g_lEngineVoiceLimit : g_lNbEngineVoices;
    for (int32_t i = 0; i < n; ++i) {
        const tdstJoueur* p = g_a_stEngineVoices[i].p_stPlayer;
        if (p && p->p_stCar && p->p_stCar->lCarIndex == lCar) return true;
    }
    return false;
}

bool fn_bIsEngineVoiceCar(const tdstJoueur* p_stPlayer) { return fn_lFindEngineVoice(p_stPlayer) >= 0; }

void fn_vUpdateEngineVoices(const tdstSndListenerRecord* p_stListener)
{
    tdstJoueur* a_pOffered[k_lMaxCars];
    int32_t a_lDistance[k_lMaxCars];
    int32_t n = 0;
    for (int32_t i = 0; i < k_lMaxCars; ++i) {
        tdstJoueur* p = &g_a_stJoueurs[i];
        if (!p->p_stCar || (p->ulFlags & k_ulParticipantOutOfSimulation)) continue;
        // The viewed car counts as distance 0, so no voice can be nearer and it can replace the
        // farthest one when the list is full.
        const int32_t lD = p == p_stListener->p_stViewed ? 0
                                                         : fn_lEngineVoiceDistance(p->p_stCar->stPosition,
                                                                                   p_stListener->stPosition);
        // Cars that already have a voice get their new distance in this first pass, and the others
        // wait in a_pOffered. Offering them at once would compare them with distances left from
        // the previous frame.
        if (!fn_bSetEngineVoiceDistance(p, lD)) {
            a_pOffered[n] = p;
            a_lDistance[n++] = lD;
        }
    }
    for (int32_t k = 0; k < n; ++k) fn_bAddEngineVoice(a_pOffered[k], a_lDistance[k]);
    fn_vPauseFarEngineVoices();
}

// Returns 0 when nothing was requested: no event, no engine voice for the car, or no started
// library.
int32_t fn_lPlayCarSoundIfAudible(int32_t lCar, int32_t lObject, int32_t lType, tdstSndBinEvent* p_stEvent,
                                  int32_t lContext, SND_tdpfnEndCallback pfnEnd)
{
    if (!p_stEvent || !fn_bCarHasEngineVoice(lCar) || g_lSndResult == -1) return 0;
    return SND_fn_lRequestEventOnObject(lObject, lType, p_stEvent, lContext, pfnEnd);
}

int32_t fn_lRequestSoundId(int32_t lObject, int32_t lType, int32_t lEventId)
{
    // Identifier 0 stands for no event, so unset table entries can be passed in directly.
    if (lEventId == 0 || g_lSndResult == -1) return 0;
    tdstSndBinEvent* p_stEvent = SND_fn_pGetBinEvent(lEventId);
    return p_stEvent ? SND_fn_lRequestEventOnObject(lObject, lType, p_stEvent, 0, nullptr) : 0;
}

int32_t fn_lPlayCarSoundIdIfAudible(int32_t lCar, int32_t lObject, int32_t lType, int32_t lEventId)
{
    if (lEventId == 0 || g_lSndResult == -1) return 0;
    return fn_lPlayCarSoundIfAudible(lCar, lObject, lType, SND_fn_pGetBinEvent(lEventId), 0, nullptr);
}

int32_t fn_lPlayObjectCollisionSound(int32_t lObjectIndex, int32_t lModelIndex)
{
    // The list is null when the track has no event table, and a model beyond its end has no
    // collision sound.
    if (!g_a_lTrackSoundEventList || lModelIndex < 0 || lModelIndex >= g_lNbTrackSoundEventList) return 0;
    return fn_lRequestSoundId(SNDOBJ_COLLIDABLE | (lObjectIndex & 0x0FFFFFFF), g_lSndTypeAmbience,
                              g_a_lTrackSoundEventList[lModelIndex]);
}

namespace {

// The track's (bank, event) pair lPair of its sound parameters as an identifier.
int32_t fn_lTrackPairId(int32_t lPair)
{
    // The casts to uint16_t stop a negative event half from spreading its sign into the bank bits.
    // Bank 3 and event 5 give 0x00030005.
    return int32_t(uint32_t(uint16_t(g_a_wTrackSoundParameters[2 * lPair])) << 16 |
                   uint16_t(g_a_wTrackSoundParameters[2 * lPair + 1]));
}

} // namespace

int32_t fn_lTrackSoundId(eTrackSound eSound)
{
    // Pair 1 is not reachable here: fn_vRequestTimeWarningSound reads it directly. The global
    // sound is the last one that a kind 0 beacon stored.
    switch (eSound) {
    case TRACK_SOUND_CHECKPOINT: return fn_lTrackPairId(0);
    case TRACK_SOUND_RADAR: return fn_lTrackPairId(2);
    case TRACK_SOUND_PRE_RADAR: return fn_lTrackPairId(3);
    case TRACK_SOUND_WRONG_WAY: return fn_lTrackPairId(4);
    case TRACK_SOUND_GLOBAL: return g_lSndGlobalEventId;
    default: return 0;
    }
}

// Obeys the effects mute although the request uses the music type. A return of true means that the
// library gave back a positive value.
bool fn_bRequestTrackSound(eTrackSound eSound)
{
    if (fn_bEffectsMuted()) return false;
    return fn_lRequestSoundId(SNDOBJ_LISTENER, g_lSndTypeMusic, fn_lTrackSoundId(eSound)) > 0;
}

// Unlike fn_bRequestTrackSound, this does not test the mute, and it uses the car type.
void fn_vRequestTimeWarningSound()
{
    fn_lRequestSoundId(SNDOBJ_LISTENER, g_lSndTypeCar, fn_lTrackPairId(1));
}

void fn_vStopCarSounds(tdstJoueur* p_stPlayer)
{
    const int32_t lIndex = fn_lParticipantIndex(p_stPlayer);
    if (lIndex < 0) return;
    // Before the start-up there is nothing to stop (and no lock to take).
    if (g_lSndResult != -1) {
        SND_fn_vStopObjectSounds(SNDOBJ_CAR | lIndex, g_lSndTypeCar);
        SND_fn_vStopObjectSounds(SNDOBJ_CAR | lIndex, g_lSndTypeCarEffect);
    }
    // Clears bits 0x20 and 0x40 and keeps the others, so 0xE5 becomes 0x85. It is done even when
    // the library is not started.
    if (p_stPlayer->p_stCarBehaviour) p_stPlayer->p_stCarBehaviour->ucSoundState &= uint8_t(~0x60);
}

void fn_vStopAllCarSounds()
{
    for (tdstJoueur& st : g_a_stJoueurs)
        if (st.p_stCar) fn_vStopCarSounds(&st);
}

// ---- volume lines -------------------------------------------------------------
void fn_vSetMusicLineVolume(int32_t lVolume) { if (g_p_stSndMusicLine) SND_fn_vSetVolumeLine(g_p_stSndMusicLine, lVolume); }
void fn_vSetCarLineVolume(int32_t lVolume) { if (g_p_stSndCarLine) SND_fn_vSetVolumeLine(g_p_stSndCarLine, lVolume); }
void fn_vSetEffectLineVolume(int32_t lVolume) { if (g_p_stSndEffectLine) SND_fn_vSetVolumeLine(g_p_stSndEffectLine, lVolume); }
// The three getters read 0 before the start-up and after the close, when the lines are null.
int32_t fn_lGetMusicLineVolume() { return g_p_stSndMusicLine ? SND_fn_ucGetVolumeLine(g_p_stSndMusicLine) : 0; }
int32_t fn_lGetCarLineVolume() { return g_p_stSndCarLine ? SND_fn_ucGetVolumeLine(g_p_stSndCarLine) : 0; }
int32_t fn_lGetEffectLineVolume() { return g_p_stSndEffectLine ? SND_fn_ucGetVolumeLine(g_p_stSndEffectLine) : 0; }

void fn_vSetReverseStereoAndUpdate(int32_t lFlag)
{
    SND_fn_vSetReverseStereo(lFlag);
    // Updates at once, without waiting for the next frame's call.
    SND_fn_vUpdateSound3D();
}

// ---- race load, frame, unload -------------------------------------------------
void fn_vReadTrackSoundParameters(const int32_t a_lPacked[5])
{
    // Splits each word into bank and event: 0x00030005 is stored as 3 and 5. fn_lTrackPairId joins
    // them again.
    for (int32_t i = 0; i < 5; ++i) {
        g_a_wTrackSoundParameters[2 * i] = int16_t(uint32_t(a_lPacked[i]) >> 16);
        g_a_wTrackSoundParameters[2 * i + 1] = int16_t(a_lPacked[i] & 0xFFFF);
    }
}

SndBool fn_bTrackRollOff(int32_t, tdstSndRollOff* p_stPair, tdstSnd3DParams*)
{
    // Whole units become 16.16, so 50 is stored as 0x320000. The shift is done on an unsigned
    // value so that a negative distance is not shifted as signed.
    p_stPair->rNear = int32_t(uint32_t(g_lSndDistSatur) << 16);
    p_stPair->rMax = int32_t(uint32_t(g_lSndDistBack) << 16);
    return 1;
}

namespace {

bool fn_bFolderHoldsBanks(const char* szFolder)
{
    char szPattern[700];
    std::snprintf(szPattern, sizeof szPattern, "%s*.bnm", szFolder);
    WIN32_FIND_DATAA stFind;
    HANDLE h = FindFirstFileA(szPattern, &stFind);
    // One matching file is enough, so the search is closed without reading further.
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// "<root>Databin\<kind>\<name>" as a data directory: under the current
// directory when it holds banks, else under the installation.
void fn_vAddSoundFolder(const char* szKind, const char* szName)
{
    char szLocal[600], szInstall[sizeof g_szInstallDir + sizeof szLocal];
    std::snprintf(szLocal, sizeof szLocal, "Databin\\%s\\%s", szKind, szName);
    std::snprintf(szInstall, sizeof szInstall, "%s%s", g_szInstallDir, szLocal);
    SND_fn_vAddDataDirectory(fn_bFolderHoldsBanks(szLocal) ? szLocal : szInstall);
}


} // namespace

namespace {

// One text file: the bank, then lCount indexes; the bank.
int32_t fn_lReadSoundText(const char* szName, int32_t* a_lIds, int32_t lCount)
{
    char szPath[300];
    std::snprintf(szPath, sizeof szPath, "Data\\Sounds\\%s", szName);
    std::string szHost;
    FILE* p = w32::fn_bMapPath(szPath, szHost) ? std::fopen(szHost.c_str(), "r") : nullptr;
    if (!p) fn_vLocalizedFatalError("FILEIO", "OPEN", szPath);
    long lBank = -1;
    // With an unreadable bank of -1 the identifiers below come out negative, and fn_lCarEventEntry
    // skips them.
    if (std::fscanf(p, "%ld", &lBank) != 1) lBank = -1;
    for (int32_t i = 0; i < lCount; ++i) {
        unsigned long ulIndex = 0;
        if (std::fscanf(p, " 0x%lx", &ulIndex) != 1) ulIndex = 0;
        // Bank 12 and index 0x0A give 0x000C000A.
        a_lIds[i] = int32_t((uint32_t(lBank) << 16) | (ulIndex & 0xFFFF));
    }
    std::fclose(p);
    return int32_t(lBank);
}

} // namespace

int32_t fn_lReadCarSoundTextFiles(const char* szCarFile, int32_t a_lIds[k_lCarSoundEvents])
{
    // Entries 0 to 6 come from the common file and 7 to 16 from the car's own, so entry 11 is the
    // fifth index of the car's file. Only the car's bank is returned; the common one survives in
    // the first seven identifiers.
    fn_lReadSoundText("COMONCAR.CFX", a_lIds, 7);
    return fn_lReadSoundText(szCarFile, a_lIds + 7, 10);
}

void fn_vLoadRaceSounds()
{
    // From here the listener follows the viewed car; in menu mode it would stay at the origin.
    g_bSndMenuMode = false;
    SND_fn_vStopObjectSounds(-1, g_lSndTypeMusic);
    SND_fn_vStopObjectSounds(-1, g_lSndTypeAmbience);
    SND_fn_vStopObjectSounds(-1, g_lSndTypeCar);
    SND_fn_vStopObjectSounds(-1, g_lSndTypeCarEffect);

    const tdstRaceSoundSetup stSetup = g_stRaceSoundSetup;
    // The player's car and the other cars.
    char szMainFile[64], szOtherFile[64], szFolder[sizeof stSetup.szMainCarFolder + 1];
    // An empty name or "NULL" in any case falls back to the default sound file.
    std::snprintf(szMainFile, sizeof szMainFile, "%s",
                  stSetup.szMainCarSoundFile[0] && strcasecmp(stSetup.szMainCarSoundFile, "NULL") != 0
                      ? stSetup.szMainCarSoundFile
                      : "solaris.cfx");
    std::snprintf(szFolder, sizeof szFolder, "%s\\", stSetup.szMainCarFolder);
    fn_vAddSoundFolder("Cars", szFolder);
    g_lMainCarSoundBank = fn_vReadCarSoundBanks(g_a_pstMainCarSoundEvents, stSetup.szMainCarFolder);
    // The other cars use the special file if the catalogue has a special car, else the same file
    // as the player's car.
    std::snprintf(szOtherFile, sizeof szOtherFile, "%s", stSetup.bSpecialCarInCatalogue ? "Special.cfx" : szMainFile);
    std::snprintf(szFolder, sizeof szFolder, "%s", szOtherFile);
    // The folder is the file name without its extension: "Special.cfx" gives "Special", and the
    // backslash is added after the banks are read.
    if (char* p = std::strrchr(szFolder, '.')) *p = '\0';
    g_lOtherCarSoundBank = fn_vReadCarSoundBanks(g_a_pstOtherCarSoundEvents, szFolder);
    std::strncat(szFolder, "\\", sizeof szFolder - std::strlen(szFolder) - 1);
    fn_vAddSoundFolder("Cars", szFolder);
    // The track.
    fn_vAddSoundFolder("Tracks", "");
    g_lTrackSoundBank = stSetup.lTrackSoundBank;
    // The beacon handler in shortcuts.cpp compares this with its minimum before it plays localised
    // sounds.
    g_lSndVoiceCount = SND_fn_lGetWishedVoiceCount();
    char szLev[700], szValue[32];
    std::snprintf(szLev, sizeof szLev, "%sData\\Tracks\\%s\\%s.lev", g_szInstallDir, stSetup.szTrackFolder,
                  stSetup.szTrackFolder);
    // A missing key or an unreadable number both end as -1, which leaves the ambience roll-off
    // function uninstalled further down.
    GetPrivateProfileStringA("INFORMATION", "SND_DIST_SATUR", "-1", szValue, sizeof szValue, szLev);
    if (std::sscanf(szValue, "%d", &g_lSndDistSatur) != 1) g_lSndDistSatur = -1;
    GetPrivateProfileStringA("INFORMATION", "SND_DIST_BACK", "-1", szValue, sizeof szValue, szLev);
    if (std::sscanf(szValue, "%d", &g_lSndDistBack) != 1) g_lSndDistBack = -1;
    fn_vReadTrackSoundEvents();
    if (g_lSndDistSatur != -1) SND_fn_vSetObjectTypeRollOffFunction(g_lSndTypeAmbience, fn_bTrackRollOff);

    // One bank pass.
    SND_fn_bStartLoadBanks();
    // Banks that were not found or not set are negative and skipped. The event lookups come after
    // this pass, once the banks have been loaded.
    for (int32_t lBank : {0, 8, 18, g_lTrackSoundBank, g_lMainCarSoundBank, g_lOtherCarSoundBank})
        if (lBank >= 0) SND_fn_bInitBank(lBank);
    SND_fn_bEndLoadBanks();

    for (int32_t i = 0; i < k_lTrackSoundEvents; ++i)
        g_a_p_stTrackSoundEvents[i] = g_lTrackSoundBank >= 0 ? SND_fn_pGetBinEvent((g_lTrackSoundBank << 16) | i) : nullptr;
    // Filled with null first, so every entry can be read even if the points table is missing; a
    // negative count gives an empty table.
    g_a_p_stLocalisedEvents.assign(size_t(std::max(g_lNbTrackSoundPoints, 0)), nullptr);
    for (int32_t i = 0; i < g_lNbTrackSoundPoints && g_a_stTrackSoundPoints; ++i)
        g_a_p_stLocalisedEvents[size_t(i)] = SND_fn_pGetBinEvent(g_a_stTrackSoundPoints[i].a_lValues[0]);
    fn_vReadTrackSoundParameters(stSetup.a_lTrackSoundWords);
    fn_vLoadPlayerSounds();
    fn_vApplySoundOptions();
}

void fn_vUnloadRaceSounds()
{
    if (g_lSndResult == -1) return;
    // Sounds are stopped, and the library updated, before the banks they play from are unloaded.
    SND_fn_vStopAllSounds();
    SND_fn_vUpdateSound3D();
    for (int32_t lBank : {0, 8, 18}) SND_fn_bUnLoadBinaryBank(lBank);
    if (g_lTrackSoundBank != -1) SND_fn_bUnLoadBinaryBank(g_lTrackSoundBank);
    if (g_lMainCarSoundBank >= 0) SND_fn_bUnLoadBinaryBank(g_lMainCarSoundBank);
    // Both kinds of car may share one bank, which must then be unloaded once.
    if (g_lOtherCarSoundBank >= 0 && g_lOtherCarSoundBank != g_lMainCarSoundBank)
        SND_fn_bUnLoadBinaryBank(g_lOtherCarSoundBank);
    for (int32_t& l : g_a_pstMainCarSoundEvents) l = 0;
    for (int32_t& l : g_a_pstOtherCarSoundEvents) l = 0;
    g_lMainCarSoundBank = g_lOtherCarSoundBank = -1;
    for (tdstSndBinEvent*& p : g_a_p_stTrackSoundEvents) p = nullptr;
    // These pointers came from the banks just unloaded; with the table empty,
    // fn_p_stLocalisedSoundEvent returns null.
    g_a_p_stLocalisedEvents.clear();
    fn_vReleasePlayerSounds();
}

void fn_vUpdateRaceSounds()
{
    fn_vStepPlayerSounds();
    SND_fn_vUpdateSound3D();
    const int32_t lViewed = fn_lCameraFollowedCar();
    tdstJoueur* p_stViewed = lViewed >= 0 && lViewed < k_lMaxCars ? &g_a_stJoueurs[lViewed] : nullptr;
    if (p_stViewed && p_stViewed->p_stCar) {
        if (p_stViewed->p_stCar->ucSoundEnvironmentOn) {
            const int32_t lEnv = p_stViewed->p_stCar->lSoundEnvironment;
            // The environment's low five bits choose an event of bank 18: environment 3 gives
            // 0x00120003. It is requested on every object at each update while the flag is set.
            tdstSndBinEvent* p_stEvent = SND_fn_pGetBinEvent((18 << 16) | (lEnv & 0x1F));
            if (p_stEvent) SND_fn_lRequestEventOnObject(-1, 0, p_stEvent, 0, nullptr);
        }
        // Without a viewed car this is not reached, and the engine voices keep their last
        // distances.
        const tdstSndListenerRecord stListener{p_stViewed, p_stViewed->p_stCar->stPosition};
        fn_vUpdateEngineVoices(&stListener);
    }
}
