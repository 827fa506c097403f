/*
 * Checks the table that holds the driver operations' function pointers, from the entries' names to
 * what a call through them reaches. Binding a group looks up its entries in a library and puts a
 * stub wherever one is missing; unbinding returns them to their stubs. The tests bind to nothing,
 * to a library with a single Sxd entry and to one without Midi or CD entries, and judge by the
 * answers and the boxes shown. Using an entry before any binding is reported in a box.
 */
#include "snd_driver_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

class SndDriverTableTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes;
};

TEST_F(SndDriverTableTest, TableHoldsOneHundredFiftySevenDecoratedEntries)
{
    ASSERT_EQ(E_SndDrvCount, 157);
    int iBound = 0;
    // Adds 0 or 1 per entry; the 9 left out of 157 are filled by no binder.
    for (int i = 0; i < E_SndDrvCount; ++i) iBound += SND_fn_bIsDriverEntryBound(i);
    EXPECT_EQ(iBound, 148);
    EXPECT_STREQ(g_a_stSndDriverEntries[0].szDecoratedName, "_SND_fn_bCanFreeDataMPEG@0");
    // The number after @ counts argument bytes in the stdcall naming: five arguments of 4 bytes
    // make 20, and the seven of the buffer entry below make 28.
    EXPECT_STREQ(g_a_stSndDriverEntries[E_SndDrv_SND_fn_lPlaySxd].szDecoratedName, "_SND_fn_lPlaySxd@20");
    EXPECT_STREQ(g_a_stSndDriverEntries[E_SndDrv_SND_fn_lCreateNewBufferSxd].szDecoratedName,
                 "_SND_fn_lCreateNewBufferSxd@28");
    EXPECT_STREQ(g_a_stSndDriverEntries[E_SndDrv_dbgSND_fn_vAddHistoric].szDecoratedName,
                 "_dbgSND_fn_vAddHistoric@20");
    EXPECT_STREQ(g_a_stSndDriverEntries[E_SndDrvCount - 1].szDecoratedName, "_SND_fn_bCanFreeDataADPCM@0");
    EXPECT_EQ(SND_fn_eGetDriverEntryGroup(E_SndDrv_SND_fn_vStopCDWithFade), E_SndGroupCd);
    EXPECT_FALSE(SND_fn_bIsDriverEntryBound(E_SndDrv_SND_fn_vStopCDWithFade));
}

TEST_F(SndDriverTableTest, WithoutLibrariesEveryBoundEntryIsItsSilentStub)
{
    fn_vBindEveryDriverGroupToNothing();
    for (int i = 0; i < E_SndDrvCount; ++i) {
        SCOPED_TRACE(g_a_stSndDriverEntries[i].szDecoratedName);
        // An entry no binder fills must stay null rather than hold a stub.
        EXPECT_EQ(g_a_stSndDriverEntries[i].pfnEntry,
                  SND_fn_bIsDriverEntryBound(i) ? SND_fn_pfnGetDefaultStub(i) : nullptr);
    }
    tdstSnd3DParams stParams{};
    EXPECT_EQ(SND_fn_lPlaySxd(nullptr, &stParams, 0, nullptr, 0), -1);
    EXPECT_EQ(SND_fn_lCreateNewBufferExSxd(0, 0, 0, 0), -1);
    EXPECT_EQ(SND_fn_lPlayTransitionExSxd(nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(SND_fn_lPlayMidi(nullptr, &stParams, 0, nullptr, 0), -1);
    EXPECT_EQ(SND_fn_lPlayTransitionMidi(nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(SND_fn_lPlayCD(nullptr, &stParams, 0, nullptr, 0), -1);
    // Not every stub answers -1: this fade start gives 0 and the version checks give 1.
    EXPECT_EQ(SND_fn_lPlayMidiWithFade(0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(SND_fn_bCheckVersionResourceSxd(nullptr), 1);
    EXPECT_EQ(SND_fn_bCheckVersionResourceMidi(nullptr), 1);
    EXPECT_EQ(SND_fn_bCheckVersionResourceCD(nullptr), 1);
    EXPECT_EQ(SND_fn_ucGetSoundVolumeSxd(), 0);
    EXPECT_EQ(SND_fn_iInitSxd(nullptr), 0);
    EXPECT_EQ(SND_fn_pvGetPtrBufferSxd(3), nullptr);
    EXPECT_EQ(dbgSND_fn_pstGetSelectedResource(), nullptr);
    SND_fn_vStopSxd(3);
    EXPECT_TRUE(m_stBoxes.boxes().empty());
}

TEST_F(SndDriverTableTest, EntryUsedBeforeAnyBindingIsReportedAndAnswersLikeItsStub)
{
    // Has to come before any binding in this test, since a binding would put the stub here and no
    // box would appear.
    EXPECT_EQ(SND_fn_lPlaySxd(nullptr, nullptr, 0, nullptr, 0), -1);
    std::vector<tdstShownBox> a_stBoxes = m_stBoxes.boxes();
    ASSERT_EQ(a_stBoxes.size(), 1u);
    EXPECT_EQ(a_stBoxes[0].szText, "_SND_fn_lPlaySxd@20");
    EXPECT_EQ(a_stBoxes[0].szCaption.rfind("Sound-Assertion failed in snddrv", 0), 0u);
    // The nine entries no binder fills stay empty even after binding.
    fn_vBindEveryDriverGroupToNothing();
    m_stBoxes.clear();
    EXPECT_EQ(SND_fn_lPlayTransitionSxd(0, 0, 0, 0), -1);
    EXPECT_EQ(m_stBoxes.boxes().size(), 1u);
}

TEST_F(SndDriverTableTest, LibraryLackingEntriesGetsOneReportEachAndStubsInTheirPlace)
{
    SndDriverDir stDir;
    // A folder name long enough that the report has to cut the module's path.
    std::filesystem::path stDeep = stDir.temp() / std::string(90, 'd');
    std::filesystem::create_directories(stDeep);
    std::filesystem::copy_file(stDir.temp() / "Halfbvr.dll", stDeep / "Halfbvr.dll");
    std::string szPath = fn_szWindowsPath(stDeep / "Halfbvr.dll");
    HMODULE hHalf = LoadLibraryA(szPath.c_str());
    ASSERT_NE(hHalf, nullptr);
    char szModule[512];
    // The expected path is read from the loaded module. The long folder name takes it past 80
    // characters, so the cut below has enough to take.
    GetModuleFileNameA(hHalf, szModule, sizeof szModule);

    SND_fn_vBindDriverSxd(hHalf);
    std::vector<std::string> a_szErrors = m_stBoxes.errors();
    EXPECT_EQ(a_szErrors.size(), 60u); // every bound Sxd entry but the play
    ASSERT_FALSE(a_szErrors.empty());
    // The entry's name is cut after 20 characters (the box itself stops at 127).
    std::string szExpected = "API-System error: Function cannot be loaded dynamically:\n"
                             "_SND_fn_vRemoveCallb\nfrom module " + std::string(szModule, 80);
    // The fixed words take 70 characters and the cut name 20, so 37 characters of the path fit
    // into the 127.
    EXPECT_EQ(a_szErrors[0], szExpected.substr(0, 127));
    EXPECT_EQ(SND_fn_lPlaySxd(nullptr, nullptr, 0, nullptr, 0), 7);
    EXPECT_EQ(SND_fn_bCheckVersionResourceSxd(nullptr), 1);

    // Bound once per run: a second binding neither looks up nor reports.
    m_stBoxes.clear();
    // Passing null would turn the play call into its stub if the second binding took effect; the 7
    // shows it did not.
    SND_fn_vBindDriverSxd(nullptr);
    EXPECT_EQ(SND_fn_lPlaySxd(nullptr, nullptr, 0, nullptr, 0), 7);
    EXPECT_TRUE(m_stBoxes.errors().empty());

    // Unbound, as a close leaves it: the stubs answer, and the next
    // start-up binds again, looking up and reporting as the first did.
    SND_fn_vUnbindDriverEntries();
    EXPECT_EQ(SND_fn_lPlaySxd(nullptr, nullptr, 0, nullptr, 0), -1);
    SND_fn_vBindDriverSxd(hHalf);
    EXPECT_EQ(m_stBoxes.errors().size(), 60u);
    EXPECT_EQ(SND_fn_lPlaySxd(nullptr, nullptr, 0, nullptr, 0), 7);

    // Once the library is freed its entries lead to the stubs again.
    FreeLibrary(hHalf);
    // Needed before the next call, because the play entry still points into the library just
    // freed.
    SND_fn_vUnbindDriverEntries();
    EXPECT_EQ(SND_fn_lPlaySxd(nullptr, nullptr, 0, nullptr, 0), -1);
}

TEST_F(SndDriverTableTest, MidiAndCdBindFromOneLibrary)
{
    SndDriverDir stDir;
    HMODULE hProbe = LoadLibraryA((stDir.windowsPath() + "\\Probebvr.dll").c_str());
    ASSERT_NE(hProbe, nullptr);
    SND_fn_vBindDriverMidiCD(hProbe);
    // One call binds both groups, and the probe library has none of their entries: 29 Midi and 18
    // CD reports make 47.
    EXPECT_EQ(m_stBoxes.errors().size(), 29u + 18u); // bound Midi and CD entries, each missing once
    EXPECT_EQ(SND_fn_lPlayCD(nullptr, nullptr, 0, nullptr, 0), -1);
    FreeLibrary(hProbe);
    SND_fn_vUnbindDriverEntries();
}

} // namespace
