// tests/race/sound/racesound_test.cpp — the engine voices on the nearest
// cars, car sounds only on cars with a voice, the volume lines, the track's
// roll-off and sound parameters, and the race unload.
#include "game_sound_fixture.h"

#include "car_writer.h"
#include "cargraphic.h"
#include "dataconst.h"
#include "datafile_writer.h"
#include "racesndtables.h"
#include "racesound.h"
#include "beacons.h"
#include "eventactions.h"
#include "shortcuts.h"

#include "menusettings.h"
#include "startup.h"
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Puts player 0 at the origin with opponents strung along X, so an opponent's distance from the
// listener is simply its x. The tests move cars or change their flags, run fn_vUpdateEngineVoices,
// and read the voice table back as player indices.
class EngineVoiceTest : public GameSoundTest {
protected:
    // The viewed car at the origin, opponents along X at the given distances.
    void field(const std::vector<int32_t>& a_lDistances)
    {
        car(0, {});
        // Entry i places player i + 1, since player 0 is the viewed car: field({10, 20}) puts
        // player 1 at 10 and player 2 at 20, both scaled by k_lOne.
        for (size_t i = 0; i < a_lDistances.size(); ++i) car(int32_t(i) + 1, {a_lDistances[i] * k_lOne, 0, 0});
        // The listener is tied to player 0 and sits at the origin, which is why entry 0 is
        // expected at distance 0.
        m_stListener = {&g_a_stJoueurs[0], {}};
    }
    std::vector<int32_t> voices() const
    {
        std::vector<int32_t> a_l;
        // Subtracting the array base turns each entry's player pointer into its index. The list
        // keeps table order, so the tests also check which place a car holds.
        for (int32_t i = 0; i < g_lNbEngineVoices; ++i) a_l.push_back(int32_t(g_a_stEngineVoices[i].p_stPlayer - g_a_stJoueurs));
        return a_l;
    }
    // Only the car's position changes here; the voice table keeps its old distances until the next
    // fn_vUpdateEngineVoices.
    void move(int32_t lPlayer, int32_t lX) { g_a_stJoueurs[lPlayer].p_stCar->stPosition.x = lX * k_lOne; }
    void TearDown() override
    {
        // The voice table is global and its entries point at players, so it is emptied while the
        // state set up by the base fixture still stands.
        fn_vClearEngineVoices();
        GameSoundTest::TearDown();
    }

    tdstSndListenerRecord m_stListener{};
};

TEST_F(EngineVoiceTest, TheViewedCarAndTheTwoNearestHoldTheVoices)
{
    field({10, 20, 30, 40});
    fn_vUpdateEngineVoices(&m_stListener);
    EXPECT_EQ(voices(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(g_a_stEngineVoices[0].lDistance, 0);
    EXPECT_EQ(g_a_stEngineVoices[2].lDistance, 20 * k_lOne);
    // Car 4 comes from 40 to 5 and takes the place of car 2, the farthest holder at 20. The table
    // is not sorted by distance: car 1 at 10 stays ahead of car 4 at 5.
    move(4, 5);
    fn_vUpdateEngineVoices(&m_stListener);
    EXPECT_EQ(voices(), (std::vector<int32_t>{0, 1, 4})) << "the car come to 5 takes the voice of the one at 20";
    EXPECT_TRUE(fn_bCarHasEngineVoice(4));
    EXPECT_FALSE(fn_bCarHasEngineVoice(2));
    EXPECT_TRUE(fn_bIsEngineVoiceCar(&g_a_stJoueurs[1]));
    // The limit is applied when the question is asked, with no update in between: car 1 still has
    // its entry but is refused, while the viewed car in entry 0 keeps its voice.
    g_lEngineVoiceLimit = 1;
    EXPECT_FALSE(fn_bCarHasEngineVoice(1)) << "beyond the opponents' limit";
    EXPECT_TRUE(fn_bCarHasEngineVoice(0));
}

TEST_F(EngineVoiceTest, ACarOutOfTheSimulationIsNotOffered)
{
    field({10, 20});
    // Car 1 is the nearer opponent, yet the flag keeps it out of the choice, so only the viewed
    // car and car 2 get entries.
    g_a_stJoueurs[1].ulFlags = k_ulParticipantOutOfSimulation;
    fn_vUpdateEngineVoices(&m_stListener);
    EXPECT_EQ(voices(), (std::vector<int32_t>{0, 2}));
}

TEST_F(EngineVoiceTest, LeavingTheRangeSilencesUntilTheEntryIsMadeAnew)
{
    field({10, 20});
    fn_vUpdateEngineVoices(&m_stListener);
    EXPECT_TRUE(g_a_stEngineVoices[1].bInRange);
    // The range includes its bound: 81 is out and 80 is in. With only three cars nobody competes
    // for the place, so car 1 keeps its entry throughout and only bInRange changes.
    move(1, 81);
    fn_vUpdateEngineVoices(&m_stListener);
    EXPECT_FALSE(g_a_stEngineVoices[1].bInRange);
    move(1, 80);
    fn_vUpdateEngineVoices(&m_stListener);
    EXPECT_TRUE(g_a_stEngineVoices[1].bInRange) << "within 80.0 again; its sound is not restarted";
    EXPECT_EQ(voices(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(EngineVoiceTest, RemovalMovesLaterEntriesDown)
{
    field({10, 20});
    fn_vUpdateEngineVoices(&m_stListener);
    // Taking out the middle entry turns {0, 1, 2} into {0, 2}, leaving no gap. Removing the same
    // player again, or setting its distance, then reports false because it has no entry.
    EXPECT_TRUE(fn_bRemoveEngineVoice(&g_a_stJoueurs[1]));
    EXPECT_EQ(voices(), (std::vector<int32_t>{0, 2}));
    EXPECT_FALSE(fn_bRemoveEngineVoice(&g_a_stJoueurs[1]));
    EXPECT_FALSE(fn_bSetEngineVoiceDistance(&g_a_stJoueurs[1], 5));
    // This fills the freed third place. The table is then full with nothing farther than 20, so
    // player 3 at 100 finds no entry to displace and is refused.
    EXPECT_TRUE(fn_bAddEngineVoice(&g_a_stJoueurs[1], 5));
    EXPECT_FALSE(fn_bAddEngineVoice(&g_a_stJoueurs[3], 100 * k_lOne)) << "every entry nearer";
    fn_vResetEngineVoices();
    EXPECT_EQ(g_lNbEngineVoices, 0);
}

TEST_F(EngineVoiceTest, DistancesSaturateInsteadOfOverflowing)
{
    // On X the difference is 2^32 - 1, which does not fit 32 bits; a wrapped result would make the
    // farthest car look near.
    EXPECT_EQ(fn_lEngineVoiceDistance({INT32_MAX, INT32_MAX, 0}, {INT32_MIN, 0, 0}), INT32_MAX);
    // The distance is the sum of the absolute differences on the three axes, 6 + 8 + 10 = 24, not
    // the straight-line length of about 14.1.
    EXPECT_EQ(fn_lEngineVoiceDistance({-3, 4, -5}, {3, -4, 5}), 24);
}

TEST_F(EngineVoiceTest, EnginesPlayOnTheCarsThatGetAVoice)
{
    BankWriter stBank;
    stBank.addPcmSample({0, 1000, 2000, 3000}, 22050, 1, true);
    // Car sounds stop with their object and follow it.
    for (int i = 0; i < k_lCarSoundEvents; ++i) stBank.addEvent({1, 0x00090000, 0, 0, 0, 1, 1});
    m_stTemp.write("bnk_9.BNM", stBank.buildString());
    SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
    start();
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(9));
    // An event identifier holds the bank in its high 16 bits and the event in the low ones, so
    // entry 3 is 0x90003.
    for (int i = 0; i < k_lCarSoundEvents; ++i) g_a_pstMainCarSoundEvents[i] = (9 << 16) | i;
    field({10, 20, 30});
    for (int i = 0; i < 4; ++i) {
        m_a_stBehaviour[i].p_stCarSounds = g_a_pstMainCarSoundEvents;
        m_a_stBehaviour[i].lDisplayEngineSpeed = 1000 << 9;
    }
    fn_vUpdateEngineVoices(&m_stListener);
    // One engine starts for each voice holder, cars 0, 1 and 2. Car 3 at 30 has a sound table too,
    // but no voice.
    EXPECT_EQ(g_stFakeDriver.names("play").size(), 3u);
    tdstSndBinEvent* p_stHorn = SND_fn_pGetBinEvent((9 << 16) | 3);
    EXPECT_NE(fn_lPlayCarSoundIfAudible(1, SNDOBJ_CAR | 1, g_lSndTypeCarEffect, p_stHorn, 0, nullptr), 0);
    EXPECT_EQ(fn_lPlayCarSoundIfAudible(3, SNDOBJ_CAR | 3, g_lSndTypeCarEffect, p_stHorn, 0, nullptr), 0)
        << "no voice";
    EXPECT_EQ(fn_lPlayCarSoundIfAudible(1, SNDOBJ_CAR | 1, g_lSndTypeCarEffect, nullptr, 0, nullptr), 0);
    // Three engines and the one horn that was accepted, on car 1. The request on car 3 and the one
    // with a null event started nothing.
    EXPECT_EQ(g_stFakeDriver.playingCount(), 4);
    // Replacing an entry stops the car's sounds in both car types.
    move(3, 1);
    // Car 3 moves from 30 to 1 and displaces car 2 at 20. One engine stops and one starts, so four
    // still play, while the plays since the start reach 3 + 1 + 1 = 5.
    fn_vUpdateEngineVoices(&m_stListener);
    EXPECT_EQ(g_stFakeDriver.playingCount(), 4) << "the engine at 20 stops, the one at 1 starts";
    EXPECT_EQ(g_stFakeDriver.names("play").size(), 5u);
    // Car 2 has just lost its voice, so this also shows that stopping everything reaches cars
    // outside the voice table. From 0x7F to 0x1F only bits 5 and 6 are cleared.
    m_a_stBehaviour[2].ucSoundState = 0x7F;
    fn_vStopAllCarSounds();
    EXPECT_EQ(g_stFakeDriver.playingCount(), 0);
    EXPECT_EQ(m_a_stBehaviour[2].ucSoundState, 0x1F);
    fn_vUnloadRaceSounds();
    EXPECT_EQ(g_a_pstMainCarSoundEvents[7], 0) << "the unload clears the car lists";
}

TEST_F(GameSoundTest, VolumeLinesAndReverseStereo)
{
    EXPECT_EQ(fn_lGetMusicLineVolume(), 0) << "no line before start-up";
    // With no line open yet this call has nothing to act on and must simply return; the repeat
    // after start() is the one whose value is read back.
    fn_vSetMusicLineVolume(10);
    start();
    fn_vSetMusicLineVolume(10);
    fn_vSetCarLineVolume(20);
    // The volume is cut to its low byte rather than clamped: 300 comes back as 44, not 255.
    fn_vSetEffectLineVolume(300);
    EXPECT_EQ(fn_lGetMusicLineVolume(), 10);
    EXPECT_EQ(fn_lGetCarLineVolume(), 20);
    EXPECT_EQ(fn_lGetEffectLineVolume(), 300 & 0xFF);
    fn_vSetReverseStereoAndUpdate(1);
    EXPECT_EQ(tdstFakeLabel::s_lReverse, 1);
}

TEST_F(GameSoundTest, TrackRollOffAndSoundParameters)
{
    g_lSndDistSatur = 12;
    g_lSndDistBack = 300;
    tdstSndRollOff st{};
    // The two distances are whole units and the roll-off is 16.16 fixed point, so 12 becomes 12 <<
    // 16 = 786432.
    EXPECT_EQ(fn_bTrackRollOff(0, &st, nullptr), 1);
    EXPECT_EQ(st.rNear, 12 << 16);
    EXPECT_EQ(st.rMax, 300 << 16);
    g_lSndDistSatur = g_lSndDistBack = -1;
    // Each word splits into two signed 16-bit values, high half first: 0xFFFF0003 gives -1 then 3,
    // and 0x7FFF8000 gives 32767 then -32768. Neither half's sign may spill into the other.
    const int32_t a_lPacked[5] = {0x00010002, int32_t(0xFFFF0003u), 0, 0x7FFF8000, 5};
    fn_vReadTrackSoundParameters(a_lPacked);
    const int16_t a_wExpected[10] = {1, 2, -1, 3, 0, 0, 0x7FFF, int16_t(0x8000), 0, 5};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g_a_wTrackSoundParameters[i], a_wExpected[i]) << i;
}

// The viewed car's environment event (bank 18, the value's low five bits)
// sounds only while the car carries an environment.
TEST_F(GameSoundTest, TheViewedCarsEnvironmentEventFollowsItsValue)
{
    BankWriter stBank;
    stBank.addPcmSample({0, 1000, 2000, 3000}, 22050, 1, true);
    // The low five bits can name events 0 to 31, so the bank holds 32 and each value resolves.
    for (int i = 0; i < 32; ++i) stBank.addEvent({1, 18 << 16, 0, 0, 0, 1, 1});
    m_stTemp.write("bnk_18.BNM", stBank.buildString());
    SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
    start();
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(18));
    car(0, {});
    g_a_stCameras[0].lFollowedCar = 0;
    fn_vUpdateRaceSounds();
    EXPECT_EQ(SND_fn_pGetLastEventOfType(0), nullptr) << "a car zeroed at binding carries none";
    g_a_stCars.a_stCar[0].ucSoundEnvironmentOn = 1;
    // 0x25 is 32 + 5, and its low five bits leave 5. A value above 31 shows that the higher bits
    // are dropped before the event is looked up.
    g_a_stCars.a_stCar[0].lSoundEnvironment = 0x25;
    fn_vUpdateRaceSounds();
    EXPECT_EQ(SND_fn_pGetLastEventOfType(0), SND_fn_pGetBinEvent((18 << 16) | 5));
    // The camera and the voice table are globals that outlast the test, and this fixture does not
    // clear the voices itself as EngineVoiceTest does.
    g_a_stCameras[0].lFollowedCar = -1;
    fn_vClearEngineVoices();
}

// The track's own sounds: which of its five pairs each one is, played at
// the listener as global sounds; none while the effects are muted.
TEST_F(GameSoundTest, TrackSoundsAreTheTracksPairsAtTheListener)
{
    BankWriter stBank;
    stBank.addPcmSample({0, 1000, 2000, 3000}, 22050, 1, false);
    for (int i = 0; i < 16; ++i) stBank.addEvent({1, 8 << 16, 0, 0, 0, 1, 1});
    m_stTemp.write("bnk_8.BNM", stBank.buildString());
    SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
    start();
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(8));
    // Each word unpacks to a bank and event pair: 0x00080003 becomes 8 and 3, which together name
    // event 0x80003. Giving each pair its own event number shows which one a sound picks.
    const int32_t a_lPacked[5] = {0x00080001, 0x00080002, 0x00080003, 0x00080004, 0x00080005};
    fn_vReadTrackSoundParameters(a_lPacked);
    // The global sound is not one of the five pairs; its identifier comes from this variable, and
    // zero means there is none.
    g_lSndGlobalEventId = 0x00080009;
    struct Case {
        eTrackSound eSound;
        int32_t lId;
    };
    for (const Case& c : {Case{TRACK_SOUND_CHECKPOINT, 0x80001}, Case{TRACK_SOUND_RADAR, 0x80003},
                          Case{TRACK_SOUND_PRE_RADAR, 0x80004}, Case{TRACK_SOUND_WRONG_WAY, 0x80005},
                          Case{TRACK_SOUND_GLOBAL, 0x80009}}) {
        EXPECT_EQ(fn_lTrackSoundId(c.eSound), c.lId) << c.eSound;
        EXPECT_TRUE(fn_bRequestTrackSound(c.eSound)) << c.eSound;
        EXPECT_EQ(SND_fn_pGetLastEventOfType(g_lSndTypeMusic), SND_fn_pGetBinEvent(c.lId)) << c.eSound;
    }
    // The time warning uses the second pair, the one skipped in the loop above, and is requested
    // under the car type instead of the music type.
    fn_vRequestTimeWarningSound();
    EXPECT_EQ(SND_fn_pGetLastEventOfType(g_lSndTypeCar), SND_fn_pGetBinEvent(0x80002)) << "the second pair";
    g_lSndGlobalEventId = 0;
    EXPECT_FALSE(fn_bRequestTrackSound(TRACK_SOUND_GLOBAL)) << "no global sound yet";
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    p_stSettings->lEffectsMuted = 1;
    g_p_stMenuSettings = p_stSettings.get();
    EXPECT_FALSE(fn_bRequestTrackSound(TRACK_SOUND_RADAR)) << "the effects muted";
    // The settings belong to this test's unique_ptr, so the global must let go of them before the
    // test returns.
    g_p_stMenuSettings = nullptr;
    const int32_t a_lNone[5] = {};
    fn_vReadTrackSoundParameters(a_lNone);
}

} // namespace

namespace {

// The race load over an installation with the car and track sound files
// (the banks themselves are missing: their events resolve to none).
class RaceLoadTest : public GameSoundTest {
protected:
    // Builds the installation in the temporary directory and makes that the working directory,
    // because the loaders look under relative paths. The common file lists 7 events of bank 1 and
    // each car's file 10 of its own bank, which fills car list entries 0 to 6 and 7 to 16.
    void SetUp() override
    {
        GameSoundTest::SetUp();
        ASSERT_NE(getcwd(m_a_cOldDir, sizeof m_a_cOldDir), nullptr);
        ASSERT_EQ(chdir(m_stTemp.path().c_str()), 0);
        const std::filesystem::path stRoot = m_stTemp.path();
        ASSERT_TRUE(fn_bWriteDataFileFixture(stRoot / "Databin" / "Resson", k_lCommonCarSoundKind,
                                             fn_ulDataKindKey(k_lCommonCarSoundKind),
                                             fn_a_ucSoundEventsFile(1, {0, 1, 2, 3, 4, 5, 6})));
        for (const auto& [szFolder, lBank] : {std::pair<const char*, int32_t>{"mycar", 40}, {"solaris", 41}, {"Special", 42}})
            ASSERT_TRUE(fn_bWriteDataFileFixture(stRoot / "Databin" / "Cars" / szFolder, k_lCarSoundKind,
                                                 fn_ulDataKindKey(k_lCarSoundKind),
                                                 fn_a_ucSoundEventsFile(lBank, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})));
        // The 7 is the track's bank number, for which no bank file is written, and the last member
        // is the packed track parameters.
        g_stRaceSoundSetup = {"mycar", "", false, "oval", 7, {0x00010002, 0, 0, 0, 0}};
    }
    void TearDown() override
    {
        g_stRaceSoundSetup = {"", "", false, "", -1, {}};
        GameSoundTest::TearDown();
        // The working directory belongs to the whole process, so it has to be put back for the
        // tests that follow.
        EXPECT_EQ(chdir(m_a_cOldDir), 0);
    }
    char m_a_cOldDir[1024];
};

TEST_F(RaceLoadTest, CarListsBanksAndTheTracksRollOff)
{
    m_stTemp.write("Data/Tracks/oval/oval.lev", "[INFORMATION]\nSND_DIST_SATUR=12\nSND_DIST_BACK=300\n");
    start();
    // A leftover value, so that the zero expected below proves the load cleared the record.
    g_a_a_lTrackSoundEvents[0][0] = 99;
    fn_vLoadRaceSounds();
    EXPECT_FALSE(g_bSndMenuMode);
    EXPECT_EQ(g_lMainCarSoundBank, 40);
    EXPECT_EQ(g_lOtherCarSoundBank, 41) << "no sound file named: solaris.cfx";
    EXPECT_EQ(g_a_pstMainCarSoundEvents[0], (1 << 16) | 0) << "the common events first";
    EXPECT_EQ(g_a_pstMainCarSoundEvents[7], (40 << 16) | 0);
    // The car's own ten events start at entry 7, so entry 16 is the last of them, event 9 of bank
    // 41.
    EXPECT_EQ(g_a_pstOtherCarSoundEvents[16], (41 << 16) | 9);
    EXPECT_EQ(g_lTrackSoundBank, 7);
    EXPECT_EQ(g_lSndDistSatur, 12);
    EXPECT_EQ(g_lSndDistBack, 300);
    EXPECT_EQ(g_a_a_lTrackSoundEvents[0][0], 0) << "no sndev.bin: the records are cleared";
    EXPECT_EQ(g_a_wTrackSoundParameters[0], 1);
    EXPECT_EQ(g_a_wTrackSoundParameters[1], 2);
    EXPECT_EQ(g_a_p_stTrackSoundEvents[0], nullptr) << "the track bank is missing";
    EXPECT_EQ(fn_p_stLocalisedSoundEvent(0), nullptr);

    fn_vUnloadRaceSounds();
    EXPECT_EQ(g_a_pstMainCarSoundEvents[7], 0);
    EXPECT_EQ(g_a_pstOtherCarSoundEvents[16], 0);
    EXPECT_EQ(g_lMainCarSoundBank, -1);
}

TEST_F(RaceLoadTest, TheLocalisedSoundTableResolvesAfterTheBankPass)
{
    BankWriter stBank;
    stBank.addPcmSample({0, 1000}, 22050, 1, false);
    stBank.addEvent({1, 0x00080000, 0, 0, 0, 0, 0});
    m_stTemp.write("Databin/Tracks/bnk_8.BNM", stBank.buildString());
    // One entry for each outcome: the bank's only event, event 5 of a bank that holds just event
    // 0, and an event of bank 99, which is not loaded.
    tdstTrackSoundPoint a_stPoints[3] = {{{8 << 16, 0, 0, 0, 0, 0, 0}}, {{(8 << 16) | 5}}, {{0x00630000}}};
    g_a_stTrackSoundPoints = a_stPoints;
    g_lNbTrackSoundPoints = 3;
    start();
    fn_vLoadRaceSounds();
    EXPECT_EQ(fn_p_stLocalisedSoundEvent(0), SND_fn_pGetBinEvent(8 << 16));
    EXPECT_NE(fn_p_stLocalisedSoundEvent(0), nullptr);
    EXPECT_EQ(fn_p_stLocalisedSoundEvent(1), nullptr) << "past the bank's events";
    EXPECT_EQ(fn_p_stLocalisedSoundEvent(2), nullptr) << "a bank not loaded";
    // Three entries make 0 to 2 the valid range; an index at the count or below zero gives null
    // instead of reading outside the table.
    EXPECT_EQ(fn_p_stLocalisedSoundEvent(3), nullptr);
    EXPECT_EQ(fn_p_stLocalisedSoundEvent(-1), nullptr);
    fn_vUnloadRaceSounds();
    EXPECT_EQ(fn_p_stLocalisedSoundEvent(0), nullptr);
    // The table is a local array, so the global pointer and its count must be reset before the
    // test returns.
    g_a_stTrackSoundPoints = nullptr;
    g_lNbTrackSoundPoints = 0;
}

TEST_F(RaceLoadTest, ALocalisedSoundBeaconPlaysItsTableEntryOnTheSoundBeacon)
{
    BankWriter stBank;
    stBank.addPcmSample({0, 1000}, 22050, 1, false);
    stBank.addPcmSample({0, -1000}, 22050, 1, false);
    stBank.addEvent({1, 0x00080000, 0, 0, 0, 1, 1});
    stBank.addEvent({1, 0x00080001, 0, 0, 0, 1, 1});
    m_stTemp.write("Databin/Tracks/bnk_8.BNM", stBank.buildString());
    // Entry 0 names event 1, which plays the second sample, so mistaking the entry number for the
    // event number would show up as the wrong resource. Entry 1 names event 7, which the two-event
    // bank lacks.
    tdstTrackSoundPoint a_stPoints[2] = {{{(8 << 16) | 1}}, {{(8 << 16) | 7}}};
    g_a_stTrackSoundPoints = a_stPoints;
    g_lNbTrackSoundPoints = 2;
    start();
    fn_vLoadRaceSounds();
    // Drops the calls recorded during start-up and loading, so the plays counted below come from
    // the crossings alone.
    g_stFakeDriver.a_stCalls.clear();
    g_a_stCars.a_stCar[0].lCarIndex = 0;
    g_a_stCameras[0].lFollowedCar = 0;
    // Runs a chain of one sound node as if car 0, the followed car, had crossed it. The 3 is the
    // sound beacon at which the sound is to stand.
    auto Cross = [](int32_t lEntry, int32_t lKind) {
        tdstSoundBeaconParams stSet{lEntry, lKind, 3, 0, 0};
        tdstEventNode stNode{fn_p_stEventSound, &stSet, nullptr};
        tdstEventContext stContext{};
        stContext.p_vOwner = &g_a_stCars.a_stCar[0];
        fn_vRunEventChain(&stNode, &stContext);
    };
    // Localised sounds need at least 12 voices: the same crossing is silent at 11 and plays at 12.
    g_lSndVoiceCount = 11;   // too few voices for localised sounds
    Cross(0, 1);
    EXPECT_TRUE(g_stFakeDriver.names("play").empty());
    g_lSndVoiceCount = 12;
    Cross(1, 1);             // an entry whose event is in no bank
    EXPECT_TRUE(g_stFakeDriver.names("play").empty());
    Cross(0, 1);
    ASSERT_EQ(g_stFakeDriver.names("play").size(), 1u);
    EXPECT_EQ(g_stFakeDriver.voice(g_stFakeDriver.playedHandles().back()).p_stResource, SND_fn_pGetBinRes((8 << 16) | 1))
        << "entry 0's event";
    EXPECT_EQ(SND_fn_pGetLastEventOfType(g_lSndTypeAmbience), fn_p_stLocalisedSoundEvent(0));
    // The sound stands where sound beacon 3 stands.
    tdstBalise a_stBeacons[4] = {};
    // The beacons are put in place after the sound has started, so its position must be looked up
    // during SND_fn_vUpdateSound3D. The coordinates differ on each axis, so swapped axes would
    // show.
    a_stBeacons[3].stA = {7 * k_lOne, 8 * k_lOne, 9 * k_lOne};
    tdstBalise* p_stSaved = g_p_stBeacons;
    const int32_t lSaved = g_lNbBeacons;
    g_p_stBeacons = a_stBeacons;
    g_lNbBeacons = 4;
    SND_fn_vUpdateSound3D();
    const tdstFakeVoice& stVoice = g_stFakeDriver.voice(g_stFakeDriver.playedHandles().back());
    EXPECT_EQ(stVoice.params().a_rPosition[0], 7 * k_lOne);
    EXPECT_EQ(stVoice.params().a_rPosition[2], 9 * k_lOne);
    // The beacon table in use is a local array, so the saved pointer and count go back before it
    // disappears.
    g_p_stBeacons = p_stSaved;
    g_lNbBeacons = lSaved;

    fn_vUnloadRaceSounds();
    g_lSndVoiceCount = 0;
    g_a_stTrackSoundPoints = nullptr;
    g_lNbTrackSoundPoints = 0;
}

TEST_F(RaceLoadTest, ASpecialCarGivesTheOthersItsSoundsAndMissingKeysNoRollOff)
{
    // With this flag the other cars take bank 42 from the "Special" folder instead of 41 from
    // "solaris", as in the plain load.
    g_stRaceSoundSetup.bSpecialCarInCatalogue = true;
    std::snprintf(g_stRaceSoundSetup.szMainCarSoundFile, 64, "%s", "NULL");
    start();
    fn_vLoadRaceSounds();
    EXPECT_EQ(g_lOtherCarSoundBank, 42);
    // This test writes no oval.lev, and a missing key reads as -1.
    EXPECT_EQ(g_lSndDistSatur, -1);
    EXPECT_EQ(g_lSndDistBack, -1);
    fn_vUnloadRaceSounds();
}

} // namespace

namespace {

TEST_F(RaceLoadTest, TheTextTwinsOfTheCarSoundData)
{
    // The first line is the bank in decimal and the rest are event numbers in hexadecimal. The
    // seven common events fill entries 0 to 6 and the car's ten follow from entry 7.
    m_stTemp.write("Data/Sounds/COMONCAR.CFX", "3\n0x0\n0x1\n0x2\n0x3\n0x4\n0x5\n0x6\n");
    m_stTemp.write("Data/Sounds/solaris.cfx", "12\n0x10\n0x11\n0x12\n0x13\n0x14\n0x15\n0x16\n0x17\n0x18\n0x1a\n");
    int32_t a_lIds[k_lCarSoundEvents] = {};
    // The value returned is the bank of the car's own file, 12, not the common file's 3.
    EXPECT_EQ(fn_lReadCarSoundTextFiles("solaris.cfx", a_lIds), 12);
    EXPECT_EQ(a_lIds[0], 3 << 16);
    EXPECT_EQ(a_lIds[6], (3 << 16) | 6);
    EXPECT_EQ(a_lIds[7], (12 << 16) | 0x10);
    // The car's list jumps from 0x18 to 0x1a, so the last entry shows that event numbers are read
    // from the file and not counted up from the first.
    EXPECT_EQ(a_lIds[16], (12 << 16) | 0x1a);
}

} // namespace
