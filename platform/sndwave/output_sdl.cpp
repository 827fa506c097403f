// platform/sndwave/output_sdl.cpp — the Sdl driver's output stage: the mix,
// made by the Win32 clock as the Null driver makes it, queued to an SDL audio
// device. Only the host backend's thread calls SDL (opening and closing the
// device); SDL's audio thread takes the queue under a lock of its own.
#include "sndwave_output.h"

#include "host_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace nullwave {

const char* const C_szDriverSection = "Sdl";
const char* const C_szTargetLabel = "SD";

namespace {

constexpr uint16_t C_uwDeviceFrames = 1024;   // one device buffer, about 46 ms

// Mixed frames waiting for the device. It starts playing once two device
// buffers are queued, and again so after running dry, so the clock's steps
// and the device's pulls meet without gaps inside a sound; a device slower
// than the clock loses the oldest frames beyond half a second.
struct tdstQueue {
    std::mutex mutex;
    std::vector<int16_t> a_wRing;     // interleaved stereo
    size_t ulRead = 0, ulCount = 0;   // in frames
    bool bPlaying = false;
};

tdstQueue g_stQueue;
SDL_AudioDeviceID g_ulDevice = 0;

void SDLCALL fn_vPull(void*, Uint8* p_ucStream, int iBytes)
{
    auto* p_wOut = reinterpret_cast<int16_t*>(p_ucStream);
    size_t ulWanted = size_t(iBytes) / 4;
    std::lock_guard<std::mutex> lock(g_stQueue.mutex);
    const size_t ulSize = g_stQueue.a_wRing.size() / 2;
    if (!g_stQueue.bPlaying && g_stQueue.ulCount >= 2u * C_uwDeviceFrames) g_stQueue.bPlaying = true;
    size_t ulTaken = 0;
    while (g_stQueue.bPlaying && ulTaken < ulWanted && g_stQueue.ulCount > 0) {
        const size_t ulRun = std::min({ulWanted - ulTaken, g_stQueue.ulCount, ulSize - g_stQueue.ulRead});
        std::memcpy(p_wOut + ulTaken * 2, &g_stQueue.a_wRing[g_stQueue.ulRead * 2], ulRun * 4);
        ulTaken += ulRun;
        g_stQueue.ulRead = (g_stQueue.ulRead + ulRun) % ulSize;
        g_stQueue.ulCount -= ulRun;
    }
    if (ulTaken < ulWanted) {
        std::memset(p_wOut + ulTaken * 2, 0, (ulWanted - ulTaken) * 4);
        g_stQueue.bPlaying = false;   // dry: fill up again first
    }
}

bool fn_bHostIsSdl()
{
    return std::strcmp(w32::fn_szHostName(), "sdl") == 0;
}

// On the backend's thread: the audio subsystem and a device of our format.
SDL_AudioDeviceID fn_ulOpenOnHost(uint32_t ulRate, SDL_AudioCallback pfnPull)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec stWanted{}, stHave{};
    stWanted.freq = int(ulRate);
    stWanted.format = AUDIO_S16SYS;
    stWanted.channels = 2;
    stWanted.samples = C_uwDeviceFrames;
    stWanted.callback = pfnPull;
    // SDL converts to what the device has.
    const SDL_AudioDeviceID ulDevice = SDL_OpenAudioDevice(nullptr, 0, &stWanted, &stHave, 0);
    if (ulDevice == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return ulDevice;
}

void SDLCALL fn_vSilence(void*, Uint8* p_ucStream, int iBytes)
{
    std::memset(p_ucStream, 0, size_t(iBytes));
}

} // namespace

bool fn_bOpenOutput(uint32_t ulRate)
{
    {
        std::lock_guard<std::mutex> lock(g_stQueue.mutex);
        g_stQueue.a_wRing.assign(size_t(ulRate / 2) * 2, 0);
        g_stQueue.ulRead = g_stQueue.ulCount = 0;
        g_stQueue.bPlaying = false;
    }
    std::string szError;
    SDL_AudioDeviceID ulDevice = 0;
    if (!fn_bHostIsSdl() ||
        !w32::fn_bRunOnHostThread([&] {
            ulDevice = fn_ulOpenOnHost(ulRate, fn_vPull);
            if (ulDevice) SDL_PauseAudioDevice(ulDevice, 0);
            else szError = SDL_GetError();
        }) ||
        ulDevice == 0) {
        std::fprintf(stderr, "Sdl wave driver: no SDL audio device (%s); the sound plays unheard\n",
                     szError.empty() ? "the host is not SDL" : szError.c_str());
        return false;
    }
    g_ulDevice = ulDevice;
    return true;
}

void fn_vOutput(const int16_t* a_wFrames, uint32_t ulFrames)
{
    std::lock_guard<std::mutex> lock(g_stQueue.mutex);
    const size_t ulSize = g_stQueue.a_wRing.size() / 2;
    if (ulSize == 0 || g_ulDevice == 0) return;
    for (uint32_t i = 0; i < ulFrames; ++i) {
        if (g_stQueue.ulCount == ulSize) {   // full: the oldest goes
            g_stQueue.ulRead = (g_stQueue.ulRead + 1) % ulSize;
            --g_stQueue.ulCount;
        }
        const size_t ulWrite = (g_stQueue.ulRead + g_stQueue.ulCount) % ulSize;
        g_stQueue.a_wRing[ulWrite * 2] = a_wFrames[i * 2];
        g_stQueue.a_wRing[ulWrite * 2 + 1] = a_wFrames[i * 2 + 1];
        ++g_stQueue.ulCount;
    }
}

void fn_vCloseOutput()
{
    const SDL_AudioDeviceID ulDevice = g_ulDevice;
    g_ulDevice = 0;
    if (ulDevice)
        w32::fn_bRunOnHostThread([&] {
            SDL_CloseAudioDevice(ulDevice);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        });
    std::lock_guard<std::mutex> lock(g_stQueue.mutex);
    g_stQueue.a_wRing.clear();
    g_stQueue.ulRead = g_stQueue.ulCount = 0;
}

int32_t SND_fn_bTestSdlAudio()
{
    if (!fn_bHostIsSdl()) return 0;
    bool bOpens = false;
    w32::fn_bRunOnHostThread([&] {
        const SDL_AudioDeviceID ulDevice = fn_ulOpenOnHost(22050, fn_vSilence);
        if (!ulDevice) return;
        bOpens = true;
        SDL_CloseAudioDevice(ulDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
    return bOpens ? 1 : 0;
}

} // namespace nullwave
