/*
 * Writes to numbered log channels and reads back the files they leave in a "Log" folder. The tests
 * open a channel, write through the various line writers, close or disable it, and then compare
 * the file, mostly through texts(), which also checks the running line counters. Channel state and
 * counters belong to the whole process, so they outlive a single test; the fixture therefore
 * disables the channels before and after each one. A file is closed before its lines are read, so
 * that they have been written out.
 */
#include "netlog.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "netlib_internal.h"
#include "tarray.h"
#include "tempdir.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in its own current directory, where "Log" is made.
class NetLog : public ::testing::Test {
protected:
    // The old directory is saved before the change, since TearDown has to return to it.
    void SetUp() override
    {
        m_oldDir = fs::current_path();
        fs::current_path(m_dir.path());
        fn_vCloseAll();
    }
    // Files are closed and the directory is left while m_dir still exists; it is destroyed only
    // after TearDown. The real clock comes back first, so a manual one cannot carry over into the
    // next test.
    void TearDown() override
    {
        w32::fn_vUseRealClock();
        fn_vCloseAll();
        fs::current_path(m_oldDir);
    }
    // No channel stays on or holds a file of another test's folder.
    static void fn_vCloseAll()
    {
        for (int32_t lChannel = 0; lChannel < NETLIB_LOG_CHANNELS; ++lChannel) NetLib_vLogDisableChannel(lChannel);
    }
    fs::path file(const std::string& szName) const { return m_dir / "Log" / szName; }
    // The texts after "counter,ticks>", checking the counters run on by one
    // from the first line's (a channel's counter lives as long as the
    // program: from 0 when no test before wrote to the channel).
    std::vector<std::string> texts(const std::string& szName, long lFirst = -1) const
    {
        std::vector<std::string> a_szTexts;
        // atol stops at the comma, so a file beginning "7,500>one" makes 7 the first number
        // expected. An empty file gives 0 and no texts.
        if (lFirst < 0) lFirst = std::atol(fn_szReadWholeFile(file(szName)).c_str());
        const std::string szAll = fn_szReadWholeFile(file(szName));
        size_t ulStart = 0;
        while (ulStart < szAll.size()) {
            const size_t ulEnd = szAll.find('\n', ulStart);
            // For a last line without a newline ulEnd is npos, and substr clips the huge length to
            // what is left.
            const std::string szLine = szAll.substr(ulStart, ulEnd - ulStart);
            const size_t ulComma = szLine.find(','), ulMark = szLine.find('>');
            // EXPECT, because ASSERT does not compile in a function that returns a value. Without
            // a mark, ulMark + 1 wraps to 0 and the whole line is kept as the text.
            EXPECT_NE(ulMark, std::string::npos) << szLine;
            // The vector's size is the number of lines already read: with lFirst 3, the third line
            // must carry 5.
            EXPECT_EQ(szLine.substr(0, ulComma), std::to_string(lFirst + long(a_szTexts.size()))) << szLine;
            a_szTexts.push_back(szLine.substr(ulMark + 1));
            if (ulEnd == std::string::npos)
                break;
            ulStart = ulEnd + 1;
        }
        return a_szTexts;
    }

    TempDir m_dir{"netlog"};
    fs::path m_oldDir;
};

TEST_F(NetLog, DisabledChannelsWriteNothingAndLeaveTheCounterAtZero)
{
    NetLib_vLogText(4, "hidden");
    NetLib_vLogPrintf(4, "%d", 5);
    NetLib_vLogHexDump(4, "bytes", "ab", 2);
    EXPECT_FALSE(fs::exists(m_dir / "Log"));
    NetLib_vLogOpenChannel(4);
    NetLib_vLogText(4, "first");
    NetLib_vLogCloseChannel(4);
    // The explicit 0 demands that the hidden lines took no numbers. It holds only while no earlier
    // test in the process has written to channel 4, so new tests on that channel belong below this
    // one.
    EXPECT_EQ(texts("L0UDP.log", 0), std::vector<std::string>{"first"});
}

TEST_F(NetLog, LinesCarryTheirNumberAndTheTickCount)
{
    w32::fn_vUseManualClock(123456);
    NetLib_vLogOpenChannel(6);
    NetLib_vLogText(6, "a");
    w32::fn_vAdvanceManualClock(10);
    NetLib_vLogText(6, "b");
    NetLib_vLogDisableChannel(6);
    // The whole file is compared, counter included, so channel 6 must stay unused by other tests.
    // The second tick is 123456 + 10.
    EXPECT_EQ(fn_szReadWholeFile(file("NetL1.log")), "0,123456>a\n1,123466>b\n");
}

TEST_F(NetLog, WritersFormatTheirLines)
{
    NetLib_vLogOpenChannel(16);
    // 0x0a checks that a byte below 16 keeps its leading zero, and 0xff that the digits are lower
    // case.
    const uint8_t a_ucBytes[] = {0x0a, 0xff, 0x10};
    NetLib_vLogPrintf(16, "car %s has the id %i", "Raven", 7);
    NetLib_vLogText(16, "plain");
    NetLib_vLogTextLong(16, "a", -5);
    NetLib_vLogTwoTextLongs(16, "a", 1, "b", 2);
    NetLib_vLogThreeTextLongs(16, "a", 1, "b", 2, "c", 3);
    NetLib_vLogFourTextLongs(16, "a", 1, "b", 2, "c", 3, "d", 4);
    NetLib_vLogTwoTexts(16, "ab", "cd");
    NetLib_vLogThreeTexts(16, "ab", "cd", "ef");
    NetLib_vLogTextLongText(16, "a", 9, "z");
    NetLib_vLogTwoTextsLong(16, "ab", "cd", 42);
    NetLib_vLogHexDump(16, "data", a_ucBytes, 3);
    NetLib_vLogDisableChannel(16);
    const std::vector<std::string> a_szExpected = {
        "car Raven has the id 7",
        "plain",
        "a : -5",
        "a : 1  b : 2",
        "a : 1  b : 2  c : 3",
        "a : 1  b : 2  c : 3  d : 4",
        "abcd",
        "abcdef",
        "a : 9  z",
        "abcd : 42",
        "data : 0aff10",
    };
    EXPECT_EQ(texts("User 1.log"), a_szExpected);
}

TEST_F(NetLog, LongLinesAreBounded)
{
    NetLib_vLogOpenChannel(17);
    const std::vector<uint8_t> a_ucBytes(1000, 0xab);
    NetLib_vLogHexDump(17, "x", a_ucBytes.data(), (long)a_ucBytes.size());
    const std::string szLong(5000, 'q');
    NetLib_vLogPrintf(17, "%s", szLong.c_str());
    NetLib_vLogText(17, szLong.c_str());
    NetLib_vLogDisableChannel(17);
    const std::vector<std::string> a_szTexts = texts("User 2.log");
    // ASSERT, since the checks below index three lines.
    ASSERT_EQ(a_szTexts.size(), 3u);
    // Bytes are appended while the line is at most 600 characters: 299 of them.
    std::string szHex;
    for (int i = 0; i < 299; ++i)
        szHex += "ab";
    // "x : " is 4 characters and each byte adds 2. After 298 bytes the text is exactly 600 long,
    // so one more byte goes in; at 602 the dump stops.
    EXPECT_EQ(a_szTexts[0], "x : " + szHex);
    // Both writers cut the 5000 characters to 1023, counted without the number and ticks in front.
    EXPECT_EQ(a_szTexts[1], std::string(1023, 'q'));
    EXPECT_EQ(a_szTexts[2], std::string(1023, 'q'));
}

TEST_F(NetLog, ClosedChannelsStayEnabledAndDisabledOnesStop)
{
    NetLib_vLogOpenChannel(7);
    NetLib_vLogText(7, "one");
    NetLib_vLogCloseChannel(7);
    NetLib_vLogText(7, "two");   // opens and closes the file for the line
    NetLib_vLogDisableChannel(7);
    NetLib_vLogText(7, "three");
    NetLib_vLogWriteLine(7, "raw");   // the writing step itself ignores the switch
    // texts() wants consecutive numbers, so this also shows that the dropped "three" used none:
    // "raw" directly follows "two".
    EXPECT_EQ(texts("L0Serial.log"), (std::vector<std::string>{"one", "two", "raw"}));
    // Reopening appends and keeps counting.
    NetLib_vLogOpenChannel(7);
    NetLib_vLogText(7, "four");
    NetLib_vLogCloseChannel(7);
    EXPECT_EQ(texts("L0Serial.log"), (std::vector<std::string>{"one", "two", "raw", "four"}));
}

TEST_F(NetLog, TruncateEmptiesTheFileWhetherOrNotTheChannelIsOn)
{
    NetLib_vLogTruncate(4);   // disabled, no folder yet
    // ASSERT, because file_size throws when the file is missing.
    ASSERT_TRUE(fs::exists(file("L0UDP.log")));
    EXPECT_EQ(fs::file_size(file("L0UDP.log")), 0u);

    NetLib_vLogOpenChannel(4);
    NetLib_vLogText(4, "old");
    NetLib_vLogCloseChannel(4);   // written out, so its counter can be read
    // stoul stops at the comma and yields the number of "old", which depends on what earlier tests
    // wrote to the channel.
    const unsigned long ulOld = std::stoul(fn_szReadWholeFile(file("L0UDP.log")));
    NetLib_vLogOpenChannel(4);
    NetLib_vLogTruncate(4);   // the open file is replaced by the emptied one
    EXPECT_EQ(fs::file_size(file("L0UDP.log")), 0u);
    // Written without reopening: truncating leaves the channel on.
    NetLib_vLogText(4, "new");
    NetLib_vLogDisableChannel(4);
    // The counter runs on across the truncation.
    const std::string szAll = fn_szReadWholeFile(file("L0UDP.log"));
    EXPECT_EQ(std::stoul(szAll), ulOld + 1);
    // Comparing from the mark on skips the tick count, and the exact ending shows that "old" is
    // gone.
    EXPECT_EQ(szAll.substr(szAll.find('>')), ">new\n");
}

TEST_F(NetLog, ThreadsWriteWholeLinesWithExactCounters)
{
    NetLib_vLogOpenChannel(11);
    constexpr int k_lLines = 200;
    auto writer = [](const char* szText) {
        for (int i = 0; i < k_lLines; ++i)
            NetLib_vLogTextLong(11, szText, i);
    };
    std::thread stFirst(writer, "serial"), stSecond(writer, "game");
    // Both writers must have finished before the channel is disabled, or their remaining lines
    // would be dropped.
    stFirst.join();
    stSecond.join();
    NetLib_vLogDisableChannel(11);
    const std::vector<std::string> a_szTexts = texts("L0SThread.log");   // counters checked one by one
    ASSERT_EQ(a_szTexts.size(), 2u * k_lLines);
    // The threads may interleave freely, but each one's lines must keep their order: serial 0,
    // game 0, serial 1 passes. A lost line stops its count, and that thread's later lines are then
    // reported as failures.
    int lSerial = 0, lGame = 0;
    for (const std::string& szText : a_szTexts) {
        if (szText == "serial : " + std::to_string(lSerial))
            ++lSerial;
        else if (szText == "game : " + std::to_string(lGame))
            ++lGame;
        else
            ADD_FAILURE() << szText;
    }
    EXPECT_EQ(lSerial, k_lLines);
    EXPECT_EQ(lGame, k_lLines);
}

TEST_F(NetLog, ChannelsOutsideTheTableAreIgnored)
{
    // One below the table, the first index past it, and one far beyond.
    for (int32_t lChannel : {-1, NETLIB_LOG_CHANNELS, 1000}) {
        NetLib_vLogOpenChannel(lChannel);
        NetLib_vLogText(lChannel, "x");
        // This call ignores the enabled switch, so it needs a range check of its own.
        NetLib_vLogWriteLine(lChannel, "x");
        NetLib_vLogTruncate(lChannel);
        NetLib_vLogDisableChannel(lChannel);
    }
    NetLib_vLogOpenChannel(19);   // the channel without a file name
    NetLib_vLogText(19, "x");
    NetLib_vLogDisableChannel(19);
    // The folder may or may not have been made; is_empty runs only when it exists, as it throws on
    // a missing path.
    EXPECT_TRUE(!fs::exists(m_dir / "Log") || fs::is_empty(m_dir / "Log"));
}

} // namespace
