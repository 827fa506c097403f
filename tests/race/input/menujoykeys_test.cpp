// Joystick events for the menus, timed by the manual clock.
#include "input_fixture.h"
#include "menudll.h"

#include <array>
#include <vector>

namespace {

// One message as the menu would get it, with the clock's time at the moment of sending, so that
// tests can check the repeat rate as well as the content.
struct tdstSent {
    uint32_t ulTimeMs;
    std::array<int32_t, 9> a_lMessage;
};
std::vector<tdstSent> s_a_stSent;

// Copies the nine numbers at once, as the pointer is the sender's and may be reused for the next
// message. The caller must pass at least nine.
void fn_vRecord(const int32_t* a_lMessage)
{
    tdstSent stSent{timeGetTime(), {}};
    std::copy(a_lMessage, a_lMessage + 9, stSent.a_lMessage.begin());
    s_a_stSent.push_back(stSent);
}

class MenuJoyKeys : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        s_a_stSent.clear();
        // Must follow the base SetUp, whose reset goes back to the real clock.
        w32::fn_vUseManualClock(0);
        fn_vSetMenuInputSink(fn_vRecord);
    }
    // Kept apart from SetUp so that a test can attach its joysticks before Init looks for them.
    void start()
    {
        ASSERT_EQ(g_stInputOps.p_fn_lInit(), 0);
    }
    // Menu frames every 10 ms up to (not including) ulUntilMs.
    static void fn_vFramesUntil(uint32_t ulUntilMs)
    {
        // The clock moves on after each frame, so a call with 1000 runs its last frame at 990 and
        // leaves the clock at 1000, where the next call begins. It relies on the time not wrapping
        // before the end value.
        while (timeGetTime() < ulUntilMs) {
            fn_vJoysticksToMenuKeys();
            w32::fn_vAdvanceManualClock(10);
        }
    }
};

using Message = std::array<int32_t, 9>;

TEST_F(MenuJoyKeys, WithoutJoysticksOnlyTheDevicesAreRead)
{
    start();
    tdstInputBinding stRequest{};
    stRequest.ucFlags = k_ucBindKey;
    stRequest.ulKey = 0x39;
    // Comes after start because the action tables exist only once Init has run.
    fn_vBindAction(&g_a_stGCDPlayers[0], 7, stRequest);
    w32::fn_vHostKey(0x39, false, true);
    fn_vFramesUntil(1000);
    EXPECT_TRUE(s_a_stSent.empty());
    // The key counts as held although nothing else reads the devices here: the joystick function
    // does the reading even when there is no joystick to report.
    EXPECT_EQ(fn_p_stKeyState(fn_stAction(7).p_stKeyObj)->lHeld, 1);
}

TEST_F(MenuJoyKeys, HeldButtonRepeatsOncePerWindowAndIsReleasedOnce)
{
    const int lId = fn_lAttach(2, 8);
    start();
    w32::fn_vHostSetJoystickButton(lId, 0, true);
    fn_vFramesUntil(1000);
    // The release is seen by the frame at 1000. It goes out there, only 80 ms after the last
    // repeat, so releases do not wait for the repeat window; the frames up to 1090 add no second
    // one.
    w32::fn_vHostSetJoystickButton(lId, 0, false);
    fn_vFramesUntil(1100);
    ASSERT_EQ(s_a_stSent.size(), 4u);
    // The frame at 600 sends nothing although 300 ms have gone by since the first message. The
    // repeat comes one frame later, at 610, and the next at 920.
    const uint32_t a_ulTimes[] = {300, 610, 920};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s_a_stSent[i].ulTimeMs, a_ulTimes[i]);
        // The second number is the joystick, the third the menu key, the fourth the button, the
        // fifth 1 while pressed, and the seventh the axis, or -1 for a button message. Button 0
        // gives key 1 when pressed and key 2 when released.
        EXPECT_EQ(s_a_stSent[i].a_lMessage, (Message{1, 0, 1, 0, 1, 0, -1, 0, 0}));
    }
    EXPECT_EQ(s_a_stSent[3].ulTimeMs, 1000u);
    EXPECT_EQ(s_a_stSent[3].a_lMessage, (Message{1, 0, 2, 0, 0, 0, -1, 0, 0}));
}

TEST_F(MenuJoyKeys, ButtonsBeyondTheFourthCarryNoMenuKey)
{
    const int lId = fn_lAttach(2, 8);
    start();
    w32::fn_vHostSetJoystickButton(lId, 5, true);
    // The last frame runs at 300, so exactly one press of button 5 is sent before the release. Its
    // menu key is 0 both times, while the button number is still carried; button 3 gives key 7.
    fn_vFramesUntil(310);
    w32::fn_vHostSetJoystickButton(lId, 5, false);
    w32::fn_vHostSetJoystickButton(lId, 3, true);
    fn_vFramesUntil(1000);
    ASSERT_GE(s_a_stSent.size(), 3u);
    EXPECT_EQ(s_a_stSent[0].a_lMessage, (Message{1, 0, 0, 5, 1, 0, -1, 0, 0}));
    EXPECT_EQ(s_a_stSent[1].a_lMessage, (Message{1, 0, 0, 5, 0, 0, -1, 0, 0}));
    EXPECT_EQ(s_a_stSent[2].a_lMessage, (Message{1, 0, 7, 3, 1, 0, -1, 0, 0}));
}

TEST_F(MenuJoyKeys, AxisMustPassHalfWayToTheLimit)
{
    const int lId = fn_lAttach(2, 0);
    start();
    fn_vFramesUntil(100); // references taken at rest
    // The halves differ by one: up is 32768 / 2 = 16384, down is 32767 / 2 = 16383. Positions
    // 49151 and 16384 are therefore exactly half way and send nothing, while 49152 and 16383 do.
    const int32_t lCentre = 32767, lHalfUp = (65535 - lCentre) / 2, lHalfDown = (lCentre - 0) / 2;
    w32::fn_vHostSetJoystickAxis(lId, 0, lCentre + lHalfUp);
    w32::fn_vHostSetJoystickAxis(lId, 1, lCentre - lHalfDown);
    fn_vFramesUntil(1000);
    EXPECT_TRUE(s_a_stSent.empty());
    w32::fn_vHostSetJoystickAxis(lId, 0, lCentre + lHalfUp + 1);
    fn_vFramesUntil(1400);
    ASSERT_EQ(s_a_stSent.size(), 1u);
    EXPECT_EQ(s_a_stSent[0].a_lMessage, (Message{1, 0, 0, -1, 0, 2, 0, 1, 0}));
    w32::fn_vHostSetJoystickAxis(lId, 0, lCentre);
    w32::fn_vHostSetJoystickAxis(lId, 1, lCentre - lHalfDown - 1);
    // Cleared before any frame has seen the new positions. The first entry afterwards belongs to
    // axis 1, so axis 0 going back to its centre sends no message ahead of it.
    s_a_stSent.clear();
    fn_vFramesUntil(2000);
    ASSERT_FALSE(s_a_stSent.empty());
    EXPECT_EQ(s_a_stSent[0].a_lMessage, (Message{1, 0, 0, -1, 0, 3, 1, -1, 0}));
}

TEST_F(MenuJoyKeys, AxisOutsideItsLimitsStopsTheAxesButNotTheButtons)
{
    w32::tdstHostJoystickDesc stDesc;
    stDesc.lNbAxes = 2;
    stDesc.lNbButtons = 2;
    stDesc.lMin = -1000;
    stDesc.lMax = 1000;
    const int lId = w32::fn_lHostAttachJoystick(stDesc);
    start();
    fn_vFramesUntil(100);
    w32::fn_vHostSetJoystickAxis(lId, 0, 1001);
    // Axis 1 is within its limits and well past half way, so it would send a message by itself.
    // None appears, because axis 0 at 1001 is over the limit of 1000 and ends the axis handling.
    w32::fn_vHostSetJoystickAxis(lId, 1, 1000);
    w32::fn_vHostSetJoystickButton(lId, 1, true);
    fn_vFramesUntil(1000);
    ASSERT_FALSE(s_a_stSent.empty());
    for (const tdstSent& stSent : s_a_stSent)
        EXPECT_EQ(stSent.a_lMessage, (Message{1, 0, 3, 1, 1, 0, -1, 0, 0}));
}

// Each joystick has its own rest positions and its own held buttons.
TEST_F(MenuJoyKeys, SecondJoystickKeepsItsOwnReferencesAndHeldButtons)
{
    fn_lAttach(2, 2);
    const int lSecond = fn_lAttach(2, 2);
    // The second stick rests off centre from the start (a pedal, say).
    w32::fn_vHostSetJoystickAxis(lSecond, 1, 65535);
    start();
    // At 65535 the axis is far past half way from the usual centre. Nothing is sent because its
    // reference is the position first read, so a stick at rest counts as unmoved wherever it
    // rests.
    fn_vFramesUntil(1000);
    EXPECT_TRUE(s_a_stSent.empty());

    w32::fn_vHostSetJoystickButton(lSecond, 0, true);
    fn_vFramesUntil(1310);
    ASSERT_EQ(s_a_stSent.size(), 1u);
    EXPECT_EQ(s_a_stSent[0].a_lMessage, (Message{1, 1, 1, 0, 1, 0, -1, 0, 0}));
    // The first joystick's button 0 is not held: no release for it.
    w32::fn_vHostSetJoystickButton(lSecond, 0, false);
    fn_vFramesUntil(1400);
    ASSERT_EQ(s_a_stSent.size(), 2u);
    EXPECT_EQ(s_a_stSent[1].a_lMessage, (Message{1, 1, 2, 0, 0, 0, -1, 0, 0}));
}

TEST_F(MenuJoyKeys, MessagesGoToTheMenuEngine)
{
    fn_vSetMenuInputSink(nullptr);
    // With no sink set, messages go through entry 42 of the menu library's table, so the recorder
    // is put there. It must have the signature the engine's function is called with.
    g_stMenuDll.a_p_vEntry[42] = reinterpret_cast<void*>(&fn_vRecord);
    ASSERT_STREQ(fn_szMenuDllEntryName(42), "Menu_fn_vProcessInputMessages");
    const int lId = fn_lAttach(2, 2);
    start();
    w32::fn_vHostSetJoystickButton(lId, 1, true);
    fn_vFramesUntil(310);
    // Comes before the size check, since a failing ASSERT would leave the test without running it.
    fn_vInitMenuDll();
    ASSERT_EQ(s_a_stSent.size(), 1u);
    EXPECT_EQ(s_a_stSent[0].a_lMessage, (Message{1, 0, 3, 1, 1, 0, -1, 0, 0}));
}

TEST_F(MenuJoyKeys, GateSurvivesTheClockWrapping)
{
    // The 32-bit time starts at 4294967195 and passes zero after 101 ms, before the first message
    // is due. That message, 300 ms in, carries the time 199, so elapsed time has to be taken as an
    // unsigned difference.
    w32::fn_vUseManualClock(0xFFFFFFFFull - 100);
    const int lId = fn_lAttach(2, 2);
    start();
    w32::fn_vHostSetJoystickButton(lId, 0, true);
    const uint64_t ullStart = w32::fn_ullClockNowNs() / 1000000;
    // Frames are counted here because comparing times would go wrong across the wrap. The 35
    // frames reach 340 ms, enough for the first message but not for a repeat.
    for (int i = 0; i < 35; ++i) {
        fn_vJoysticksToMenuKeys();
        w32::fn_vAdvanceManualClock(10);
    }
    ASSERT_EQ(s_a_stSent.size(), 1u);
    EXPECT_EQ(s_a_stSent[0].ulTimeMs, static_cast<uint32_t>(ullStart + 300));
}

} // namespace
