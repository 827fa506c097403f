// The 3D layer over the recording driver: object types, volume lines,
// microphones, event requests on moving objects, the update and the stops.
#include "snd_library_fixture.h"
#include "snd_real_one.h"
#include "host_backend.h"

#include "snd_internal.h"
#include "sndmath.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <map>
#include <thread>

namespace {

struct tdstTestObject {
    SndReal a_rPosition[3] = {};
    SndReal rPitch = 0x10000;
    SndReal rVolume = 127 << 16;
    SndReal rPan = 64 << 16;
    int iPositionReads = 0;
    const tdstSndBinEvent* p_stFactorsEvent = nullptr;   // the event the factors were last asked for
};

// Keyed by object number alone, so both registered types see the same object. Looking up an
// unknown number creates it with the defaults. A reference to an entry stays good while others are
// added, which the tests rely on when they move an object between updates.
std::map<int32_t, tdstTestObject> g_mObjects;

// Only X counts its reads, so one full reading of a position counts as 1, not 3.
SndReal fn_rPositionX(int32_t lObject)
{
    g_mObjects[lObject].iPositionReads++;
    return g_mObjects[lObject].a_rPosition[0];
}
SndReal fn_rPositionY(int32_t lObject) { return g_mObjects[lObject].a_rPosition[1]; }
SndReal fn_rPositionZ(int32_t lObject) { return g_mObjects[lObject].a_rPosition[2]; }
// Each output may be null, so each is tested before it is written. The event pointer is kept so
// that a test can check which event the library asked about.
void fn_vFactors(int32_t lObject, tdstSndBinEvent* p_stEvent, SndReal* p_rPitch, SndReal* p_rPan, SndReal* p_rVolume)
{
    g_mObjects[lObject].p_stFactorsEvent = p_stEvent;
    if (p_rPitch) *p_rPitch = g_mObjects[lObject].rPitch;
    if (p_rPan) *p_rPan = g_mObjects[lObject].rPan;
    if (p_rVolume) *p_rVolume = g_mObjects[lObject].rVolume;
}
// The code is wider than the name: an object is heard by every microphone, except object 9, which
// is heard only when the microphone number is negative. So (5, 1) gives true and (9, 0) gives
// false.
SndBool fn_bHeardByFirstOnly(int32_t lObject, int32_t lMicrophone) { return lObject != 9 || lMicrophone < 0; }
// The same pair for every object, with two different values, so that the layout test can recognise
// each of them by its place in the template.
SndBool fn_bRollOff(int32_t, tdstSndRollOff* p_stPair, tdstSnd3DParams*)
{
    *p_stPair = {0x20000, 0x300000};
    return 1;
}

int g_iEndCalls = 0;
void fn_vCountEnd(uintptr_t) { ++g_iEndCalls; }


// The values are event indexes in bank 4 and must keep the order of a_stEvents in SetUp; a new
// entry has to go into both at the same place. Entry 0 shares its number with the bank's one
// sample, which the play events name as resource 0.
enum {
    E_iSample,
    E_iPlay,            // kind 1, follows, stopped on kill
    E_iPlayNoFollow,    // kind 1, neither flag
    E_iDriven,          // kind 10: pitch, volume and pan from the object
    E_iStop,            // kind 2 of E_iPlay
    E_iStopObject,      // kind 3
    E_iStopThenPlay,    // kind 4: stop E_iPlay, request E_iPlayNoFollow
    E_iStopThenMissing, // kind 4 chaining nothing
    E_iCycle,           // kind 4 chaining itself
    E_iRefused,         // kind 5
    E_iEffect,          // kind 9
    E_iTypeVolume,      // kind 11, type volume 32
    E_iObjectVolume,    // kind 11, object volume 64
    E_iUnknown,         // kind 12
};

class Snd3DTest : public SndLibraryTest {
protected:
    void SetUp() override
    {
        SndLibraryTest::SetUp();
        g_mObjects.clear();
        g_iEndCalls = 0;
        BankWriter stBank;
        stBank.addPcmSample({1, 2, 3, 4});
        const SndRealTwin tUnit = SND_fn_rtSndRealToSndRealTwin(C_rOne, 0);
        // One entry per enumerator, in the same order. Where a row is written out in full, its
        // last two fields are the stop on kill and the follow flag, and the three before them are
        // parameters of the kind, such as the slopes of 1.0 for the driven event or the chained
        // event for kind 4.
        const tdstBankEventSpec a_stEvents[] = {
            {1, -1},
            {1, fn_lId(4, 0), 0, 0, 0, 1, 1},
            {1, fn_lId(4, 0), 0, 0, 0, 0, 0},
            {10, fn_lId(4, 0), tUnit, tUnit, tUnit, 1, 1},
            {2, fn_lId(4, E_iPlay), 0, 0, 0, 1, 1},
            {3, -1, 0, 0, 0, 1, 1},
            {4, fn_lId(4, E_iPlay), fn_lId(4, E_iPlayNoFollow), 0, 0, 1, 1},
            {4, fn_lId(4, E_iPlay), -1, 0, 0, 1, 1},
            {4, fn_lId(4, E_iPlay), fn_lId(4, E_iCycle), 0, 0, 1, 1},
            {5, -1},
            {9, 77},
            {11, 1, 32},
            {11, 0, 64},
            {12, -1},
        };
        for (const tdstBankEventSpec& stEvent : a_stEvents) stBank.addEvent(stEvent);
        load(4, stBank);
        // The braces leave the callbacks that are not set below null, and the library has to fall
        // back to its own answers for those.
        tdstSndObjectTypeCallbacks stCallbacks{};
        stCallbacks.a_pfnPosition[0] = fn_rPositionX;
        stCallbacks.a_pfnPosition[1] = fn_rPositionY;
        stCallbacks.a_pfnPosition[2] = fn_rPositionZ;
        stCallbacks.pfnFactors = fn_vFactors;
        stCallbacks.pfnAudible = fn_bHeardByFirstOnly;
        m_lType = SND_fn_lRegisterObjectType(&stCallbacks, nullptr);
        m_lOther = SND_fn_lRegisterObjectType(&stCallbacks, nullptr);
        // Registering and loading may already have called the driver; the tests count from an
        // empty list.
        g_stFakeDriver.a_stCalls.clear();
        m_stBoxes.clear(); // the bank's kind-12 event was reported at load
    }

    static tdstSndBinEvent* event(int iIndex) { return SND_fn_pGetBinEvent(fn_lId(4, iIndex)); }
    // Type -1 stands for m_lType, since a default argument cannot name a member of the object. It
    // cannot be 0, because 0 is a usable type.
    int32_t request(int32_t lObject, int iEvent, SND_tdpfnEndCallback pfnEnd = nullptr, int32_t lType = -1)
    {
        return SND_fn_lRequestEventOnObject(lObject, lType == -1 ? m_lType : lType, event(iEvent), 0, pfnEnd);
    }
    // The list is read into room for the largest number of sounds and then cut to the count
    // returned. The result is a copy, so it has to be fetched again after each step.
    static std::vector<tdstSndActiveSoundView> sounds()
    {
        std::vector<tdstSndActiveSoundView> a_stViews(C_iSndMaxActiveSounds);
        a_stViews.resize(size_t(SND_fn_lGetActiveSounds(a_stViews.data(), C_iSndMaxActiveSounds)));
        return a_stViews;
    }
    // The reference is to the driver's own record, so a test that keeps it sees every later
    // parameter change without looking the voice up again.
    static tdstFakeVoice& lastPlayed() { return g_stFakeDriver.voice(g_stFakeDriver.playedHandles().back()); }

    int32_t m_lType = 0;
    int32_t m_lOther = 0;
};

TEST_F(Snd3DTest, TypeWithoutCallbacksBehavesLikeTypeZero)
{
    // No callback table at all and a table full of nulls must both end up with the answers of type
    // 0.
    int32_t lBare = SND_fn_lRegisterObjectType(nullptr, nullptr);
    tdstSndObjectTypeCallbacks stEmpty{};
    int32_t lEmpty = SND_fn_lRegisterObjectType(&stEmpty, nullptr);
    for (int32_t lType : {0, lBare, lEmpty}) {
        tdstTestParams uTemplate{};
        SND_fn_vGetObjectTemplate(12, lType, &uTemplate.st);
        EXPECT_EQ(uTemplate.st.a_rPosition[0], 0);
        EXPECT_EQ(uTemplate.st.ucPan, 64);
        EXPECT_EQ(uTemplate.st.ucFlags, C_ucSnd3DOwner);
        tdstTestParams uParams{};
        SND_fn_vComputeSoundParams(12, lType, event(E_iDriven), &uParams.st, C_rOne, &uTemplate.st);
        EXPECT_EQ(uParams.st.rPitch, C_rOne);   // factor 1.0 x slope 1.0
        EXPECT_EQ(uParams.st.ucVolume, 1);      // volume factor 1.0
    }
    // Room for three characters and the terminator, so the default text "no info" is cut to "no "
    // and still ends properly.
    char szInfo[4];
    SND_fn_vGetObjectInfo(12, lBare, szInfo, sizeof szInfo);
    EXPECT_STREQ(szInfo, "no ");
    SND_fn_vReplaceObjectType(99, nullptr);
    ASSERT_EQ(m_stBoxes.errors().size(), 1u);
    EXPECT_EQ(m_stBoxes.errors()[0], "API-System error: Invalid sound ovejct type");
}

TEST_F(Snd3DTest, TemplateLayoutFollowsTheMicrophones)
{
    SND_fn_vSetObjectTypeRollOffFunction(m_lType, fn_bRollOff);
    g_mObjects[5].a_rPosition[0] = 3 * C_rOne;
    // The same storage is read as a structure and as bytes, because the fields behind the
    // microphone count move with it. With n microphones of 8 bytes each from offset 40, the
    // roll-off pair is at 40 + 8n, the type at 48 + 8n and the object at 52 + 8n.
    tdstTestParams uTemplate{};
    SND_fn_vGetObjectTemplate(5, m_lType, &uTemplate.st);
    // Without a microphone the roll-off pair follows the count directly.
    EXPECT_EQ(uTemplate.st.lMicroCount, 0);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 40), 0x20000);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 44), 0x300000);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 48), m_lType);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 52), 5);
    EXPECT_EQ(uTemplate.st.ucFlags, C_ucSnd3DRollOff | C_ucSnd3DOwner);
    EXPECT_EQ(uTemplate.st.a_rPosition[0], 3 * C_rOne);

    tdstSndMicrophone* p_stFirst = SND_fn_hCreateMicrophone();
    tdstSndMicrophone* p_stSecond = SND_fn_hCreateMicrophone();
    ASSERT_NE(p_stSecond, C_hSndNoMicrophone);
    // Two microphones are the limit. The third request gets the no-microphone value and an error,
    // and the first two stay as they are.
    EXPECT_EQ(SND_fn_hCreateMicrophone(), C_hSndNoMicrophone);
    ASSERT_EQ(m_stBoxes.errors().size(), 1u);
    EXPECT_EQ(m_stBoxes.errors()[0], "API-System error: Too many microphone");
    SND_fn_vGetObjectTemplate(5, m_lType, &uTemplate.st);
    // With two microphones the handles are at 40 and 48, each followed by its heard flag at 44 and
    // 52. The roll-off pair has moved from 40 to 56 and the type from 48 to 64.
    EXPECT_EQ(uTemplate.st.lMicroCount, 2);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 40), p_stFirst->lDriverHandle);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 44), 1);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 48), p_stSecond->lDriverHandle);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 56), 0x20000);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 64), m_lType);

    // Object 9 is heard by no microphone, except as no object at all.
    SND_fn_vGetObjectTemplate(9, m_lType, &uTemplate.st);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 44), 0);
    // Without an object both microphones hear the sound, the position is zero, and the pan is
    // given as 64 with the Doppler effect off.
    SND_fn_vGetObjectTemplate(C_lSndNoObject, m_lType, &uTemplate.st);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 44), 1);
    EXPECT_EQ(fn_lGetS32(uTemplate.a_ucBytes, 52), 1);
    EXPECT_EQ(uTemplate.st.ucPan, 64);
    EXPECT_EQ(uTemplate.st.a_rPosition[0], 0);
    EXPECT_EQ(uTemplate.st.ucFlags & (C_ucSnd3DPanGiven | C_ucSnd3DNoDoppler), C_ucSnd3DPanGiven | C_ucSnd3DNoDoppler);
    SND_fn_vDestroyAllMicrophones();
    EXPECT_EQ(SND_fn_lGetMicrophoneCount(), 0);
    EXPECT_EQ(g_stFakeDriver.names("micro-destroy").size(), 2u);
}

TEST_F(Snd3DTest, VolumeComesFromLineTypeAndObjectInThatOrder)
{
    struct Case {
        int32_t lLine;          // -1 no line
        int32_t lTypeVolume;
        int32_t lObjectVolume;
        int iExpected;
        bool bGiven;
    };
    const Case k_aCases[] = {
        {-1, 127, 127, 127, false},
        {255, 127, 127, 255, true},     // the fourth line: a byte volume of 255
        {255, 64, 127, 127, true},
        {100, 127, 64, 50, true},
        {-1, 64, 32, 63, true},         // object volumes wait while the type has its own
    };
    for (const Case& c : k_aCases) {
        tdstSndVolumeLine* p_stLine = c.lLine >= 0 ? SND_fn_hCreateVolumeLine() : nullptr;
        if (p_stLine) SND_fn_vSetVolumeLine(p_stLine, c.lLine);
        // A new type for each case, so no volume is carried over from the case before.
        int32_t lType = SND_fn_lRegisterObjectType(nullptr, p_stLine);
        SND_fn_vSetObjectVolume(3, lType, c.lObjectVolume);
        SND_fn_vSetTypeVolumeEx(lType, c.lTypeVolume);
        // Setting the type volume has just dropped the object volume set before it, so it is set
        // again. Without this the fourth case would give 100 instead of 50.
        SND_fn_vSetObjectVolume(3, lType, c.lObjectVolume);
        tdstTestParams uTemplate{}, uParams{};
        SND_fn_vGetObjectTemplate(3, lType, &uTemplate.st);
        SND_fn_vComputeSoundParams(3, lType, event(E_iPlay), &uParams.st, C_rOne, &uTemplate.st);
        EXPECT_EQ(uParams.st.ucVolume, c.iExpected) << c.lLine << " " << c.lTypeVolume << " " << c.lObjectVolume;
        EXPECT_EQ((uParams.st.ucFlags & C_ucSnd3DVolumeGiven) != 0, c.bGiven);
    }
    // A type volume forgets the type's object volumes; 127 removes an entry.
    SND_fn_vSetObjectVolume(3, m_lType, 40);
    SND_fn_vSetObjectVolume(4, m_lType, 50);
    SND_fn_vSetObjectVolume(4, m_lType, 127);
    EXPECT_EQ(SND_fn_lGetObjectVolume(3, m_lType), 40);
    EXPECT_EQ(SND_fn_lGetObjectVolume(4, m_lType), 127);
    SND_fn_vSetTypeVolume(m_lType, 127);
    EXPECT_EQ(SND_fn_lGetObjectVolume(3, m_lType), 127);
}

TEST_F(Snd3DTest, MicrophonesAreReadEveryFrameWithDefaultsForMissingCallbacks)
{
    SND_fn_hCreateMicrophone();
    tdstSndMicroCallbacks stCallbacks{}; // all missing: the defaults stay
    SND_fn_vSetMicrophoneCallbacks(&stCallbacks);
    SND_fn_vUpdateSound3D();
    ASSERT_EQ(g_stFakeDriver.a_stMicroParams.size(), 1u);
    tdstSndMicroParams stSent = g_stFakeDriver.a_stMicroParams[0];
    // With no callbacks the microphone faces along Z and its up direction is X.
    EXPECT_EQ(stSent.a_rFront[2], C_rOne);
    EXPECT_EQ(stSent.a_rUp[0], C_rOne);

    // These two take away the only nonzero parts of the default front and up directions. Both
    // vectors would then be zero and give no orientation, so the library replaces them with front
    // X and up Y.
    stCallbacks.a_pfnFront[2] = [](tdstSndMicrophone*) -> SndReal { return 0; };
    stCallbacks.a_pfnUp[0] = [](tdstSndMicrophone*) -> SndReal { return 0; };
    stCallbacks.a_pfnPosition[1] = [](tdstSndMicrophone*) -> SndReal { return 5 * C_rOne; };
    SND_fn_vSetMicrophoneCallbacks(&stCallbacks);
    SND_fn_vUpdateSound3D();
    stSent = g_stFakeDriver.a_stMicroParams.back();
    EXPECT_EQ(stSent.a_rPosition[1], 5 * C_rOne);
    EXPECT_EQ(stSent.a_rFront[0], C_rOne); // no direction at all: facing X
    EXPECT_EQ(stSent.a_rUp[1], C_rOne);
    // The last two calls of the frame must be the microphone and then the synchro, so the driver
    // has the new listener before the frame is closed.
    std::vector<std::string> a_szNames = g_stFakeDriver.names();
    ASSERT_GE(a_szNames.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(a_szNames.end() - 2, a_szNames.end()),
              (std::vector<std::string>{"micro", "synchro"}));
}

TEST_F(Snd3DTest, FollowingSoundTracksItsMovingObjectAndGoesWhenItsVoiceEnds)
{
    tdstTestObject& stCar = g_mObjects[21];
    stCar.rPitch = 2 * C_rOne;
    stCar.rVolume = 100 * C_rOne;
    stCar.rPan = 30 * C_rOne;
    // The slopes of this event are 1.0, so the factors come through unchanged: pitch 2.0, volume
    // 100 and pan 30.
    int32_t lId = request(21, E_iDriven);
    ASSERT_GT(lId, 0);
    int32_t lHandle = g_stFakeDriver.playedHandles().back();
    const tdstFakeVoice& stVoice = g_stFakeDriver.voice(lHandle);
    EXPECT_EQ(stVoice.params().rPitch, 2 * C_rOne);
    EXPECT_EQ(stVoice.params().ucVolume, 100);
    EXPECT_EQ(stVoice.params().ucPan, 30);
    EXPECT_TRUE(stVoice.params().ucFlags & C_ucSnd3DPanGiven);

    // Each frame changes position, pitch, volume and pan together. In frame 3 the position is 30,
    // the pitch 1.75, the volume 40 and the pan 90.
    for (int iFrame = 1; iFrame <= 3; ++iFrame) {
        stCar.a_rPosition[0] = iFrame * 10 * C_rOne;
        stCar.rPitch = C_rOne + iFrame * 0x4000;
        stCar.rVolume = (100 - iFrame * 20) * C_rOne;
        stCar.rPan = (30 + iFrame * 20) * C_rOne;
        // Cleared before each update, or the pointer left from the frame before would satisfy the
        // check below even if the library had not asked.
        stCar.p_stFactorsEvent = nullptr;
        SND_fn_vUpdateSound3D();
        // Every frame the object is asked about the very event it requested
        // (the game picks its formula by it), never a copy.
        EXPECT_EQ(stCar.p_stFactorsEvent, event(E_iDriven));
        EXPECT_EQ(stVoice.params().a_rPosition[0], iFrame * 10 * C_rOne);
        EXPECT_EQ(stVoice.params().rPitch, C_rOne + iFrame * 0x4000);
        EXPECT_EQ(stVoice.params().ucVolume, 100 - iFrame * 20);
        EXPECT_EQ(stVoice.params().ucPan, 30 + iFrame * 20);
    }
    EXPECT_EQ(SND_fn_lGetSoundPosition(lId), 0x8000);
    EXPECT_EQ(SND_fn_lGetSoundLength(lId), 0x30000);
    ASSERT_EQ(sounds().size(), 1u);
    g_stFakeDriver.end(lHandle);
    // The end on the driver's side does not touch the list of active sounds; the update notices it
    // and drops the entry. After that the two queries fail with different values, -2 for the
    // position and -1 for the length.
    SND_fn_vUpdateSound3D();
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(SND_fn_lGetSoundPosition(lId), -2);
    EXPECT_EQ(SND_fn_lGetSoundLength(lId), -1);
}

TEST_F(Snd3DTest, PlainPlayFollowsItsObjectsPlaceAndVolume)
{
    tdstSndMicrophone* p_stMicro = SND_fn_hCreateMicrophone();
    ASSERT_NE(p_stMicro, C_hSndNoMicrophone);
    ASSERT_GT(request(31, E_iPlay), 0);
    const tdstFakeVoice& stVoice = lastPlayed();
    EXPECT_EQ(stVoice.params().lMicroCount, 1);
    EXPECT_EQ(stVoice.params().ucPan, 64);           // the driver places it from the position
    // Moving the object and changing its volume must both show after one update. The volume is 127
    // x 32 / 128 = 31, and the pitch stays 1.0 because this kind does not use the object's
    // factors.
    g_mObjects[31].a_rPosition[2] = -7 * C_rOne;
    SND_fn_vSetObjectVolume(31, m_lType, 32);
    SND_fn_vUpdateSound3D();
    EXPECT_EQ(stVoice.params().a_rPosition[2], -7 * C_rOne);
    EXPECT_EQ(stVoice.params().ucVolume, 127 * 32 >> 7);
    EXPECT_EQ(stVoice.params().rPitch, C_rOne);
    SND_fn_vSetDopplerOnObjects(0);
    SND_fn_vUpdateSound3D();
    EXPECT_TRUE(stVoice.params().ucFlags & C_ucSnd3DNoDoppler);
}

TEST_F(Snd3DTest, SoundThatDoesNotFollowKeepsItsStartAndGoesAtTheFirstUpdateAfterItEnds)
{
    g_mObjects[6].a_rPosition[0] = C_rOne;
    ASSERT_GT(request(6, E_iPlayNoFollow), 0);
    int32_t lHandle = g_stFakeDriver.playedHandles().back();
    // The object moves after the request. As the event does not follow, the update must send the
    // voice nothing at all, which the empty "param" list shows, and the start position stays.
    g_mObjects[6].a_rPosition[0] = 9 * C_rOne;
    SND_fn_vUpdateSound3D();
    EXPECT_EQ(g_stFakeDriver.voice(lHandle).params().a_rPosition[0], C_rOne);
    EXPECT_TRUE(g_stFakeDriver.names("param").empty());
    EXPECT_EQ(sounds().size(), 1u);
    g_stFakeDriver.end(lHandle);
    SND_fn_vUpdateSound3D();
    EXPECT_TRUE(sounds().empty());
}

TEST_F(Snd3DTest, SoundsOfOneObjectStayTogetherAndItIsReadOncePerFrame)
{
    // The requests alternate between the objects, but the list keeps sounds of the same object and
    // type side by side: 1, 1, 2 in the first type, then 2 in the other.
    request(1, E_iPlay);
    request(2, E_iPlay);
    request(1, E_iPlay);
    request(2, E_iPlay, nullptr, m_lOther);
    std::vector<tdstSndActiveSoundView> a_stSounds = sounds();
    ASSERT_EQ(a_stSounds.size(), 4u);
    EXPECT_EQ(a_stSounds[0].lObject, 1);
    EXPECT_EQ(a_stSounds[1].lObject, 1);
    EXPECT_EQ(a_stSounds[2].lObject, 2);
    EXPECT_EQ(a_stSounds[2].lType, m_lType);
    EXPECT_EQ(a_stSounds[3].lType, m_lOther);
    // The requests above read the positions too, so the counts start again here. Object 1 has two
    // sounds but is read once.
    g_mObjects[1].iPositionReads = g_mObjects[2].iPositionReads = 0;
    SND_fn_vUpdateSound3D();
    EXPECT_EQ(g_mObjects[1].iPositionReads, 1);
    EXPECT_EQ(g_mObjects[2].iPositionReads, 2); // once in each type
}

TEST_F(Snd3DTest, RequestAnswersAndErrors)
{
    // A null event fails with -2 but shows no box, unlike the refused kinds further down.
    EXPECT_EQ(SND_fn_lRequestEventOnObject(1, m_lType, nullptr, 0, nullptr), -2);
    EXPECT_TRUE(m_stBoxes.boxes().empty());
    ASSERT_GT(request(1, E_iPlay), 0);
    // An end callback on an event that plays nothing is never called: -1.
    EXPECT_EQ(request(1, E_iStop, fn_vCountEnd), -1);
    EXPECT_EQ(request(1, E_iEffect, fn_vCountEnd), -1);
    // The answer -1 only says that no end callback will come; the effect was still carried out.
    EXPECT_EQ(g_stFakeDriver.names("effect").size(), 1u);
    EXPECT_EQ(g_iEndCalls, 0);
    EXPECT_EQ(request(1, E_iRefused), -2);
    EXPECT_EQ(request(1, E_iUnknown), -2);
    EXPECT_EQ(m_stBoxes.errors(),
              (std::vector<std::string>{" Invalid type of Sound Event ", " Invalid type of Sound Event "}));
    // The last event of the type is remembered even though its request was refused.
    EXPECT_EQ(SND_fn_pGetLastEventOfType(m_lType), event(E_iUnknown));

    // A missing chained event fails the request after the stop took effect.
    ASSERT_GT(request(1, E_iPlay), 0);
    EXPECT_EQ(request(1, E_iStopThenMissing), -2);
    EXPECT_TRUE(sounds().empty());
    // A chain that names itself is followed only so far.
    ASSERT_GT(request(1, E_iPlay), 0);
    // Each pass stops E_iPlay and then requests the same event again. The first pass already stops
    // the sound, so the list is empty although the request fails in the end.
    EXPECT_EQ(request(1, E_iCycle), -2);
    EXPECT_TRUE(sounds().empty());
    // A working chain answers the chained request's identifier.
    ASSERT_GT(request(1, E_iPlay), 0);
    int32_t lChained = request(1, E_iStopThenPlay, fn_vCountEnd);
    EXPECT_GT(lChained, 0);
    ASSERT_EQ(sounds().size(), 1u);
    EXPECT_EQ(sounds()[0].lSoundId, lChained);
}

TEST_F(Snd3DTest, SoundIdentifiersWrapAndSkipTheFailureAnswers)
{
    // The first identifier is the host's; the library starts again on each.
    const auto fn_vStartAt = [this](uint32_t ulFirst) {
        w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
        stFacts.ulFirstSoundId = ulFirst;
        w32::fn_vSetHostFacts(stFacts);
        // Closing and opening the fixture by hand makes the library start again and take its first
        // identifier from the facts set above. The defaults are put back afterwards, so later
        // tests do not inherit the number.
        TearDown();
        SetUp();
        w32::fn_vSetHostFacts(w32::fn_stDefaultHostFacts());
    };
    fn_vStartAt(0x7FFFFFFF);
    // An effect uses up an identifier without leaving a sound behind, so two requests in a row
    // show two neighbouring identifiers.
    EXPECT_EQ(request(1, E_iEffect), INT32_MAX);
    EXPECT_EQ(request(1, E_iEffect), INT32_MIN);
    fn_vStartAt(0xFFFFFFFD);
    // 0xFFFFFFFD is -3 as a signed number. The next ones would be -2 and -1, which are failure
    // answers, and then 0; all three are skipped and 1 follows.
    EXPECT_EQ(request(1, E_iEffect), -3);
    EXPECT_EQ(request(1, E_iEffect), 1);
}

TEST_F(Snd3DTest, VolumeEventsChangePlayingSoundsAtOnce)
{
    ASSERT_GT(request(8, E_iPlay), 0);
    const tdstFakeVoice& stVoice = lastPlayed();
    request(8, E_iObjectVolume);
    EXPECT_EQ(stVoice.params().ucVolume, 127 * 64 >> 7);
    request(8, E_iTypeVolume);
    // The type volume replaces the object volume of 64 instead of adding to it: 127 x 32 / 128 =
    // 31, and the object's own value is back at 127. No update is needed in between.
    EXPECT_EQ(stVoice.params().ucVolume, 127 * 32 >> 7);
    EXPECT_EQ(SND_fn_lGetObjectVolume(8, m_lType), 127);
    SND_fn_vResetTypeVolume(m_lType);
    EXPECT_EQ(stVoice.params().ucVolume, 127);
    tdstSndVolumeLine* p_stLine = SND_fn_hCreateVolumeLine();
    int32_t lLined = SND_fn_lRegisterObjectType(nullptr, p_stLine);
    ASSERT_GT(request(8, E_iPlay, nullptr, lLined), 0);
    const tdstFakeVoice& stLined = lastPlayed();
    // The line reaches only the sounds of types registered with it, so the voice of the other type
    // stays at 127.
    SND_fn_vSetVolumeLine(p_stLine, 40);
    EXPECT_EQ(stLined.params().ucVolume, 40);
    EXPECT_EQ(stVoice.params().ucVolume, 127);
}

TEST_F(Snd3DTest, StopsFollowTheEventsFlagOrForceTheStop)
{
    ASSERT_GT(request(1, E_iPlay), 0);              // stopped on kill
    int32_t lStopped = g_stFakeDriver.playedHandles().back();
    ASSERT_GT(request(1, E_iPlayNoFollow), 0);      // only let go
    int32_t lLetGo = g_stFakeDriver.playedHandles().back();
    SND_fn_vSetObjectVolume(1, m_lType, 50);
    // This stop obeys the event's flag. Both sounds leave the list, but only the one marked for it
    // is stopped at the driver; the other plays on with nobody following it.
    SND_fn_vStopObjectSounds(1, m_lType);
    EXPECT_TRUE(sounds().empty());
    EXPECT_FALSE(g_stFakeDriver.voice(lStopped).bPlaying);
    EXPECT_TRUE(g_stFakeDriver.voice(lLetGo).bPlaying);
    EXPECT_EQ(SND_fn_lGetObjectVolume(1, m_lType), 127);

    ASSERT_GT(request(2, E_iPlayNoFollow), 0);
    int32_t lForced = g_stFakeDriver.playedHandles().back();
    ASSERT_GT(request(2, E_iPlayNoFollow, nullptr, m_lOther), 0);
    int32_t lOther = g_stFakeDriver.playedHandles().back();
    SND_fn_vSetTypeVolume(m_lType, 20);
    SND_fn_vSetTypeVolume(m_lOther, 30);
    // The stops from here on are forced, so even events without the flag go silent. Stopping the
    // other types keeps their volumes, while stopping one type by name resets its volume to 127.
    SND_fn_vStopSoundsOfOtherTypes(m_lType);
    EXPECT_FALSE(g_stFakeDriver.voice(lOther).bPlaying);
    EXPECT_EQ(SND_fn_lGetTypeVolume(m_lOther), 30);
    SND_fn_vStopAllSoundsOfType(m_lType);
    EXPECT_FALSE(g_stFakeDriver.voice(lForced).bPlaying);
    EXPECT_EQ(SND_fn_lGetTypeVolume(m_lType), 127);

    ASSERT_GT(request(3, E_iPlayNoFollow, nullptr, m_lOther), 0);
    SND_fn_vStopAllSounds();
    EXPECT_TRUE(sounds().empty());
    // StopAllSounds works from the list of active sounds. The voice let go at the start is no
    // longer in it and so keeps playing.
    EXPECT_EQ(g_stFakeDriver.playingCount(), 1); // the one let go earlier
    EXPECT_EQ(SND_fn_lGetTypeVolume(m_lOther), 127);
}

TEST_F(Snd3DTest, RequestsBeforeStartUpReportTheirErrors)
{
    SND_fn_vDesInitSoundLibrary(); // a fresh run's state again
    m_stBoxes.clear();
    // The event is built by hand, so the request does not depend on bank 4 after the library has
    // been shut down.
    tdstSndBinEvent stPlay{};
    stPlay.lKind = 1;
    stPlay.lParam8 = fn_lId(4, 0);
    EXPECT_EQ(SND_fn_lRequestEventOnObject(1, m_lType, &stPlay, 0, nullptr), -2);
    // The order matters as well: first the missing start-up is reported, then the lock that cannot
    // be taken.
    EXPECT_EQ(m_stBoxes.errors(), (std::vector<std::string>{"Sound Engine cannot be used before initialization",
                                                            "Multi-threading not allowed with SoundLibrary"}));
    EXPECT_TRUE(g_stFakeDriver.names("play").empty());
    EXPECT_FALSE(SND_fn_bReleaseDrivers());
}

TEST_F(Snd3DTest, EventsBuiltFromWaveDataPlayStopAndGo)
{
    int16_t a_wData[4] = {1, 2, 3, 4};
    tdstSndWaveDescription stWave{1, 4, 16, 1, 22050};
    tdstSndBinEvent* p_stPlay = SND_fn_pCreatePlayEventFromWave(a_wData, &stWave, 1);
    ASSERT_NE(p_stPlay, nullptr);
    // The stop event refers to the play event itself, so the pair works without any bank or
    // identifier.
    tdstSndBinEvent* p_stStop = SND_fn_pCreateStopEvent(p_stPlay);
    ASSERT_NE(p_stStop, nullptr);
    EXPECT_EQ(p_stPlay->lKind, 1);
    EXPECT_EQ(p_stStop->lKind, 2);
    EXPECT_TRUE(p_stPlay->lStopOnKill && p_stPlay->lFollow);

    ASSERT_GT(SND_fn_lRequestEventOnObject(4, m_lType, p_stPlay, 0, nullptr), 0);
    EXPECT_EQ(g_stFakeDriver.a_stCalls.back().p_stResource, p_stPlay->p_stResource);
    int32_t lFirst = g_stFakeDriver.playedHandles().back();
    // Without an end callback a successful stop answers a positive identifier; with one it would
    // answer -1.
    EXPECT_GT(SND_fn_lRequestEventOnObject(4, m_lType, p_stStop, 0, nullptr), 0);
    EXPECT_FALSE(g_stFakeDriver.voice(lFirst).bPlaying);
    EXPECT_TRUE(sounds().empty());

    ASSERT_GT(SND_fn_lRequestEventOnObject(4, m_lType, p_stPlay, 0, nullptr), 0);
    int32_t lSecond = g_stFakeDriver.playedHandles().back();
    SND_fn_vDestroyEvent(p_stPlay); // its resource goes, and with it the voice
    EXPECT_FALSE(g_stFakeDriver.voice(lSecond).bPlaying);
    // Destroying the event has already silenced the voice, but its entry in the list goes only at
    // the next update.
    SND_fn_vUpdateSound3D();
    EXPECT_TRUE(sounds().empty());
    SND_fn_vDestroyEvent(p_stStop);

    // This event lives on the stack, so a destroy that went by the pointer alone would free memory
    // that was never allocated. The bank's event below belongs to its bank and is refused in the
    // same way.
    tdstSndBinEvent stBankLike{};
    stBankLike.lKind = 3;
    SND_fn_vDestroyEvent(&stBankLike); // not one of ours: refused, nothing freed
    SND_fn_vDestroyEvent(event(E_iPlay));
    EXPECT_EQ(m_stBoxes.errors(),
              (std::vector<std::string>{" Invalid type of Sound Event ", " Invalid type of Sound Event "}));
}

TEST_F(Snd3DTest, DriversAreReleasedAndRestoredInOrder)
{
    EXPECT_TRUE(SND_fn_bReleaseDriversEx());
    EXPECT_TRUE(SND_fn_bRestoreDriversEx());
    // The restore runs in the reverse order of the release, with the wave driver last out and
    // first back.
    EXPECT_EQ(g_stFakeDriver.names(), (std::vector<std::string>{"release-cd", "release-midi", "release-wave",
                                                                "restore-wave", "restore-midi", "restore-cd"}));

    // The window thread asks while the game thread shows a box inside the
    // lock: the answer is no, at once.
    static std::atomic<int> s_iReleased{-1};
    // The box is shown with the lock held, and the join keeps it open until the second thread has
    // its answer. A release that waited for the lock would therefore never return.
    m_stBoxes.whileOpen([] {
        std::thread stWindowThread([] { s_iReleased = SND_fn_bReleaseDrivers(); });
        stWindowThread.join();
    });
    EXPECT_EQ(request(1, E_iRefused), -2);
    EXPECT_EQ(s_iReleased, 0);
    // Still only the one release from the first part of the test.
    EXPECT_EQ(g_stFakeDriver.names("release-wave").size(), 1u);
}

// Each locked volume operation over the same start: object 5 at 50 in the
// test's type, the other type at 30, type 0 at 20, and a sound on object 5
// that follows it (volume 127 x 50 / 128 = 49).
struct VolumeCase {
    const char* szName;
    void (*pfnApply)(int32_t lType);
    int32_t lObject, lType, lOther, lZero, lVoice;   // after: the four volumes and the sound's
};
// The sound's volume is 127 x value / 128 rounded down, with 127 leaving it unchanged: 64 gives
// 63, 40 gives 39 and 90 gives 89. Setting or resetting a type also drops the object's 50, so the
// object column returns to 127; operations on the other types leave the 50 and the 49 alone. Type
// 0 counts as one of the other types.
const VolumeCase k_a_stVolumeCases[] = {
    {"ObjectInType", [](int32_t l) { SND_fn_vSetObjectVolumeInType(5, l, 64); }, 64, 127, 30, 20, 63},
    {"ObjectReset", [](int32_t l) { SND_fn_vResetObjectVolumeInType(5, l); }, 127, 127, 30, 20, 127},
    {"TypeForgetsItsObjects", [](int32_t l) { SND_fn_vSetTypeVolumeEx(l, 40); }, 127, 40, 30, 20, 39},
    {"TypeReset", [](int32_t l) { SND_fn_vResetTypeVolume(l); }, 127, 127, 30, 20, 127},
    {"OtherTypes", [](int32_t l) { SND_fn_vSetOtherTypesVolume(l, 10); }, 50, 127, 10, 10, 49},
    {"OtherTypesReset", [](int32_t l) { SND_fn_vResetOtherTypesVolume(l); }, 50, 127, 127, 127, 49},
    {"AllTypes", [](int32_t) { SND_fn_vSetAllTypesVolume(90); }, 127, 90, 90, 90, 89},
    {"AllTypesReset", [](int32_t) { SND_fn_vResetAllTypesVolume(); }, 127, 127, 127, 127, 127},
};

class Snd3DVolumeTest : public Snd3DTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(Snd3DVolumeTest, LockedVolumeOperationReachesItsTypesAndThePlayingSoundAtOnce)
{
    const VolumeCase& c = GetParam();
    SND_fn_vSetObjectVolume(5, m_lType, 50);
    SND_fn_vSetTypeVolume(m_lOther, 30);
    SND_fn_vSetTypeVolume(0, 20);
    ASSERT_GT(request(5, E_iPlay), 0);
    const tdstFakeVoice& stVoice = lastPlayed();
    // The starting point is checked first, so a failure below points to the operation and not to
    // the set-up.
    ASSERT_EQ(stVoice.params().ucVolume, 49);
    // No update follows this call, so the new volume on the voice must come from the operation
    // itself.
    c.pfnApply(m_lType);
    EXPECT_EQ(SND_fn_lGetObjectVolume(5, m_lType), c.lObject);
    EXPECT_EQ(SND_fn_lGetTypeVolume(m_lType), c.lType);
    EXPECT_EQ(SND_fn_lGetTypeVolume(m_lOther), c.lOther);
    EXPECT_EQ(SND_fn_lGetTypeVolume(0), c.lZero);
    EXPECT_EQ(stVoice.params().ucVolume, c.lVoice);
}

// The case names become part of the test names, so they must be unique and contain only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Operations, Snd3DVolumeTest, ::testing::ValuesIn(k_a_stVolumeCases),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST_F(Snd3DTest, ObjectStopInEveryTypeLeavesOtherObjectsAndForgetsItsVolumes)
{
    ASSERT_GT(request(1, E_iPlay), 0);
    const int32_t lFirst = g_stFakeDriver.playedHandles().back();
    ASSERT_GT(request(1, E_iPlay, nullptr, m_lOther), 0);
    const int32_t lSecond = g_stFakeDriver.playedHandles().back();
    ASSERT_GT(request(2, E_iPlay), 0);
    const int32_t lNeighbour = g_stFakeDriver.playedHandles().back();
    SND_fn_vSetObjectVolume(1, m_lType, 40);
    SND_fn_vSetObjectVolume(1, m_lOther, 50);
    // Object 1 has a sound and a volume in each type, and one call must clear all four. Object 2
    // shares a type with it and must play on.
    SND_fn_vStopObjectSoundsAllTypes(1);
    EXPECT_FALSE(g_stFakeDriver.voice(lFirst).bPlaying);
    EXPECT_FALSE(g_stFakeDriver.voice(lSecond).bPlaying);
    EXPECT_TRUE(g_stFakeDriver.voice(lNeighbour).bPlaying);
    ASSERT_EQ(sounds().size(), 1u);
    EXPECT_EQ(sounds()[0].lObject, 2);
    EXPECT_EQ(SND_fn_lGetObjectVolume(1, m_lType), 127);
    EXPECT_EQ(SND_fn_lGetObjectVolume(1, m_lOther), 127);
}

TEST_F(Snd3DTest, InfoFunctionDescribesTheTypesObjectsWithinTheBuffer)
{
    SND_fn_vSetObjectTypeInfoFunction(m_lType, [](int32_t lObject, char* szText, int32_t lSize) {
        std::snprintf(szText, size_t(lSize), "car %d", int(lObject));
    });
    // An unknown type is ignored without an error here, as the empty error list at the end shows.
    // Replacing the callbacks of such a type does report one.
    SND_fn_vSetObjectTypeInfoFunction(99, [](int32_t, char*, int32_t) { FAIL() << "an unknown type keeps nothing"; });
    char szInfo[16];
    SND_fn_vGetObjectInfo(7, m_lType, szInfo, sizeof szInfo);
    EXPECT_STREQ(szInfo, "car 7");
    SND_fn_vGetObjectInfo(7, m_lOther, szInfo, sizeof szInfo);
    EXPECT_STREQ(szInfo, "no info");
    EXPECT_TRUE(m_stBoxes.errors().empty());
}

TEST_F(Snd3DTest, EffectGoesStraightToTheWaveDriver)
{
    SND_fn_vSetEffect(33);
    ASSERT_EQ(g_stFakeDriver.names("effect").size(), 1u);
    // The driver's record keeps the effect number in the field used for handles in other calls.
    EXPECT_EQ(g_stFakeDriver.a_stCalls.back().lHandle, 33);
}

} // namespace
