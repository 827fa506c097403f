// tests/snd/src/snd_library_fixture.h — the sound library started over the
// recording fake driver, with a data directory for the test's banks.
#pragma once
#include "snd_bank_writer.h"
#include "snd_box_recorder.h"
#include "snd_fake_driver.h"
#include "snd_test_paths.h"

#include "byteio.h"
#include "sndlib.h"
#include "sndplay.h"
#include "sound3d.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// A parameter record with room for two microphones.
union tdstTestParams {
    tdstSnd3DParams st;
    uint8_t a_ucBytes[72];
};

inline tdstTestParams fn_stTestParams(SndReal rPitch = 0x10000, uint8_t ucVolume = 127)
{
    tdstTestParams uParams{};
    uParams.st.rPitch = rPitch;
    uParams.st.ucVolume = ucVolume;
    uParams.st.ucPan = 64;
    return uParams;
}

// Element tables as the composite area holds them: 32-bit fields in order.
inline std::vector<uint8_t> fn_a_ucFields(std::initializer_list<int32_t> a_lFields)
{
    ByteWriter w;
    for (int32_t l : a_lFields) w.s32(l);
    return w.take_buffer();
}

constexpr int32_t fn_lId(int32_t lBank, int32_t lIndex) { return (lBank << 16) | lIndex; }

class SndLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_stFakeDriver.install();
        m_stTemp.write("SND_KVX.INI", "[Options]\nSound_ON_OFF=OFF\n");
        SND_fn_vSetSoftDirectory(fn_szWindowsPath(m_stTemp.path()).c_str());
        SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
        tdstSndInitParams stParams{};
        ASSERT_EQ(SND_fn_iInitSoundLibrary(&stParams), 1);
        g_stFakeDriver.a_stCalls.clear();
    }
    void TearDown() override { SND_fn_vDesInitSoundLibrary(); }

    void load(int32_t lBank, const BankWriter& stBank)
    {
        m_stTemp.write("bnk_" + std::to_string(lBank) + ".BNM", stBank.buildString());
        ASSERT_TRUE(SND_fn_bLoadBinaryBank(lBank));
    }

    // The play core's own play, inside the lock as its callers hold it.
    static int32_t play(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t* p_lOwner = nullptr,
                        SND_tdpfnEndCallback pfnEnd = nullptr, uintptr_t ulArgument = 0)
    {
        SND_fn_vEnterCriticalSectionThreadSnd_();
        int32_t lVoice = SND_fn_lPlayResource(p_stResource, p_stParams, 0, pfnEnd, ulArgument, p_lOwner);
        SND_fn_vQuitCriticalSectionThreadSnd();
        return lVoice;
    }

    // The resources the fake driver was asked to play, as resource indexes
    // of the given bank.
    static std::vector<int32_t> playedIndexes(int32_t lBank)
    {
        std::vector<int32_t> a_lIndexes;
        for (const tdstFakeCall& stCall : g_stFakeDriver.a_stCalls)
            if (stCall.szName == "play") a_lIndexes.push_back(fn_lIndexOf(lBank, stCall.p_stResource));
        return a_lIndexes;
    }

    static int32_t fn_lIndexOf(int32_t lBank, const tdstSndResource* p_stResource)
    {
        for (int32_t i = 0; i < 0x100; ++i)
            if (SND_fn_pGetBinRes(fn_lId(lBank, i)) == p_stResource) return i;
        return -1;
    }

    SndBoxRecorder m_stBoxes;
    TempDir m_stTemp{"sndlib"};
};
