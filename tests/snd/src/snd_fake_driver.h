// tests/snd/src/snd_fake_driver.h — a recording wave driver put straight
// into the driver entry table: voices play until the test ends them, and
// every call the library makes is kept in order.
#pragma once
#include "sndtypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct tdstFakeCall {
    std::string szName;
    int32_t lHandle;
    tdstSndResource* p_stResource;
};

struct tdstFakeVoice {
    bool bPlaying = true;
    bool bPaused = false;
    bool bTransition = false;
    tdstSndResource* p_stResource = nullptr;
    tdstSndResource* p_stNext = nullptr;           // transitions
    std::vector<uint8_t> a_ucParams;               // the last parameter record, whole
    SND_tdpfnEndCallback pfnEnd = nullptr;
    uintptr_t ulEndArgument = 0;
    int32_t lContext = 0;

    const tdstSnd3DParams& params() const { return *reinterpret_cast<const tdstSnd3DParams*>(a_ucParams.data()); }
};

struct tdstFakeDriver {
    std::vector<tdstFakeCall> a_stCalls;
    std::map<int32_t, tdstFakeVoice> m_stVoices;
    int32_t lNextHandle = 100;
    int32_t lMaxPlaying = 1000;                    // plays beyond this many answer -1
    bool bReuseHandles = false;                    // a freed handle is given out again
    std::vector<tdstSndMicroParams> a_stMicroParams;

    // Binds every driver group to nothing, then puts the fake's entries in
    // the table; the library's start-up then leaves them alone.
    void install();
    // The names of the calls made, in order, optionally only those of one kind.
    std::vector<std::string> names(const std::string& szOnly = "") const;
    int32_t playingCount() const;
    // The voice ends as a driver would report it: its callback through the
    // driver-thread entry of the engine lock.
    void end(int32_t lHandle);
    tdstFakeVoice& voice(int32_t lHandle) { return m_stVoices.at(lHandle); }
    // Handles of the plays, in order.
    std::vector<int32_t> playedHandles() const;
};

extern tdstFakeDriver g_stFakeDriver;
