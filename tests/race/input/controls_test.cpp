// Control players: default controls, bindings, keys, mouse and joysticks
// reaching the actions through the wrapper.
#include "input_fixture.h"
#include "menusettings.h"

#include <cstring>
#include <memory>

namespace {

using Controls = InputTest;

// Drives the input path end to end: emulated host devices are attached, pressed or moved through
// the w32::fn_vHost calls, bindings are made on player 0, and fn_ulReadActions returns the mask of
// the actions that are on. fn_stAction then shows which kind of input won (lActiveInput) and how
// the action is bound (ulFlags, axis mode, object pointers). The player, layout and joystick state
// is global, so tests that run several set-ups reset it and reinstall the input operations before
// each. Within a set-up the order matters: layout, joysticks and device kind come first, then
// fn_vSetDefaultControls, which chooses the bindings from them. Later tests feed menu settings
// into the same bindings and read device data back out.
constexpr int k_lUp = 0xC8, k_lDown = 0xD0, k_lLeft = 0xCB, k_lRight = 0xCD;

// The extended flag is what separates the arrow keys from the keypad: 0x48 with it reaches the
// action bound to 0xC8 (0x48 + 0x80), while 0x48 without it does not.
void fn_vKey(uint8_t ucScan, bool bExtended, bool bDown)
{
    w32::fn_vHostKey(ucScan, bExtended, bDown);
}

// Shows that letter keys are bound by their place on the chosen layout while the other defaults
// keep fixed scan codes.
TEST_F(Controls, DefaultKeyboardControlsFollowTheLayout)
{
    // One layout and the scan codes expected for six letters, in the order that g_a_ucLayoutKeys
    // stores them.
    struct LayoutCase {
        w32::eKeyboardLayout eLayout;
        uint8_t a_ucKeys[6]; // A Q Z M W Y
    };
    // On Azerty, A sits at scan code 16 and Z at 17; on Qwerty they are 30 and 44. Qwertz differs
    // from Qwerty only in Z and Y, which trade 44 and 21.
    static constexpr LayoutCase k_a_stCases[] = {
        {w32::eKeyboardLayout::Qwerty, {30, 16, 44, 50, 17, 21}},
        {w32::eKeyboardLayout::Azerty, {16, 30, 17, 39, 44, 21}},
        {w32::eKeyboardLayout::Qwertz, {30, 16, 21, 50, 17, 44}},
    };
    for (const LayoutCase& c : k_a_stCases) {
        // Without the reset, bindings made for the previous layout could satisfy the checks of
        // this one.
        fn_vResetAll();
        fn_vInstallInputOps(nullptr);
        // The layout has to be set before the defaults are chosen, because actions 4 and 5 take
        // their scan codes from it.
        w32::fn_vSetKeyboardLayout(c.eLayout);
        fn_vSetDefaultControls();
        ASSERT_FALSE(s_bFatal);
        SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(c.eLayout));
        EXPECT_EQ(0, std::memcmp(g_a_ucLayoutKeys, c.a_ucKeys, 6));
        // Only actions 4 and 5 depend on the layout: they take entries 0 (A) and 2 (Z), so Azerty
        // expects 16 and 17 there and Qwertz 30 and 21.
        const int a_lExpected[k_lNbControlActions] = {k_lLeft, k_lRight, k_lUp, k_lDown, c.a_ucKeys[0],
                                                      c.a_ucKeys[2], 19, 57, 31, 35};
        for (int a = 0; a < k_lNbControlActions; ++a) {
            EXPECT_EQ(fn_lBoundKey(a), a_lExpected[a]) << "action " << a;
            // Full equality, not a bit test: with no joystick attached, an action must carry no
            // axis or button flag beside its key.
            EXPECT_EQ(fn_stAction(a).ulFlags, k_ulActionKeyBound) << "action " << a;
        }
    }
}

// Mask bits do not follow the action index: Up is action 2 but gives 0x1, Left is action 0 and
// gives 0x4, Space is action 7 and gives 0x100.
TEST_F(Controls, KeysReachTheActionsThroughTheWrapper)
{
    fn_vSetDefaultControls();
    EXPECT_EQ(fn_ulReadActions(), 0u);
    fn_vKey(0x48, true, true); // Up
    EXPECT_EQ(fn_ulReadActions(), 0x1u);
    EXPECT_EQ(fn_stAction(2).lActiveInput, k_lActiveKey);
    // An action whose key is up reports no active input, even though it is bound.
    EXPECT_EQ(fn_stAction(3).lActiveInput, k_lActiveNone);
    fn_vKey(0x4B, true, true);  // Left
    fn_vKey(0x39, false, true); // Space
    // Held keys accumulate: Up is still down from the earlier step, so three bits are set
    // together.
    EXPECT_EQ(fn_ulReadActions(), 0x1u | 0x4u | 0x100u);
    fn_vKey(0x48, true, false);
    fn_vKey(0x4B, true, false);
    fn_vKey(0x39, false, false);
    // Keypad 8 shares Up's scan code but is not Up.
    fn_vKey(0x48, false, true);
    EXPECT_EQ(fn_ulReadActions(), 0u);
}

// The mask bit is the same whichever input holds the action, so lActiveInput is what proves the
// priority of button over key.
TEST_F(Controls, HeldButtonWinsOverHeldKey)
{
    const int lId = fn_lAttach(2, 4);
    fn_vSetDefaultControls();
    // The request names both inputs for one action; ucFlags says which of its parts are to be
    // used.
    tdstInputBinding stRequest{};
    stRequest.ucFlags = k_ucBindButton | k_ucBindKey;
    stRequest.stButton = {k_lClassJoystick, 0, 2};
    stRequest.ulKey = 0x39;
    fn_vBindAction(&g_a_stGCDPlayers[0], 7, stRequest);
    ASSERT_EQ(fn_stAction(7).ulFlags, k_ulActionButtonBound | k_ulActionKeyBound);
    // A new button binding starts in the released mode, so a button must be seen down before it
    // counts.
    EXPECT_EQ(fn_stAction(7).lButtonMode, k_lModeButtonReleased);
    fn_vKey(0x39, false, true);
    EXPECT_EQ(fn_ulReadActions() & 0x100u, 0x100u);
    EXPECT_EQ(fn_stAction(7).lActiveInput, k_lActiveKey);
    w32::fn_vHostSetJoystickButton(lId, 2, true);
    // The key is still held here, so the button wins over a live key and not over an idle one.
    EXPECT_EQ(fn_ulReadActions() & 0x100u, 0x100u);
    EXPECT_EQ(fn_stAction(7).lActiveInput, k_lActiveButton);
    // An unplugged joystick's button no longer counts; the key still does.
    w32::fn_bHostDetachJoystick(lId);
    EXPECT_EQ(fn_ulReadActions() & 0x100u, 0x100u);
    EXPECT_EQ(fn_stAction(7).lActiveInput, k_lActiveKey);
}

// Analog steering is reported through the axis state alone: the actions become active without
// setting their bits in the mask.
TEST_F(Controls, AnalogJoystickSteersWithoutMaskBits)
{
    const int lId = fn_lAttach(2, 4);
    fn_vSetDefaultControls();
    // Left and Right share axis number 1, and their default arrow keys are dropped, which is why
    // the bound key is -1.
    for (int a : {0, 1}) {
        EXPECT_EQ(fn_stAction(a).ulFlags, k_ulActionAxisBound) << a;
        EXPECT_EQ(fn_stAction(a).lAxisMode, k_lModeAnalog) << a;
        EXPECT_EQ(fn_p_stAxisState(fn_stAction(a).p_stAxisObj)->lAxisNumber, 1);
        EXPECT_EQ(fn_lBoundKey(a), -1);
    }
    // A plain joystick gets no pedal axis; the keys stay.
    EXPECT_EQ(fn_stAction(2).ulFlags, k_ulActionKeyBound);
    EXPECT_EQ(fn_lBoundKey(3), k_lDown);
    // Position 0 is one end of the axis range; the mask stays 0 although the action becomes
    // active.
    w32::fn_vHostSetJoystickAxis(lId, 0, 0);
    EXPECT_EQ(fn_ulReadActions(), 0u);
    EXPECT_EQ(fn_stAction(0).lActiveInput, k_lActiveAxis);
    EXPECT_EQ(fn_stAction(0).p_stAxisObj->lEnabled, 1); // fired mark
    EXPECT_EQ(fn_p_stAxisState(fn_stAction(0).p_stAxisObj)->lValue, 0);
}

// Defaults by wheel or joystick, analog or not, and the player's kind.
TEST_F(Controls, JoystickDefaultsByCategoryAndKind)
{
    // One joystick and player kind with the expected bindings. When bPedalAxis is false the
    // accelerate and brake modes are not compared, so their zeros are only fillers.
    struct Case {
        int lCategory;
        bool bAnalog;
        int32_t lKind;
        bool bPedalAxis;
        int32_t lAccelerateMode, lBrakeMode, lLeftMode, lRightMode;
    };
    // Category 3 gets the pedal axis with kind 0 but not with kind 1, while kind 3 gives it even
    // to category 1. Without analog support, the two actions of a pair split one axis into a below
    // side and an above side.
    constexpr Case k_a_stCases[] = {
        {3, true, 0, true, k_lModeAnalog, k_lModeAnalog, k_lModeAnalog, k_lModeAnalog},
        {3, false, 0, true, k_lModeBelow, k_lModeAbove, k_lModeBelow, k_lModeAbove},
        {1, false, 3, true, k_lModeBelow, k_lModeAbove, k_lModeBelow, k_lModeAbove},
        {3, true, 1, false, 0, 0, k_lModeAnalog, k_lModeAnalog},
        {4, false, 0, false, 0, 0, k_lModeBelow, k_lModeAbove},
    };
    for (const Case& c : k_a_stCases) {
        fn_vResetAll();
        fn_vInstallInputOps(nullptr);
        fn_lAttach(3, 2, c.lCategory, c.bAnalog);
        // The kind is set after the reset and before the defaults, since fn_vSetDefaultControls
        // reads it to decide on the pedal axis.
        g_a_stGCDPlayers[0].lDeviceKind = c.lKind;
        fn_vSetDefaultControls();
        ASSERT_FALSE(s_bFatal);
        SCOPED_TRACE(testing::Message() << "category " << c.lCategory << " kind " << c.lKind);
        // Matters for the last row: a joystick attached with category 4 must be stored under
        // another category.
        EXPECT_NE(fn_p_stJoystick(0)->p_stInfo->lCategory, 4);
        // Accelerate and brake keep their arrow keys even in the rows where they gain an axis.
        EXPECT_EQ(fn_lBoundKey(2), k_lUp);
        EXPECT_EQ(fn_lBoundKey(3), k_lDown);
        EXPECT_EQ((fn_stAction(2).ulFlags & k_ulActionAxisBound) != 0, c.bPedalAxis);
        EXPECT_EQ((fn_stAction(3).ulFlags & k_ulActionAxisBound) != 0, c.bPedalAxis);
        if (c.bPedalAxis) {
            // Pedals use axis number 2, leaving number 1 to the steering; both pedal actions are
            // taken from that one axis by mode.
            EXPECT_EQ(fn_p_stAxisState(fn_stAction(2).p_stAxisObj)->lAxisNumber, 2);
            EXPECT_EQ(fn_stAction(2).lAxisMode, c.lAccelerateMode);
            EXPECT_EQ(fn_stAction(3).lAxisMode, c.lBrakeMode);
        }
        EXPECT_EQ(fn_stAction(0).lAxisMode, c.lLeftMode);
        EXPECT_EQ(fn_stAction(1).lAxisMode, c.lRightMode);
        for (int a = 4; a < k_lNbControlActions; ++a)
            EXPECT_EQ(fn_stAction(a).ulFlags, k_ulActionKeyBound) << a;
    }
}

// The counterpart of the analog case: with digital steering each side of the axis sets its own
// mask bit, 0x4 for left and 0x8 for right.
TEST_F(Controls, DigitalJoystickAxisSidesGiveMaskBits)
{
    const int lId = fn_lAttach(2, 4, 1, false);
    fn_vSetDefaultControls();
    w32::fn_vHostSetJoystickAxis(lId, 0, 0);
    EXPECT_EQ(fn_ulReadActions(), 0x4u);
    w32::fn_vHostSetJoystickAxis(lId, 0, 65535);
    EXPECT_EQ(fn_ulReadActions(), 0x8u);
    // The axis jumped from one end to the other, so the left action must have been cleared by the
    // same read that turned the right one on.
    EXPECT_EQ(fn_stAction(0).lActiveInput, k_lActiveNone);
    EXPECT_EQ(fn_stAction(1).lActiveInput, k_lActiveAxis);
    // 32767 is the middle of the 0 to 65535 range and must belong to neither side.
    w32::fn_vHostSetJoystickAxis(lId, 0, 32767);
    EXPECT_EQ(fn_ulReadActions(), 0u);
}

// Binds mouse inputs over the keyboard defaults of actions 1 and 7, then checks that motion and a
// held button are read differently.
TEST_F(Controls, MouseAxisAndButtonReachTheActions)
{
    // Places the pointer before anything is bound; the first read must return 0, so this placement
    // does not count as motion.
    w32::fn_vHostMouseMove(100, 100);
    fn_vSetDefaultControls();
    tdstInputBinding stAxis{};
    stAxis.ucFlags = k_ucBindAxis;
    // Axis number 1 is combined with a side flag in one word; the maximum side turns into the
    // "above" mode.
    stAxis.stAxis = {k_lClassMouse, 0, 1 | k_ulAxisMaxSide};
    fn_vBindAction(&g_a_stGCDPlayers[0], 1, stAxis);
    // The default key of the action is gone: a binding replaces what the action had instead of
    // adding to it.
    ASSERT_EQ(fn_stAction(1).ulFlags, k_ulActionAxisBound);
    EXPECT_EQ(fn_stAction(1).lAxisMode, k_lModeAbove);
    tdstInputBinding stButton{};
    stButton.ucFlags = k_ucBindButton;
    stButton.stButton = {k_lClassMouse, 0, 0};
    fn_vBindAction(&g_a_stGCDPlayers[0], 7, stButton);
    ASSERT_EQ(fn_stAction(7).ulFlags, k_ulActionButtonBound);
    EXPECT_EQ(fn_ulReadActions(), 0u);
    // The move is 100 units to the right with the vertical position unchanged, so only the bound
    // axis sees motion.
    w32::fn_vHostMouseMove(200, 100);
    w32::fn_vHostMouseButton(w32::eMouseButton::Left, true);
    EXPECT_EQ(fn_ulReadActions(), 0x8u | 0x100u);
    EXPECT_EQ(fn_stAction(1).lActiveInput, k_lActiveAxis);
    EXPECT_EQ(fn_stAction(7).lActiveInput, k_lActiveButton);
    // Movement counts once: the next read finds the mouse still.
    EXPECT_EQ(fn_ulReadActions(), 0x100u);
}

// A usable button or key keeps the same action's axis from being looked at.
TEST_F(Controls, UsableButtonHidesTheAxisOfTheSameAction)
{
    fn_vSetDefaultControls();
    tdstInputBinding stRequest{};
    stRequest.ucFlags = k_ucBindAxis | k_ucBindButton;
    // The same axis request turns action 1 on when it is bound alone; here the button bound beside
    // it is what changes the result.
    stRequest.stAxis = {k_lClassMouse, 0, 1 | k_ulAxisMaxSide};
    stRequest.stButton = {k_lClassMouse, 0, 1};
    fn_vBindAction(&g_a_stGCDPlayers[0], 1, stRequest);
    w32::fn_vHostMouseMove(200, 100);
    // The button exists but is up. Being usable is enough to decide the action, so the mouse
    // motion is passed over.
    EXPECT_EQ(fn_ulReadActions(), 0u);
    EXPECT_EQ(fn_stAction(1).lActiveInput, k_lActiveNone);
}

// Each part of a request is checked separately: a part that names a missing input is dropped, and
// the remaining parts are still bound.
TEST_F(Controls, InputsThatCannotBeFoundAreNotBound)
{
    fn_lAttach(2, 4);
    fn_vSetDefaultControls();
    tdstInputBinding stRequest{};
    stRequest.ucFlags = k_ucBindAxis | k_ucBindButton | k_ucBindKey;
    stRequest.stAxis = {k_lClassJoystick, 1, 1};     // no second joystick
    stRequest.stButton = {k_lClassJoystick, 0, 4};   // buttons 0 to 3
    stRequest.ulKey = 0x39;
    fn_vBindAction(&g_a_stGCDPlayers[0], 0, stRequest);
    // Axis and button both failed, so only the Space key is left of the three requested inputs.
    EXPECT_EQ(fn_stAction(0).ulFlags, k_ulActionKeyBound);
    stRequest.stAxis = {k_lClassJoystick, 0, 7};     // no axis numbered 7
    stRequest.stButton = {k_lClassJoystick, -1, 0};
    stRequest.ulKey = 0x54;                          // no such key
    fn_vBindAction(&g_a_stGCDPlayers[0], 0, stRequest);
    // With all three parts unusable the action ends up with no binding; the key from the previous
    // request does not survive.
    EXPECT_EQ(fn_stAction(0).ulFlags, 0u);
}

// Guards the count of key objects: a failed or repeated key request must not take a new one.
TEST_F(Controls, KeysTheKeyboardLacksDoNotUseUpKeyObjects)
{
    fn_vSetDefaultControls();
    const int32_t lInUse = g_stInputLayer.p_stKeyboard->lNbKeyObjects;
    // Ten actions with ten different default keys give ten objects.
    EXPECT_EQ(lInUse, 10);
    // 300 failed requests would raise the count far above ten if each one used up an object.
    for (int i = 0; i < 300; ++i) {
        tdstInputBinding stRequest{};
        stRequest.ucFlags = k_ucBindKey;
        stRequest.ulKey = 0;
        fn_vBindAction(&g_a_stGCDPlayers[0], 8, stRequest);
    }
    EXPECT_EQ(g_stInputLayer.p_stKeyboard->lNbKeyObjects, lInUse);
    // A key already bound elsewhere shares its object.
    tdstInputBinding stRequest{};
    stRequest.ucFlags = k_ucBindKey;
    stRequest.ulKey = 0xC8;
    fn_vBindAction(&g_a_stGCDPlayers[0], 8, stRequest);
    // Action 2 already holds 0xC8, so action 8 receives the same object pointer. The count stays
    // at ten although the default key of action 8 is no longer bound.
    EXPECT_EQ(fn_stAction(8).p_stKeyObj, fn_stAction(2).p_stKeyObj);
    EXPECT_EQ(g_stInputLayer.p_stKeyboard->lNbKeyObjects, lInUse);
}

// One menu binding record turned into a binding, read back from the action.
TEST_F(Controls, MenuBindingRecordsByDeviceKind)
{
    // One record with the device kind and action it is applied to. ulStartFlags is put on the
    // action beforehand, so a row can show whether the reversed flag is set, cleared or kept.
    struct Case {
        int32_t lKind;
        int lAction;
        tdstMenuControlBinding stRecord;
        uint32_t ulStartFlags;
        uint32_t ulFlags;
        int32_t lAxisMode;
    };
    // Short names keep the table rows readable; they are the flag bits compared with the ulFlags
    // of the action.
    constexpr uint32_t A = k_ulActionAxisBound, B = k_ulActionButtonBound, K = k_ulActionKeyBound;
    constexpr uint32_t R = k_ulActionAxisReversed, I = k_ulActionAxisInverted;
    // Axis position 1 of joystick 0 is axis number 2.
    constexpr Case k_a_stCases[] = {
        {1, 2, {0, 0, 0, 0, 0, -1, 57}, 0, K, 0},               // keyboard: Space only
        {1, 2, {1, 0, 1, 1, 0, 3, 57}, 0, B, 0},                // a button only
        {1, 0, {1, 0, 1, 1, 1, -1, 0}, 0, A | R | I, k_lModeAnalog},
        {3, 2, {1, 0, 1, -1, 0, -1, 0}, R, A, k_lModeAnalog},
        {1, 1, {1, 0, 1, -1, 0, -1, 0}, 0, A | R, k_lModeAnalog},
        {1, 0, {1, 0, 1, 0, 0, -1, 0}, R, A | R, k_lModeAnalog},  // no direction: kept
        {1, 6, {1, 0, 1, 1, 1, -1, 0}, R, A, k_lModeAnalog},
        {1, 4, {1, 0, 1, -1, 1, -1, 0}, 0, A, k_lModeBelow},
        {1, 7, {1, 0, 1, 1, 0, -1, 0}, 0, A, k_lModeAbove},
        {1, 8, {1, 0, 1, 0, 1, -1, 0}, 0, A | I, k_lModeAnalog},
        {2, 0, {1, 0, 1, 1, 1, -1, 0}, 0, A, k_lModeAbove},
        {2, 3, {1, 0, 1, 0, 0, -1, 0}, R, A, k_lModeAnalog},
        {0, 0, {1, 0, 1, 1, 1, -1, 0}, R, A, k_lModeAnalog},
        {1, 0, {1, 5, 1, 1, 0, -1, 0}, 0, 0, 0},                // no such joystick
        {1, 0, {1, 0, 2, 1, 0, -1, 0}, 0, 0, 0},                // position 2 is a button
        {1, 0, {1, 0, -3, 1, 0, -1, 0}, 0, 0, 0},
    };
    // Two axes and four buttons: positions 0 and 1 are axes and position 2 is the first button, on
    // which the rejected rows rely.
    fn_lAttach(2, 4);
    fn_vSetDefaultControls();
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.lKind << " action " << c.lAction << " device "
                                        << c.stRecord.lDevice << " direction " << c.stRecord.lAxisDirection);
        g_a_stGCDPlayers[0].lDeviceKind = c.lKind;
        // Overwrites what the previous row left, so the rows do not depend on their order.
        fn_stAction(c.lAction).ulFlags = c.ulStartFlags;
        fn_vBindActionFromSettings(c.lAction, c.stRecord, &g_a_stGCDPlayers[0]);
        // Full equality also shows precedence: the second row names an axis, button 3 and key 57,
        // yet only the button flag may appear.
        EXPECT_EQ(fn_stAction(c.lAction).ulFlags, c.ulFlags);
        if (c.ulFlags & A) {
            EXPECT_EQ(fn_stAction(c.lAction).lAxisMode, c.lAxisMode);
            // Positions count from 0 and axis numbers from 1, so position 1 must yield number 2.
            EXPECT_EQ(fn_p_stAxisState(fn_stAction(c.lAction).p_stAxisObj)->lAxisNumber, 2);
        }
        if (c.ulFlags & K) {
            EXPECT_EQ(fn_lBoundKey(c.lAction), 57);
        }
        if (c.ulFlags & B) {
            // Buttons follow the axes in the object array: two axes, then button 3, gives object
            // 5.
            EXPECT_EQ(fn_stAction(c.lAction).p_stButtonObj, &fn_p_stJoystick(0)->a_stObjects[2 + 3]);
        }
    }
}

// Checks both halves of applying the settings: the device choice becomes the player's kind, and
// each record goes to an action through a fixed order.
TEST_F(Controls, ControlSettingsBindNineActionsInMenuOrder)
{
    fn_vSetDefaultControls();
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    std::memset(p_stSettings.get(), 0, sizeof(tdstMenuSettings));
    p_stSettings->ucInputDeviceChoice = 1;
    // Menu order 2, 3, 0, 1, 7, 8, 4, 5, 9: key codes 2 to 10 in that order.
    for (int i = 0; i < k_lMenuControlActions; ++i)
        p_stSettings->a_stControls[i] = {0, 0, 0, 0, 0, -1, 2 + i};
    fn_vApplyControlSettings(&g_a_stGCDPlayers[0], *p_stSettings);
    EXPECT_EQ(g_a_stGCDPlayers[0].lDeviceKind, 3);
    // Record 4 goes to action 7, for example, so that action must hold key 6.
    constexpr int k_a_lOrder[] = {2, 3, 0, 1, 7, 8, 4, 5, 9};
    for (int i = 0; i < k_lMenuControlActions; ++i)
        EXPECT_EQ(fn_lBoundKey(k_a_lOrder[i]), 2 + i) << k_a_lOrder[i];
    EXPECT_EQ(fn_lBoundKey(6), 19); // reverse keeps its default
    // Choice 1 gave kind 3 above; 2 gives 1 and 3 gives 2. The out-of-range choice 9 also falls
    // back to kind 2.
    for (auto [ucChoice, lKind] : {std::pair{2, 1}, {3, 2}, {9, 2}}) {
        p_stSettings->ucInputDeviceChoice = static_cast<uint8_t>(ucChoice);
        fn_vApplyControlSettings(&g_a_stGCDPlayers[0], *p_stSettings);
        EXPECT_EQ(g_a_stGCDPlayers[0].lDeviceKind, lKind);
    }
}

// A settings block whose nine bindings were never stored holds nothing to
// apply; a single stored record (here only the last action's key) counts.
TEST_F(Controls, OnlyStoredMenuBindingsCountAsControlSettings)
{
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    std::memset(p_stSettings.get(), 0, sizeof(tdstMenuSettings));
    // A device choice is set on purpose: without stored records it must not make the block count
    // as holding control settings.
    p_stSettings->ucInputDeviceChoice = 1;
    EXPECT_FALSE(fn_bMenuHoldsControlSettings(*p_stSettings));
    p_stSettings->a_stControls[k_lMenuControlActions - 1].lKeyScanCode = 57;
    EXPECT_TRUE(fn_bMenuHoldsControlSettings(*p_stSettings));
    // Cleared again so that the next check depends on the first record alone.
    p_stSettings->a_stControls[k_lMenuControlActions - 1] = {};
    p_stSettings->a_stControls[0].lButton = -1;
    EXPECT_TRUE(fn_bMenuHoldsControlSettings(*p_stSettings)) << "any word stored counts";
}

// Mirroring has two forms: keys and digital pads trade the mask bits of left and right, while
// analog steering flips the reversed flag on both actions.
TEST_F(Controls, MirrorSwapsSteeringAndUndoesItself)
{
    fn_vSetDefaultControls();
    fn_vKey(0x4B, true, true); // Left
    fn_vMirrorSteeringActions();
    // The Left key is still held, but its action now carries the bit of the right side.
    EXPECT_EQ(fn_ulReadActions(), 0x8u);
    fn_vMirrorSteeringActions();
    EXPECT_EQ(fn_ulReadActions(), 0x4u);

    // Analog steering reverses its axis instead, unless on a digital pad.
    fn_vResetAll();
    fn_vInstallInputOps(nullptr);
    fn_lAttach(2, 4);
    fn_vSetDefaultControls();
    fn_vMirrorSteeringActions();
    EXPECT_EQ(fn_stAction(0).ulFlags, k_ulActionAxisBound | k_ulActionAxisReversed);
    EXPECT_EQ(fn_stAction(1).ulFlags, k_ulActionAxisBound | k_ulActionAxisReversed);
    // In the analog form the mask bits stay put, since swapping them as well would mirror twice.
    EXPECT_EQ(fn_stAction(0).ulActionBit, 0x4u);
    // Undone before the kind changes; otherwise the reversed flag would still be set when the
    // digital form is checked.
    fn_vMirrorSteeringActions();
    g_a_stGCDPlayers[0].lDeviceKind = 2;
    fn_vMirrorSteeringActions();
    EXPECT_EQ(fn_stAction(0).ulFlags, k_ulActionAxisBound);
    EXPECT_EQ(fn_stAction(0).ulActionBit, 0x8u);
}

// Attaches more devices, axes, buttons and name characters than the menu can hold and checks each
// limit.
TEST_F(Controls, MenuDeviceListIsCappedAndCutToFit)
{
    w32::tdstHostJoystickDesc stBig;
    stBig.szName = std::string(40, 'N');
    stBig.lNbAxes = 12;
    stBig.lNbButtons = 40;
    stBig.lCategory = 2;
    stBig.bForceFeedback = true;
    w32::fn_lHostAttachJoystick(stBig);
    fn_lAttach(2, 4, 3);
    for (int i = 0; i < 15; ++i)
        fn_lAttach(2, 4, 1);
    // fn_vSetDefaultControls is not called in this test, so the wrapper is initialised directly to
    // enumerate the joysticks; all 17 must be found for the cap to be tested.
    ASSERT_EQ(g_stInputOps.p_fn_lInit(), 0);
    ASSERT_EQ(g_stInputLayer.ulNbJoysticks, 17u);
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    // A non-zero fill makes every skipped write visible: the 0 expected for force feedback in the
    // last entry must really be stored.
    std::memset(p_stSettings.get(), 0x5A, sizeof(tdstMenuSettings));
    const tdstMenuControlBinding stAfter = p_stSettings->a_stControls[0];
    fn_vFillMenuInputDevices(*p_stSettings);
    EXPECT_EQ(p_stSettings->lNbInputDevices, 16);
    const tdstMenuInputDevice& stFirst = p_stSettings->a_stInputDevices[0];
    // 31 characters remain of the 40, and the text must still be terminated inside the field.
    EXPECT_EQ(std::string(stFirst.szName), std::string(31, 'N'));
    EXPECT_EQ(stFirst.ucPresent, 1);
    EXPECT_EQ(stFirst.lNbAxes, 8);
    EXPECT_STREQ(stFirst.a_szAxisNames[0], "X Axis");
    EXPECT_EQ(stFirst.lNbButtons, 32);
    EXPECT_STREQ(stFirst.a_szButtonNames[0], "Button 0");
    EXPECT_STREQ(stFirst.a_szButtonNames[31], "Button 31");
    EXPECT_EQ(stFirst.ucForceFeedback, 1);
    // The stored kind is not the category: 2 becomes 5, 3 becomes 2 and 1 stays 1.
    EXPECT_EQ(stFirst.lDeviceKind, 5);
    EXPECT_EQ(p_stSettings->a_stInputDevices[1].lDeviceKind, 2);
    EXPECT_EQ(p_stSettings->a_stInputDevices[1].lNbButtons, 4);
    EXPECT_EQ(p_stSettings->a_stInputDevices[15].lDeviceKind, 1);
    EXPECT_EQ(p_stSettings->a_stInputDevices[15].ucForceFeedback, 0);
    // The bindings of the same settings block must keep their fill bytes, so filling a capped list
    // may not spill into them.
    EXPECT_EQ(0, std::memcmp(&p_stSettings->a_stControls[0], &stAfter, sizeof stAfter));
}

} // namespace
