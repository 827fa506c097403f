// platform/sndwave/sndwave.cpp — the wave drivers' mixer: the "Null" driver
// with no device, the "Sdl" driver with an SDL audio device (the output
// stage, sndwave_output.h, is all that differs). Voices advance with the
// Win32 layer's clock; what plays is mixed into 16-bit stereo at 22050 Hz,
// handed to the output stage and, when the driver's section of the options
// ([Null], [Sdl]) names a WaveFile, written there; a CallLog there gets a
// line for every voice started or changed, with what the library asked. It plays what the library asks of a wave driver: the volume, pan and
// pitch of each voice, turned by the microphones into roll-off, side and
// Doppler with the library's own 3D functions, 64 voices as the library
// counts them, and the transitions its list resources play through. End and
// transition callbacks come from the driver's own thread through the sound
// library's driver-thread entry, so they never wait behind an error box.
#include "snddrv_list.h"
#include "sndwave_output.h"
#include "wavfile.h"

#include "byteio.h"
#include "win32.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace nullwave {

constexpr uint32_t C_ulOutRate = 22050;
constexpr int C_iVoiceCount = 64;              // the library's own voice count
constexpr int32_t C_lRunning = 3;
constexpr uint16_t C_uwTooManyVoices = 23;     // the library's " Too many Voices for SNDXD "
constexpr int32_t C_lDisplayAsk = 3;
constexpr uint32_t C_ulFadeFrames = C_ulOutRate / 10; // a change "now" fades out over 100 ms
constexpr int C_iMicrophoneCount = 8;
constexpr double C_dCeiling = 32000.0;          // the limiter keeps the mix below full scale
constexpr double C_dRelease = 1.0 / (C_ulOutRate / 20.0); // and gives the level back over ~50 ms

struct tdstSample {
    std::vector<int16_t> a_wFrames; // interleaved by channel
    uint32_t ulRate;
    uint16_t uwChannels;
    bool bLoop;
    uint32_t ulFrameCount;
};

struct tdstVoice {
    bool bUsed = false;
    bool bPaused = false;
    bool bTransition = false;
    tdstSndResource* p_stResource = nullptr;
    tdstSndResource* p_stNext = nullptr; // transitions: what follows the playing member
    uint32_t ulFadeLeft = 0;             // transitions: frames left of a fade to the next member
    uint64_t ullPosition = 0;            // in source frames, 32.32
    uint32_t ulVolume = 127;             // as heard: after roll-off
    uint32_t ulPan = 64;
    SndReal rPitch = 0x10000;            // as heard: after Doppler
    SND_tdpfnEndCallback pfnEnd = nullptr;
    uintptr_t ulEndArgument = 0;
};

struct tdstMicrophone {
    int32_t lHandle = 0;                 // 0 free
    bool bPlaced = false;                // its parameters have come
    tdstSndMicroParams stParams{};
};

struct tdstEnded {
    SND_tdpfnEndCallback pfnEnd;
    uintptr_t ulArgument;
};

typedef SndBool (*tdpfnGetOptions)(const char*, const char*, char*, int32_t);
typedef SndBool (*tdpfnEnterForDriver)();
typedef void (*tdpfnQuit)();
typedef void (*tdpfnDisplayErrorEx)(uint16_t, const char*, int32_t);

// The library's 3D functions, from the program's exports.
struct tdstLibrary3D {
    uint8_t (*pfnDistanceToVolumeEx)(SndReal, tdstSndRollOff*) = nullptr;
    uint8_t (*pfnPositionToPan)(const SndVector*, const SndVector*, uintptr_t, const SndVector*) = nullptr;
    SndReal (*pfnDopplerPitch)(const SndVector*, const SndVector*, const SndVector*, const SndVector*) = nullptr;
    SndReal (*pfnPseudoNorme)(const SndVector*) = nullptr;
    void (*pfnProduit)(const SndVector*, const SndVector*, SndVector*) = nullptr;
    SndReal (*pfnMul)(SndReal, SndReal) = nullptr;

    bool bound() const
    {
        return pfnDistanceToVolumeEx && pfnPositionToPan && pfnDopplerPitch && pfnPseudoNorme && pfnProduit && pfnMul;
    }
};

// Voices, microphones, the mix and the WAV file are guarded; the settings the
// getters read without the guard are atomic.
std::mutex g_stGuard;
std::atomic<int32_t> g_lState{0};
tdstVoice g_a_stVoices[C_iVoiceCount];
tdstMicrophone g_a_stMicrophones[C_iMicrophoneCount];
tdstSndRollOff g_stRollOff{0x80000, 0x7FFFFFFF};
std::atomic<uint32_t> g_ulMasterVolume{127};
std::atomic<bool> g_bStereo{true};
std::atomic<bool> g_bReverseStereo{false};
std::atomic<int32_t> g_lWishedVoices{C_iVoiceCount};
std::atomic<int32_t> g_lNextMicro{1};
DWORD g_ulStartMs = 0;
uint64_t g_ullMixedFrames = 0;
double g_dLimiterGain = 1.0;
HANDLE g_hWaveFile = INVALID_HANDLE_VALUE;
FILE* g_p_stCallLog = nullptr;
uint32_t g_ulWaveBytes = 0;
std::deque<tdstEnded> g_a_stEnded;
HANDLE g_hThread = nullptr;
HANDLE g_hStop = nullptr;
tdpfnEnterForDriver g_pfnEnter = nullptr;
tdpfnQuit g_pfnQuit = nullptr;
tdpfnDisplayErrorEx g_pfnDisplayErrorEx = nullptr;
tdstLibrary3D g_stLibrary;

tdstSample* fn_pSampleOf(const tdstSndResource* p_stResource)
{
    return p_stResource ? static_cast<tdstSample*>(p_stResource->pvDriverData) : nullptr;
}

// The header is rewritten after every block of data, so a run that ends
// without closing the driver still leaves a file whose sizes are right.
void fn_vWrite(const void* p_vData, uint32_t ulBytes)
{
    if (g_hWaveFile == INVALID_HANDLE_VALUE) return;
    DWORD ulWritten = 0;
    WriteFile(g_hWaveFile, p_vData, ulBytes, &ulWritten, nullptr);
    g_ulWaveBytes += ulWritten;
    std::vector<uint8_t> a_ucHeader = fn_a_ucWavHeader(C_ulOutRate, 2, g_ulWaveBytes);
    SetFilePointer(g_hWaveFile, 0, nullptr, FILE_BEGIN);
    WriteFile(g_hWaveFile, a_ucHeader.data(), DWORD(a_ucHeader.size()), &ulWritten, nullptr);
    SetFilePointer(g_hWaveFile, 0, nullptr, FILE_END);
}

// A burst of loud voices is brought under the ceiling at once and let back
// up slowly, instead of being clipped sample by sample.
void fn_vLimit(int64_t& llLeft, int64_t& llRight)
{
    double dPeak = double(std::max(llLeft < 0 ? -llLeft : llLeft, llRight < 0 ? -llRight : llRight));
    if (dPeak * g_dLimiterGain > C_dCeiling) g_dLimiterGain = C_dCeiling / dPeak;
    if (g_dLimiterGain < 1.0) {
        llLeft = int64_t(double(llLeft) * g_dLimiterGain);
        llRight = int64_t(double(llRight) * g_dLimiterGain);
        g_dLimiterGain = std::min(1.0, g_dLimiterGain + (1.0 - g_dLimiterGain) * C_dRelease + 1e-9);
    }
}

int16_t fn_wClamp(int64_t ll) { return int16_t(ll > 32767 ? 32767 : (ll < -32768 ? -32768 : ll)); }

// A transition voice moves on to its next member (the driver's owner hears
// of it); any other voice, or one with nothing next, ends.
void fn_vMemberOver(tdstVoice& stVoice)
{
    if (stVoice.pfnEnd) g_a_stEnded.push_back({stVoice.pfnEnd, stVoice.ulEndArgument});
    if (stVoice.bTransition && fn_pSampleOf(stVoice.p_stNext)) {
        stVoice.p_stResource = stVoice.p_stNext;
        stVoice.p_stNext = nullptr;
        stVoice.ulFadeLeft = 0;
        stVoice.ullPosition = 0;
        return;
    }
    stVoice = {};
}

// Mixes one output frame and steps the voices; the caller holds the guard.
void fn_vMixFrame(int64_t& llLeft, int64_t& llRight)
{
    llLeft = llRight = 0;
    for (tdstVoice& stVoice : g_a_stVoices) {
        if (!stVoice.bUsed || stVoice.bPaused) continue;
        tdstSample* p_stSample = fn_pSampleOf(stVoice.p_stResource);
        uint32_t ulFrame = static_cast<uint32_t>(stVoice.ullPosition >> 32);
        if (!p_stSample || ulFrame >= p_stSample->ulFrameCount) continue;
        const int16_t* p_wFrame = &p_stSample->a_wFrames[size_t(ulFrame) * p_stSample->uwChannels];
        int64_t llL = p_wFrame[0];
        int64_t llR = p_stSample->uwChannels > 1 ? p_wFrame[1] : p_wFrame[0];
        int64_t llGain = int64_t(stVoice.ulVolume) * g_ulMasterVolume; // 127 x 127 = unchanged
        int64_t llPanL = stVoice.ulPan <= 64 ? 64 : 127 - int64_t(stVoice.ulPan);
        int64_t llPanR = stVoice.ulPan >= 64 ? 64 : int64_t(stVoice.ulPan);
        int64_t llFade = stVoice.ulFadeLeft ? stVoice.ulFadeLeft : C_ulFadeFrames;
        llLeft += llL * llGain * llPanL * llFade / (int64_t(127 * 127 * 64) * C_ulFadeFrames);
        llRight += llR * llGain * llPanR * llFade / (int64_t(127 * 127 * 64) * C_ulFadeFrames);
        unsigned __int128 ullStep = ((unsigned __int128)p_stSample->ulRate << 32) / C_ulOutRate;
        ullStep = ullStep * uint64_t(stVoice.rPitch > 0 ? stVoice.rPitch : 0x10000) >> 16;
        stVoice.ullPosition += uint64_t(ullStep);
        if (stVoice.ulFadeLeft && --stVoice.ulFadeLeft == 0) {
            fn_vMemberOver(stVoice);
        } else if ((stVoice.ullPosition >> 32) >= p_stSample->ulFrameCount) {
            if (p_stSample->bLoop && !(stVoice.bTransition && stVoice.p_stNext))
                stVoice.ullPosition %= uint64_t(p_stSample->ulFrameCount) << 32;
            else
                fn_vMemberOver(stVoice);
        }
    }
    if (!g_bStereo) llLeft = llRight = (llLeft + llRight) / 2;
    if (g_bReverseStereo) std::swap(llLeft, llRight);
    fn_vLimit(llLeft, llRight);
}

// Mixes up to the clock's present; the caller holds the guard.
void fn_vAdvance()
{
    if (g_lState != C_lRunning) return;
    uint64_t ullNow = uint64_t(DWORD(timeGetTime() - g_ulStartMs)) * C_ulOutRate / 1000;
    const size_t ulFrames = size_t(ullNow > g_ullMixedFrames ? ullNow - g_ullMixedFrames : 0);
    if (ulFrames == 0) return;
    std::vector<int16_t> a_wOut;
    a_wOut.reserve(ulFrames * 2);
    for (; g_ullMixedFrames < ullNow; ++g_ullMixedFrames) {
        int64_t llLeft, llRight;
        fn_vMixFrame(llLeft, llRight);
        a_wOut.push_back(fn_wClamp(llLeft));
        a_wOut.push_back(fn_wClamp(llRight));
    }
    fn_vOutput(a_wOut.data(), uint32_t(ulFrames));
    if (g_hWaveFile == INVALID_HANDLE_VALUE) return;
    std::vector<uint8_t> a_ucOut(a_wOut.size() * 2);
    for (size_t i = 0; i < a_wOut.size(); ++i) fn_vPutS16(a_ucOut.data(), i * 2, a_wOut[i]);
    fn_vWrite(a_ucOut.data(), uint32_t(a_ucOut.size()));
}

// Hands finished voices' callbacks to the game inside the engine lock.
void fn_vDeliverEnded()
{
    for (;;) {
        tdstEnded stEnded;
        {
            std::lock_guard<std::mutex> stHold(g_stGuard);
            if (g_a_stEnded.empty()) return;
            stEnded = g_a_stEnded.front();
        }
        if (!g_pfnEnter || !g_pfnEnter()) return; // a box is open: try again later
        {
            std::lock_guard<std::mutex> stHold(g_stGuard);
            g_a_stEnded.pop_front();
        }
        stEnded.pfnEnd(stEnded.ulArgument);
        g_pfnQuit();
    }
}

DWORD WINAPI fn_ulDriverThread(LPVOID)
{
    while (WaitForSingleObject(g_hStop, 10) != WAIT_OBJECT_0) {
        {
            std::lock_guard<std::mutex> stHold(g_stGuard);
            fn_vAdvance();
        }
        fn_vDeliverEnded();
    }
    return 0;
}

tdstVoice* fn_pVoice(int32_t lVoice)
{
    if (lVoice < 0 || lVoice >= C_iVoiceCount || !g_a_stVoices[lVoice].bUsed) return nullptr;
    return &g_a_stVoices[lVoice];
}

tdstMicrophone* fn_pMicrophone(int32_t lHandle)
{
    for (tdstMicrophone& stMicro : g_a_stMicrophones)
        if (lHandle != 0 && stMicro.lHandle == lHandle) return &stMicro;
    return nullptr;
}

SndVector fn_stVector(const SndReal* a_r) { return {a_r[0], a_r[1], a_r[2]}; }

// The call log's line: the entry, the voice and the volume, pan and pitch
// (16.16) the library asked for, and the output frame it took effect at
// (where it falls in the WAV file). The caller holds the guard.
void fn_vLogCall(const char* szEntry, int32_t lVoice, const tdstSnd3DParams* p_stParams)
{
    if (!g_p_stCallLog || !p_stParams) return;
    std::fprintf(g_p_stCallLog, "%s voice %d volume %u pan %u pitch %d at %llu\n", szEntry, int(lVoice),
                 unsigned(p_stParams->ucVolume), unsigned(p_stParams->ucPan), int(p_stParams->rPitch),
                 static_cast<unsigned long long>(g_ullMixedFrames));
    std::fflush(g_p_stCallLog);
}

// The volume, pan and pitch heard from the loudest microphone that hears the
// sound: the library's volume scaled by the roll-off of the distance, the
// side of the listener's ears unless the pan is given, the Doppler pitch
// unless it is off. A sound on no object, or with no placed microphone, is
// heard as given. The caller holds the guard.
void fn_vTakeParams(tdstVoice& stVoice, const tdstSnd3DParams* p_stParams)
{
    if (!p_stParams) return;
    uint32_t ulVolume = p_stParams->ucVolume > 127 ? 127 : p_stParams->ucVolume;
    uint32_t ulPan = p_stParams->ucPan > 127 ? 127 : p_stParams->ucPan;
    SndReal rPitch = p_stParams->rPitch;
    int32_t lMicros = std::clamp(p_stParams->lMicroCount, 0, C_iMicrophoneCount);
    const uint8_t* p_ucTail = reinterpret_cast<const uint8_t*>(p_stParams) + sizeof(tdstSnd3DParams);
    bool bOwner = p_stParams->ucFlags & C_ucSnd3DOwner;
    bool bNoObject = bOwner && fn_lGetS32(p_ucTail, 8 * uint32_t(lMicros) + 12) == -1;
    const tdstMicrophone* p_stHeard = nullptr;
    bool bPlaced = false;
    uint32_t ulRollOff = 0;
    SndVector stPosition = fn_stVector(p_stParams->a_rPosition);
    for (int32_t i = 0; g_stLibrary.bound() && !bNoObject && i < lMicros; ++i) {
        const tdstMicrophone* p_stMicro = fn_pMicrophone(fn_lGetS32(p_ucTail, 8 * uint32_t(i)));
        if (!p_stMicro || !p_stMicro->bPlaced) continue;
        bPlaced = true;
        if (!fn_lGetS32(p_ucTail, 8 * uint32_t(i) + 4)) continue; // it does not hear this object
        SndVector stMicro = fn_stVector(p_stMicro->stParams.a_rPosition);
        SndVector stApart{int32_t(int64_t(stPosition.x) - stMicro.x), int32_t(int64_t(stPosition.y) - stMicro.y),
                          int32_t(int64_t(stPosition.z) - stMicro.z)};
        tdstSndRollOff stPair = g_stRollOff;
        if (p_stParams->ucFlags & C_ucSnd3DRollOff) {
            stPair.rNear = fn_lGetS32(p_ucTail, 8 * uint32_t(lMicros));
            stPair.rMax = fn_lGetS32(p_ucTail, 8 * uint32_t(lMicros) + 4);
        }
        uint32_t ulHeard = g_stLibrary.pfnDistanceToVolumeEx(g_stLibrary.pfnPseudoNorme(&stApart), &stPair);
        if (!p_stHeard || ulHeard > ulRollOff) {
            p_stHeard = p_stMicro;
            ulRollOff = ulHeard;
        }
    }
    if (bPlaced) {
        ulVolume = p_stHeard ? ulVolume * ulRollOff / 127 : 0;
        if (p_stHeard) {
            const tdstSndMicroParams& stMicro = p_stHeard->stParams;
            SndVector stListener = fn_stVector(stMicro.a_rPosition);
            if (!(p_stParams->ucFlags & C_ucSnd3DPanGiven)) {
                SndVector stUp = fn_stVector(stMicro.a_rUp), stFront = fn_stVector(stMicro.a_rFront), stEars;
                g_stLibrary.pfnProduit(&stUp, &stFront, &stEars); // up x front points to the right ear
                ulPan = g_stLibrary.pfnPositionToPan(&stPosition, &stListener, 0, &stEars);
            }
            if (!(p_stParams->ucFlags & C_ucSnd3DNoDoppler)) {
                SndVector stListenerSpeed = fn_stVector(stMicro.a_rSpeed);
                SndVector stSpeed = fn_stVector(p_stParams->a_rSpeed);
                rPitch = g_stLibrary.pfnMul(
                    rPitch, g_stLibrary.pfnDopplerPitch(&stListener, &stListenerSpeed, &stPosition, &stSpeed));
            }
        }
    }
    stVoice.ulVolume = ulVolume > 127 ? 127 : ulVolume;
    stVoice.ulPan = ulPan > 127 ? 127 : ulPan;
    stVoice.rPitch = rPitch;
}

// A sample in memory, 8 or 16 bits, one or two channels; the data is copied
// so the bank may free its block.
SndBool fn_bLoad(const uint8_t* p_ucDesc, tdstSndResource* p_stRecord, const uint8_t* p_ucBlock)
{
    if (!p_ucDesc || !p_stRecord || !p_ucBlock) return 0;
    if (fn_ulGetU32(p_ucDesc, 44) != 0 || fn_ulGetU32(p_ucDesc, 68) != 1) return 0; // streamed or not PCM
    uint32_t ulSize = fn_ulGetU32(p_ucDesc, 12);
    uint32_t ulOffset = fn_ulGetU32(p_ucDesc, 16);
    uint32_t ulRate = fn_ulGetU32(p_ucDesc, 60);
    uint16_t uwBits = fn_uwGetU16(p_ucDesc, 64);
    uint16_t uwChannels = fn_uwGetU16(p_ucDesc, 66);
    if ((uwBits != 8 && uwBits != 16) || (uwChannels != 1 && uwChannels != 2) || ulRate == 0) return 0;
    uint32_t ulFrameBytes = uint32_t(uwBits / 8) * uwChannels;
    auto p_stSample = std::make_unique<tdstSample>();
    p_stSample->ulRate = ulRate;
    p_stSample->uwChannels = uwChannels;
    p_stSample->bLoop = fn_ulGetU32(p_ucDesc, 48) != 0;
    p_stSample->ulFrameCount = ulSize / ulFrameBytes;
    const uint8_t* p_ucData = p_ucBlock + ulOffset;
    p_stSample->a_wFrames.resize(size_t(p_stSample->ulFrameCount) * uwChannels);
    for (size_t i = 0; i < p_stSample->a_wFrames.size(); ++i)
        p_stSample->a_wFrames[i] = uwBits == 16 ? fn_wGetS16(p_ucData, 2 * i)
                                                : int16_t((int(p_ucData[i]) - 128) << 8);
    std::lock_guard<std::mutex> stHold(g_stGuard);
    delete fn_pSampleOf(p_stRecord);
    p_stRecord->pvDriverData = p_stSample.release();
    return 1;
}

// Takes a free voice for the resource, or answers -1 and reports the lack
// of voices as the library reports its own.
int32_t fn_lStartVoice(tdstSndResource* p_stResource, tdstSndResource* p_stNext, bool bTransition,
                       tdstSnd3DParams* p_stParams, SND_tdpfnEndCallback pfnEnd, uintptr_t ulArgument)
{
    {
        std::lock_guard<std::mutex> stHold(g_stGuard);
        fn_vAdvance();
        if (g_lState != C_lRunning || !fn_pSampleOf(p_stResource)) return -1;
        for (int i = 0; i < C_iVoiceCount && i < g_lWishedVoices; ++i) {
            if (g_a_stVoices[i].bUsed) continue;
            tdstVoice& stVoice = g_a_stVoices[i];
            stVoice = {};
            stVoice.bUsed = true;
            stVoice.bTransition = bTransition;
            stVoice.p_stResource = p_stResource;
            stVoice.p_stNext = p_stNext;
            stVoice.pfnEnd = pfnEnd;
            stVoice.ulEndArgument = ulArgument;
            fn_vTakeParams(stVoice, p_stParams);
            fn_vLogCall("play", i, p_stParams);
            return i;
        }
    }
    if (g_pfnDisplayErrorEx) g_pfnDisplayErrorEx(C_uwTooManyVoices, nullptr, C_lDisplayAsk);
    return -1;
}

// ---- the Sxd entries ------------------------------------------------------

int32_t SND_fn_lPlaySxd(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t, SND_tdpfnEndCallback pfnEnd,
                        uintptr_t ulArgument)
{
    return fn_lStartVoice(p_stResource, nullptr, false, p_stParams, pfnEnd, ulArgument);
}

void SND_fn_vRemoveCallbackSxd(int32_t lVoice)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    if (tdstVoice* p = fn_pVoice(lVoice)) p->pfnEnd = nullptr;
}

SndBool SND_fn_bSetParamSxd(int32_t lVoice, tdstSnd3DParams* p_stParams)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    tdstVoice* p = fn_pVoice(lVoice);
    if (!p) return 0;
    fn_vTakeParams(*p, p_stParams);
    fn_vLogCall("param", lVoice, p_stParams);
    return 1;
}

SndBool SND_fn_bTestIsPlayingSxd(int32_t lVoice)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    return fn_pVoice(lVoice) != nullptr;
}

void SND_fn_vStopSxd(int32_t lVoice)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    if (tdstVoice* p = fn_pVoice(lVoice)) *p = {};
}

void SND_fn_vPauseSxd(int32_t lVoice)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    if (tdstVoice* p = fn_pVoice(lVoice)) p->bPaused = true;
}

void SND_fn_vResumeSxd(int32_t lVoice)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    if (tdstVoice* p = fn_pVoice(lVoice)) p->bPaused = false;
}

void SND_fn_vSetSoundVolumeSxd(int32_t lVolume)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    g_ulMasterVolume = uint32_t(lVolume & 0xFF) > 127 ? 127 : uint32_t(lVolume & 0xFF);
}

uint8_t SND_fn_ucGetSoundVolumeSxd() { return uint8_t(g_ulMasterVolume); }

void SND_fn_vSetStereoSxd(int32_t lFlag)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    g_bStereo = lFlag != 0;
}

SndBool SND_fn_bGetStereoSxd() { return g_bStereo; }

void SND_fn_vSetReverseStereoSxd(int32_t lFlag)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    g_bReverseStereo = lFlag != 0;
}

SndBool SND_fn_bGetReverseStereoSxd() { return g_bReverseStereo; }

template <class F>
void fn_vBind(HMODULE hGame, F& pfn, const char* szName)
{
    pfn = reinterpret_cast<F>(GetProcAddress(hGame, szName));
}

int32_t SND_fn_iInitSxd(tdstSndInitParams*)
{
    HMODULE hGame = GetModuleHandleA(nullptr);
    tdpfnGetOptions pfnGetOptions;
    fn_vBind(hGame, pfnGetOptions, "_SND_fn_bGetOptions@16");
    fn_vBind(hGame, g_pfnEnter, "_SND_fn_bEnterCriticalSectionForDriverThreadSnd@0");
    fn_vBind(hGame, g_pfnQuit, "_SND_fn_vQuitCriticalSectionThreadSnd@0");
    fn_vBind(hGame, g_pfnDisplayErrorEx, "_SND_fn_vDisplayErrorEx@12");
    fn_vBind(hGame, g_stLibrary.pfnDistanceToVolumeEx, "_SND_fn_ucDistanceToVolumeEx@8");
    fn_vBind(hGame, g_stLibrary.pfnPositionToPan, "_SND_fn_ucPositionToPan@16");
    fn_vBind(hGame, g_stLibrary.pfnDopplerPitch, "_SND_fn_rDopplerPitch@16");
    fn_vBind(hGame, g_stLibrary.pfnPseudoNorme, "_SND_fn_rPseudoNormeVectorSnd@4");
    fn_vBind(hGame, g_stLibrary.pfnProduit, "_SND_fn_vProduitVectorSnd@12");
    fn_vBind(hGame, g_stLibrary.pfnMul, "_SND_fn_rMulRealRealSnd@8");
    if (!g_pfnEnter || !g_pfnQuit) return 0;
    std::lock_guard<std::mutex> stHold(g_stGuard);
    if (g_lState == C_lRunning) return g_lState;
    char szWaveFile[256] = "";
    g_ulWaveBytes = 0;
    if (pfnGetOptions && pfnGetOptions(C_szDriverSection, "WaveFile", szWaveFile, sizeof szWaveFile)) {
        g_hWaveFile = CreateFileA(szWaveFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::vector<uint8_t> a_ucHeader = fn_a_ucWavHeader(C_ulOutRate, 2, 0);
        DWORD ulWritten = 0;
        if (g_hWaveFile != INVALID_HANDLE_VALUE)
            WriteFile(g_hWaveFile, a_ucHeader.data(), DWORD(a_ucHeader.size()), &ulWritten, nullptr);
    }
    char szCallLog[256] = "";
    if (pfnGetOptions && pfnGetOptions(C_szDriverSection, "CallLog", szCallLog, sizeof szCallLog))
        g_p_stCallLog = w32_fopen(szCallLog, "w");
    for (tdstVoice& stVoice : g_a_stVoices) stVoice = {};
    for (tdstMicrophone& stMicro : g_a_stMicrophones) stMicro = {};
    g_ulStartMs = timeGetTime();
    g_ullMixedFrames = 0;
    g_dLimiterGain = 1.0;
    // A device that does not open leaves the driver playing by the clock.
    fn_bOpenOutput(C_ulOutRate);
    g_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_hThread = CreateThread(nullptr, 0, fn_ulDriverThread, nullptr, 0, nullptr);
    g_lState = C_lRunning;
    return g_lState;
}

SndBool SND_fn_bTestInitSxd() { return g_lState == C_lRunning; }

void fn_vStopDriverThread()
{
    if (!g_hThread) return;
    SetEvent(g_hStop);
    WaitForSingleObject(g_hThread, INFINITE);
    CloseHandle(g_hThread);
    CloseHandle(g_hStop);
    g_hThread = g_hStop = nullptr;
}

void SND_fn_vDesInitSxd()
{
    fn_vStopDriverThread();
    {
        std::lock_guard<std::mutex> stHold(g_stGuard);
        fn_vAdvance();   // the last of the mix reaches the device before it closes
    }
    fn_vCloseOutput();
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    if (g_hWaveFile != INVALID_HANDLE_VALUE) {
        CloseHandle(g_hWaveFile); // its header is already current
        g_hWaveFile = INVALID_HANDLE_VALUE;
    }
    if (g_p_stCallLog) {
        std::fclose(g_p_stCallLog);
        g_p_stCallLog = nullptr;
    }
    for (tdstVoice& stVoice : g_a_stVoices) stVoice = {};
    for (tdstMicrophone& stMicro : g_a_stMicrophones) stMicro = {};
    g_a_stEnded.clear();
    g_lState = 0;
}

void SND_fn_vSetEffectSxd(int32_t) {}
// The library's Doppler functions read its own factor, which the library sets with this one.
void SND_fn_vSetDopplerFactorSxd(SndReal) {}

int32_t SND_fn_lCreateMicroSxd(uintptr_t)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    int32_t lHandle = g_lNextMicro++;
    for (tdstMicrophone& stMicro : g_a_stMicrophones)
        if (stMicro.lHandle == 0) {
            stMicro = {};
            stMicro.lHandle = lHandle;
            break;
        }
    return lHandle;
}

void SND_fn_vSetMicroParamSxd(int32_t lHandle, tdstSndMicroParams* p_stParams)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    tdstMicrophone* p_stMicro = fn_pMicrophone(lHandle);
    if (!p_stMicro || !p_stParams) return;
    p_stMicro->stParams = *p_stParams;
    p_stMicro->bPlaced = true;
}

void SND_fn_vDestroyMicroSxd(int32_t lHandle)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    if (tdstMicrophone* p_stMicro = fn_pMicrophone(lHandle)) *p_stMicro = {};
}

void SND_fn_vSynchroSxd()
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
}

// No streaming buffers on this driver.
int32_t SND_fn_lCreateNewBufferSxd(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return -1; }
void SND_fn_vSetParamBufferSxd(int32_t, tdstSnd3DParams*) {}
void SND_fn_vDeleteBufferSxd(int32_t) {}
void SND_fn_vPauseBufferSxd(int32_t) {}
void SND_fn_vResumeBufferSxd(int32_t) {}
void* SND_fn_pvGetPtrBufferSxd(int32_t) { return nullptr; }
SndReal SND_fn_rGetPosBufferSxd(int32_t) { return 0; }
int32_t SND_fn_lCreateNewBufferExSxd(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return -1; }
int32_t SND_fn_lGetPosBufferExSxd(int32_t) { return 0; }
int32_t SND_fn_lPushBufferExSxd(int32_t, void*) { return 0; }

void SND_fn_vConvertResDiskToMemSxd(const uint8_t* p_ucDesc, tdstSndResource* p_stRecord, void* p_vData)
{
    fn_bLoad(p_ucDesc, p_stRecord, static_cast<const uint8_t*>(p_vData));
}

SndBool SND_fn_bLoadResScriptSxd(uintptr_t, uintptr_t) { return 0; }

SndBool SND_fn_bLoadResBinarySxd(const uint8_t* p_ucDesc, tdstSndResource* p_stRecord, const uint8_t* p_ucBlock)
{
    return fn_bLoad(p_ucDesc, p_stRecord, p_ucBlock);
}

void SND_fn_vUnLoadResSxd(tdstSndResource* p_stRecord)
{
    if (!p_stRecord) return;
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    for (tdstVoice& stVoice : g_a_stVoices) { // nothing may play freed data
        if (!stVoice.bUsed) continue;
        if (stVoice.p_stResource == p_stRecord) stVoice = {};
        else if (stVoice.p_stNext == p_stRecord) stVoice.p_stNext = nullptr;
    }
    delete fn_pSampleOf(p_stRecord);
    p_stRecord->pvDriverData = nullptr;
}

SndBool SND_fn_bIsResLoadedSxd(tdstSndResource* p_stRecord) { return fn_pSampleOf(p_stRecord) != nullptr; }

// Position and length in seconds, 16.16.
SndReal SND_fn_rGetPosSxd(int32_t lVoice)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    tdstVoice* p = fn_pVoice(lVoice);
    tdstSample* p_stSample = p ? fn_pSampleOf(p->p_stResource) : nullptr;
    if (!p_stSample) return 0;
    return SndReal(((p->ullPosition >> 16) / p_stSample->ulRate));
}

SndReal SND_fn_rGetLengthSxd(int32_t lVoice)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    tdstVoice* p = fn_pVoice(lVoice);
    tdstSample* p_stSample = p ? fn_pSampleOf(p->p_stResource) : nullptr;
    if (!p_stSample) return 0;
    return SndReal((uint64_t(p_stSample->ulFrameCount) << 16) / p_stSample->ulRate);
}

// Transitions, for the list resources: the voice plays its member, then the
// member set as next (at once, after a fade, when asked to change now); each
// change is reported through the voice's callback, which sets the one after.
int32_t SND_fn_lPlayTransitionExSxd(tdstSndResource* p_stResource, tdstSndResource* p_stNext,
                                    SND_tdpfnEndCallback pfnEnd, uintptr_t ulArgument, tdstSnd3DParams* p_stParams)
{
    return fn_lStartVoice(p_stResource, p_stNext, true, p_stParams, pfnEnd, ulArgument);
}

SndBool SND_fn_bSetParamTransitionSxd(int32_t lVoice, tdstSnd3DParams* p_stParams)
{
    return SND_fn_bSetParamSxd(lVoice, p_stParams);
}

SndBool SND_fn_bSetNextTransitionSxd(int32_t lVoice, tdstSndResource* p_stResource)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    tdstVoice* p = fn_pVoice(lVoice);
    if (!p || !p->bTransition) return 0;
    p->p_stNext = p_stResource;
    return 1;
}

SndBool SND_fn_bDoTransitionWithFadeSxd(int32_t lVoice, tdstSndResource* p_stResource)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    fn_vAdvance();
    tdstVoice* p = fn_pVoice(lVoice);
    if (!p || !p->bTransition) return 0;
    p->p_stNext = p_stResource;
    if (p->ulFadeLeft == 0) p->ulFadeLeft = C_ulFadeFrames;
    return 1;
}

void SND_fn_vStopTransitionSxd(int32_t lVoice) { SND_fn_vStopSxd(lVoice); }
void SND_fn_vPauseTransitionSxd(int32_t lVoice) { SND_fn_vPauseSxd(lVoice); }
void SND_fn_vResumeTransitionSxd(int32_t lVoice) { SND_fn_vResumeSxd(lVoice); }

// A device that exists only in memory has nothing to hand back.
void SND_fn_vReleaseDriverSxd() {}
void SND_fn_vRestoreDriverSxd() {}
void SND_fn_vForceReleaseDriverSxd() {}
void SND_fn_vForceRestoreDriverSxd() {}

void SND_fn_vGetTargetLabelSxd(char* szText, int32_t lSize)
{
    if (szText && lSize > 0) std::snprintf(szText, size_t(lSize), "%s", C_szTargetLabel);
}

void SND_fn_vSetupTargetSxd() {}
SndBool SND_fn_bCanSetupTargetSxd() { return 0; }
void SND_fn_vParam3Dto2D(uintptr_t, uintptr_t) {}
SndBool SND_fn_bCanFreeDataSample() { return 1; } // samples are copied at load

// The pair every sound without one of its own rolls off by; a field holding
// the keep value leaves that field as it was.
void SND_fn_vSetDefaultRollOffSxd(tdstSndRollOff* p_stPair)
{
    if (!p_stPair) return;
    std::lock_guard<std::mutex> stHold(g_stGuard);
    if (p_stPair->rNear != 0x7FFFFFFE) g_stRollOff.rNear = p_stPair->rNear;
    if (p_stPair->rMax != 0x7FFFFFFE) g_stRollOff.rMax = p_stPair->rMax;
}

SndBool SND_fn_bCheckVersionResourceSxd(tdstSndResource*) { return 1; }

void SND_fn_vSetNbVoiceWishedSxd(int32_t, int32_t lCount)
{
    std::lock_guard<std::mutex> stHold(g_stGuard);
    g_lWishedVoices = lCount < 1 ? 1 : (lCount > C_iVoiceCount ? C_iVoiceCount : lCount);
}

int32_t SND_fn_lGetNbVoiceWishedSxd() { return g_lWishedVoices; }
int32_t SND_fn_lGetNbVoiceOptimumSxd() { return C_iVoiceCount; }
int32_t SND_fn_eGetMainFormatSxd() { return 0; }

} // namespace nullwave

// Only the Sxd entries the library binds are ours to export.
#define SND_WAVE_IF_Sxd_1(...) __VA_ARGS__
#define SND_WAVE_IF_Sxd_0(...)
#define SND_WAVE_IF_Mpeg_1(...)
#define SND_WAVE_IF_Record_1(...)
#define SND_WAVE_IF_Midi_1(...)
#define SND_WAVE_IF_Cd_1(...)
#define SND_WAVE_IF_Cd_0(...)
#define SND_WAVE_IF_Supervisater_1(...)
#define SND_WAVE_IF_DbgSnd_1(...)
#define SND_WAVE_IF_Adpcm_1(...)

// Each export has exactly the signature the library calls it with.
#define SND_WAVE_CHECK(group, bound, result, name, bytes, deflt, params, args) \
    SND_WAVE_IF_##group##_##bound(static_assert(std::is_same_v<decltype(&nullwave::name), result(*) params>, #name);)
SND_DRIVER_ENTRIES(SND_WAVE_CHECK)

#define SND_WAVE_EXPORT(group, bound, result, name, bytes, deflt, params, args) \
    SND_WAVE_IF_##group##_##bound(DM_EXPORT("_" #name "@" #bytes, nullwave::name))

#if DM_SNDWAVE_SDL
DM_EXPORTS_BEGIN
    SND_DRIVER_ENTRIES(SND_WAVE_EXPORT)
    DM_EXPORT("_SND_fn_bTestSdlAudio@0", nullwave::SND_fn_bTestSdlAudio)
DM_EXPORTS_END
DM_VERSION_BEGIN("040904b0")
    DM_VERSION("Comments", "SDL wave driver")
DM_VERSION_END
#else
DM_EXPORTS_BEGIN
    SND_DRIVER_ENTRIES(SND_WAVE_EXPORT)
DM_EXPORTS_END
DM_VERSION_BEGIN("040904b0")
    DM_VERSION("Comments", "Null wave driver")
DM_VERSION_END
#endif
DM_DEFINE_MODULE_EXPORTS()
