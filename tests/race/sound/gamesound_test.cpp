// tests/race/sound/gamesound_test.cpp — the game's sound start-up, where its
// sound objects stand, the listener, the dynamic factors and the close.
#include "game_sound_fixture.h"

#include "gamesound_internal.h"
#include "menusettings.h"
#include "startup.h"

#include <memory>

namespace {

// A sound object is one number with its kind in the high bits and an index below. The test asks
// for the place of each kind twice, through fn_vGetSoundObjectPlace and through the per-axis
// callbacks given to the sound library, and both must agree. Numbers that lead to nothing read as
// zero.
TEST_F(GameSoundTest, ObjectKindsReadTheirPlaces)
{
    car(3, {1 * k_lOne, 2 * k_lOne, 3 * k_lOne}, {4 * k_lOne, 5 * k_lOne, 6 * k_lOne});
    // The world position differs from the car's position, so the table can tell which of the two a
    // car part reads.
    g_a_stCars.a_stCar[3].stWorldPosition = {7 * k_lOne, 8 * k_lOne, 9 * k_lOne};
    const tdstVector3D stPoint{-5 * k_lOne, 6 * k_lOne, 7 * k_lOne};
    const int32_t lPoint = fn_lRegisterSoundPosition(&stPoint);
    ASSERT_EQ(uint32_t(lPoint) & SNDOBJ_KIND_MASK, uint32_t(SNDOBJ_POSITION));
    struct Case { int32_t lObject; tdstVector3D stPosition, stSpeed; };
    // A car part carries its car from bit 16 up and the part in the low bits: part 0 of car 3
    // reads the car's position, part 2 its world position, and both take the car's speed.
    const Case a_st[] = {
        {SNDOBJ_SPEAKER | 2, {-10 * k_lOne, 0, -15 * k_lOne}, {}},
        {SNDOBJ_SPEAKER | 3, {-10 * k_lOne, 0, 15 * k_lOne}, {}},
        {SNDOBJ_SPEAKER | 4, {10 * k_lOne, 0, 15 * k_lOne}, {}},
        {SNDOBJ_SPEAKER | 5, {10 * k_lOne, 0, -15 * k_lOne}, {}},
        {SNDOBJ_SPEAKER | 0, {}, {}},
        {SNDOBJ_CAR | 3, {1 * k_lOne, 2 * k_lOne, 3 * k_lOne}, {4 * k_lOne, 5 * k_lOne, 6 * k_lOne}},
        {SNDOBJ_CAR | 4, {}, {}},                                   // no car there
        {SNDOBJ_CAR_PART | (3 << 16), {1 * k_lOne, 2 * k_lOne, 3 * k_lOne}, {4 * k_lOne, 5 * k_lOne, 6 * k_lOne}},
        {SNDOBJ_CAR_PART | (3 << 16) | 2, {7 * k_lOne, 8 * k_lOne, 9 * k_lOne}, {4 * k_lOne, 5 * k_lOne, 6 * k_lOne}},
        {lPoint, stPoint, {}},
        {SNDOBJ_POSITION | 31, {}, {}},                             // an empty registry slot
        {SNDOBJ_BEACON | 100, {}, {}},                              // no beacon there
        {SNDOBJ_LISTENER, {}, {}},                                  // menu mode
        {SNDOBJ_ANIMATED | (1 << 16), {}, {}},
        {0x00000003, {}, {}},                                       // kind 0
        {int32_t(0xF0000001u), {}, {}},
    };
    for (const Case& c : a_st) {
        // Preset to ones, so a place that is left unwritten fails against the expected zeros.
        tdstVector3D stPosition{1, 1, 1}, stSpeed{1, 1, 1};
        fn_vGetSoundObjectPlace(c.lObject, &stPosition, &stSpeed);
        EXPECT_EQ(stPosition, c.stPosition) << std::hex << c.lObject;
        EXPECT_EQ(stSpeed, c.stSpeed) << std::hex << c.lObject;
        // The library asks for one axis at a time, so callback i must return component i of the
        // same vector.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g_stSndGameTypeCallbacks.a_pfnPosition[i](c.lObject), c.stPosition[i]) << std::hex << c.lObject;
            EXPECT_EQ(g_stSndGameTypeCallbacks.a_pfnSpeed[i](c.lObject), c.stSpeed[i]) << std::hex << c.lObject;
        }
    }
    fn_vForgetSoundPosition(lPoint);
    tdstVector3D stPosition{1, 1, 1};
    // Either output may be left out by passing null, here the speed.
    fn_vGetSoundObjectPlace(lPoint, &stPosition, nullptr);
    EXPECT_EQ(stPosition, tdstVector3D{}) << "a forgotten position reads 0";
    EXPECT_EQ(g_stSndGameTypeCallbacks.pfnFlag(SNDOBJ_CAR | 3), 0);
    EXPECT_EQ(g_stSndGameTypeCallbacks.pfnSwitchValue(SNDOBJ_CAR | 3, 5), 0);
    EXPECT_EQ(g_stSndGameTypeCallbacks.pfnAudible(SNDOBJ_CAR | 3, 0), 1);
}

// Slots are handed out from 0 upward. A full registry answers -1, and a forgotten slot can be
// given out again.
TEST_F(GameSoundTest, ThePositionRegistryFillsUp)
{
    const tdstVector3D st{};
    for (int32_t i = 0; i < k_lSndPositionSlots; ++i) EXPECT_EQ(fn_lRegisterSoundPosition(&st), SNDOBJ_POSITION | i);
    EXPECT_EQ(fn_lRegisterSoundPosition(&st), -1);
    fn_vForgetSoundPosition(SNDOBJ_POSITION | 7);
    // Slot 7 is the only free one, so it must come back with the same object number.
    EXPECT_EQ(fn_lRegisterSoundPosition(&st), SNDOBJ_POSITION | 7);
    // The registry is global and full at this point; emptied, it has room for the positions of
    // later tests.
    fn_vClearSoundPositions();
}

TEST_F(GameSoundTest, MenuListenerStandsAtTheOriginFacingMinusX)
{
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    std::memset(p_stSettings.get(), 0, sizeof(tdstMenuSettings));
    // The global points at settings owned by this test, so it has to be reset before they are
    // freed at the end.
    g_p_stMenuSettings = p_stSettings.get();
    start();
    // Up by reverse stereo and the driver: a 3D driver turns the choice round.
    struct Case { const char* szLabel; uint8_t ucReverse; int32_t lUp; };
    // Reverse stereo turns the up axis over and so does a 3D driver. Either alone gives -1; both
    // together cancel out, as in the last case.
    const Case a_st[] = {{"NL", 0, k_lOne}, {"NL", 1, -k_lOne}, {"D3 wave", 0, -k_lOne}, {"a3", 1, k_lOne}};
    for (const Case& c : a_st) {
        // The fake driver copies this text out on each request, so a new label takes effect
        // without another start.
        std::strcpy(tdstFakeLabel::s_szLabel, c.szLabel);
        p_stSettings->ucSwapSpeakers = c.ucReverse;
        const tdstSndListenerPlace st = fn_stGetSoundListenerPlace();
        EXPECT_EQ(st.stPosition, tdstVector3D{});
        EXPECT_EQ(st.stSpeed, tdstVector3D{});
        EXPECT_EQ(st.stFront, (tdstVector3D{-k_lOne, 0, 0}));
        EXPECT_EQ(st.stUp, (tdstVector3D{0, 0, c.lUp})) << c.szLabel << " " << int(c.ucReverse);
        // The callback for axis 2 must give the same z as the whole listener place.
        EXPECT_EQ(g_stSndListenerCallbacks.a_pfnUp[2](nullptr), c.lUp);
    }
    EXPECT_EQ(g_stSndListenerCallbacks.pfnUnused(nullptr), 0);
    // Close the sound while the settings still exist, then drop the pointer to them.
    fn_vCloseGameSound();
    g_p_stMenuSettings = nullptr;
}

// Out of menu mode the listener takes position and speed from the car that camera 0 follows, its
// front from the first row of the orientation and its up from the third.
TEST_F(GameSoundTest, RaceListenerRidesTheViewedCarWithUpOnItsThirdRow)
{
    tdstJoueur* p = car(2, {k_lOne, 2 * k_lOne, 3 * k_lOne}, {0, k_lOne, 0});
    // A quarter turn about z: the first row points along +y, so a front taken from the wrong row
    // or from a fixed axis would show.
    p->p_stCar->stOrientation = {{{0, k_lOne, 0}, {-k_lOne, 0, 0}, {0, 0, k_lOne}}};
    g_bSndMenuMode = false;
    const int32_t lSaved = g_a_stCameras[0].lFollowedCar;
    g_a_stCameras[0].lFollowedCar = 2;
    const tdstSndListenerPlace st = fn_stGetSoundListenerPlace();
    EXPECT_EQ(st.stPosition, p->p_stCar->stPosition);
    EXPECT_EQ(st.stSpeed, p->p_stCar->stVelocity);
    EXPECT_EQ(st.stFront, (tdstVector3D{0, k_lOne, 0}));
    EXPECT_EQ(st.stUp, (tdstVector3D{0, 0, k_lOne}));
    // The listener object, which reads zero in menu mode, now stands where the followed car does.
    tdstVector3D stListener;
    fn_vGetSoundObjectPlace(SNDOBJ_LISTENER, &stListener, nullptr);
    EXPECT_EQ(stListener, p->p_stCar->stPosition);
    // The camera and the menu mode are globals, so both go back to what later tests expect.
    g_a_stCameras[0].lFollowedCar = lSaved;
    g_bSndMenuMode = true;
}

// The factors depend on which entry of the car's event list is playing. The bank therefore holds
// one event for each entry, and the test asks for pitch, volume and pan of chosen entries against
// known car values.
TEST_F(GameSoundTest, DynamicFactorsFollowTheCarEvents)
{
    BankWriter stBank;
    stBank.addPcmSample({0, 100, 200, 300}, 22050, 1, false);
    for (int i = 0; i < k_lCarSoundEvents; ++i) stBank.addEvent({1, 0x00090000, 0, 0, 0, 0, 0});
    m_stTemp.write("bnk_9.BNM", stBank.buildString());
    SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
    start();
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(9));
    // An event number has the bank in its high half and the index in its low half, so list entry i
    // plays event i of bank 9.
    for (int i = 0; i < k_lCarSoundEvents; ++i) g_a_pstMainCarSoundEvents[i] = (9 << 16) | i;
    tdstJoueur* p = car(1, {}, {10 * k_lOne, 0, 0});
    // The front row lies along the car's speed, so the motion comes out as the full 10.
    p->p_stCar->stOrientation.a_stRow[0] = {k_lOne, 0, 0};
    p->p_stCarBehaviour->p_stCarSounds = g_a_pstMainCarSoundEvents;
    p->p_stCarBehaviour->lDisplayEngineSpeed = -3 * 512;
    p->p_stCarBehaviour->ucSoundState = 40;
    p->p_stCarBehaviour->lSoundWord = 0x1234;
    auto fn_pEvent = [](int i) { return SND_fn_pGetBinEvent((9 << 16) | i); };
    struct Case { int32_t lEntry; SndReal rPitch, rVolume; };
    // Entry 7: -1536 >> 9 is -3, raised to 0. Entry 11: 10 * 65536 * 9 / 4 / 256 = 5760, with
    // volume 40 from the state byte. Entry 13: 4 * 1536 = 6144, with volume 0x34 = 52 from the low
    // byte of 0x1234. Entry 2 has the same pitch at full volume.
    const Case a_st[] = {
        {7, 0, 127 * k_lOne},                           // engine value >> 9 is negative: 0
        {11, 10 * k_lOne * 9 / 4 / 256, 40 * k_lOne},   // motion x 2.25 / 256; the state byte
        {13, 4 * 3 * 512, 0x34 * k_lOne},               // 4 |engine|; the other byte
        {2, 4 * 3 * 512, 127 * k_lOne},
    };
    for (const Case& c : a_st) {
        // None of the expected values is -1, so a factor that was not written shows up.
        SndReal rPitch = -1, rVolume = -1, rPan = -1;
        fn_vSndObjectFactors(SNDOBJ_CAR | 1, fn_pEvent(c.lEntry), &rPitch, &rPan, &rVolume);
        EXPECT_EQ(rPitch, c.rPitch) << c.lEntry;
        EXPECT_EQ(rVolume, c.rVolume) << c.lEntry;
        EXPECT_EQ(rPan, 64 * k_lOne);
    }
    p->p_stCarBehaviour->lDisplayEngineSpeed = 5 * 512;
    p->p_stCarBehaviour->ucSoundState = 0x85;
    SndReal rPitch = 0, rVolume = 0;
    fn_vSndObjectFactors(SNDOBJ_CAR | 1, fn_pEvent(7), &rPitch, nullptr, nullptr);
    // 5 * 512 >> 9 gives back 5; the outputs not wanted are passed as null.
    EXPECT_EQ(rPitch, 5);
    fn_vSndObjectFactors(SNDOBJ_CAR | 1, fn_pEvent(11), nullptr, nullptr, &rVolume);
    // With the top bit set, 0x85 is not used as a volume of 133; the result is 127, the full
    // volume.
    EXPECT_EQ(rVolume, 127 * k_lOne) << "top bit of the state byte";
    // The listener's volume: the engine of the car computed last.
    fn_vSndObjectFactors(SNDOBJ_LISTENER, nullptr, nullptr, nullptr, &rVolume);
    EXPECT_EQ(rVolume, 5 * 512);
    // The smallest integer has no positive counterpart, so negating it would overflow; the
    // listener's volume must be 0. No car was computed in between, so the engine value is read
    // anew from the remembered car.
    p->p_stCarBehaviour->lDisplayEngineSpeed = INT32_MIN;
    fn_vSndObjectFactors(SNDOBJ_LISTENER, nullptr, &rPitch, nullptr, &rVolume);
    EXPECT_EQ(rVolume, 0);
    EXPECT_EQ(rPitch, k_lOne);
    // Pans: the first two speakers hard right and hard left.
    const std::pair<int32_t, SndReal> a_stPans[] = {
        {SNDOBJ_SPEAKER | 0, 128 * k_lOne}, {SNDOBJ_SPEAKER | 1, 0}, {SNDOBJ_SPEAKER | 2, 64 * k_lOne}, {-1, 64 * k_lOne}};
    for (const auto& [lObject, rExpected] : a_stPans) {
        SndReal rPan = -1;
        fn_vSndObjectFactors(lObject, nullptr, nullptr, &rPan, nullptr);
        EXPECT_EQ(rPan, rExpected) << std::hex << lObject;
    }
    // The event list is global and names events of bank 9, so it is zeroed along with the
    // unloading of the bank.
    SND_fn_bUnLoadBinaryBank(9);
    for (int32_t& l : g_a_pstMainCarSoundEvents) l = 0;
}

// Type numbers follow the order of registration, so this test pins the order of the start-up. It
// also checks that closing before any start does nothing and that a start after a close gives the
// same numbers again.
TEST_F(GameSoundTest, StartUpRegistersTypesAndLinesInOrder)
{
    EXPECT_EQ(g_lSndResult, -1);
    fn_vCloseGameSound();   // before start-up: nothing to close
    EXPECT_EQ(g_lSndResult, -1);
    start();
    // The library's own type comes first.
    EXPECT_EQ(g_lSndTypeMusic, 1);
    EXPECT_EQ(g_lSndTypeCar, 2);
    EXPECT_EQ(g_lSndTypeCarEffect, 3);
    EXPECT_EQ(g_lSndTypeAmbience, 4);
    EXPECT_EQ(g_lSndTypeSpeaker, 5);
    // Numbers 0 to 5: the library's own type and the five of the game.
    EXPECT_EQ(SND_fn_lGetObjectTypeCount(), 6);
    EXPECT_EQ(SND_fn_lGetMicrophoneCount(), 1);
    EXPECT_EQ(SND_fn_ucGetVolumeLine(g_p_stSndSpeakerLine), 255);
    EXPECT_TRUE(g_bSndMenuMode);
    fn_vCloseGameSound();
    EXPECT_EQ(g_lSndResult, -1);
    // A start after the close is a first start.
    start();
    EXPECT_EQ(g_lSndTypeMusic, 1);
    EXPECT_EQ(g_lSndTypeSpeaker, 5);
    // Still one microphone: the close removed the first, or the second start would have added to
    // it.
    EXPECT_EQ(SND_fn_lGetMicrophoneCount(), 1);
}

// With bank 17 present the music is allowed without looking at the ini file. With only bank 22 the
// PlayMusic key decides, in either letter case, and a missing key counts as no. With neither bank
// the music stays allowed.
TEST_F(GameSoundTest, DataDirectoryFromWhatTheInstallationHolds)
{
    struct Case { bool b17, b22; const char* szPlayMusic; bool bMusicAllowed; };
    const Case a_st[] = {
        {true, true, "NO", true},      // the banks ship: the music is not asked about
        {false, true, "YES", true},
        {false, true, "yes", true},
        {false, true, "NO", false},
        {false, true, nullptr, false}, // no key: "NO"
        {false, false, "NO", true},    // nothing: only the CD directory
    };
    const std::string szResson = fn_szWindowsPath(m_stTemp.path()) + "\\Databin\\Resson\\";
    for (const Case& c : a_st) {
        // Each case starts with no bank files and no ini file, so nothing from the case before can
        // decide it.
        std::filesystem::remove_all(m_stTemp / "Databin");
        std::filesystem::remove(m_stTemp / "DMR.ini");
        if (c.b17) m_stTemp.write("Databin/Resson/Bnk_17.bnm", "x");
        if (c.b22) m_stTemp.write("Databin/Resson/Bnk_22.bnm", "x");
        if (c.szPlayMusic) m_stTemp.write("DMR.ini", std::string("[PREFERENCES]\nPlayMusic=") + c.szPlayMusic + "\n");
        // The directory list is kept by the library; emptied here, the count of 1 below can only
        // come from this call.
        SND_fn_vPurgeDataDirectory();
        // Preset to true, so a refusal has to come from the call itself.
        g_bSndMusicAllowed = true;
        fn_vChooseSoundDataDirectory();
        EXPECT_EQ(g_bSndMusicAllowed, c.bMusicAllowed) << c.b17 << c.b22 << (c.szPlayMusic ? c.szPlayMusic : "-");
        ASSERT_EQ(SND_fn_iGetNumberOfDataDirectory(), 1);
        char szDir[300] = "";
        SND_fn_bGetOneDataDirectory(0, szDir, sizeof szDir);
        // The same directory is expected in every case, also when it holds neither bank.
        EXPECT_EQ(szDir, szResson);
    }
}

} // namespace
