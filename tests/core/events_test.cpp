// tests/core/events_test.cpp — keyboard codes, the event rings and
// their dispatch to the menu engine by game state.
#include "game_fixture.h"

// Follows input from the scan code in a key message, through the key and mouse rings, to the calls
// the menu engine receives. The tests push events as the window thread does, then either pop them
// directly or let a dispatch function empty the ring. Dispatch chooses by g_ucGameState, and the
// calls it makes are recorded in g_a_stMenuCalls, so the state is set before each dispatch and the
// record cleared between cases.
TEST(KeyboardCodeTest, ScanCodesBecomeKeyboardCodes)
{
    struct Case {
        uint32_t ulScan;
        bool bExtended;
        uint32_t ulCode;
    };
    // The extended flag adds 0x80 to the code, as 0x48 becomes 0xC8. Plain 0x45 is the exception
    // and gives 0xA0.
    const Case k_a_stCases[] = {
        {0x45, false, 0xA0}, // Pause
        {0x45, true, 0xC5},  // Num Lock
        {0x48, false, 0x48},
        {0x48, true, 0xC8},  // Up on the arrow block
        {0x1C, true, 0x9C},
        {0xC8, false, 0x48}, // bit 7 of the scan code is dropped
    };
    for (const Case& stCase : k_a_stCases) {
        // Laid out as in a Windows key message: repeat count in the low word, scan code from bit
        // 16, extended flag in bit 24. Extended 0x48 gives 0x1480001.
        const intptr_t lParam = static_cast<intptr_t>((stCase.ulScan << 16) | (stCase.bExtended ? 1u << 24 : 0) | 1);
        EXPECT_EQ(fn_ulKeyboardCode(lParam), stCase.ulCode) << std::hex << stCase.ulScan;
    }
}

TEST_F(GameCoreTest, RingsHoldNineteenEventsAndDropTheRest)
{
    // A full ring refuses the newest event and keeps the older ones, so 1 to 19 come back and 20
    // is lost.
    for (uint32_t i = 1; i <= 20; ++i) {
        fn_vPushKeyEvent(i, i + 100, 0);
        fn_vPushMouseEvent(i);
    }
    for (uint32_t i = 1; i <= 19; ++i) {
        const tdstKeyEvent* p_stEvent = fn_p_stPopKeyEvent();
        ASSERT_NE(p_stEvent, nullptr);
        EXPECT_EQ(p_stEvent->ulKey, i);
        EXPECT_EQ(p_stEvent->ulCode, i + 100);
        EXPECT_EQ(fn_ulPopMouseEvent(), i);
    }
    EXPECT_EQ(fn_p_stPopKeyEvent(), nullptr) << "the twentieth was dropped";
    // An empty mouse ring answers 0 where the key ring answers null.
    EXPECT_EQ(fn_ulPopMouseEvent(), 0u);

    // Wrapping around the end keeps the order.
    for (uint32_t i = 1; i <= 30; ++i) {
        // Only one event is pending at a time, so thirty rounds carry both positions past the end
        // without filling the ring.
        fn_vPushMouseEvent(i);
        EXPECT_EQ(fn_ulPopMouseEvent(), i);
    }
}

TEST_F(GameCoreTest, ResetDropsPendingEventsWithoutTouchingTheWriter)
{
    fn_vPushMouseEvent(0x201);
    fn_vPushKeyEvent(13, 0x1C, 0);
    fn_vResetMouseEvents(true);
    fn_vFlushKeyEvents(true);
    EXPECT_EQ(fn_ulPopMouseEvent(), 0u);
    EXPECT_EQ(fn_p_stPopKeyEvent(), nullptr);
    // The window thread goes on writing where it was.
    fn_vPushMouseEvent(0x202);
    EXPECT_EQ(fn_ulPopMouseEvent(), 0x202u);
}

TEST_F(GameCoreTest, KeysReachTheMenusByState)
{
    struct Case {
        uint8_t ucState;
        tdstKeyEvent stEvent;
        const char* szEntry; // null: dropped
        int32_t lArg0;
        int32_t lArg1;
    };
    // The menu's Input call gets the keyboard code first, while EditKey gets the key or character
    // itself and then the character flag: 'a' with code 0x1E arrives as 'a', 1.
    const Case k_a_stCases[] = {
        {GAME_STATE_MENU, {0x0D, 0x1C, 0}, "Input", 0x1C, 0},
        {GAME_STATE_MENU, {0x0D, 0xEF, 0}, "Input", 0xEF, 0},   // Enter released
        {GAME_STATE_MENU, {'a', 0x1E, 1}, nullptr, 0, 0},       // characters only in edit boxes
        {GAME_STATE_EDITBOX, {'a', 0x1E, 1}, "EditKey", 'a', 1},
        {GAME_STATE_EDITBOX, {0x0D, 0xEF, 0}, nullptr, 0, 0},   // Enter released
        {GAME_STATE_EDITBOX, {0x25, 0xCB, 0}, "EditKey", 0x25, 0},
        {GAME_STATE_RACE, {0x0D, 0x1C, 0}, nullptr, 0, 0},
        {GAME_STATE_EDITBOX_ENTER, {'a', 0x1E, 1}, nullptr, 0, 0},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(static_cast<int>(stCase.ucState));
        g_a_stMenuCalls.clear();
        g_ucGameState = stCase.ucState;
        fn_vPushKeyEvent(stCase.stEvent.ulKey, stCase.stEvent.ulCode, stCase.stEvent.ulCharacter);
        fn_vDispatchKeyEvents();
        // Dropped events are consumed too, so a key pressed in one state cannot turn up in the
        // next.
        EXPECT_EQ(fn_p_stPopKeyEvent(), nullptr) << "every event is taken";
        if (!stCase.szEntry) {
            EXPECT_TRUE(g_a_stMenuCalls.empty());
            continue;
        }
        ASSERT_EQ(g_a_stMenuCalls.size(), 1u);
        EXPECT_EQ(g_a_stMenuCalls[0].szEntry, stCase.szEntry);
        EXPECT_EQ(g_a_stMenuCalls[0].a_lArgs[0], stCase.lArg0);
        EXPECT_EQ(g_a_stMenuCalls[0].a_lArgs[1], stCase.lArg1);
    }
}

TEST_F(GameCoreTest, ClicksReachTheMenusOnlyOnceAFrameWasShown)
{
    g_stMenuCursorPos.x = 0x10123; // 16-bit coordinates
    g_stMenuCursorPos.y = 200;
    g_ucGameState = GAME_STATE_MENU;
    // This click is lost, not held back: once the flag is set, three more pushes produce just two
    // calls.
    fn_vPushMouseEvent(0x201);
    fn_vDispatchMouseEvents();
    EXPECT_TRUE(g_a_stMenuCalls.empty()) << "no menu frame shown yet";

    g_bMenuFrameShown = true;
    // The values are Windows message numbers: 0x201 is left button down, 0x202 left button up.
    fn_vPushMouseEvent(0x201);
    fn_vPushMouseEvent(0x204); // right button: dropped
    fn_vPushMouseEvent(0x202);
    fn_vDispatchMouseEvents();
    ASSERT_EQ(g_a_stMenuCalls.size(), 2u);
    EXPECT_EQ(g_a_stMenuCalls[0].szEntry, "ButtonDown");
    // The event carries no position, so it comes from g_stMenuCursorPos, cut to its low 16 bits:
    // 0x10123 becomes 0x123.
    EXPECT_EQ(g_a_stMenuCalls[0].a_lArgs[0], 0x123);
    EXPECT_EQ(g_a_stMenuCalls[0].a_lArgs[1], 200);
    EXPECT_EQ(g_a_stMenuCalls[0].a_lArgs[2], 1);
    EXPECT_EQ(g_a_stMenuCalls[1].szEntry, "ButtonUp");

    g_a_stMenuCalls.clear();
    g_ucGameState = GAME_STATE_EDITBOX;
    // The frame flag is still set, so it is the edit box state alone that drops this click, and
    // the ring is emptied all the same.
    fn_vPushMouseEvent(0x201);
    fn_vDispatchMouseEvents();
    EXPECT_TRUE(g_a_stMenuCalls.empty());
    EXPECT_EQ(fn_ulPopMouseEvent(), 0u);
}
