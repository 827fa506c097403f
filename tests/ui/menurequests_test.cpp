// tests/ui/menurequests_test.cpp — the menus' requests against a recording
// engine library: the queue's drain, the sound codes and the voice INI, the
// speaker and volume tests ended from another thread, the network codes,
// and the menu views' table.
#include "datafile_writer.h"
#include "datapath.h"
#include "gamethread.h"
#include "menudll.h"
#include "menurequests.h"
#include "menusettings.h"
#include "menustates.h"
#include "menuviews.h"
#include "startup.h"
#include "multiplayer_internal.h"
#include "netgame.h"
#include "netkq.h"
#include "netkqserver.h"
#include "netlaunch.h"
#include "netmenu.h"
#include "netmenusession.h"
#include "netsetup.h"
#include "netmenu.h"
#include "netmenulobby.h"
#include "cmdline.h"
#include "championship.h"
#include "drivers.h"
#include "racetables.h"
#include "options.h"
#include "startintro.h"
#include "drivers.h"
#include "gamesound.h"
#include "snd_fake_driver.h"
#include "racesound.h"
#include "snd_test_paths.h"
#include "snddrv.h"
#include "sndfile.h"
#include "sndlib.h"
#include "sndobj.h"
#include "sound3d.h"
#include "soundoptions.h"
#include "ui_internal.h"
#include "tempdir.h"
#include "win32_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The lookup below hands out plain function pointers, which carry no context, so the queue, the
// posted answers and the settings are file-wide. A test fills s_stQueue, fn_vDispatchMenuRequests
// drains it, and the answers arrive in s_a_stPosted in the order they were sent. SetUp empties all
// three, so that no test sees another's records.
tdstMenuRequestQueue s_stQueue;
std::vector<tdstMenuRequest> s_a_stPosted;
tdstMenuSettings s_stSettings;

tdstMenuRequestQueue* fn_p_stQueue() { return &s_stQueue; }
int32_t fn_bAddGameToMenu(const tdstMenuRequest* p_stRequest)
{
    s_a_stPosted.push_back(*p_stRequest);
    return 1;
}
// No memory block is in use: freeing the views has no block to empty.
int32_t fn_bNoBlockInUse(const char*, uint8_t) { return 0; }
// Plays the engine library's export table. The names carry the 32-bit stdcall decoration, a
// leading underscore and the argument bytes after the @, and must match to the letter; any other
// name gives null. The module handle is ignored, which lets SetUp pass an arbitrary address.
void* fn_p_vLookup(HMODULE, const char* szName)
{
    if (std::strcmp(szName, "_Mmg_fn_bBlockIsInUseForModule@8") == 0) return reinterpret_cast<void*>(&fn_bNoBlockInUse);
    if (std::strcmp(szName, "_Menu_fn_pstGetMenuToGameRequestsQueue@0") == 0)
        return reinterpret_cast<void*>(&fn_p_stQueue);
    if (std::strcmp(szName, "_Menu_fn_bAddGameToMenuRequest@4") == 0)
        return reinterpret_cast<void*>(&fn_bAddGameToMenu);
    return nullptr;
}
// The wave driver's label, which the recording driver leaves out: "D3..."
// makes it a 3D driver.
char s_szDriverLabel[21] = "NL";
void fn_vDriverLabel(char* sz, int32_t lSize) { std::snprintf(sz, size_t(lSize), "%s", s_szDriverLabel); }

[[noreturn]] void fn_vUnexpected(const char* szText)
{
    throw std::runtime_error(szText);
}

class MenuRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(m_szInstallDir, g_szInstallDir, sizeof m_szInstallDir);
        fn_vInitGameCore();
        // Lookup and fatal handler are in place before the bind, so that the names it resolves
        // come from fn_p_vLookup and a failure throws. The handle only has to be some address, as
        // the lookup never reads it.
        fn_vSetMenuDllLookup(fn_p_vLookup);
        fn_vSetMenuDllFatalHandler(fn_vUnexpected);
        fn_vBindMenuEngine(reinterpret_cast<HMODULE>(&s_stQueue));
        s_stQueue = {};
        s_a_stPosted.clear();
        s_stSettings = {};
        g_p_stMenuSettings = &s_stSettings;
        StartSound();
    }
    void TearDown() override
    {
        fn_vCloseGameSound();
        // The slots StartSound filled share one event, so they are only set to null here and the
        // event is destroyed once, through m_p_stEvent, after the sound is closed. That pointer is
        // still null when an assertion stopped StartSound before creating the event, since
        // TearDown runs even then.
        for (tdstSndBinEvent*& p : g_a_p_stMenuSoundEvents) p = nullptr;
        if (m_p_stEvent) SND_fn_vDestroyEvent(m_p_stEvent);
        m_p_stEvent = nullptr;
        g_lSndGlobalEventId = 0;
        g_p_stMenuSettings = nullptr;
        fn_vCloseGameCore();
        std::memcpy(g_szInstallDir, m_szInstallDir, sizeof m_szInstallDir);
    }
    // The game's sound over the recording driver; every menu event the
    // requests use plays one short wave.
    void StartSound()
    {
        g_stFakeDriver.install();
        std::strcpy(s_szDriverLabel, "NL");
        g_a_stSndDriverEntries[E_SndDrv_SND_fn_vGetTargetLabelSxd].pfnEntry = reinterpret_cast<FARPROC>(&fn_vDriverLabel);
        m_stSndTemp.write("SND_KVX.INI", "[Options]\nSound_ON_OFF=OFF\n");
        SND_fn_vSetSoftDirectory(fn_szWindowsPath(m_stSndTemp.path()).c_str());
        fn_vInitGameSound();
        ASSERT_EQ(g_lSndResult, 1);
        const tdstSndWaveDescription stWave{1, 4, 16, 1, 22050};
        m_p_stEvent = SND_fn_pCreatePlayEventFromWave(m_a_wWave, &stWave, 0);
        ASSERT_NE(m_p_stEvent, nullptr);
        // All six slots hold the same event, so a recorded play does not tell which slot it came
        // from. The tests tell plays apart by speaker volume, by count, or by setting a slot to
        // null.
        for (int32_t lEvent : {14, 16, 57, 58, 60, 61}) g_a_p_stMenuSoundEvents[lEvent] = m_p_stEvent;
        g_stFakeDriver.a_stCalls.clear();
    }
    // Each speaker object plays at a volume of its own: the volume a voice
    // got tells its speaker.
    std::map<int32_t, int32_t> SpeakerByVolume()
    {
        std::map<int32_t, int32_t> m;
        for (int32_t lSpeaker = 0; lSpeaker < 6; ++lSpeaker) {
            // The volumes are 20, 35, 50, 65, 80 and 95 for speakers 0 to 5. The map's key is the
            // volume the driver's voice received, not this number, so any conversion on the way
            // does no harm as long as the six stay distinct, which the size check below proves.
            SND_fn_vSetObjectVolume(SNDOBJ_SPEAKER | lSpeaker, g_lSndTypeSpeaker, 20 + 15 * lSpeaker);
            const int32_t lSound = SND_fn_lRequestEventOnObject(SNDOBJ_SPEAKER | lSpeaker, g_lSndTypeSpeaker, m_p_stEvent, 0, nullptr);
            EXPECT_GT(lSound, 0);
            m[g_stFakeDriver.voice(g_stFakeDriver.playedHandles().back()).params().ucVolume] = lSpeaker;
        }
        EXPECT_EQ(m.size(), 6u);
        // A stop forgets the object's volume: it is set again.
        for (int32_t lSpeaker = 0; lSpeaker < 6; ++lSpeaker) {
            SND_fn_vStopObjectSounds(SNDOBJ_SPEAKER | lSpeaker, g_lSndTypeSpeaker);
            SND_fn_vSetObjectVolume(SNDOBJ_SPEAKER | lSpeaker, g_lSndTypeSpeaker, 20 + 15 * lSpeaker);
        }
        g_stFakeDriver.a_stCalls.clear();
        return m;
    }
    // The speakers of the plays since the last clear, in order.
    static std::vector<int32_t> PlayedSpeakers(const std::map<int32_t, int32_t>& mSpeakers)
    {
        std::vector<int32_t> a;
        for (int32_t lHandle : g_stFakeDriver.playedHandles()) {
            auto it = mSpeakers.find(g_stFakeDriver.voice(lHandle).params().ucVolume);
            a.push_back(it == mSpeakers.end() ? -1 : it->second);
        }
        return a;
    }
    char m_szInstallDir[sizeof g_szInstallDir];
    TempDir m_stSndTemp{"menusound"};
    int16_t m_a_wWave[4] = {0, 1000, 2000, 3000};
    tdstSndBinEvent* m_p_stEvent = nullptr;
    static tdstMenuRequest Request(int32_t lCode, int32_t lFirst = 0, int32_t lAt8 = 0)
    {
        tdstMenuRequest st{};
        st.lCode = lCode;
        st.lArgument = lFirst;
        fn_vSetMenuRequestInt(st, 8, lAt8);
        return st;
    }
    // Appends at lCount without a bound, so one batch must stay within k_lMenuRequestQueueLength
    // records. A dispatch sets lCount back to 0, and the next batch then starts at the first
    // record.
    static void Queue(std::initializer_list<tdstMenuRequest> a_st)
    {
        for (const tdstMenuRequest& st : a_st) s_stQueue.a_stRequests[s_stQueue.lCount++] = st;
    }
    // The posted game-to-menu records as (code, first, at 8).
    static std::vector<std::vector<int32_t>> Posted()
    {
        std::vector<std::vector<int32_t>> a;
        for (const tdstMenuRequest& st : s_a_stPosted) a.push_back({st.lCode, st.lArgument, fn_lGetMenuRequestInt(st, 8)});
        return a;
    }
    // Ends the newest sound request from another thread, as the sound
    // library's sequence end does.
    static void EndLastSound()
    {
        const std::vector<int32_t> a_lHandles = g_stFakeDriver.playedHandles();
        ASSERT_FALSE(a_lHandles.empty());
        ASSERT_NE(g_stFakeDriver.voice(a_lHandles.back()).pfnEnd, nullptr);
        // The join makes the callback's work finish before the caller goes on, so the tests read
        // s_a_stPosted and the recorded plays without a lock. The handle is copied into the
        // thread's function.
        std::thread([h = a_lHandles.back()] { g_stFakeDriver.end(h); }).join();
    }
};

TEST_F(MenuRequestTest, QueueDrainsInOrderClampsItsCountAndIgnoresUnknownCodes)
{
    fn_vDispatchMenuRequests();
    EXPECT_EQ(s_stQueue.lCount, 0);
    EXPECT_TRUE(s_a_stPosted.empty());

    // The unknown code comes first to show that it is skipped without ending the drain. The other
    // two are answered in queue order, 100316 by its own code and 101001 by 100013.
    Queue({Request(424242), Request(100316), Request(101001)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(s_stQueue.lCount, 0);
    EXPECT_EQ(Posted(), (std::vector<std::vector<int32_t>>{{100316, 0, 0}, {100013, 0, 0}}));

    // A count past the 30 records reads only the 30.
    s_a_stPosted.clear();
    for (auto& st : s_stQueue.a_stRequests) st = Request(100316);
    // Each 100316 posts one answer, so the number of answers counts the records read: 5000
    // claimed, 30 in the array, 30 answers, and the count still ends at 0.
    s_stQueue.lCount = 5000;
    fn_vDispatchMenuRequests();
    EXPECT_EQ(s_a_stPosted.size(), size_t(k_lMenuRequestQueueLength));
    EXPECT_EQ(s_stQueue.lCount, 0);
}

TEST_F(MenuRequestTest, VolumeAndMuteCodesStoreTheirLineAndApply)
{
    Queue({Request(100301, 0, 77), Request(100301, 1, 88), Request(100301, 2, 99), Request(100301, 7, 11),
           Request(100303, 0, 1), Request(100303, 1, 1), Request(100303, 2, 1)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(s_stSettings.lMusicVolume, 77);
    EXPECT_EQ(s_stSettings.lCarVolume, 88);
    EXPECT_EQ(s_stSettings.lEffectsVolume, 99);
    EXPECT_EQ(s_stSettings.lMusicMuted, 1);
    EXPECT_EQ(s_stSettings.lCarMuted, 1);
    EXPECT_EQ(s_stSettings.lEffectsMuted, 1);

    Queue({Request(100312, 2)});
    fn_vDispatchMenuRequests();
    // Pairs of volume and mute for music, car and effects, in the same order as a_lStored, since
    // memcmp compares them position by position.
    const int32_t a_lPreset2[6] = {255, 1, 110, 0, 180, 0};
    const int32_t a_lStored[6] = {s_stSettings.lMusicVolume, s_stSettings.lMusicMuted, s_stSettings.lCarVolume,
                                  s_stSettings.lCarMuted, s_stSettings.lEffectsVolume, s_stSettings.lEffectsMuted};
    EXPECT_EQ(0, std::memcmp(a_lStored, a_lPreset2, sizeof a_lPreset2));
    EXPECT_EQ(fn_lGetCarLineVolume(), 110);
    EXPECT_EQ(fn_lGetMusicLineVolume(), 0) << "music off";
}

TEST_F(MenuRequestTest, PlayerSoundNamesArePlainFileNames)
{
    struct Case { const char* szName; bool bTaken; };
    const Case k_a_stCases[] = {
        {"horn", true}, {"..\\..\\win.ini", false}, {"c:evil", false}, {"sub/x.wav", false}, {"", false},
    };
    // The name set is the one the local racer's sound takes at the race load.
    fn_vResetRacerTable();
    Table_Joueurs.ucTotal = 1;
    Table_Joueurs.a_stRacer[0].ucKind = RACER_HUMAN;
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szName);
        // Clears the name taken in the round before. Otherwise a refused name would leave "horn"
        // standing and the expected empty string would not come out.
        fn_vSetPlayerSoundFileName("");
        tdstMenuRequest st = Request(100317);
        fn_vSetMenuRequestText(st, 8, stCase.szName);
        Queue({st});
        fn_vDispatchMenuRequests();
        fn_vLoadPlayerSounds();
        EXPECT_EQ(std::string(g_a_stPlayerSounds[0].szName), stCase.bTaken ? stCase.szName : "");
        fn_vReleasePlayerSounds();
    }
    fn_vResetRacerTable();
}

TEST_F(MenuRequestTest, VoiceLevelsAreWrittenAndAnsweredByLevel)
{
    TempDir stTemp;
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(stTemp.path()).c_str());
    std::filesystem::create_directories(stTemp.path() / "KVX" / "DLL");
    char szPath[600];
    std::snprintf(szPath, sizeof szPath, "%sKVX\\DLL\\SND_KVX.INI", g_szInstallDir);
    auto fn_szVoices = [&](const char* szSection) {
        char sz[16] = "";
        GetPrivateProfileStringA(szSection, "Nb Voices", "none", sz, sizeof sz, szPath);
        return std::string(sz);
    };
    Queue({Request(100315, 1)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(fn_szVoices("Directx2D Options"), "12");
    Queue({Request(100315, 3)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(fn_szVoices("Directx2D Options"), "12") << "a level outside 0-2 writes nothing";
    std::strcpy(s_szDriverLabel, "D3 driver");
    Queue({Request(100315, 2)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(fn_szVoices("Directx3D Options"), "16");

    // The answers: level 2 needs 16 voices, level 1 twelve.
    std::strcpy(s_szDriverLabel, "NL");
    // The value at 8 comes back as the answer's first argument, so 6 and 7 mark the answers for
    // levels 1 and 0, while the 5 sent with level 2 gets none. As s_a_stPosted was not cleared,
    // the list also shows that the three 100315 requests posted nothing.
    Queue({Request(100323, 2, 5), Request(100323, 1, 6), Request(100323, 0, 7)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(Posted(), (std::vector<std::vector<int32_t>>{{100323, 6, 0}, {100323, 7, 0}}));
}

TEST_F(MenuRequestTest, SpeakerConfigurationAnswersOnlyItsMatchingKind)
{
    struct Case { int32_t lConfig, lAsked; bool bAnswer; };
    // Asked for 4, configurations 2 and 4 agree; asked for 3, configurations 3 and 5 do. So the
    // match is not plain equality, and 5 does not count for 4.
    const Case k_a_stCases[] = {{1, 1, true}, {1, 4, false}, {2, 4, true}, {4, 4, true}, {3, 3, true}, {5, 3, true}, {5, 4, false}};
    for (const Case& stCase : k_a_stCases)
        EXPECT_EQ(fn_bSpeakerKindMatches(stCase.lConfig, stCase.lAsked), stCase.bAnswer)
            << stCase.lConfig << " asked " << stCase.lAsked;
    // A driver that cannot tell its configuration gets no answer.
    std::strcpy(s_szDriverLabel, "D3 driver");
    Queue({Request(100320, 1, 42), Request(100320, 4, 42), Request(100320, 3, 42)});
    fn_vDispatchMenuRequests();
    EXPECT_TRUE(s_a_stPosted.empty());
}

TEST_F(MenuRequestTest, TwoSpeakerTestWalksItsLampsFromTheEndCallbacks)
{
    const std::map<int32_t, int32_t> mSpeakers = SpeakerByVolume();
    Queue({Request(100318, 0)});
    fn_vDispatchMenuRequests();
    ASSERT_EQ(PlayedSpeakers(mSpeakers), (std::vector<int32_t>{1}));

    // The request made during a running test is dropped, not kept for later: the final list is 1,
    // 0, 1, with no play from it between the two tests.
    Queue({Request(100318, 1)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(PlayedSpeakers(mSpeakers), (std::vector<int32_t>{1})) << "a second test waits for the first";

    // The end of speaker 1's sound itself starts speaker 0, with no dispatch in between. The
    // second end has nothing left to start and only turns the last lamp off.
    EndLastSound();
    EXPECT_EQ(PlayedSpeakers(mSpeakers), (std::vector<int32_t>{1, 0}));
    EndLastSound();
    // The first value names the lamp, and the one at 8 is 1 for on and 0 for off. A lamp goes off
    // before the next goes on, so the two are not lit together.
    EXPECT_EQ(Posted(), (std::vector<std::vector<int32_t>>{{100322, 1001473, 1},
                                                           {100322, 1001473, 0},
                                                           {100322, 1001474, 1},
                                                           {100322, 1001474, 0}}));
    Queue({Request(100318, 0)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(PlayedSpeakers(mSpeakers), (std::vector<int32_t>{1, 0, 1})) << "after the last lamp a new test may start";
}

TEST_F(MenuRequestTest, FourSpeakerTestSoundsEachSpeakerInTurn)
{
    const std::map<int32_t, int32_t> mSpeakers = SpeakerByVolume();
    // Only the four-speaker event resolves: the test plays nothing else.
    g_a_p_stMenuSoundEvents[60] = nullptr;
    Queue({Request(100318, 1)});
    fn_vDispatchMenuRequests();
    for (int i = 0; i < 4; ++i) EndLastSound();
    EXPECT_EQ(PlayedSpeakers(mSpeakers), (std::vector<int32_t>{3, 2, 5, 4}));
    // Speakers 3, 2, 5 and 4 go with lamps 1001475, 1001477, 1001478 and 1001476, so neither list
    // is in numeric order. 100324 is posted once, after the first lamp goes on, and 100325 once,
    // after the last goes off.
    EXPECT_EQ(Posted(), (std::vector<std::vector<int32_t>>{{100322, 1001475, 1}, {100324, 0, 0},
                                                           {100322, 1001475, 0}, {100322, 1001477, 1},
                                                           {100322, 1001477, 0}, {100322, 1001478, 1},
                                                           {100322, 1001478, 0}, {100322, 1001476, 1},
                                                           {100322, 1001476, 0}, {100325, 0, 0}}));
}

TEST_F(MenuRequestTest, VolumeTestSoundsOnceUntilItsEnd)
{
    Queue({Request(100313), Request(100313)});
    fn_vDispatchMenuRequests();
    ASSERT_EQ(g_stFakeDriver.playedHandles().size(), 2u) << "the second request waits for the first's end";
    const int32_t lFirst = g_stFakeDriver.playedHandles()[0];
    // One request starts two plays. Ending the first of the two voices is enough to let a new test
    // start: the next request brings the total from 2 to 4.
    std::thread([lFirst] { g_stFakeDriver.end(lFirst); }).join();
    Queue({Request(100313)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(g_stFakeDriver.playedHandles().size(), 4u);
}

TEST_F(MenuRequestTest, LobbyCodesReachTheirHandlers)
{
    // The switches of the lobby frame, the polling only with a network
    // connection other than the online service.
    struct Case { int32_t lCode; uint8_t ucKind; bool bPolling, bPlayerList; };
    const Case a_stCases[] = {{100218, 1, false, true},  {100217, 1, false, false}, {100215, 1, true, false},
                              {100216, 1, false, false}, {100215, 0, false, false}, {100215, 5, false, false}};
    // Cleared once, before the loop, because the rows build on each other: 100217 turns off the
    // list refresh that 100218 turned on, and 100216 the polling that 100215 turned on. The last
    // two rows then show 100215 leaving polling off for kinds 0 and 5.
    g_stNetLobbySwitches = {};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.lCode);
        s_stSettings.ucConnectionKind = c.ucKind;
        Queue({Request(c.lCode)});
        fn_vDispatchMenuRequests();
        EXPECT_EQ(g_stNetLobbySwitches.bSessionPolling, c.bPolling);
        EXPECT_EQ(g_stNetLobbySwitches.bPlayerListRefresh, c.bPlayerList);
    }
    // The player name goes to the network name.
    std::snprintf(s_stSettings.szPlayerName, sizeof s_stSettings.szPlayerName, "Driver 7");
    Queue({Request(101000)});
    fn_vDispatchMenuRequests();
    EXPECT_STREQ(g_szNetPlayerName, "Driver 7");
    // Without a session a kick is refused with its text.
    s_stSettings.lNetErrorText = 0;
    Queue({Request(100211)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(s_stSettings.lNetErrorText, 11);
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuSessionFailed);
    // A chat command is answered here.
    const int32_t lLines = g_lNetMenuChatLines;
    std::snprintf(s_stSettings.szChatLine, sizeof s_stSettings.szChatLine, ":ranking");
    Queue({Request(100212)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(g_lNetMenuChatLines, lLines + 1);
    // Ready marks need a session: nothing happens without one.
    Queue({Request(100220, 0, 1), Request(100220, 0, 0), Request(100213), Request(100214)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(g_lNetMenuChatLines, lLines + 1);
    // The modem's speed is a chat line.
    Queue({Request(100123)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(g_lNetMenuChatLines, lLines + 2);
}

TEST_F(MenuRequestTest, SessionCodesReachTheirHandlers)
{
    // A typed address that is no dotted quad stops both joins before the
    // network is touched.
    for (int32_t lCode : {100206, 100227}) {
        SCOPED_TRACE(lCode);
        // The typed address below has three parts instead of four. The error text is cleared in
        // each round, so the 10 seen for 100227 cannot be left over from 100206.
        s_stSettings.ucConnectionKind = 3;
        std::snprintf(s_stSettings.szHostAddress, sizeof s_stSettings.szHostAddress, "1.2.3");
        s_stSettings.lNetErrorText = 0;
        Queue({Request(lCode)});
        fn_vDispatchMenuRequests();
        EXPECT_EQ(s_stSettings.lNetErrorText, 10);
        EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuSessionFailed);
    }
    // The lobby launch is forgotten.
    g_bNetLobbyLaunch = g_bNetLobbyHost = true;
    s_stSettings.lLobbyLaunched = 1;
    Queue({Request(100229)});
    fn_vDispatchMenuRequests();
    EXPECT_FALSE(g_bNetLobbyLaunch || g_bNetLobbyHost);
    EXPECT_EQ(s_stSettings.lLobbyLaunched, 0);
    // Closing clears the game's network flag.
    g_stGameMode.bNetwork = 1;
    Queue({Request(100221)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(g_stGameMode.bNetwork, 0);
}

TEST_F(MenuRequestTest, QuitClosesTheNetworkFirst)
{
    s_stSettings.ucConnectionKind = 2;
    g_stGameMode.bNetwork = 1;
    Queue({Request(100002)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(g_stGameMode.bNetwork, 0);
    EXPECT_EQ(s_stSettings.ucConnectionKind, 0);
    EXPECT_EQ(g_ucGameState, 2);
}

TEST_F(MenuRequestTest, ViewsTableRefusesAFifthViewAndASecondSaveReplacesTheList)
{
    // Builds a create request with its fields at fixed byte offsets: left 8, top 12, right 32,
    // bottom 36, type 48. Right and bottom are edges, not sizes, so 10.4 to 110.4 gives a width of
    // 100.
    auto fn_stCreate = [](float fX, float fY, float fRight, float fBottom, uint8_t ucType) {
        tdstMenuRequest st = Request(100003);
        fn_vSetMenuRequestReal(st, 8, fX);
        fn_vSetMenuRequestReal(st, 12, fY);
        fn_vSetMenuRequestReal(st, 32, fRight);
        fn_vSetMenuRequestReal(st, 36, fBottom);
        fn_vSetMenuRequestByte(st, 48, ucType);
        return st;
    };
    // Four creates fill the table. The fifth finds no room, and the sixth, which also has a
    // negative left edge, adds nothing either, so the count stays at 4.
    Queue({fn_stCreate(10.4f, 20.6f, 110.4f, 120.6f, 2), fn_stCreate(0, 0, 50, 50, 1), fn_stCreate(0, 0, 50, 50, 4),
           fn_stCreate(0, 0, 50, 50, 3), fn_stCreate(0, 0, 50, 50, 5), fn_stCreate(-5, 0, 50, 50, 5)});
    fn_vDispatchMenuRequests();
    ASSERT_EQ(g_lNbMenuViews, 4);
    EXPECT_EQ(g_a_stMenuViews[0].lX, 10);
    EXPECT_EQ(g_a_stMenuViews[0].lY, 21);
    EXPECT_EQ(g_a_stMenuViews[0].lWidth, 100);
    EXPECT_EQ(g_a_stMenuViews[1].lDistance, 180);
    EXPECT_EQ(g_a_stMenuViews[2].lDistance, 220);
    EXPECT_EQ(g_a_stMenuViews[0].lDistance, 70);

    tdstMenuRequest stShow = Request(100005);
    fn_vSetMenuRequestByte(stShow, 48, 2);
    // Order matters: type 2 is shown, the first 100014 saves the flags and turns all on, the
    // second saves those and turns all off, and 100015 restores the last saved list.
    Queue({stShow, Request(100014, 0, 1), Request(100014, 0, 0), Request(100015)});
    fn_vDispatchMenuRequests();
    // The second save replaced the first list: restoring gives the flags
    // from just before it (all on), not those from before the first save.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(g_a_stMenuViews[i].ucShown, 1) << i;

    Queue({Request(100004)});
    fn_vDispatchMenuRequests();
    EXPECT_EQ(g_lNbMenuViews, 0);
}

} // namespace
