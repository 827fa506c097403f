// tests/race/sound/game_sound_fixture.h — the game's sound started over the
// recording fake driver, with an installation tree of its own.
#pragma once
#include "snd_bank_writer.h"
#include "snd_fake_driver.h"
#include "snd_test_paths.h"

#include "gamesound.h"
#include "racesound.h"
#include "soundoptions.h"

#include "car.h"
#include "carbhv.h"
#include "datapath.h"
#include "menusndevents.h"
#include "sndbank.h"
#include "raceend.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "snddrv.h"
#include "sndfile.h"
#include "sndlib.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

constexpr int32_t k_lOne = 0x10000;

// The wave driver's label and reverse stereo, which the fake leaves out.
struct tdstFakeLabel {
    static inline char s_szLabel[21] = "NL";
    static inline int32_t s_lReverse = -1;
    static void fn_vLabel(char* sz, int32_t lSize) { std::snprintf(sz, size_t(lSize), "%s", s_szLabel); }
    static void fn_vReverse(int32_t l) { s_lReverse = l; }
    static void install()
    {
        std::strcpy(s_szLabel, "NL");
        s_lReverse = -1;
        g_a_stSndDriverEntries[E_SndDrv_SND_fn_vGetTargetLabelSxd].pfnEntry = reinterpret_cast<FARPROC>(&fn_vLabel);
        g_a_stSndDriverEntries[E_SndDrv_SND_fn_vSetReverseStereoSxd].pfnEntry = reinterpret_cast<FARPROC>(&fn_vReverse);
    }
};

class GameSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vClearCarRecords();
        g_stFakeDriver.install();
        tdstFakeLabel::install();
        m_stTemp.write("SND_KVX.INI", "[Options]\nSound_ON_OFF=OFF\n");
        SND_fn_vSetSoftDirectory(fn_szWindowsPath(m_stTemp.path()).c_str());
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s\\", fn_szWindowsPath(m_stTemp.path()).c_str());
    }
    void TearDown() override
    {
        fn_vCloseGameSound();
        SND_fn_vPurgeDataDirectory();
        fn_vClearCarRecords();
        g_szInstallDir[0] = '\0';
    }
    // The close gives the driver entries back to the default stubs: each
    // start installs the recording driver again.
    void start()
    {
        g_stFakeDriver.install();
        tdstFakeLabel::install();
        fn_vInitGameSound();
        ASSERT_EQ(g_lSndResult, 1);
        g_stFakeDriver.a_stCalls.clear();
    }
    // Participant i with a car at a position.
    tdstJoueur* car(int32_t i, tdstVector3D stPosition, tdstVector3D stSpeed = {})
    {
        tdstJoueur* p = &g_a_stJoueurs[i];
        p->p_stCar = &g_a_stCars.a_stCar[i];
        p->p_stCar->lCarIndex = i;
        p->p_stCar->stPosition = stPosition;
        p->p_stCar->stVelocity = stSpeed;
        p->p_stCarBehaviour = &m_a_stBehaviour[i];
        m_a_stBehaviour[i] = {};
        m_a_stBehaviour[i].lCarIndex = i;
        return p;
    }

    tdstCarBehaviour m_a_stBehaviour[k_lMaxCars];
    TempDir m_stTemp{"gamesound"};
};
