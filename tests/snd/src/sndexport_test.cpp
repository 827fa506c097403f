/*
 * Checks what the program offers to driver libraries and what it passes on to them. The export
 * list is counted and then used as a driver would, by asking the program's own module for
 * decorated names. The operations that pass through to driver entries run from a table of cases:
 * each puts small functions into the driver table, calls the operation and returns a text of what
 * arrived or what came back. The wave and recording groups are bound to nothing first, so their
 * bound entries start out as stubs.
 */
#include "snd_box_recorder.h"

#include "snddrv.h"
#include "sndexport.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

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
        // Data items are told from functions by the _g_ at the start of their names; 4 of them
        // leave 95 functions.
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
    // The cast has to agree with the function, here one 4-byte argument as @4 says; the compiler
    // cannot check it.
    auto pfnGetBinEvent = reinterpret_cast<tdstSndBinEvent* (*)(int32_t)>(GetProcAddress(hGame, "_SND_fn_pGetBinEvent@4"));
    auto pfnAssert = reinterpret_cast<void (*)(const char*, const char*, int32_t)>(GetProcAddress(hGame, "__snd_assert@12"));
    ASSERT_NE(pfnGetBinEvent, nullptr);
    ASSERT_NE(pfnAssert, nullptr);
    EXPECT_EQ(pfnGetBinEvent(-1), nullptr);
    pfnAssert("x > 0", "sndwave", 12);
    ASSERT_EQ(m_stBoxes.boxes().size(), 1u);
    EXPECT_EQ(m_stBoxes.boxes()[0].szText, "x > 0");

    // Three names lead to one address, so a call through any of them runs the same function.
    FARPROC pfnInit = GetProcAddress(hGame, "_SND_fn_vInitMallocSnd@0");
    EXPECT_NE(pfnInit, nullptr);
    EXPECT_EQ(GetProcAddress(hGame, "_SND_fn_vDesInitMallocSnd@0"), pfnInit);
    EXPECT_EQ(GetProcAddress(hGame, "SND_PrintUsedStaticMemory_"), pfnInit);

    // For a data item the address found is that of the variable, so it is read through a pointer
    // and not called.
    auto p_ucModuleId = reinterpret_cast<uint8_t*>(GetProcAddress(hGame, "_g_ucSndModuleId"));
    ASSERT_NE(p_ucModuleId, nullptr);
    EXPECT_EQ(*p_ucModuleId, 0xFF);
    auto p_stTable = reinterpret_cast<tdstSndError*>(GetProcAddress(hGame, "_g_a_stSndTabErr"));
    ASSERT_NE(p_stTable, nullptr);
    EXPECT_STREQ(p_stTable[0].szText, "Cannot allocate main memory-block for sound engine");
    // The exported variable is itself a pointer, hence the second level: one step reaches the
    // variable, the next the text.
    auto p_szName = reinterpret_cast<const char**>(GetProcAddress(hGame, "_g_szSndModuleName"));
    EXPECT_STREQ(*p_szName, "Module Snd");
}

TEST_F(SndExportTest, PassThroughOperationsReachTheWaveEntries)
{
    // Binding to no library fills the entries with their stubs, without which the calls below
    // would show a box.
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

// What the last driver entry reached was called with.
std::string g_szCall;

// Puts a function straight into the table, so the next call of that operation reaches it. The cast
// drops its type: parameters and result must match what the caller of the entry uses.
template <class F>
void fn_vEntry(SND_teDriverEntry eEntry, F pfn)
{
    g_a_stSndDriverEntries[eEntry].pfnEntry = reinterpret_cast<FARPROC>(pfn);
}

std::string fn_szArgs(std::initializer_list<uintptr_t> a_ul)
{
    std::string sz;
    for (uintptr_t ul : a_ul) sz += (sz.empty() ? "" : " ") + std::to_string(ul);
    return sz;
}

struct PassThrough {
    const char* szName;
    std::string (*pfnRun)();   // installs the entry, calls the operation, tells what came back
    const char* szExpected;    // entry's arguments | the operation's answer
};

// The unary plus turns each inner lambda into a plain function pointer, which the table can hold.
// Such functions capture nothing, so what they received travels through g_szCall.
const PassThrough k_a_stPassThroughs[] = {
    {"MasterVolumeSetKeepsTheLowByte", [] {
         fn_vEntry(E_SndDrv_SND_fn_vSetSoundVolumeSxd, +[](int32_t l) { g_szCall = fn_szArgs({uintptr_t(l)}); });
         // 0x1234 keeps its low byte 0x34, which is 52.
         SND_fn_vSetMasterVolume(0x1234);
         return g_szCall; }, "52"},
    {"MasterVolumeGet", [] {
         fn_vEntry(E_SndDrv_SND_fn_ucGetSoundVolumeSxd, +[]() -> uint8_t { return 99; });
         return std::to_string(SND_fn_ucGetMasterVolume()); }, "99"},
    {"Stereo", [] {
         fn_vEntry(E_SndDrv_SND_fn_vSetStereoSxd, +[](int32_t l) { g_szCall = fn_szArgs({uintptr_t(l)}); });
         fn_vEntry(E_SndDrv_SND_fn_bGetStereoSxd, +[]() -> SndBool { return 1; });
         SND_fn_vSetStereo(1);
         return g_szCall + " | " + std::to_string(SND_fn_bGetStereo()); }, "1 | 1"},
    {"ReverseStereoGet", [] {
         fn_vEntry(E_SndDrv_SND_fn_bGetReverseStereoSxd, +[]() -> SndBool { return 1; });
         return std::to_string(SND_fn_bGetReverseStereo()); }, "1"},
    {"CreateNewBuffer", [] {
         fn_vEntry(E_SndDrv_SND_fn_lCreateNewBufferSxd,
                   +[](uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f, uintptr_t g) -> int32_t {
                       g_szCall = fn_szArgs({a, b, c, d, e, f, g});
                       return 41;
                   });
         const int32_t l = SND_fn_lCreateNewBuffer(1, 2, 3, 4, 5, 6, 7);
         return g_szCall + " | " + std::to_string(l); }, "1 2 3 4 5 6 7 | 41"},
    {"BufferDeletePauseResume", [] {
         // Appends instead of assigning, so the text also tells the order of the three calls; this
         // is why it is cleared first.
         fn_vEntry(E_SndDrv_SND_fn_vDeleteBufferSxd, +[](int32_t l) { g_szCall += "delete " + std::to_string(l) + ";"; });
         fn_vEntry(E_SndDrv_SND_fn_vPauseBufferSxd, +[](int32_t l) { g_szCall += "pause " + std::to_string(l) + ";"; });
         fn_vEntry(E_SndDrv_SND_fn_vResumeBufferSxd, +[](int32_t l) { g_szCall += "resume " + std::to_string(l) + ";"; });
         g_szCall.clear();
         SND_fn_vPauseBuffer(3);
         SND_fn_vResumeBuffer(3);
         SND_fn_vDeleteBuffer(3);
         return g_szCall; }, "pause 3;resume 3;delete 3;"},
    {"BufferPositionAndParameters", [] {
         // Buffer 2 gives 2 * 65536 = 131072, while the volume below is read through the pointer
         // to show that the structure arrives.
         fn_vEntry(E_SndDrv_SND_fn_rGetPosBufferSxd, +[](int32_t l) -> SndReal { return l * 0x10000; });
         fn_vEntry(E_SndDrv_SND_fn_vSetParamBufferSxd, +[](int32_t l, tdstSnd3DParams* p) {
             g_szCall = std::to_string(l) + " volume " + std::to_string(p->ucVolume);
         });
         tdstSnd3DParams st{};
         st.ucVolume = 100;
         SND_fn_vSetParamBuffer(5, &st);
         return g_szCall + " | " + std::to_string(SND_fn_rGetPosBuffer(2)); }, "5 volume 100 | 131072"},
    {"StreamedBuffer", [] {
         fn_vEntry(E_SndDrv_SND_fn_lCreateNewBufferExSxd, +[](uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) -> int32_t {
             g_szCall = fn_szArgs({a, b, c, d});
             return 8;
         });
         // Both entries work from the buffer number 8 returned on creation: 8 + 1000 = 1008 for
         // the position, 8 + 30 = 38 for the push.
         fn_vEntry(E_SndDrv_SND_fn_lGetPosBufferExSxd, +[](int32_t l) -> int32_t { return l + 1000; });
         fn_vEntry(E_SndDrv_SND_fn_lPushBufferExSxd, +[](int32_t l, void* p) -> int32_t {
             return l + *static_cast<int32_t*>(p);
         });
         int32_t lData = 30;
         const int32_t lBuffer = SND_fn_lCreateNewBufferEx(4, 3, 2, 1);
         return g_szCall + " | " + std::to_string(SND_fn_lGetPosBufferEx(lBuffer)) + " " +
                std::to_string(SND_fn_lPushBufferEx(lBuffer, &lData)); }, "4 3 2 1 | 1008 38"},
    {"VoiceCounts", [] {
         fn_vEntry(E_SndDrv_SND_fn_lGetNbVoiceOptimumSxd, +[]() -> int32_t { return 24; });
         fn_vEntry(E_SndDrv_SND_fn_eGetMainFormatSxd, +[]() -> int32_t { return 6; });
         // The operation takes only the count 16 and puts the main format 6, asked from the
         // driver, in front of it.
         fn_vEntry(E_SndDrv_SND_fn_vSetNbVoiceWishedSxd, +[](int32_t a, int32_t b) {
             g_szCall = fn_szArgs({uintptr_t(a), uintptr_t(b)});
         });
         SND_fn_vSetWishedVoiceCount(16);   // with the driver's main format
         return g_szCall + " | " + std::to_string(SND_fn_lGetOptimumVoiceCount()); }, "6 16 | 24"},
    {"RecordingBuffer", [] {
         fn_vEntry(E_SndDrv_SND_fn_bTestFormatRecord, +[](uintptr_t a, uintptr_t b) -> SndBool { return a == 1 && b == 2; });
         // 1 * 10 + 2 gives buffer 12, the one number the full-duplex check accepts; pushing then
         // adds up to 12 + 100 + 1000 = 1112.
         fn_vEntry(E_SndDrv_SND_fn_lCreateBufferRecord, +[](uintptr_t a, uintptr_t b) -> int32_t { return int32_t(a * 10 + b); });
         fn_vEntry(E_SndDrv_SND_fn_bIsBufferFullDuplexRecord, +[](uintptr_t a) -> SndBool { return a == 12; });
         fn_vEntry(E_SndDrv_SND_fn_lPushBufferToRecord, +[](uintptr_t a, uintptr_t b, uintptr_t c) -> int32_t {
             return int32_t(a + b + c);
         });
         const int32_t l = SND_fn_lCreateRecordBuffer(1, 2);
         return std::to_string(SND_fn_bTestRecordFormat(1, 2)) + " " + std::to_string(l) + " " +
                std::to_string(SND_fn_bIsRecordBufferFullDuplex(uintptr_t(l))) + " " +
                std::to_string(SND_fn_lPushRecordBuffer(uintptr_t(l), 100, 1000)); }, "1 12 1 1112"},
    {"Recording", [] {
         fn_vEntry(E_SndDrv_SND_fn_bStartRecord, +[](uintptr_t a) -> SndBool { g_szCall += "start " + std::to_string(a) + ";"; return 1; });
         fn_vEntry(E_SndDrv_SND_fn_vStopRecord, +[](uintptr_t a) { g_szCall += "stop " + std::to_string(a) + ";"; });
         // Depends on the argument alone, so a 1 proves that the 4 was passed on, not that a
         // recording runs.
         fn_vEntry(E_SndDrv_SND_fn_bIsWorkingRecord, +[](uintptr_t a) -> SndBool { return a == 4; });
         fn_vEntry(E_SndDrv_SND_fn_ucGetInstantVuMeterRecord, +[]() -> uint8_t { return 77; });
         g_szCall.clear();
         SND_fn_bStartRecording(4);
         const SndBool b = SND_fn_bIsRecording(4);
         SND_fn_vStopRecording(4);
         return g_szCall + " | " + std::to_string(b) + " " + std::to_string(SND_fn_ucGetRecordVuMeter()); },
     "start 4;stop 4; | 1 77"},
};

class SndPassThroughTest : public ::testing::TestWithParam<PassThrough> {
protected:
    SndBoxRecorder m_stBoxes;
};

TEST_P(SndPassThroughTest, OperationReachesItsDriverEntryWithItsArgumentsAndAnswer)
{
    // Comes before the case runs, because binding writes stubs into entries that the case then
    // replaces.
    SND_fn_vBindDriverSxd(nullptr);
    SND_fn_vBindDriverRecord(nullptr);
    // An operation that fails to reach its entry then leaves an empty text, not the one of an
    // earlier case.
    g_szCall.clear();
    EXPECT_EQ(GetParam().pfnRun(), GetParam().szExpected);
    EXPECT_TRUE(m_stBoxes.boxes().empty());
}

// The case's name becomes part of the test's name, where gtest accepts only letters, digits and
// underscores and wants no repeats.
INSTANTIATE_TEST_SUITE_P(Operations, SndPassThroughTest, ::testing::ValuesIn(k_a_stPassThroughs),
                         [](const auto& info) { return std::string(info.param.szName); });

} // namespace
