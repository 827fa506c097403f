// race/sound/soundoptions.cpp — menu sounds, player sounds and sound options;
// see soundoptions.h.
#include "soundoptions.h"

#include "gamesound.h"
#include "menusndevents.h"
#include "racesound.h"

#include "carbhv.h"
#include "drivers.h"
#include "menusettings.h"
#include "snddll.h"
#include "sndexport.h"
#include "sndbank.h"
#include "sndlib.h"
#include "sound3d.h"
#include "menudll.h"
#include "sndobj.h"
#include "menudll.h"
#include "options.h"
#include "win32.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// Turns wave files and menu event tables into playable sound events, and pushes the player's
// volume, mute and speaker choices to the sound library. A participant's name becomes a path, the
// header reader finds format and sample data, and the loader builds a play and a stop event that
// the per-step function requests from the key state. Names of the other participants must be in
// their records before the load, and releasing the player sounds clears them. Options live in the
// shared menu settings; applying them reads those settings together with the global and ambience
// event identifiers and the menu mode flag.
tdstSndBinEvent* g_a_p_stMenuSoundEvents[k_lMaxResolvedMenuSounds];
int32_t g_a_lMenuSoundCounters[3];
// Bank << 16 | index, 0 for none. Requested when options are applied with the music on.
int32_t g_lSndGlobalEventId = 0;
// Same form of identifier; it takes the music's place when options are applied with the music off.
int32_t g_lSndAmbienceEventId = 0;
// Indexed by participant, in step with Table_Joueurs and g_a_stJoueurs; loops over it stop at 22
// even if the table holds more.
tdstPlayerSound g_a_stPlayerSounds[22];

namespace {

// Empty when no acceptable name was given, which makes the local player's load use "Default".
char g_szLocalPlayerSound[k_lPlayerSoundNameSize];
tdstPlayerSound g_stPreview;
constexpr const char* k_szPlayerSoundDir = "PlayerData\\Sounds\\";

// The events go before the sample buffer they were built from, and the stop event before the play
// event it refers to. Pointers are reset, so a second call does nothing more. The name is kept,
// because fn_vLoadPlayerSounds releases a record and then reads its name.
void fn_vReleaseSound(tdstPlayerSound& st)
{
    if (st.p_stStop) SND_fn_vDestroyEvent(st.p_stStop);
    if (st.p_stPlay) SND_fn_vDestroyEvent(st.p_stPlay);
    std::free(st.p_vWave);
    st.p_stPlay = st.p_stStop = nullptr;
    st.p_vWave = nullptr;
    st.bPlaying = false;
}

// A missing option counts as off, like a sound system that did not start; any value other than
// "OFF", in either case, counts as on.
bool fn_bSoundSwitchedOn()
{
    if (g_lSndResult == -1) return false;
    char szValue[32] = "";
    if (!SND_fn_bGetOptions("Options", "Sound_On_Off", szValue, sizeof szValue)) return false;
    return strcasecmp(szValue, "OFF") != 0;
}

bool fn_bSupportedWave(const tdstSndWaveDescription& st)
{
    return (st.uwBits == 8 || st.uwBits == 16) && (st.uwChannels == 1 || st.uwChannels == 2) &&
           (st.ulSampleRate == 11025 || st.ulSampleRate == 22050 || st.ulSampleRate == 44100);
}

// Little-endian whatever the machine: 44 AC 00 00 gives 0xAC44, 44100. The top byte is widened to
// unsigned first, since shifting a value of 0x80 or more by 24 would overflow an int.
uint32_t fn_ulLE(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Reads the named wave (falling back to "Default.wav") into memory and makes
// its play and stop events; false leaves the record empty.
bool fn_bLoadWave(tdstPlayerSound& st, const std::string& szFile, bool bExact, bool bLoop)
{
    // The record must already be released: its pointers are overwritten here without being freed.
    // An unreadable header or unsupported format switches to the default file, which must itself
    // pass both tests.
    tdstSndWaveDescription stDesc{};
    std::string szUsed = szFile;
    int32_t lOffset = fn_lReadWaveHeader(szUsed.c_str(), &stDesc, bExact);
    if (lOffset < 0 || !fn_bSupportedWave(stDesc)) {
        szUsed = std::string(k_szPlayerSoundDir) + "Default.wav";
        lOffset = fn_lReadWaveHeader(szUsed.c_str(), &stDesc, true);
        if (lOffset < 0 || !fn_bSupportedWave(stDesc)) return false;
    }
    if (!fn_bSoundSwitchedOn()) return false;
    if (!bExact && szUsed == szFile) {
        // The pattern's match was read: find its name again.
        WIN32_FIND_DATAA stFind;
        HANDLE h = FindFirstFileA(szFile.c_str(), &stFind);
        if (h == INVALID_HANDLE_VALUE) return false;
        FindClose(h);
        szUsed = std::string(k_szPlayerSoundDir) + stFind.cFileName;
    }
    // Must agree with the frame count the header reader derived: 22050 frames of 16-bit stereo
    // take 22050 * 2 * 2 = 88200 bytes. An empty data chunk gives 0 and ends the load.
    const uint32_t ulBytes = stDesc.ulFrameCount * (stDesc.uwBits / 8u) * stDesc.uwChannels;
    void* p_vData = ulBytes ? std::malloc(ulBytes) : nullptr;
    if (!p_vData) return false;
    HANDLE h = CreateFileA(szUsed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD dwRead = 0;
    // A short read counts as a failure, so no event is built over a partly filled buffer.
    const bool bRead = h != INVALID_HANDLE_VALUE && SetFilePointer(h, lOffset, nullptr, FILE_BEGIN) == DWORD(lOffset) &&
                       ReadFile(h, p_vData, ulBytes, &dwRead, nullptr) && dwRead == ulBytes;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    st.p_stPlay = bRead ? SND_fn_pCreatePlayEventFromWave(p_vData, &stDesc, bLoop) : nullptr;
    st.p_stStop = st.p_stPlay ? SND_fn_pCreateStopEvent(st.p_stPlay) : nullptr;
    // Stored before the test below, so that fn_vReleaseSound also frees the buffer when either
    // event could not be made.
    st.p_vWave = p_vData;
    if (!st.p_stStop) {
        fn_vReleaseSound(st);
        return false;
    }
    return true;
}

} // namespace

// ---- menu sounds ----------------------------------------------------------------
void fn_vLoadMenuSounds()
{
    for (int32_t& l : g_a_lMenuSoundCounters) l = 0;
    // Selects the menu branch for stereo reversal in fn_vApplySoundOptions.
    g_bSndMenuMode = true;
    SND_fn_vUpdateSound3D();
    SND_fn_bStartLoadBanks();
    SND_fn_bInitBank(17);
    SND_fn_bInitBank(22);
    SND_fn_bEndLoadBanks();
    // Resolved only once the bank load has ended. Bank 17, event 5 becomes 17 << 16 | 5 =
    // 0x110005. Slots past the table's count are set to null.
    for (int32_t i = 0; i < k_lMaxResolvedMenuSounds; ++i)
        g_a_p_stMenuSoundEvents[i] =
            i < g_lNbMenuSoundEvents
                ? SND_fn_pGetBinEvent(int32_t(g_a_stMenuSoundEvents[i].uwBank) << 16 | g_a_stMenuSoundEvents[i].uwEvent)
                : nullptr;
}

void fn_vClearGlobalMusicEvent() { g_lSndGlobalEventId = 0; }

// ---- wave files -------------------------------------------------------------------
int32_t fn_lReadWaveHeader(const char* szName, tdstSndWaveDescription* p_stDescription, bool bExact)
{
    // Returns the file offset of the first sample, or -1. In a plain file RIFF is at 0, WAVE at 8,
    // "fmt " at 12 with size 16 and "data" at 36, so the result is 44. The description may be
    // partly filled on failure, so callers must test the result first.
    std::string szFile = szName;
    if (!bExact) {
        WIN32_FIND_DATAA stFind;
        HANDLE hFind = FindFirstFileA(szName, &stFind);
        if (hFind == INVALID_HANDLE_VALUE) return -1;
        FindClose(hFind);
        // The search returns a bare file name, so the folder has to be put back; a pattern is
        // therefore expected to point into that folder.
        szFile = std::string(k_szPlayerSoundDir) + stFind.cFileName;
    }
    HANDLE h = CreateFileA(szFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const DWORD dwSize = GetFileSize(h, nullptr);
    auto fn_bReadAt = [&](uint32_t ulAt, void* p, uint32_t ulCount) {
        DWORD dwRead = 0;
        // The position is checked first so that the subtraction cannot wrap below zero.
        return ulAt <= dwSize && ulCount <= dwSize - ulAt &&
               SetFilePointer(h, LONG(ulAt), nullptr, FILE_BEGIN) == ulAt && ReadFile(h, p, ulCount, &dwRead, nullptr) &&
               dwRead == ulCount;
    };
    int32_t lResult = -1;
    uint8_t a_ucChunk[8], a_ucFormat[24];
    bool bFormat = false;
    for (uint32_t ulAt = 0; fn_bReadAt(ulAt, a_ucChunk, 8);) {
        const uint32_t ulSize = fn_ulLE(a_ucChunk + 4);
        if (std::memcmp(a_ucChunk, "RIFF", 4) == 0) {
            // Only the tag and size are skipped, not the contents, because the chunks wanted lie
            // inside RIFF.
            ulAt += 8;
            continue;
        }
        if (std::memcmp(a_ucChunk, "WAVE", 4) == 0) {
            ulAt += 4;
            continue;
        }
        if (!bFormat && std::memcmp(a_ucChunk, "fmt ", 4) == 0) {
            // 16 bytes are the part every PCM format chunk has; a longer chunk is accepted and its
            // extra bytes are skipped by its size.
            if (ulSize < 16 || !fn_bReadAt(ulAt + 8, a_ucFormat, 16)) break;
            // Format 1 is uncompressed PCM; anything else ends the search with -1.
            if ((a_ucFormat[0] | a_ucFormat[1] << 8) != 1) break;
            p_stDescription->uwFormatTag = 1;
            p_stDescription->uwChannels = uint16_t(a_ucFormat[2] | a_ucFormat[3] << 8);
            p_stDescription->ulSampleRate = fn_ulLE(a_ucFormat + 4);
            p_stDescription->uwBits = uint16_t(a_ucFormat[14] | a_ucFormat[15] << 8);
            bFormat = true;
            // Summed in 64 bits, as a huge chunk size would wrap a 32-bit sum and send the search
            // backwards.
            if (uint64_t(ulAt) + 8 + ulSize > dwSize) break;
            ulAt += 8 + ulSize;
            continue;
        }
        // Accepted only after the format, since the frame count depends on it.
        if (bFormat && std::memcmp(a_ucChunk, "data", 4) == 0) {
            // The chunk must lie inside the file.
            if (uint64_t(ulAt) + 8 + ulSize > dwSize) break;
            // Bytes to frames: 88200 bytes halve to 44100 for 16 bits and again to 22050 for
            // stereo.
            uint32_t ulFrames = ulSize;
            if (p_stDescription->uwBits == 16) ulFrames /= 2;
            if (p_stDescription->uwChannels == 2) ulFrames /= 2;
            p_stDescription->ulFrameCount = ulFrames;
            lResult = int32_t(ulAt + 8);
            break;
        }
        ulAt += 1;   // not a chunk here: search on byte by byte
    }
    CloseHandle(h);
    return lResult;
}

// Letters, digits, space, '-' and '_' only. Dots, separators and wildcards are refused, so a name
// joined to the sound folder names an entry directly in it. The length limit leaves room for the
// terminator.
bool fn_bIsPlainSoundName(const char* szName)
{
    if (!szName || !*szName || std::strlen(szName) >= k_lPlayerSoundNameSize) return false;
    for (const char* p = szName; *p; ++p)
        if (!std::isalnum(uint8_t(*p)) && *p != ' ' && *p != '-' && *p != '_') return false;
    return true;
}

// ---- player sounds ------------------------------------------------------------------
void fn_vSetPlayerSoundFileName(const char* szName)
{
    // Cleared first, so a refused name leaves no earlier one behind.
    g_szLocalPlayerSound[0] = '\0';
    if (fn_bIsPlainSoundName(szName)) std::snprintf(g_szLocalPlayerSound, sizeof g_szLocalPlayerSound, "%s", szName);
}

// The local player's sound is an exact file and loops; the others play once. Another participant
// named "Horn" gets the first match of "Horn*.wav", while a missing or refused name gets
// "Default.wav".
void fn_vLoadPlayerSounds()
{
    for (int32_t i = 0; i < Table_Joueurs.ucTotal && i < 22; ++i) {
        tdstPlayerSound& st = g_a_stPlayerSounds[i];
        fn_vReleaseSound(st);
        const tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
        const bool bLocal = fn_bIsLocalHumanRacer(stRacer);
        if (bLocal) std::snprintf(st.szName, sizeof st.szName, "%s", g_szLocalPlayerSound);
        const bool bNamed = fn_bIsPlainSoundName(st.szName);
        std::string szFile = std::string(k_szPlayerSoundDir) + (bNamed ? st.szName : "Default");
        bool bExact = true;
        if (bLocal || !bNamed) szFile += ".wav";
        else {
            szFile += "*.wav";
            bExact = false;
        }
        // The result can be ignored: a failed load leaves p_stPlay null, and fn_vStepPlayerSounds
        // skips such a record.
        fn_bLoadWave(st, szFile, bExact, bLocal);
    }
}

// The local sound is started once when the key goes down and stopped when it goes up, with
// bPlaying remembering the state between steps. For other participants bPlaying stays false and no
// stop is requested, as their sound does not loop.
void fn_vStepPlayerSounds()
{
    for (int32_t i = 0; i < Table_Joueurs.ucTotal && i < 22; ++i) {
        tdstPlayerSound& st = g_a_stPlayerSounds[i];
        tdstJoueur& stPlayer = g_a_stJoueurs[i];
        if (!stPlayer.p_stCar || !stPlayer.p_stCarBehaviour || !st.p_stPlay) continue;
        const bool bLocal = fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[i]);
        if (stPlayer.p_stCarBehaviour->ucDisplayFlags & k_ucDisplayKey400) {   // the player-sound key
            if (st.bPlaying) continue;
            // Set even when the test below suppresses the request, so the sound does not start
            // midway through a press if that state ends.
            if (bLocal) st.bPlaying = true;
            else stPlayer.p_stCarBehaviour->ucSoundState &= uint8_t(~0x20);
            if (!(stPlayer.lDamageState == 1 && (stPlayer.ulFlags & 0x2)))
                SND_fn_lRequestEventOnObject(SNDOBJ_CAR | i, g_lSndTypeAmbience, st.p_stPlay, 0, nullptr);
        } else if (bLocal && st.bPlaying) {
            st.bPlaying = false;
            SND_fn_lRequestEventOnObject(SNDOBJ_CAR | i, g_lSndTypeAmbience, st.p_stStop, 0, nullptr);
        }
    }
}

// Also empties the names, so they have to be supplied again before the next fn_vLoadPlayerSounds.
void fn_vReleasePlayerSounds()
{
    for (tdstPlayerSound& st : g_a_stPlayerSounds) {
        fn_vReleaseSound(st);
        st.szName[0] = '\0';
    }
    fn_vReleaseSound(g_stPreview);
}

bool fn_bPlayPlayerSoundFile(const char* szName)
{
    // There is one preview record, so the previous preview is dropped first, even if the new name
    // is then refused.
    fn_vReleaseSound(g_stPreview);
    if (!fn_bIsPlainSoundName(szName)) return false;
    const std::string szFile = std::string(k_szPlayerSoundDir) + szName + ".wav";
    tdstSndWaveDescription stDesc{};
    // Checked here because fn_bLoadWave would replace a missing file with the default one; a
    // preview of a missing file has to report false instead.
    if (fn_lReadWaveHeader(szFile.c_str(), &stDesc, true) < 0) return false;
    if (!fn_bLoadWave(g_stPreview, szFile, true, false)) return false;
    SND_fn_lRequestEventOnObject(-1, 0, g_stPreview.p_stPlay, 0, nullptr);
    return true;
}

// ---- options ---------------------------------------------------------------------------
void fn_vApplySoundOptions()
{
    const tdstMenuSettings* s = g_p_stMenuSettings;
    if (!s) return;
    // True for a zero volume as well as for the mute, so either one brings in the ambience.
    const bool bMusicOff = fn_bMusicOff();
    fn_vSetMusicLineVolume(bMusicOff ? 0 : s->lMusicVolume);
    // Without g_bSndMusicAllowed the line volume still changes, but no sound is stopped or
    // requested.
    if (bMusicOff && g_bSndMusicAllowed) {
        SND_fn_vStopAllSoundsOfType(g_lSndTypeMusic);
        if (g_lSndAmbienceEventId)
            if (tdstSndBinEvent* p = SND_fn_pGetBinEvent(g_lSndAmbienceEventId))
                SND_fn_lRequestEventOnObject(SNDOBJ_LISTENER, g_lSndTypeAmbience, p, 0, nullptr);
    } else if (!bMusicOff && g_lSndGlobalEventId && g_bSndMusicAllowed) {
        if (tdstSndBinEvent* p = SND_fn_pGetBinEvent(g_lSndGlobalEventId))
            SND_fn_lRequestEventOnObject(-1, g_lSndTypeMusic, p, 0, nullptr);
    }
    fn_vSetCarLineVolume(s->lCarMuted ? 0 : s->lCarVolume);
    fn_vSetEffectLineVolume(s->lEffectsMuted ? 0 : s->lEffectsVolume);
    const int32_t lReverse = s->ucSwapSpeakers ? 1 : 0;
    if (g_bSndMenuMode) {
        fn_vSetReverseStereoAndUpdate(lReverse);
    } else {
        const bool bRaceBit = fn_bMirrorMode();   // a mirrored race mirrors the stereo
        // The two driver kinds start from opposite senses. With speakers not swapped, an
        // unmirrored race sends 0 for a 3D driver and 1 for another; mirroring or swapping flips
        // the value, and doing both restores it.
        const bool bInvert = fn_bIsSound3DDriver() ? bRaceBit : !bRaceBit;
        SND_fn_vSetReverseStereo(bInvert ? !lReverse : lReverse);
    }
}

bool fn_bMusicOff()
{
    const tdstMenuSettings* s = g_p_stMenuSettings;
    return s && (s->lMusicMuted || s->lMusicVolume == 0);
}

bool fn_bEffectsMuted() { return g_p_stMenuSettings && g_p_stMenuSettings->lEffectsMuted != 0; }

void fn_vSetSoundOptions(int32_t lMusicVolume, int32_t lMusicOff, int32_t lCarVolume, int32_t lCarMute,
                         int32_t lEffectVolume, int32_t lEffectMute)
{
    // Stored before the message and the apply call, which reads its values from these settings.
    // Without settings the message is still posted, but applying does nothing.
    if (tdstMenuSettings* s = g_p_stMenuSettings) {
        s->lMusicVolume = lMusicVolume;
        s->lMusicMuted = lMusicOff;
        s->lCarVolume = lCarVolume;
        s->lCarMuted = lCarMute;
        s->lEffectsVolume = lEffectVolume;
        s->lEffectsMuted = lEffectMute;
    }
    fn_vPostGameToMenu(100301);
    fn_vApplySoundOptions();
}

void fn_vSetRaceVolumeLines(int32_t lVolume)
{
    fn_vSetCarLineVolume(lVolume);
    fn_vSetEffectLineVolume(lVolume);
}

void fn_vResumeGameSounds() { SND_fn_vResumeAllSounds(); }

// Decided by the first two letters of the driver's label, in either case. One byte beyond the size
// passed is kept for the terminator.
bool fn_bIsSound3DDriver()
{
    if (g_lSndResult == -1) return false;
    char szLabel[21] = "";
    SND_fn_vGetDriverLabel(szLabel, 20);
    szLabel[20] = '\0';
    return strncasecmp(szLabel, "D3", 2) == 0 || strncasecmp(szLabel, "A3", 2) == 0;
}

namespace {
using tdfn_bGetSpeakers = SndBool (*)(int32_t*, int32_t*);
using tdfn_bChangeSpeakers = SndBool (*)(int32_t, int32_t);
// Null when there is no wave module or it lacks the entry, so callers must test the result before
// calling it.
FARPROC fn_pfnWaveEntry(const char* szName)
{
    HMODULE h = SND_fn_vGetHModuleWav();
    return h ? GetProcAddress(h, szName) : nullptr;
}
} // namespace

bool fn_bGetSpeakerConfiguration(int32_t* p_lFirst, int32_t* p_lSecond)
{
    if (!fn_bIsSound3DDriver()) return false;
    auto pfn = reinterpret_cast<tdfn_bGetSpeakers>(
        fn_pfnWaveEntry("_SND_fn_bGetCurrentSpeakerConfigurationSxdWave@8"));
    return pfn && pfn(p_lFirst, p_lSecond);
}

// Configurations fall into three kinds: 1 answers to 1, 2 and 4 answer to 4, and 3 and 5 answer to
// 3. So (5, 3) matches, while asking for 2 or 5 matches nothing.
bool fn_bSpeakerKindMatches(int32_t lConfig, int32_t lAsked)
{
    return (lConfig == 1 && lAsked == 1) || ((lConfig == 2 || lConfig == 4) && lAsked == 4) ||
           ((lConfig == 3 || lConfig == 5) && lAsked == 3);
}

void fn_vChangeSpeakerConfiguration(int32_t lValue)
{
    if (!fn_bIsSound3DDriver()) return;
    auto pfnGet = reinterpret_cast<tdfn_bGetSpeakers>(
        fn_pfnWaveEntry("_SND_fn_bGetCurrentSpeakerConfigurationSxdWave@8"));
    auto pfnChange = reinterpret_cast<tdfn_bChangeSpeakers>(
        fn_pfnWaveEntry("_SND_fn_bChangeCurrentSpeakerConfigurationSxdWave@8"));
    if (!pfnChange) return;
    // Kept only once the change entry is known to exist, so a driver without it leaves the setting
    // untouched.
    if (g_p_stMenuSettings) g_p_stMenuSettings->ucSpeakerConfig = uint8_t(lValue);
    int32_t lFirst = 0, lSecond = 0;
    // Read only to hand the current second value back unchanged; it stays 0 if the query entry is
    // absent.
    if (pfnGet) pfnGet(&lFirst, &lSecond);
    pfnChange(lValue, lSecond);
}
