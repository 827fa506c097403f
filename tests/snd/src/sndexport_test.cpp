#include "snd_box_recorder.h"

#include "sndexport.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

class SndExportTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes;
};

TEST_F(SndExportTest, ProgramOffersNinetyFiveFunctionsAndFourDataItems)
{
    ASSERT_EQ(SND_g_ulProgramExportCount, 99u);
    std::set<std::string> aNames;
    int iData = 0;
    for (size_t i = 0; i < SND_g_ulProgramExportCount; ++i) {
        aNames.insert(SND_g_a_stProgramExports[i].szName);
        if (std::strncmp(SND_g_a_stProgramExports[i].szName, "_g_", 3) == 0) ++iData;
    }
    EXPECT_EQ(aNames.size(), 99u);
    EXPECT_EQ(iData, 4);
    for (const char* szName : {"SND_PrintUsedStaticMemory_", "SND_fn_bInitDataLoadSnd_", "__snd_assert@12",
                               "_SND_fn_vEnterCriticalSectionThreadSnd_@0", "_snd_erreur_init@4"})
        EXPECT_EQ(aNames.count(szName), 1u) << szName;
}

TEST_F(SndExportTest, DriverBindsTheGameFunctionsThroughTheProgramModule)
{
    HMODULE hGame = GetModuleHandleA(nullptr);
    auto pfnGetBinEvent = reinterpret_cast<tdstSndBinEvent* (*)(int32_t)>(GetProcAddress(hGame, "_SND_fn_pGetBinEvent@4"));
    auto pfnAssert = reinterpret_cast<void (*)(const char*, const char*, int32_t)>(GetProcAddress(hGame, "__snd_assert@12"));
    ASSERT_NE(pfnGetBinEvent, nullptr);
    ASSERT_NE(pfnAssert, nullptr);
    EXPECT_EQ(pfnGetBinEvent(-1), nullptr);
    pfnAssert("x > 0", "sndwave", 12);
    ASSERT_EQ(m_stBoxes.boxes().size(), 1u);
    EXPECT_EQ(m_stBoxes.boxes()[0].szText, "x > 0");

    FARPROC pfnInit = GetProcAddress(hGame, "_SND_fn_vInitMallocSnd@0");
    EXPECT_NE(pfnInit, nullptr);
    EXPECT_EQ(GetProcAddress(hGame, "_SND_fn_vDesInitMallocSnd@0"), pfnInit);
    EXPECT_EQ(GetProcAddress(hGame, "SND_PrintUsedStaticMemory_"), pfnInit);

    auto p_ucModuleId = reinterpret_cast<uint8_t*>(GetProcAddress(hGame, "_g_ucSndModuleId"));
    ASSERT_NE(p_ucModuleId, nullptr);
    EXPECT_EQ(*p_ucModuleId, 0xFF);
    auto p_stTable = reinterpret_cast<tdstSndError*>(GetProcAddress(hGame, "_g_a_stSndTabErr"));
    ASSERT_NE(p_stTable, nullptr);
    EXPECT_STREQ(p_stTable[0].szText, "Cannot allocate main memory-block for sound engine");
    auto p_szName = reinterpret_cast<const char**>(GetProcAddress(hGame, "_g_szSndModuleName"));
    EXPECT_STREQ(*p_szName, "Module Snd");
}

TEST_F(SndExportTest, PassThroughOperationsReachTheWaveEntries)
{
    SND_fn_vBindDriverSxd(nullptr);
    SND_fn_vBindDriverRecord(nullptr);
    EXPECT_EQ(SND_fn_ucGetMasterVolume(), 0);
    EXPECT_EQ(SND_fn_lCreateNewBuffer(0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(SND_fn_lGetWishedVoiceCount(), 0);
    char szLabel[8] = "x";
    SND_fn_vGetDriverLabel(szLabel, sizeof szLabel);
    EXPECT_STREQ(szLabel, "x"); // the stub leaves it
    EXPECT_TRUE(m_stBoxes.boxes().empty());
}

} // namespace
