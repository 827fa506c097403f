// tests/race/sound/sound_request_probe.h — the game's sound started over the
// recording fake driver with one bank of short one-shot events, so a test
// of a caller (collisions, car effects, track logic) sees which of the
// bank's events the game asked for and how many voices it started.
#pragma once
#include "snd_bank_writer.h"
#include "snd_fake_driver.h"
#include "snd_test_paths.h"

#include "car.h"
#include "datapath.h"
#include "gamesound.h"
#include "racesound.h"
#include "sndbank.h"
#include "sndfile.h"
#include "sound3d.h"
#include "tempdir.h"

#include <cstdio>
#include <string>

class SoundRequestProbe {
public:
    // Bank lBank holds lCount events (identifiers lBank << 16 | 0 .. lCount - 1).
    explicit SoundRequestProbe(int32_t lBank = 0, int32_t lCount = 128) : m_lBank(lBank)
    {
        g_stFakeDriver.install();
        m_stTemp.write("SND_KVX.INI", "[Options]\nSound_ON_OFF=OFF\n");
        SND_fn_vSetSoftDirectory(fn_szWindowsPath(m_stTemp.path()).c_str());
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s\\", fn_szWindowsPath(m_stTemp.path()).c_str());
        // Each event plays a sample of its own, so a play names its event.
        BankWriter stBank;
        for (int32_t i = 0; i < lCount; ++i) {
            stBank.addPcmSample({0, int16_t(100 + i), 8000, 4000, 0, -4000}, 22050, 1, false);
            stBank.addEvent({1, (lBank << 16) | i, 0, 0, 0, 1, 1});
        }
        m_stTemp.write("bnk_" + std::to_string(lBank) + ".BNM", stBank.buildString());
        fn_vInitGameSound();
        SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
        m_bReady = g_lSndResult == 1 && SND_fn_bLoadBinaryBank(lBank);
        g_stFakeDriver.a_stCalls.clear();
    }
    ~SoundRequestProbe()
    {
        fn_vClearEngineVoices();
        fn_vCloseGameSound();
        SND_fn_vPurgeDataDirectory();
        g_szInstallDir[0] = '\0';
    }
    SoundRequestProbe(const SoundRequestProbe&) = delete;

    bool ready() const { return m_bReady; }
    // Voices the driver started since the probe began: all, or those of one
    // event of the bank.
    int32_t plays() const { return int32_t(g_stFakeDriver.names("play").size()); }
    int32_t plays(int32_t lId) const
    {
        const tdstSndResource* p_stResource = SND_fn_pGetBinRes(lId);
        int32_t n = 0;
        for (const tdstFakeCall& st : g_stFakeDriver.a_stCalls) n += st.szName == "play" && st.p_stResource == p_stResource;
        return p_stResource ? n : 0;
    }
    // The identifier of the last event requested in an object type, -1 for
    // none or one of another bank.
    int32_t lastId(int32_t lType) const
    {
        const tdstSndBinEvent* p_stLast = SND_fn_pGetLastEventOfType(lType);
        const tdstSndBinEvent* p_stFirst = SND_fn_pGetBinEvent(m_lBank << 16);
        if (!p_stLast || !p_stFirst || p_stLast < p_stFirst) return -1;
        const int32_t lIndex = int32_t(p_stLast - p_stFirst);
        return SND_fn_pGetBinEvent((m_lBank << 16) | lIndex) == p_stLast ? (m_lBank << 16) | lIndex : -1;
    }
    // The car holds an engine voice, so its car sounds are audible (its
    // engine event, when it has a sound table, starts a voice too).
    void audible(tdstJoueur* p_stPlayer) { fn_bAddEngineVoice(p_stPlayer, 0); }

private:
    int32_t m_lBank;
    bool m_bReady = false;
    TempDir m_stTemp{"soundprobe"};
};
