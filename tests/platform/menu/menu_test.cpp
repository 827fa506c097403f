// Our menu engine library as the game uses it: settings block, request
// queues, the scripted session, the page, the memory manager's threads.
#include "menudll_fixture.h"
#include "tempdir.h"
#include "win32_kernel.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The helpers share little: the script file lives in the fixture's temp directory, and the rest
// goes straight to the library. A test sets the environment first, then starts a session, then
// runs frames, and takes the requests after a frame.
class MenuSessionTest : public MenuDllTest {
protected:
    // Runs one menu frame as the game's menu state does.
    static void fn_vFrame() { Menu_fn_vProcessGameToMenuRequests(); }

    // The reference leads to the library's own queue, so a write to lCount through it decides
    // whether the next post is accepted.
    static tdstMenuRequestQueue& fn_stQueue() { return *Menu_fn_pstGetMenuToGameRequestsQueue(); }

    // Copies the codes in posting order and then sets lCount to 0, which frees the places for new
    // posts. Taking empties the queue, so arguments of a request have to be checked before this
    // call, and a second call without a frame between gives an empty list.
    static std::vector<int32_t> fn_a_lTakeRequests()
    {
        std::vector<int32_t> a_lCodes;
        tdstMenuRequestQueue& stQueue = fn_stQueue();
        for (int32_t i = 0; i < stQueue.lCount; ++i)
            a_lCodes.push_back(stQueue.a_stRequests[i].lCode);
        stQueue.lCount = 0;
        return a_lCodes;
    }

    // The script reaches the library through an environment variable that holds its path, so this
    // has to come before fn_vStartSession, where a bad script is reported.
    void fn_vUseScript(const std::string& szScript)
    {
        std::string szPath = m_stTemp.write("menu.txt", szScript).string();
        setenv("DASHMOOR_MENU_SCRIPT", szPath.c_str(), 1);
    }

    // The engine status is set to 0 before the menus open. A non-zero status seen later therefore
    // comes from this session and is not left over from an earlier leave.
    static void fn_vStartSession(int32_t lStartPage = 0)
    {
        char szText[256] = "x";
        Zelt_fn_vSetZeltEngineStatus(0);
        InitGameMenu(szText, "", "DMRMenu.BME", "English", lStartPage);
    }

    // The library hands out the address of its block through the argument. A pointer that starts
    // as nullptr lets a test notice when nothing was filled in.
    static tdstMenuSettings* fn_p_stSettings()
    {
        tdstMenuSettings* p_stSettings = nullptr;
        Menu_fn_vGetMenuSettings(&p_stSettings);
        return p_stSettings;
    }

    // Held as a member because the environment variable carries only a path: the file has to exist
    // when a session starts, long after fn_vUseScript has returned.
    TempDir m_stTemp{"menu"};
};

// A caller may keep the settings pointer for good. It is taken before the first session and must
// still be right after start, frame and exit, with the -1 written through it untouched by all
// three.
TEST_F(MenuSessionTest, SettingsBlockKeepsItsAddress)
{
    tdstMenuSettings* p_stFirst = fn_p_stSettings();
    ASSERT_NE(p_stFirst, nullptr);
    p_stFirst->lChosenTrack = -1;
    fn_vStartSession();
    fn_vFrame();
    Menu_fn_vExit();
    EXPECT_EQ(fn_p_stSettings(), p_stFirst);
    EXPECT_EQ(p_stFirst->lChosenTrack, -1);
}

TEST_F(MenuSessionTest, ScriptDrivesASequenceOfRequestsAcrossSessions)
{
    // A post argument reads kind:offset=value. The int at 8 fills bytes 8 to 11, the shorts lie at
    // 12 and 14 and the byte at 16, so none overlaps another. A name or a text runs to the end of
    // the line, spaces included, and the \r before the last \n but two must not become part of
    // "laps 5".
    fn_vUseScript("# a single race, then quit\n"
                  "set ucGameKind 4\n"
                  "set lChosenCar 0\n"
                  "set lChosenTrack 1\n"
                  "set szPlayerName Racer Seven\n"
                  "wait 2\n"
                  "post 100007 int:8=2 short:12=1 short:14=3 byte:16=9\n"
                  "post 100001\n"
                  "leave\n"
                  "\n"
                  "await 100013\n"
                  "post 100224 text:8=laps 5\r\n"
                  "post 100002\n"
                  "leave\n");
    tdstMenuSettings* p_stSettings = fn_p_stSettings();
    // The script sets this field to 0. Starting from 5 shows that the script wrote the 0 and that
    // it was not there before.
    p_stSettings->lChosenCar = 5;
    fn_vStartSession(0);

    // The first frame runs the four set lines and enters "wait 2", which uses up this frame and
    // the next. The posts and the leave then come together in the third.
    fn_vFrame();
    EXPECT_EQ(p_stSettings->ucGameKind, 4);
    EXPECT_EQ(p_stSettings->lChosenCar, 0);
    EXPECT_EQ(p_stSettings->lChosenTrack, 1);
    EXPECT_STREQ(p_stSettings->szPlayerName, "Racer Seven");
    EXPECT_TRUE(fn_a_lTakeRequests().empty());
    fn_vFrame();
    EXPECT_TRUE(fn_a_lTakeRequests().empty()) << "still waiting";
    EXPECT_EQ(Zelt_fn_eGetZeltEngineStatus(), 0);

    fn_vFrame();
    ASSERT_EQ(fn_stQueue().lCount, 2);
    // This refers to a place inside the queue, not to a copy, so the arguments are read before
    // fn_a_lTakeRequests gives the place back.
    const tdstMenuRequest& stCar = fn_stQueue().a_stRequests[0];
    EXPECT_EQ(stCar.lCode, 100007);
    EXPECT_EQ(fn_lGetMenuRequestInt(stCar, 8), 2);
    EXPECT_EQ(fn_wGetMenuRequestShort(stCar, 12), 1);
    EXPECT_EQ(fn_wGetMenuRequestShort(stCar, 14), 3);
    EXPECT_EQ(fn_ucGetMenuRequestByte(stCar, 16), 9);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{100007, 100001}));
    EXPECT_NE(Zelt_fn_eGetZeltEngineStatus(), 0) << "leave status set";
    // A frame run after the leave must not go on to the await and the posts behind it. They belong
    // to the next session.
    fn_vFrame();
    EXPECT_TRUE(fn_a_lTakeRequests().empty()) << "nothing more in this session";
    Menu_fn_vExit();

    // Back from the race: the script goes on where it left.
    fn_vStartSession(1);
    fn_vFrame();
    EXPECT_TRUE(fn_a_lTakeRequests().empty()) << "awaiting the game's answer";
    tdstMenuRequest stAnswer{};
    stAnswer.lCode = 100013;
    // The answer is posted between two frames. The next frame takes it in, finds the await met and
    // runs on through both posts to the leave, so two requests appear at once.
    ASSERT_TRUE(Menu_fn_bAddGameToMenuRequest(&stAnswer));
    fn_vFrame();
    ASSERT_EQ(fn_stQueue().lCount, 2);
    char szText[64];
    fn_vGetMenuRequestText(fn_stQueue().a_stRequests[0], 8, szText, sizeof(szText));
    EXPECT_STREQ(szText, "laps 5");
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{100224, 100002}));
    EXPECT_NE(Zelt_fn_eGetZeltEngineStatus(), 0);
}

// The game calls the menus off for a network race (100001): they answer
// with the race request and leave by themselves; a script that awaited the
// call goes on only back from the race.
TEST_F(MenuSessionTest, TheGamesCallForTheRaceLeavesTheMenus)
{
    fn_vUseScript("await 100001\npost 100002\nleave\n");
    fn_vStartSession(0);
    // This frame brings the script to its await before the call exists, so the call finds a script
    // that is already waiting for it.
    fn_vFrame();
    EXPECT_EQ(Zelt_fn_eGetZeltEngineStatus(), 0);
    tdstMenuRequest stCall{};
    stCall.lCode = 100001;
    ASSERT_TRUE(Menu_fn_bAddGameToMenuRequest(&stCall));
    fn_vFrame();
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{100001})) << "the race, not the script's quit";
    EXPECT_NE(Zelt_fn_eGetZeltEngineStatus(), 0);
    // The call has been answered once. A further frame in the same session must neither repeat
    // 100001 nor let the script post its 100002.
    fn_vFrame();
    EXPECT_TRUE(fn_a_lTakeRequests().empty());
    Menu_fn_vExit();

    fn_vStartSession(1);
    // Nobody posts 100001 in this session. The quit in its first frame shows that the call taken
    // in during the session before still meets the await.
    fn_vFrame();
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{100002})) << "back from the race the script quits";
    Menu_fn_vExit();

    // Without a script the same.
    unsetenv("DASHMOOR_MENU_SCRIPT");
    fn_vStartSession(0);
    fn_vFrame();
    ASSERT_TRUE(Menu_fn_bAddGameToMenuRequest(&stCall));
    fn_vFrame();
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{100001}));
    EXPECT_NE(Zelt_fn_eGetZeltEngineStatus(), 0);
    Menu_fn_vExit();
}

// The limit is counted from the start of the session, and the variable is looked at there too, so
// each part sets the variable before it starts a session and moves the clock after.
TEST_F(MenuSessionTest, TheMenusQuitOnlyWhenATimeLimitIsAskedFor)
{
    // Unset: a player's menus wait for the player however long it takes.
    unsetenv("DASHMOOR_MENU_TIME_LIMIT");
    // With the manual clock an hour passes in no time: 3600 * 1000 is 3,600,000 milliseconds,
    // added in one step.
    w32::fn_vUseManualClock(0);
    fn_vStartSession();
    w32::fn_vAdvanceManualClock(3600u * 1000);
    fn_vFrame();
    EXPECT_EQ(Zelt_fn_eGetZeltEngineStatus(), 0) << "no limit unless asked";
    EXPECT_TRUE(fn_a_lTakeRequests().empty());
    Menu_fn_vExit();

    // A value that is not a time is reported and gives no limit either.
    setenv("DASHMOOR_MENU_TIME_LIMIT", "soon", 1);
    // The capture covers the session start alone, so the complaint about "soon" has to be made
    // there and not in a later frame.
    testing::internal::CaptureStderr();
    fn_vStartSession();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DASHMOOR_MENU_TIME_LIMIT=soon"), std::string::npos);
    w32::fn_vAdvanceManualClock(3600u * 1000);
    fn_vFrame();
    EXPECT_EQ(Zelt_fn_eGetZeltEngineStatus(), 0);
    Menu_fn_vExit();

    setenv("DASHMOOR_MENU_TIME_LIMIT", "30000", 1);
    // The clock wraps after 0x1000, that is 4096 ms. After 29999 ms it reads 25903, less than at
    // the start, so only the unsigned difference between now and the start gives the time passed.
    w32::fn_vUseManualClock(0xFFFFF000u); // the limit runs across the clock's wrap
    fn_vStartSession();
    w32::fn_vAdvanceManualClock(29999);
    fn_vFrame();
    EXPECT_EQ(Zelt_fn_eGetZeltEngineStatus(), 0);
    EXPECT_TRUE(fn_a_lTakeRequests().empty());
    // This one millisecond makes the 30000 full: the limit counts as reached at equality, not
    // first when it is exceeded.
    w32::fn_vAdvanceManualClock(1);
    fn_vFrame();
    EXPECT_NE(Zelt_fn_eGetZeltEngineStatus(), 0) << "the limit asked for";
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{100002}));
    Menu_fn_vExit();

    // Zero is a real limit, unlike an unset variable. It is already reached in the first frame,
    // with the clock standing still.
    setenv("DASHMOOR_MENU_TIME_LIMIT", "0", 1);
    fn_vStartSession();
    fn_vFrame();
    EXPECT_NE(Zelt_fn_eGetZeltEngineStatus(), 0);
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{100002}));
    // The limit is still reached in this frame, so the quit request has to be remembered as sent
    // or it would be posted again.
    fn_vFrame();
    EXPECT_TRUE(fn_a_lTakeRequests().empty()) << "one quit request only";
}

TEST_F(MenuSessionTest, BadScriptIsReportedAndTheSessionRunsWithoutIt)
{
    // szReport is searched for within the captured output, so it may be just the beginning of a
    // message, as "key needs up" is.
    struct Case { const char* szScript; const char* szReport; };
    const Case a_stCases[] = {
        {"wait 1\njump 3\n", "line 2: unknown command \"jump\""},
        {"set lNoSuchField 1\n", "line 1: no settings field \"lNoSuchField\""},
        {"set ucGameKind 300\n", "line 1: bad value for ucGameKind"},
        {"post 100001 int:262=1\n", "line 1: argument \"int:262=1\" lies outside"},
        {"post 100001 int:8=x\n", "line 1: argument \"int:8=x\" has a bad kind or value"},
        {"wait\n", "line 1: wait needs a number"},
        {"leave now\n", "line 1: unexpected \"now\""},
        {"key sideways\n", "line 1: key needs up, down, left, right, enter or escape"},
        {"key\n", "line 1: key needs up"},
        {"click 640 10\n", "line 1: click needs a number"},
        {"click 10\n", "line 1: click needs a number"},
    };
    for (const Case& stCase : a_stCases) {
        // Called by hand so that each case begins from the fixture's starting state. No TearDown
        // runs in between, so SetUp has to bear being repeated.
        SetUp();
        fn_vUseScript(stCase.szScript);
        // A limit of 0 makes the first frame post 100002. With that as the sole request, the
        // session is shown to run while no line of the rejected script has posted anything.
        setenv("DASHMOOR_MENU_TIME_LIMIT", "0", 1);
        testing::internal::CaptureStderr();
        fn_vStartSession();
        std::string szReport = testing::internal::GetCapturedStderr();
        EXPECT_NE(szReport.find(stCase.szReport), std::string::npos) << szReport;
        fn_vFrame();
        EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{100002})) << stCase.szScript;
    }
}

TEST_F(MenuSessionTest, MissingScriptFileIsReported)
{
    // The file is never written, just named. setenv copies its strings, so the temporary path may
    // go at the end of the statement.
    setenv("DASHMOOR_MENU_SCRIPT", (m_stTemp / "absent.txt").string().c_str(), 1);
    testing::internal::CaptureStderr();
    fn_vStartSession();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absent.txt"), std::string::npos);
}

TEST_F(MenuSessionTest, GameToMenuPostsFromASecondThreadAllArrive)
{
    // The script awaits every post in turn: one lost, or two taken in out of
    // their order, and it never reaches its answer.
    constexpr int32_t k_lPosts = 500;
    std::string szScript;
    for (int32_t i = 1; i <= k_lPosts; ++i)
        szScript += "await " + std::to_string(1000 + i) + "\n";
    fn_vUseScript(szScript + "post 777\nleave\n");
    fn_vStartSession();
    // Written by the posting thread and read by the loop below, hence atomic. The thread uses it
    // by reference and must be joined before it goes out of scope.
    std::atomic<bool> bDone{false};
    std::thread stPoster([&] {
        for (int32_t i = 1; i <= k_lPosts; ++i) {
            tdstMenuRequest stRequest{};
            stRequest.lCode = 1000 + i;
            while (!Menu_fn_bAddGameToMenuRequest(&stRequest))
                std::this_thread::yield(); // full: the menus take them in each frame
        }
        bDone = true;
    });
    // Frames until the answer, and a few after the last post at most.
    int32_t lFramesAfterDone = 0;
    // The loop ends with the answer or after five frames that follow the last post. A frame
    // empties the queue, so five are ample, and a lost post shows as a failed check below instead
    // of an endless loop.
    while (fn_stQueue().lCount == 0 && lFramesAfterDone < 5) {
        if (bDone)
            ++lFramesAfterDone;
        fn_vFrame();
    }
    // The answer can appear after the last post is accepted but before bDone is set, so the flag
    // is checked only after the join. A std::thread destroyed while still joinable would end the
    // program.
    stPoster.join();
    EXPECT_TRUE(bDone);
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{777}));
}

TEST_F(MenuSessionTest, AnAwaitSeesRequestsTakenInBeforeItRuns)
{
    // Both awaited codes come in one frame, the second before its await
    // runs; a code never posted keeps the script waiting.
    fn_vUseScript("await 5\nawait 6\npost 10\nawait 7\npost 11\nleave\n");
    fn_vStartSession();
    // Nothing awaits 4 and 9, and they must be passed over: the first await goes past 4 to 5, the
    // second past 9 to 6. Then 10 is posted and the await for 7 finds nothing.
    for (int32_t lCode : {4, 5, 9, 6}) {
        tdstMenuRequest stRequest{};
        stRequest.lCode = lCode;
        ASSERT_TRUE(Menu_fn_bAddGameToMenuRequest(&stRequest));
    }
    fn_vFrame();
    // The second frame shows that the script stays at its third await: 10 is not posted again and
    // 11 does not come.
    fn_vFrame();
    EXPECT_EQ((fn_a_lTakeRequests()), (std::vector<int32_t>{10}));
}

TEST_F(MenuSessionTest, QueuesHoldThirtyRequests)
{
    tdstMenuRequest stRequest{};
    stRequest.lCode = 100203;
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Menu_fn_bAddMenuToGameRequest(&stRequest)) << i;
    // The thirty-first post is refused with false and leaves the count at 30, so no earlier
    // request is lost or overwritten.
    EXPECT_FALSE(Menu_fn_bAddMenuToGameRequest(&stRequest));
    EXPECT_EQ(fn_stQueue().lCount, 30);
    EXPECT_FALSE(Menu_fn_bAddMenuToGameRequest(nullptr));

    // The queue towards the game is still full here. Thirty more posts in the other direction
    // succeed only because the two queues do not share their places.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Menu_fn_bAddGameToMenuRequest(&stRequest)) << i;
    EXPECT_FALSE(Menu_fn_bAddGameToMenuRequest(&stRequest));
    fn_vFrame();
    EXPECT_TRUE(Menu_fn_bAddGameToMenuRequest(&stRequest)) << "a frame empties it";

    // A count the game spoilt is not trusted.
    fn_stQueue().lCount = 1000;
    // Appending at a count of 1000 would write far outside the thirty places, so the count has to
    // be checked for range before it is used as an index.
    EXPECT_FALSE(Menu_fn_bAddMenuToGameRequest(&stRequest));
}

TEST_F(MenuSessionTest, PreparedPageCoversTheWholeBuffer)
{
    fn_vStartSession(4);
    auto* p_uwPage = reinterpret_cast<uint16_t*>(Zelt_fn_lGetZeltEngineRenderBufferAdr());
    ASSERT_NE(p_uwPage, nullptr);
    // Two bytes per pixel, so this sets each one to 0xFFFF as a mark for "not drawn". The check
    // works as long as the page itself draws nothing in that colour.
    std::memset(p_uwPage, 0xFF, k_lMenuPageWidth * k_lMenuPageHeight * 2);
    Menu_PreparePage();
    const uint16_t uwBackground = p_uwPage[0];
    int lOther = 0;
    // The ASSERT stops at the first pixel left over, so a page that was not drawn at all gives one
    // failure with its index. The sum counts the pixels that differ from the first one, which
    // stands for the background.
    for (int i = 0; i < k_lMenuPageWidth * k_lMenuPageHeight; ++i) {
        ASSERT_NE(p_uwPage[i], 0xFFFF) << i;
        lOther += p_uwPage[i] != uwBackground;
    }
    EXPECT_GT(lOther, 0) << "the page shows something";
    EXPECT_EQ(Zelt_fn_usGetZeltEngineRenderBuffer(0), uwBackground);
    // The address was fetched before the page was drawn. Drawing must fill that same buffer and
    // not change to another.
    EXPECT_EQ(Zelt_fn_lGetZeltEngineRenderBufferAdr(), reinterpret_cast<intptr_t>(p_uwPage));
}

TEST_F(MenuSessionTest, PageStackRoundTrips)
{
    unsigned char a_ucSaved[k_lMenuPageStackSize];
    // The cast keeps the low byte, so the values wrap: 37 * 7 is 259 and becomes 3. Neighbouring
    // bytes differ, which would show a copy shifted by one.
    for (int i = 0; i < k_lMenuPageStackSize; ++i)
        a_ucSaved[i] = static_cast<unsigned char>(i * 7);
    Zelt_fn_vSetZeltEnginePageStack(a_ucSaved);
    Zelt_fn_vSetZeltEnginePageStackPointer(12);
    EXPECT_EQ(std::memcmp(Zelt_fn_lpGetZeltEnginePageStack(), a_ucSaved, sizeof(a_ucSaved)), 0);
    EXPECT_EQ(Zelt_fn_lGetZeltEnginePageStackPointer(), 12);
    // A refused position leaves the old one standing. It is not cut down to the largest allowed,
    // so 12 has to come back.
    Zelt_fn_vSetZeltEnginePageStackPointer(5000);
    EXPECT_EQ(Zelt_fn_lGetZeltEnginePageStackPointer(), 12) << "a position past the stack is refused";
}

TEST_F(MenuSessionTest, EditBoxTakesKeysUntilReturn)
{
    // Only one frame is run, so the script stays in "wait 5" and never gets to endedit. The box is
    // closed below by the Return key alone.
    fn_vUseScript("edit 3 AB\nwait 5\nendedit\n");
    fn_vStartSession();
    // The script runs in frames and not during the session start, so there is no box yet.
    EXPECT_EQ(Menu_fn_pstGetEditBox(), nullptr);
    fn_vFrame();
    tdstMenuEditBox* p_stBox = Menu_fn_pstGetEditBox();
    ASSERT_NE(p_stBox, nullptr);
    EXPECT_EQ(p_stBox->lId, 3);
    // The second argument tells characters from other keys. From "AB", C gives "ABC", 8
    // (backspace) takes it off again, and D gives "ABD". 0x25 would be a percent sign as a
    // character, but with 0 behind it, it adds nothing.
    Menu_fn_vProcessKeyInEditBox('C', 1);
    Menu_fn_vProcessKeyInEditBox(8, 1);
    Menu_fn_vProcessKeyInEditBox('D', 1);
    Menu_fn_vProcessKeyInEditBox(0x25, 0); // a key that is no character
    EXPECT_STREQ(p_stBox->szText, "ABD");
    // More characters than the box can hold. The text must stop growing one short of the buffer's
    // size, which leaves room for the closing zero.
    for (int i = 0; i < 300; ++i)
        Menu_fn_vProcessKeyInEditBox('x', 1);
    EXPECT_EQ(std::strlen(p_stBox->szText), static_cast<size_t>(k_lMenuEditBoxTextSize - 1));
    Menu_fn_vProcessKeyInEditBox(0x0D, 0);
    EXPECT_EQ(Menu_fn_pstGetEditBox(), nullptr);
}

TEST_F(MenuSessionTest, ObjectInstancesChangeByArea)
{
    // The pair is ordered: asking again for 2 and 9 gives the same object, while 9 and 2 give
    // another.
    void* p_vObject = Menu_fn_pFindObjectInArea(2, 9);
    ASSERT_NE(p_vObject, nullptr);
    EXPECT_EQ(Menu_fn_pFindObjectInArea(2, 9), p_vObject);
    EXPECT_NE(Menu_fn_pFindObjectInArea(9, 2), p_vObject);
    Menu_fn_vChangeCurrentInstance(p_vObject, 4);
    // A valid address that the library never handed out. It has to be recognised as foreign before
    // anything is written through it, which the unchanged 0 shows.
    int lNotAnObject = 0;
    Menu_fn_vChangeCurrentInstance(&lNotAnObject, 4); // ignored
    EXPECT_EQ(lNotAnObject, 0);
}

TEST_F(MenuSessionTest, RunTimeBitmapsStopAtTheirCount)
{
    // Room for two gives the indices 0 and 1, and the third name gets -1. After the delete even
    // the name that had index 0 is turned away.
    ASSERT_TRUE(Menu_fn_bAllocRunTimeIncludedBitmaps(2));
    EXPECT_EQ(Menu_fn_lIncludeRunTimeBitmap("a.img"), 0);
    EXPECT_EQ(Menu_fn_lIncludeRunTimeBitmap("b.img"), 1);
    EXPECT_EQ(Menu_fn_lIncludeRunTimeBitmap("c.img"), -1);
    Menu_fn_vDeleteRunTimeIncludedBitmaps();
    EXPECT_EQ(Menu_fn_lIncludeRunTimeBitmap("a.img"), -1);
}

TEST_F(MenuSessionTest, MemoryManagerServesTwoThreadsAtOnce)
{
    fn_vInitMemoryManager(nullptr);
    fn_vInitGameMemoryBlock(1, 0);
    const uint8_t ucOther = Mmg_fn_ucGiveChannelId(0xFFFF, 1);
    // Ties the second channel to block 1 of "Q7r". The manager and the block have to be set up
    // before a channel can be pointed there.
    Mmg_fn_vSetModeForModule("Q7r", 1, ucOther);
    // An ASSERT in here leaves the lambda and not the test, which is allowed because the lambda
    // returns nothing.
    auto fn_vChurn = [](uint8_t ucChannel) {
        for (int i = 0; i < 2000; ++i) {
            // The sizes run from 64 to 127, so the change to 200 below makes the block grow each
            // time.
            void* p_vBlock = fn_p_vGenAlloc(64 + i % 64, ucChannel);
            ASSERT_NE(p_vBlock, nullptr);
            p_vBlock = fn_p_vGenRealloc(p_vBlock, 200, ucChannel);
            ASSERT_NE(p_vBlock, nullptr);
            fn_vGenFree(p_vBlock, ucChannel);
        }
    };
    std::thread stOther(fn_vChurn, ucOther);
    fn_vChurn(g_ucQ7rChannel);
    stOther.join();
    EXPECT_EQ(Erm_fn_uwCheckErrorForModule("Mmg", 0), 0);
    // Everything went back: block 1 holds its whole size again.
    const uint32_t ulWhole = static_cast<uint32_t>(fn_ulGameMemoryBlockSize(1));
    // A request for the full size can only be met when each piece has been freed and the free
    // space has been joined into one again.
    void* p_vWhole = fn_p_vGenAlloc(ulWhole, ucOther);
    EXPECT_NE(p_vWhole, nullptr);
}

TEST_F(MenuSessionTest, ModulesAllocateFromTheirOwnBlocks)
{
    fn_vInitMemoryManager(nullptr);
    Erm_fn_vInitErrMsgForModule("Net");
    Mmg_fn_vInitMmgForModule("Net");
    Mmg_fn_vInitBlockForModule("Net", 0, 1024);
    // Points the channel that "Q7r" uses at block 0 of "Net". Of its 1024 bytes the first request
    // takes 1000, which leaves at most 24 and makes the request for 100 fail.
    Mmg_fn_vSetModeAlloc4ChForModule("Net", g_ucQ7rChannel, 0);
    EXPECT_NE(fn_p_vGenAlloc(1000, g_ucQ7rChannel), nullptr);
    EXPECT_EQ(fn_p_vGenAlloc(100, g_ucQ7rChannel), nullptr) << "Net's block is full";
    EXPECT_NE(Erm_fn_uwCheckErrorForModule("Mmg", 0), 0);
    // The failed request has left an error standing. It is cleared so that the checks further down
    // see only what happens after this.
    Erm_fn_vClearLastErrorForModule(0);

    // Naming "Q7r" again switches the channel back; its block 0 is untouched.
    fn_vSetGameMemoryMode();
    // 4096 bytes are more than the whole block of "Net", so they can only come from the game's own
    // block.
    EXPECT_NE(fn_p_vAlloc(4096), nullptr);
    EXPECT_EQ(Erm_fn_uwCheckErrorForModule("Q7r", 0), 0);
    // The 1000 bytes are still allocated in this block. Deleting it with them inside must not
    // count as an error.
    Mmg_fn_vDeleteBlockForModule("Net", 0);
    EXPECT_EQ(Erm_fn_uwCheckErrorForModule("Mmg", 0), 0);
}

// Everything of the library the game can observe, without changing it.
struct tdstMenuView {
    // The bytes are copied and not pointed to, since the block stays at its address and a pointer
    // would show the present state in both views.
    std::vector<uint8_t> a_ucSettings;
    int32_t lMenuToGame;
    int32_t lStatus, bMouseActive, lPage;
    uint8_t ucRgbFormat;
    int32_t bMmgErrorsKnown, bBlockInUse;
    uint16_t uwLastError;
};

tdstMenuView fn_stMenuView()
{
    tdstMenuView st{};
    tdstMenuSettings* p_stSettings = nullptr;
    Menu_fn_vGetMenuSettings(&p_stSettings);
    const auto* p_ucSettings = reinterpret_cast<const uint8_t*>(p_stSettings);
    // Takes the block as raw bytes, so a field added to the settings later is compared without a
    // change here.
    st.a_ucSettings.assign(p_ucSettings, p_ucSettings + sizeof(tdstMenuSettings));
    st.lMenuToGame = Menu_fn_pstGetMenuToGameRequestsQueue()->lCount;
    st.lStatus = Zelt_fn_eGetZeltEngineStatus();
    st.bMouseActive = Zelt_fn_bGetZeltMouseActive();
    st.lPage = Menu_fn_lGetPageID();
    st.ucRgbFormat = TDE_fn_ucGetRBGFormat();
    st.bMmgErrorsKnown = Erm_fn_bIsModuleInitialized("Mmg");
    st.bBlockInUse = Mmg_fn_bBlockIsInUseForModule("Q7r", 0);
    st.uwLastError = Erm_fn_uwCheckErrorForModule("Mmg", 0);
    return st;
}

TEST_F(MenuSessionTest, InitAfterShutdownEqualsFirstInit)
{
    // A scenario that leaves a session, requests, memory, errors and a
    // script half run behind; the same script must start over afterwards.
    fn_vUseScript("post 100005\nleave\npost 100006\nleave\n");
    const tdstMenuView stFirst = fn_stMenuView();
    // Run once now and once after the new init. The script would give 100006 in a second session,
    // so 100005 the second time proves that it began again at its first line.
    const auto fn_a_lFirstSession = [this] {
        fn_vStartSession(0);
        fn_vFrame();
        std::vector<int32_t> a_lCodes = fn_a_lTakeRequests();
        Menu_fn_vExit();
        return a_lCodes;
    };
    const std::vector<int32_t> a_lFirst = fn_a_lFirstSession();
    ASSERT_EQ(a_lFirst, (std::vector<int32_t>{100005}));

    fn_p_stSettings()->lChosenTrack = 3;
    fn_vStartSession(2);
    tdstMenuRequest stRequest{};
    stRequest.lCode = 100042;
    ASSERT_TRUE(Menu_fn_bAddMenuToGameRequest(&stRequest));
    ASSERT_TRUE(Menu_fn_bAddGameToMenuRequest(&stRequest));
    Zelt_fn_vSetZeltEngineStatus(2);
    Zelt_fn_vSetZeltMouseActive(0);
    TDE_fn_vSetRBGFormat(1);
    ASSERT_TRUE(Menu_fn_bAllocRunTimeIncludedBitmaps(2));
    EXPECT_EQ(Menu_fn_lIncludeRunTimeBitmap("a.bmp"), 0);
    fn_vInitMemoryManager(nullptr);
    EXPECT_NE(fn_p_vAlloc(4096), nullptr); // left allocated: shutdown gives it back
    Mmg_fn_vInitBlockForModule("Nobody", 0, 16);  // an unknown module: an error left standing
    // These checks show that the scenario really moved the state away from the first view. Without
    // them the equalities after the init could hold for a library that resets nothing.
    const tdstMenuView stLeft = fn_stMenuView();
    EXPECT_NE(stLeft.a_ucSettings, stFirst.a_ucSettings);
    EXPECT_NE(stLeft.lMenuToGame, stFirst.lMenuToGame);
    EXPECT_NE(stLeft.bBlockInUse, stFirst.bBlockInUse);
    EXPECT_NE(stLeft.uwLastError, stFirst.uwLastError);

    // The order matters: shut down, init, then bind the entry points again from the same handle
    // before the next call into the library.
    m_pfnShutdown();
    m_pfnInit();
    fn_vBindMenuEngine(m_hMenu);

    const tdstMenuView stAgain = fn_stMenuView();
    EXPECT_EQ(stAgain.a_ucSettings, stFirst.a_ucSettings);
    EXPECT_EQ(stAgain.lMenuToGame, stFirst.lMenuToGame);
    EXPECT_EQ(stAgain.lStatus, stFirst.lStatus);
    EXPECT_EQ(stAgain.bMouseActive, stFirst.bMouseActive);
    EXPECT_EQ(stAgain.lPage, stFirst.lPage);
    EXPECT_EQ(stAgain.ucRgbFormat, stFirst.ucRgbFormat);
    EXPECT_EQ(stAgain.bMmgErrorsKnown, stFirst.bMmgErrorsKnown);
    EXPECT_EQ(stAgain.bBlockInUse, stFirst.bBlockInUse);
    EXPECT_EQ(stAgain.uwLastError, stFirst.uwLastError);
    // One of the two bitmap places was still free before the shutdown, so -1 shows that the room
    // itself is gone and not just used up.
    EXPECT_EQ(Menu_fn_lIncludeRunTimeBitmap("b.bmp"), -1) << "no bitmap room after init";
    EXPECT_EQ(fn_a_lFirstSession(), a_lFirst) << "the script starts over";
}

} // namespace
