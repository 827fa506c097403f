// tests/race/sound/soundoptions_test.cpp — wave headers, the players' own
// sounds, the sound options and the menu sounds.
#include "game_sound_fixture.h"

#include "byteio.h"
#include "drivers.h"
#include "menusettings.h"
#include "options.h"
#include "startup.h"
#include "menudll.h"
#include "menurecords.h"

#include <cstring>
#include <memory>
#include <vector>
#include <unistd.h>

namespace {

// The menu engine's queue of game-to-menu requests, as the options post them.
std::vector<tdstMenuRequest> s_a_stPosted;
// Stands in for the menu engine's entry point. It copies the request instead of keeping the
// pointer, so a test can inspect it after the caller's own record is gone, and it answers 1 for
// each request.
int32_t fn_bAddGameToMenu(const tdstMenuRequest* p_stRequest)
{
    s_a_stPosted.push_back(*p_stRequest);
    return 1;
}
// Resolves a single decorated name and gives null for any other, so a different entry the game
// asks for counts as absent. The module handle is ignored, which lets a test bind any non-null
// address as the engine.
void* fn_p_vMenuLookup(HMODULE, const char* szName)
{
    return std::strcmp(szName, "_Menu_fn_bAddGameToMenuRequest@4") == 0 ? reinterpret_cast<void*>(&fn_bAddGameToMenu)
                                                                        : nullptr;
}

// A RIFF wave: format chunk (tag, channels, rate, bits) and data of ulData
// bytes, its size field ulDataField (a cut chunk claims more than follows).
std::string fn_szWave(uint16_t uwTag, uint16_t uwChannels, uint32_t ulRate, uint16_t uwBits, uint32_t ulData,
                      uint32_t ulDataField)
{
    // The header is 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk, 8 for the data
    // chunk's head. The RIFF size leaves out its own first 8 bytes, hence 36 + ulData, and it
    // follows the bytes really written even when ulDataField claims more.
    ByteWriter w;
    w.bytes("RIFF", 4);
    w.u32(36 + ulData);
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32(16);
    w.u16(uwTag);
    w.u16(uwChannels);
    w.u32(ulRate);
    // Bytes per second, then bytes per frame: 22050 Hz stereo at 16 bits gives 88200 and 4.
    w.u32(ulRate * uwChannels * uwBits / 8);
    w.u16(uint16_t(uwChannels * uwBits / 8));
    w.u16(uwBits);
    w.bytes("data", 4);
    w.u32(ulDataField);
    for (uint32_t i = 0; i < ulData; ++i) w.u8(uint8_t(i * 7));
    const std::vector<uint8_t> a = w.take_buffer();
    return std::string(a.begin(), a.end());
}

// Runs each test inside the temporary folder with a zeroed settings record behind the global
// pointer. The sound code under test opens relative paths such as PlayerData\Sounds, so the
// working directory decides which files it finds.
class SoundOptionsTest : public GameSoundTest {
protected:
    void SetUp() override
    {
        GameSoundTest::SetUp();
        // The old directory has to be saved before the change, because TearDown returns to it.
        ASSERT_NE(getcwd(m_a_cOldDir, sizeof m_a_cOldDir), nullptr);
        ASSERT_EQ(chdir(m_stTemp.path().c_str()), 0);
        // Every option starts at 0, so a test sets just the ones it checks.
        std::memset(m_p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        g_p_stMenuSettings = m_p_stSettings.get();
    }
    void TearDown() override
    {
        // The players' sounds are released while the base fixture is still set up.
        fn_vReleasePlayerSounds();
        GameSoundTest::TearDown();
        // The record belongs to the fixture and is destroyed with it, so the global must not keep
        // pointing there.
        g_p_stMenuSettings = nullptr;
        EXPECT_EQ(chdir(m_a_cOldDir), 0);
    }
    // Both callers write this file before start(). The preview test, which has already started
    // once without it, closes the sound and starts again.
    void soundOn() { m_stTemp.write("SND_KVX.INI", "[Options]\nSound_ON_OFF=ON\n"); }

    char m_a_cOldDir[1024];
    std::unique_ptr<tdstMenuSettings> m_p_stSettings = std::make_unique<tdstMenuSettings>();
};

// An accepted wave returns the offset of its sample data, and a refused one returns -1. Frames are
// data bytes divided by bytes per frame: stereo16 has 1000 / 4 = 250, mono8 has 100 / 1 = 100. The
// refused ones are a data size of 5000 with 100 bytes present, a format tag other than 1, a file
// ending 10 bytes into its format chunk, and a bare RIFF tag.
TEST_F(SoundOptionsTest, WaveHeadersAsATable)
{
    struct Case { const char* szName; std::string szFile; int32_t lOffset; uint32_t ulFrames; uint32_t ulRate; };
    const Case a_st[] = {
        {"stereo16", fn_szWave(1, 2, 22050, 16, 1000, 1000), 44, 250, 22050},
        {"mono8", fn_szWave(1, 1, 32000, 8, 100, 100), 44, 100, 32000},
        {"cut", fn_szWave(1, 1, 22050, 8, 100, 5000), -1, 0, 0},
        {"adpcm", fn_szWave(2, 1, 22050, 16, 100, 100), -1, 0, 0},
        {"short", fn_szWave(1, 1, 22050, 16, 100, 100).substr(0, 30), -1, 0, 0},
        {"junk", "RIFF", -1, 0, 0},
    };
    for (const Case& c : a_st) {
        // Written with forward slashes and read back with backslashes, so the reader also has to
        // cope with Windows separators.
        m_stTemp.write(std::string("PlayerData/Sounds/") + c.szName + ".wav", c.szFile);
        tdstSndWaveDescription st{};
        const std::string szPath = std::string("PlayerData\\Sounds\\") + c.szName + ".wav";
        EXPECT_EQ(fn_lReadWaveHeader(szPath.c_str(), &st, true), c.lOffset) << c.szName;
        // For a refused wave the contents of the description are left unchecked.
        if (c.lOffset < 0) continue;
        EXPECT_EQ(st.ulFrameCount, c.ulFrames) << c.szName;
        EXPECT_EQ(st.ulSampleRate, c.ulRate) << c.szName;
        EXPECT_EQ(st.uwFormatTag, 1);
    }
    tdstSndWaveDescription st{};
    EXPECT_EQ(fn_lReadWaveHeader("PlayerData\\Sounds\\none.wav", &st, true), -1);
    // Of the files written above, the pattern fits just stereo16.wav, which the two channels below
    // confirm.
    EXPECT_EQ(fn_lReadWaveHeader("PlayerData\\Sounds\\stereo*.wav", &st, false), 44) << "a pattern's first match";
    EXPECT_EQ(st.uwChannels, 2);
}

// The default replaces a wave that exists but is not played itself, as with odd. It does not
// replace a missing file, a name with path parts or an empty name: those stay silent although
// Default.wav is there.
TEST_F(SoundOptionsTest, PlayerSoundPreviewFallsBackToDefaultAndNeedsSoundOn)
{
    m_stTemp.write("PlayerData/Sounds/Default.wav", fn_szWave(1, 1, 22050, 16, 400, 400));
    m_stTemp.write("PlayerData/Sounds/odd.wav", fn_szWave(1, 1, 32000, 8, 400, 400));
    m_stTemp.write("PlayerData/Sounds/good.wav", fn_szWave(1, 2, 44100, 16, 400, 400));
    start();
    EXPECT_FALSE(fn_bPlayPlayerSoundFile("good")) << "Sound_On_Off off";
    fn_vCloseGameSound();
    soundOn();
    start();
    struct Case { const char* szName; bool bPlays; };
    const Case a_st[] = {{"good", true}, {"odd", true}, {"missing", false}, {"..\\..\\good", false}, {"", false}};
    for (const Case& c : a_st) {
        // Clearing the recorded calls makes the play count belong to this case alone.
        g_stFakeDriver.a_stCalls.clear();
        EXPECT_EQ(fn_bPlayPlayerSoundFile(c.szName), c.bPlays) << c.szName;
        EXPECT_EQ(g_stFakeDriver.names("play").size(), c.bPlays ? 1u : 0u) << c.szName;
    }
    // Without the default odd fails while good still plays, which shows that odd was being
    // replaced and good was not.
    std::filesystem::remove(m_stTemp / "PlayerData/Sounds/Default.wav");
    EXPECT_FALSE(fn_bPlayPlayerSoundFile("odd")) << "no Default.wav: no sound";
    EXPECT_TRUE(fn_bPlayPlayerSoundFile("good"));
}

// Letters, digits, spaces, hyphens and underscores pass. Empty names, separators, dots, wildcards
// and a name of 34 characters do not.
TEST_F(SoundOptionsTest, PlainNamesOnly)
{
    for (const char* sz : {"Horn", "my horn-2_b"}) EXPECT_TRUE(fn_bIsPlainSoundName(sz)) << sz;
    for (const char* sz : {"", "a/b", "a\\b", "..", "x*", "0123456789012345678901234567890123"})
        EXPECT_FALSE(fn_bIsPlainSoundName(sz)) << sz;
}

// An event id holds the bank number in its upper 16 bits and the event's index in the lower ones.
// Bank 22 is 0x16, so 0x00160000 is its event 0, here the music, and the ambience is event 1.
TEST_F(SoundOptionsTest, MusicOffPlaysTheAmbienceAtTheListener)
{
    BankWriter stBank;
    stBank.addPcmSample({0, 1000, 2000, 3000}, 22050, 1, true);
    stBank.addEvent({1, 0x00160000, 0, 0, 0, 0, 0});
    stBank.addEvent({1, 0x00160000, 0, 0, 0, 0, 0});
    m_stTemp.write("bnk_22.BNM", stBank.buildString());
    SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
    start();
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(22));
    g_lSndGlobalEventId = 22 << 16;
    g_lSndAmbienceEventId = (22 << 16) | 1;
    m_p_stSettings->lMusicVolume = 100;
    m_p_stSettings->lCarVolume = 90;
    // Muting wins over the stored volume: the car line ends at 0 although its volume is 90.
    m_p_stSettings->lCarMuted = 1;
    m_p_stSettings->lEffectsVolume = 80;
    fn_vApplySoundOptions();
    EXPECT_EQ(fn_lGetMusicLineVolume(), 100);
    EXPECT_EQ(fn_lGetCarLineVolume(), 0);
    EXPECT_EQ(fn_lGetEffectLineVolume(), 80);
    ASSERT_EQ(g_stFakeDriver.names("play").size(), 1u) << "the music";
    g_stFakeDriver.a_stCalls.clear();
    // Music volume 0 swaps the sounds: one new play is recorded and one voice remains, so the
    // ambience started and the music ended.
    m_p_stSettings->lMusicVolume = 0;
    fn_vApplySoundOptions();
    EXPECT_EQ(fn_lGetMusicLineVolume(), 0);
    EXPECT_EQ(g_stFakeDriver.names("play").size(), 1u) << "the ambience";
    EXPECT_EQ(g_stFakeDriver.playingCount(), 1) << "the music stopped";
    // These ids are globals and would carry over into later tests.
    g_lSndGlobalEventId = g_lSndAmbienceEventId = 0;
}

// In the menus the setting is passed as it stands. In a race it is turned round once for a driver
// not labelled D3 and once more for a mirrored race, so the two cancel out: NL with the setting at
// 1 passes 0 normally and 1 when mirrored.
TEST_F(SoundOptionsTest, ReverseStereoByModeDriverAndRaceFlag)
{
    start();
    struct Case { bool bMenu; const char* szLabel; uint8_t ucReverse; int32_t lPassed; };
    // The race flag's bit is clear here.
    const Case a_st[] = {
        {true, "NL", 1, 1}, {true, "D3", 0, 0}, {false, "D3", 1, 1}, {false, "NL", 1, 0}, {false, "NL", 0, 1},
    };
    for (const Case& c : a_st) {
        g_bSndMenuMode = c.bMenu;
        std::strcpy(tdstFakeLabel::s_szLabel, c.szLabel);
        m_p_stSettings->ucSwapSpeakers = c.ucReverse;
        fn_vApplySoundOptions();
        EXPECT_EQ(tdstFakeLabel::s_lReverse, c.lPassed) << c.bMenu << c.szLabel << int(c.ucReverse);
    }
    // A mirrored race sets the flag: the race cases turn round.
    g_stGameMode.bMirror = 1;
    const Case a_stMirrored[] = {{false, "D3", 1, 0}, {false, "D3", 0, 1}, {false, "NL", 1, 1}, {false, "NL", 0, 0}};
    for (const Case& c : a_stMirrored) {
        g_bSndMenuMode = c.bMenu;
        std::strcpy(tdstFakeLabel::s_szLabel, c.szLabel);
        m_p_stSettings->ucSwapSpeakers = c.ucReverse;
        fn_vApplySoundOptions();
        EXPECT_EQ(tdstFakeLabel::s_lReverse, c.lPassed) << "mirrored " << c.szLabel << int(c.ucReverse);
    }
    // Both globals outlive the test, so they are put back for the next one.
    g_stGameMode.bMirror = 0;
    g_bSndMenuMode = true;
}

// The arguments come in pairs of volume and mute, for music, car and effects. The effects pair 70
// and 1 is stored as muted and gives a line volume of 0.
TEST_F(SoundOptionsTest, SetOptionsStoresPostsAndApplies)
{
    start();
    fn_vSetMenuDllLookup(fn_p_vMenuLookup);
    // Any non-null address serves as the module, since the lookup above ignores it.
    fn_vBindMenuEngine(reinterpret_cast<HMODULE>(&s_a_stPosted));
    // Emptied after the binding, so the single request counted below comes from setting the
    // options.
    s_a_stPosted.clear();
    fn_vSetSoundOptions(50, 0, 60, 0, 70, 1);
    fn_vInitMenuDll();
    EXPECT_EQ(m_p_stSettings->lMusicVolume, 50);
    EXPECT_EQ(m_p_stSettings->lCarVolume, 60);
    EXPECT_EQ(m_p_stSettings->lEffectsMuted, 1);
    ASSERT_EQ(s_a_stPosted.size(), 1u) << "one request to the menus";
    EXPECT_EQ(s_a_stPosted[0].lCode, 100301);
    EXPECT_EQ(fn_lGetMusicLineVolume(), 50);
    EXPECT_EQ(fn_lGetCarLineVolume(), 60);
    EXPECT_EQ(fn_lGetEffectLineVolume(), 0);
}

// A 3D driver label alone is not enough: the query still fails without the library's entry, and a
// change to 3 leaves the stored configuration at the 0 from SetUp.
TEST_F(SoundOptionsTest, SpeakerConfigurationNeedsA3DDriverAndItsEntries)
{
    int32_t l1 = 7, l2 = 7;
    EXPECT_FALSE(fn_bGetSpeakerConfiguration(&l1, &l2)) << "before start-up";
    start();
    EXPECT_FALSE(fn_bIsSound3DDriver());
    std::strcpy(tdstFakeLabel::s_szLabel, "d3 driver");
    EXPECT_TRUE(fn_bIsSound3DDriver());
    EXPECT_FALSE(fn_bGetSpeakerConfiguration(&l1, &l2)) << "no wave driver library: no entry";
    fn_vChangeSpeakerConfiguration(3);
    EXPECT_EQ(m_p_stSettings->ucSpeakerConfig, 0) << "nothing changes without the entry";
}

// Each table entry is a bank and an event index, resolved to a pointer. Bank 17 (0x11) has one
// event, so index 0 resolves and index 5 gives null.
TEST_F(SoundOptionsTest, MenuSoundsResolveTheMenuEvents)
{
    BankWriter stBank;
    stBank.addPcmSample({0, 1000}, 22050, 1, false);
    stBank.addEvent({1, 0x00110000, 0, 0, 0, 0, 0});
    m_stTemp.write("bnk_17.BNM", stBank.buildString());
    SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
    start();
    g_a_stMenuSoundEvents[0] = {17, 0};
    g_a_stMenuSoundEvents[1] = {17, 5};
    g_lNbMenuSoundEvents = 2;
    // Set to false first, so that the check below proves the loading switches menu mode on.
    g_bSndMenuMode = false;
    fn_vLoadMenuSounds();
    EXPECT_TRUE(g_bSndMenuMode);
    EXPECT_EQ(g_a_p_stMenuSoundEvents[0], SND_fn_pGetBinEvent(17 << 16));
    EXPECT_NE(g_a_p_stMenuSoundEvents[0], nullptr);
    EXPECT_EQ(g_a_p_stMenuSoundEvents[1], nullptr) << "past the bank's events";
    EXPECT_EQ(g_a_p_stMenuSoundEvents[2], nullptr);
    EXPECT_NE(SND_fn_lRequestEventOnObject(SNDOBJ_SPEAKER | 0, g_lSndTypeSpeaker, g_a_p_stMenuSoundEvents[0], 0, nullptr),
              -2);
    // The resolved pointers are globals that came from this test's bank, so they are dropped
    // before it ends.
    fn_vClearMenuSoundEvents();
}

} // namespace

namespace {

// The three waves differ in size, so the byte count tells which one a racer received. Bells finds
// Bells2.wav, so a name need not match the file exactly. The computer racer has no name set and
// gets the default, like the one whose name is refused.
TEST_F(SoundOptionsTest, EachRacerGetsItsOwnSoundOrTheDefault)
{
    m_stTemp.write("PlayerData/Sounds/Default.wav", fn_szWave(1, 1, 22050, 16, 400, 400));
    m_stTemp.write("PlayerData/Sounds/Horn.wav", fn_szWave(1, 2, 44100, 16, 800, 800));
    m_stTemp.write("PlayerData/Sounds/Bells2.wav", fn_szWave(1, 1, 11025, 8, 300, 300));
    soundOn();
    start();
    Table_Joueurs.ucTotal = 4;
    Table_Joueurs.a_stRacer[0].ucKind = RACER_HUMAN;
    Table_Joueurs.a_stRacer[1].ucKind = RACER_HUMAN | RACER_REMOTE;
    Table_Joueurs.a_stRacer[2].ucKind = RACER_AI;
    Table_Joueurs.a_stRacer[3].ucKind = RACER_HUMAN | RACER_REMOTE;
    fn_vSetPlayerSoundFileName("Horn");
    // The setter above fills the local human's slot; the remote racers' names are written straight
    // into theirs.
    std::strcpy(g_a_stPlayerSounds[1].szName, "Bells");
    std::strcpy(g_a_stPlayerSounds[3].szName, "..");   // not a plain name: the default
    fn_vLoadPlayerSounds();
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NE(g_a_stPlayerSounds[i].p_stPlay, nullptr) << i;
        EXPECT_NE(g_a_stPlayerSounds[i].p_stStop, nullptr) << i;
    }
    // The wave each got: Horn 800 bytes, Bells2 300, the default 400.
    const uint32_t a_ulBytes[4] = {800, 300, 400, 400};
    for (int32_t i = 0; i < 4; ++i) {
        const tdstSndResource* p = g_a_stPlayerSounds[i].p_stPlay->p_stResource;
        ASSERT_NE(p, nullptr) << i;
        uint32_t ulSize = 0;
        // The data size lies 12 bytes into the raw description, and copying it out avoids an
        // unaligned read.
        std::memcpy(&ulSize, p->a_ucDescription + 12, 4);
        EXPECT_EQ(ulSize, a_ulBytes[i]) << i;
    }
    // The player-sound key (bit 6 of the car's display flags) held: the local
    // human's sound is marked playing once; a remote car's is not marked, its
    // sound-state bit cleared instead, so it is asked again every frame.
    tdstCar a_stCars[2]{};
    tdstCarBehaviour a_stBehaviours[2]{};
    for (int32_t i = 0; i < 2; ++i) {
        g_a_stJoueurs[i].p_stCar = &a_stCars[i];
        g_a_stJoueurs[i].p_stCarBehaviour = &a_stBehaviours[i];
        a_stBehaviours[i].ucDisplayFlags = k_ucDisplayKey400;
        // Set on both cars, so that clearing it for the remote one is visible.
        a_stBehaviours[i].ucSoundState = 0x20;
    }
    fn_vStepPlayerSounds();
    EXPECT_TRUE(g_a_stPlayerSounds[0].bPlaying);
    EXPECT_FALSE(g_a_stPlayerSounds[1].bPlaying);
    EXPECT_EQ(a_stBehaviours[1].ucSoundState & 0x20, 0);
    EXPECT_EQ(a_stBehaviours[0].ucSoundState & 0x20, 0x20);
    for (tdstCarBehaviour& st : a_stBehaviours) st.ucDisplayFlags = 0;
    fn_vStepPlayerSounds();
    EXPECT_FALSE(g_a_stPlayerSounds[0].bPlaying) << "released: the sound stops";
    // The cars are locals of this test, so the global player table must let go of them before it
    // returns.
    for (int32_t i = 0; i < 2; ++i) g_a_stJoueurs[i].p_stCar = nullptr, g_a_stJoueurs[i].p_stCarBehaviour = nullptr;
    // TearDown releases once more, so a second release with nothing loaded has to work.
    fn_vReleasePlayerSounds();
    EXPECT_EQ(g_a_stPlayerSounds[0].p_stPlay, nullptr);
    Table_Joueurs.ucTotal = 0;
}

} // namespace
