// Our input wrapper libraries as the game loads them from the install tree,
// fed through the host's input state.
#include "dinput_host.h"
#include "dinput_records.h"
#include "ffbblock.h"
#include "fixture_tree.h"
#include "host_backend.h"
#include "win32.h"

#include <climits>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The lists expand the macro once for each entry, so each library function gets a pointer of its
// own type, null until load fills it.
struct tdstWrapper {
#define DM_SLOT(name, tdRet, params) tdfn_##name name = nullptr;
    DM_DINPUT_BASE_ENTRIES(DM_SLOT)
    DM_DINPUT_FF_ENTRIES(DM_SLOT)
#undef DM_SLOT
};

// A name the library does not export comes back as null and stays null through both casts, which
// is how the tests tell an absent entry.
template <class T>
T fn_pBind(HMODULE h, const char* szName)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(h, szName)));
}

class Padlink : public ::testing::Test {
protected:
    // The old directory is noted before the change to the staged game directory. The library paths
    // in the tests are relative, so they resolve only from there.
    void SetUp() override
    {
        DM_InitModules();
        DM_InitUser();
        ASSERT_NE(getcwd(m_a_cOldDir, sizeof m_a_cOldDir), nullptr);
        ASSERT_EQ(chdir(fn_GetStagedGameDir().c_str()), 0);
    }
    // The slot is null when a test stopped before load, hence the check. The reset goes through a
    // pointer into the library, so it runs before the modules are shut down. The directory is put
    // back for the next test.
    void TearDown() override
    {
        if (m_st.DINPUT_Reset)
            m_st.DINPUT_Reset();
        DM_ShutdownModules();
        DM_ShutdownUser();
        EXPECT_EQ(chdir(m_a_cOldDir), 0);
    }
    // Binds what the library has; the force-feedback entries may be absent.
    void load(const char* szPath)
    {
        // A second load in one test writes over each slot, also with null, so m_st describes the
        // library loaded last. The ASSERT leaves only this function.
        m_h = LoadLibraryA(szPath);
        ASSERT_NE(m_h, nullptr) << szPath;
#define DM_BIND(name, tdRet, params) m_st.name = fn_pBind<tdfn_##name>(m_h, #name);
        DM_DINPUT_BASE_ENTRIES(DM_BIND)
        DM_DINPUT_FF_ENTRIES(DM_BIND)
#undef DM_BIND
    }
    tdstDInputDevice* keyboard()
    {
        tdstDInputDevice* p = nullptr;
        EXPECT_EQ(m_st.DINPUT_GetKeyboardDev(&p), 0);
        return p;
    }
    // Loads the library and starts it with one joystick attached: that
    // joystick's device.
    tdstDInputDevice* onlyJoystick(const char* szPath)
    {
        // The joystick has to be attached to the host before this is called. With any count other
        // than one the result is nullptr, so callers check it before they use the device.
        load(szPath);
        EXPECT_EQ(m_st.DINPUT_Init(nullptr), 0);
        uint32_t ulCount = 0;
        tdstDInputDevice** a_p_stList = nullptr;
        EXPECT_EQ(m_st.DINPUT_GetJoysticksDev(&ulCount, &a_p_stList), 0);
        EXPECT_EQ(ulCount, 1u);
        return ulCount == 1 ? a_p_stList[0] : nullptr;
    }
    HMODULE m_h = nullptr;
    tdstWrapper m_st;
    char m_a_cOldDir[PATH_MAX];
};

TEST_F(Padlink, VersionFiveHasTheForceFeedbackEntriesAndVersionThreeOnlyTheBase)
{
    load("KVX\\DLL\\Padlink3.dll");
// The expansions of a list all report the same line, so the entry's name is added to the message
// to tell which one failed.
#define DM_EXPECT_PRESENT(name, tdRet, params) EXPECT_NE(m_st.name, nullptr) << #name;
#define DM_EXPECT_ABSENT(name, tdRet, params) EXPECT_EQ(m_st.name, nullptr) << #name;
    DM_DINPUT_BASE_ENTRIES(DM_EXPECT_PRESENT)
    DM_DINPUT_FF_ENTRIES(DM_EXPECT_ABSENT)
    load("KVX\\DLL\\Padlink5.dll");
    DM_DINPUT_BASE_ENTRIES(DM_EXPECT_PRESENT)
    DM_DINPUT_FF_ENTRIES(DM_EXPECT_PRESENT)
#undef DM_EXPECT_PRESENT
#undef DM_EXPECT_ABSENT
}

TEST_F(Padlink, DevicesNeedInitAndAKeyboardIsAlwaysThere)
{
    load("KVX\\DLL\\Padlink5.dll");
    tdstDInputDevice* p_stDevice = nullptr;
    // Failure is a negative result. Both calls are made before DINPUT_Init and have to be refused,
    // not answered with an empty device.
    EXPECT_LT(m_st.DINPUT_GetKeyboardDev(&p_stDevice), 0);
    EXPECT_LT(m_st.DINPUT_ReadJoysticks(), 0);
    ASSERT_EQ(m_st.DINPUT_Init(nullptr), 0);
    tdstDInputDevice* p_stKeyboard = keyboard();
    ASSERT_NE(p_stKeyboard, nullptr);
    EXPECT_EQ(p_stKeyboard->lDeviceType, k_lDInputKeyboard);
    EXPECT_NE(p_stKeyboard->lPresent, 0);
    // The keyboard starts without key objects. The game adds the ones it wants, as the next test
    // does.
    EXPECT_EQ(p_stKeyboard->lNbKeyObjects, 0);
    ASSERT_EQ(m_st.DINPUT_GetMouseDev(&p_stDevice), 0);
    EXPECT_EQ(p_stDevice->lDeviceType, k_lDInputMouse);
    // Starts at 99 so that the 0 checked below must have been written by the call.
    uint32_t ulCount = 99;
    tdstDInputDevice** a_p_stList = nullptr;
    ASSERT_EQ(m_st.DINPUT_GetJoysticksDev(&ulCount, &a_p_stList), 0);
    EXPECT_EQ(ulCount, 0u);
}

// Key messages' scan codes become DirectInput codes: extended keys at 0x80
// and above, and Pause / Num Lock the other way round.
TEST_F(Padlink, KeysAreReadInDirectInputCodes)
{
    struct Case {
        uint8_t ucScan;
        bool bExtended;
        int lCode;
    };
    // An extended key adds 0x80 to its scan code: 0x48 becomes 0xC8 and 0x1D becomes 0x9D. For
    // 0x45 it is reversed: the plain one becomes 0xC5 and the extended one stays 0x45.
    constexpr Case k_a_stCases[] = {
        {0x48, true, 0xC8},  // Up
        {0x48, false, 0x48}, // keypad 8
        {0x1D, true, 0x9D},  // right Ctrl
        {0x45, false, 0xC5}, // Pause
        {0x45, true, 0x45},  // Num Lock
        {0x1E, false, 0x1E}, // A
    };
    load("KVX\\DLL\\Padlink5.dll");
    ASSERT_EQ(m_st.DINPUT_Init(nullptr), 0);
    tdstDInputDevice* p_stKeyboard = keyboard();
    for (const Case& c : k_a_stCases) {
        // The caller claims the next object in the keyboard's own array and raises the count
        // itself. DINPUT_AddKeyObj then ties a key's state to it.
        tdstDInputObject& stObj = p_stKeyboard->a_stObjects[p_stKeyboard->lNbKeyObjects++];
        stObj.p_stDevice = p_stKeyboard;
        m_st.DINPUT_AddKeyObj(c.lCode, &stObj);
        // Fetched once and used for the rest of the case: each read of the keyboard updates this
        // record in place.
        const tdstDInputKeyState* p_stKey = fn_p_stKeyState(&stObj);
        ASSERT_NE(p_stKey, nullptr) << c.lCode;
        EXPECT_EQ(p_stKey->lScanCode, c.lCode);
        w32::fn_vHostKey(c.ucScan, c.bExtended, true);
        m_st.DINPUT_ReadKeyboardState();
        EXPECT_EQ(p_stKey->lHeld, 1) << c.lCode;
        w32::fn_vHostKey(c.ucScan, c.bExtended, false);
        m_st.DINPUT_ReadKeyboardState();
        EXPECT_EQ(p_stKey->lHeld, 0) << c.lCode;
        // A tap between two reads is read once as held, then as up.
        w32::fn_vHostKey(c.ucScan, c.bExtended, true);
        w32::fn_vHostKey(c.ucScan, c.bExtended, false);
        // Press and release have both arrived by now. Looking only at the present state would lose
        // the tap, so the press has to be remembered until this read.
        m_st.DINPUT_ReadKeyboardState();
        EXPECT_EQ(p_stKey->lHeld, 1) << c.lCode;
        m_st.DINPUT_ReadKeyboardState();
        EXPECT_EQ(p_stKey->lHeld, 0) << c.lCode;
    }
}

TEST_F(Padlink, UnknownKeysGetNoState)
{
    load("KVX\\DLL\\Padlink5.dll");
    ASSERT_EQ(m_st.DINPUT_Init(nullptr), 0);
    // 256 and -1 lie outside what a byte can hold, so they must be refused before they are used as
    // an index. The others are in range but name no key.
    for (LONG lCode : {0L, 0x54L, 0xC0L, 256L, -1L}) {
        tdstDInputObject stObj{};
        // A non-null start value, so that null afterwards shows the call cleared the pointer and
        // did not merely leave it alone.
        stObj.p_vState = &stObj;
        m_st.DINPUT_AddKeyObj(lCode, &stObj);
        EXPECT_EQ(stObj.p_vState, nullptr) << lCode;
    }
}

TEST_F(Padlink, BufferedKeysKeepTheirOrderAndRepeatsAreNoEvents)
{
    load("KVX\\DLL\\Padlink3.dll");
    ASSERT_EQ(m_st.DINPUT_Init(nullptr), 0);
    // Four messages give three events, as the second press finds the key already down. Left is an
    // extended key, so 0x4B is read as 0xCB.
    w32::fn_vHostKey(0x4B, true, true);  // Left
    w32::fn_vHostKey(0x4B, true, true);  // auto-repeat
    w32::fn_vHostKey(0x39, false, true); // Space
    w32::fn_vHostKey(0x4B, true, false);
    tdstDInputKeyEvent a_stEvents[8];
    ASSERT_EQ(m_st.DINPUT_ReadKeyboardBuffer(a_stEvents, 8), 3);
    EXPECT_EQ(a_stEvents[0].lScanCode, 0xCB);
    EXPECT_EQ(a_stEvents[0].lDown, 1);
    EXPECT_EQ(a_stEvents[1].lScanCode, 0x39);
    EXPECT_EQ(a_stEvents[2].lScanCode, 0xCB);
    EXPECT_EQ(a_stEvents[2].lDown, 0);
    // The sequence number rises across different keys, so the order can be told from the events
    // themselves.
    EXPECT_LT(a_stEvents[0].ulSequence, a_stEvents[2].ulSequence);
    // Reading takes the events out of the buffer, so a second read finds none.
    EXPECT_EQ(m_st.DINPUT_ReadKeyboardBuffer(a_stEvents, 8), 0);
}

TEST_F(Padlink, MouseReportsMovementSinceTheLastRead)
{
    // Places the pointer before the library starts. Movement is counted from here, so the jump to
    // 200, 200 itself must not show up in the first read.
    w32::fn_vHostMouseMove(200, 200);
    load("KVX\\DLL\\Padlink5.dll");
    ASSERT_EQ(m_st.DINPUT_Init(nullptr), 0);
    tdstDInputDevice* p_stMouse = nullptr;
    ASSERT_EQ(m_st.DINPUT_GetMouseDev(&p_stMouse), 0);
    ASSERT_GE(p_stMouse->lNbAxes, 2);
    ASSERT_EQ(p_stMouse->lNbButtons, 3);
    const tdstDInputAxisState* p_stX = fn_p_stAxisState(&p_stMouse->a_stObjects[0]);
    const tdstDInputAxisState* p_stY = fn_p_stAxisState(&p_stMouse->a_stObjects[1]);
    // The buttons follow the axes in the object array, so the number of axes plus one is the
    // second button. The same button is bit 1 of ulHeldButtons, which gives the 2 below.
    const tdstDInputButtonState* p_stRight = fn_p_stButtonState(&p_stMouse->a_stObjects[p_stMouse->lNbAxes + 1]);
    ASSERT_TRUE(p_stX && p_stY && p_stRight);
    EXPECT_EQ(p_stX->lAxisNumber, 1);
    w32::fn_vHostMouseMove(205, 197);
    w32::fn_vHostMouseMove(215, 197);
    w32::fn_vHostMouseButton(w32::eMouseButton::Right, true);
    m_st.DINPUT_ReadMouse();
    // Both moves add up: 5 and then 10 give 15 across, while 197 - 200 gives -3 down.
    EXPECT_EQ(p_stX->lValue, 15);
    EXPECT_EQ(p_stY->lValue, -3);
    EXPECT_EQ(p_stRight->lHeld, 1);
    EXPECT_EQ(p_stMouse->p_stInfo->ulHeldButtons, 2u);
    // Without new movement the axes go back to 0, but a button stays held until it is released.
    m_st.DINPUT_ReadMouse();
    EXPECT_EQ(p_stX->lValue, 0);
    EXPECT_EQ(p_stRight->lHeld, 1);
}

TEST_F(Padlink, SimulatedJoystickAxesButtonsAndUnplugging)
{
    w32::tdstHostJoystickDesc stDesc;
    stDesc.szName = "Test Wheel";
    stDesc.lNbAxes = 3;
    stDesc.lNbButtons = 6;
    stDesc.lCategory = 3;
    const int lId = w32::fn_lHostAttachJoystick(stDesc);
    tdstDInputDevice* p_stAttached = onlyJoystick("KVX\\DLL\\Padlink5.dll");
    ASSERT_NE(p_stAttached, nullptr);
    tdstDInputDevice& stJoy = *p_stAttached;
    EXPECT_STREQ(stJoy.szName, "Test Wheel");
    EXPECT_EQ(stJoy.lDeviceType, k_lDInputJoystick);
    EXPECT_EQ(stJoy.p_stInfo->lCategory, 3);
    ASSERT_EQ(stJoy.lNbAxes, 3);
    ASSERT_EQ(stJoy.lNbButtons, 6);
    // Objects are indexed from 0 and axes numbered from 1, so the object at 1 is axis number 2.
    const tdstDInputAxisState* p_stY = fn_p_stAxisState(&stJoy.a_stObjects[1]);
    ASSERT_NE(p_stY, nullptr);
    EXPECT_EQ(p_stY->lAxisNumber, 2);
    // The thresholds lie strictly between the centre and the ends, so there is room on either side
    // for both a rest zone and a deflected one.
    EXPECT_LT(p_stY->lMin, p_stY->lLowerThreshold);
    EXPECT_LT(p_stY->lLowerThreshold, p_stY->lCentre);
    EXPECT_LT(p_stY->lCentre, p_stY->lUpperThreshold);
    EXPECT_LT(p_stY->lUpperThreshold, p_stY->lMax);

    w32::fn_vHostSetJoystickAxis(lId, 1, 1234);
    w32::fn_vHostSetJoystickButton(lId, 0, true);
    w32::fn_vHostSetJoystickButton(lId, 5, true);
    ASSERT_EQ(m_st.DINPUT_ReadJoysticks(), 0);
    EXPECT_EQ(p_stY->lValue, 1234);
    // One bit for each button: 1 for button 0 and 32 for button 5 make 0x21.
    EXPECT_EQ(stJoy.p_stInfo->ulHeldButtons, 0x21u);
    // Three axes come first, so button 5 is the object at 8.
    EXPECT_EQ(fn_p_stButtonState(&stJoy.a_stObjects[3 + 5])->lHeld, 1);
    EXPECT_EQ(fn_p_stButtonState(&stJoy.a_stObjects[3 + 5])->lMode, 1);

    // Unplugged: still readable as a record, no longer present.
    ASSERT_TRUE(w32::fn_bHostDetachJoystick(lId));
    // The failing read marks the device as not present. It leaves the list only with the new
    // detection, and the record behind stJoy stays readable even then.
    EXPECT_LT(m_st.DINPUT_ReadJoysticks(), 0);
    EXPECT_EQ(stJoy.lPresent, 0);
    ASSERT_EQ(m_st.DINPUT_DetectJoysticks(), 0);
    uint32_t ulCount = 99;
    tdstDInputDevice** a_p_stList = nullptr;
    ASSERT_EQ(m_st.DINPUT_GetJoysticksDev(&ulCount, &a_p_stList), 0);
    EXPECT_EQ(ulCount, 0u);
    EXPECT_EQ(stJoy.lPresent, 0);
}

TEST_F(Padlink, ForceFeedbackEffectsAreKeptOnTheDevice)
{
    w32::tdstHostJoystickDesc stDesc;
    stDesc.bForceFeedback = true;
    const int lId = w32::fn_lHostAttachJoystick(stDesc);
    tdstDInputDevice* p_stJoy = onlyJoystick("KVX\\DLL\\Padlink5.dll");
    ASSERT_NE(p_stJoy, nullptr);
    tdstDInputDeviceInfo& stInfo = *p_stJoy->p_stInfo;
    ASSERT_NE(stInfo.lFFSupported, 0);
    // The pad's rumble follows the effects running.
    auto fn_bRumbling = [lId] {
        // Either motor counts as rumbling. A joystick the host cannot read counts as still.
        w32::tdstHostJoystick stHost;
        return w32::fn_bHostReadJoystick(lId, stHost) && (stHost.uwRumbleLow || stHost.uwRumbleHigh);
    };

    // Without a player the result is 0 and nothing is loaded, so the start that follows has no
    // effect.
    EXPECT_EQ(m_st.DINPUT_InitFF(p_stJoy, nullptr), 0); // nothing to set up
    m_st.DINPUT_StartFF(p_stJoy);
    EXPECT_EQ(stInfo.lFFRunning, 0);
    EXPECT_FALSE(fn_bRumbling());

    tdstGCDPlayer stPlayer{};
    auto* p_stPlayer = &stPlayer;
    // Here a non-zero result means success, unlike DINPUT_Init and the read calls, where success
    // is 0.
    EXPECT_NE(m_st.DINPUT_InitFF(p_stJoy, p_stPlayer), 0);
    EXPECT_EQ(stInfo.lFFLoaded, 1);
    EXPECT_EQ(stInfo.p_stEffectPlayer, p_stPlayer);
    m_st.DINPUT_StartFF(p_stJoy);
    EXPECT_EQ(stInfo.lFFRunning, 1);
    EXPECT_TRUE(fn_bRumbling());
    // Stopping keeps the effects loaded, so they can be started again without another
    // DINPUT_InitFF. DINPUT_ResetFF unloads them and also ends a running rumble.
    m_st.DINPUT_StopFF(p_stJoy);
    EXPECT_EQ(stInfo.lFFRunning, 0);
    EXPECT_EQ(stInfo.lFFLoaded, 1);
    EXPECT_FALSE(fn_bRumbling());
    m_st.DINPUT_StartFF(p_stJoy);
    EXPECT_TRUE(fn_bRumbling());
    m_st.DINPUT_ResetFF(p_stJoy);
    EXPECT_EQ(stInfo.lFFLoaded, 0);
    EXPECT_FALSE(fn_bRumbling());
    EXPECT_EQ(stInfo.lEffectsSetUp, 1);
}

TEST_F(Padlink, RunningEffectsTakeTheCarsRequestsAndLogThem)
{
    w32::tdstHostJoystickDesc stDesc;
    stDesc.bForceFeedback = true;
    w32::fn_lHostAttachJoystick(stDesc);
    tdstDInputDevice* p_stJoy = onlyJoystick("KVX\\DLL\\Padlink5.dll");
    ASSERT_NE(p_stJoy, nullptr);
    tdstDInputDeviceInfo& stInfo = *p_stJoy->p_stInfo;
    tdstFFBEffectBlock stBlock{};
    tdstGCDPlayer stPlayer{};
    // The library reaches the effect block through this pointer and changes its flags there, so
    // the test can watch both sides.
    stPlayer.p_vFFEffect = &stBlock;
    // Gear and crash carry the request flag and the surface effect does not, so only the first two
    // may be counted as played.
    stBlock.stGearEffect = {k_ulFFBRequest, 3};
    stBlock.stCrashEffect = {k_ulFFBChanged | k_ulFFBRequest, 5, 7000};
    stBlock.stSurfaceEffect = {k_ulFFBStopped, 0, 100, 5000};   // no request

    ASSERT_NE(m_st.DINPUT_InitFF(p_stJoy, &stPlayer), 0);
    // The effects are loaded but not started. This read must leave the requests in place, or the
    // counts of 1 further down could not come about.
    EXPECT_EQ(m_st.DINPUT_ReadJoysticks(), 0);
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogGear], 0u) << "not before the effects start";
    EXPECT_EQ(stPlayer.lFFActive, 0);
    m_st.DINPUT_StartFF(p_stJoy);
    EXPECT_EQ(stPlayer.lFFActive, 1);
    // Requests are taken while the joysticks are read. For each one the count goes up, the
    // magnitude is noted and the request flag alone is cleared, so the crash effect keeps
    // k_ulFFBChanged.
    EXPECT_EQ(m_st.DINPUT_ReadJoysticks(), 0);
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogGear], 1u);
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogCrash], 1u);
    EXPECT_EQ(stInfo.a_lLastMagnitude[k_lFFBLogCrash], 7000);
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogSurface], 0u);
    EXPECT_EQ(stBlock.stCrashEffect.ulFlags, k_ulFFBChanged) << "the request is taken, the rest kept";
    EXPECT_EQ(stBlock.stGearEffect.ulFlags, 0u);
    EXPECT_EQ(m_st.DINPUT_ReadJoysticks(), 0);
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogGear], 1u) << "a request is played once";
    // A request made while the effects are running is taken at the next read, and a negative
    // magnitude is logged with its sign.
    stBlock.stCentringEffect = {k_ulFFBRequest, -2500};
    m_st.DINPUT_ReadJoysticks();
    EXPECT_EQ(stInfo.a_lLastMagnitude[k_lFFBLogCentring], -2500);
    m_st.DINPUT_ResetFF(p_stJoy);
    // The reset also clears the mark in the player, which the start had set.
    EXPECT_EQ(stPlayer.lFFActive, 0);
}

// The host's device offers force feedback just as in the tests before. Only the library differs,
// so the 0 comes from version three itself.
TEST_F(Padlink, VersionThreeJoysticksHaveNoForceFeedback)
{
    w32::tdstHostJoystickDesc stDesc;
    stDesc.bForceFeedback = true;
    w32::fn_lHostAttachJoystick(stDesc);
    tdstDInputDevice* p_stJoy = onlyJoystick("KVX\\DLL\\Padlink3.dll");
    ASSERT_NE(p_stJoy, nullptr);
    EXPECT_EQ(p_stJoy->p_stInfo->lFFSupported, 0);
}

} // namespace
