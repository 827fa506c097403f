#include "netlog.h"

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
    void SetUp() override
    {
        m_oldDir = fs::current_path();
        fs::current_path(m_dir.path());
        NetLib_vLogClearChannels();
    }
    void TearDown() override
    {
        w32::fn_vUseRealClock();
        NetLib_vLogClearChannels();
        fs::current_path(m_oldDir);
    }
    fs::path file(const std::string& szName) const { return m_dir / "Log" / szName; }
    // The texts after "counter,ticks>", checking the counters run from 0.
    std::vector<std::string> texts(const std::string& szName) const
    {
        std::vector<std::string> a_szTexts;
        const std::string szAll = fn_szReadWholeFile(file(szName));
        size_t ulStart = 0;
        while (ulStart < szAll.size()) {
            const size_t ulEnd = szAll.find('\n', ulStart);
            const std::string szLine = szAll.substr(ulStart, ulEnd - ulStart);
            const size_t ulComma = szLine.find(','), ulMark = szLine.find('>');
            EXPECT_NE(ulMark, std::string::npos) << szLine;
            EXPECT_EQ(szLine.substr(0, ulComma), std::to_string(a_szTexts.size())) << szLine;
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
    EXPECT_EQ(texts("L0UDP.log"), std::vector<std::string>{"first"});   // counter 0
}

TEST_F(NetLog, LinesCarryTheirNumberAndTheTickCount)
{
    w32::fn_vUseManualClock(123456);
    NetLib_vLogOpenChannel(6);
    NetLib_vLogText(6, "a");
    w32::fn_vAdvanceManualClock(10);
    NetLib_vLogText(6, "b");
    NetLib_vLogDisableChannel(6);
    EXPECT_EQ(fn_szReadWholeFile(file("NetL1.log")), "0,123456>a\n1,123466>b\n");
}

TEST_F(NetLog, WritersFormatTheirLines)
{
    NetLib_vLogOpenChannel(16);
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
    ASSERT_EQ(a_szTexts.size(), 3u);
    // Bytes are appended while the line is at most 600 characters: 299 of them.
    std::string szHex;
    for (int i = 0; i < 299; ++i)
        szHex += "ab";
    EXPECT_EQ(a_szTexts[0], "x : " + szHex);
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
    ASSERT_TRUE(fs::exists(file("L0UDP.log")));
    EXPECT_EQ(fs::file_size(file("L0UDP.log")), 0u);

    NetLib_vLogOpenChannel(4);
    NetLib_vLogText(4, "old");
    NetLib_vLogTruncate(4);   // the open file is replaced by the emptied one
    EXPECT_EQ(fs::file_size(file("L0UDP.log")), 0u);
    NetLib_vLogText(4, "new");
    NetLib_vLogDisableChannel(4);
    const std::string szAll = fn_szReadWholeFile(file("L0UDP.log"));
    EXPECT_EQ(szAll.substr(0, 2), "1,");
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
    stFirst.join();
    stSecond.join();
    NetLib_vLogDisableChannel(11);
    const std::vector<std::string> a_szTexts = texts("L0SThread.log");   // counters checked 0..399
    ASSERT_EQ(a_szTexts.size(), 2u * k_lLines);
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

// Cleared between scenarios, the log is a fresh one: the same scenario writes
// the same files, and nothing stays switched on or routed to it.
TEST_F(NetLog, AClearedLogEqualsAFreshOne)
{
    auto scenario = [&](const fs::path& dir) {
        fs::current_path(dir);
        w32::fn_vUseManualClock(5000);
        NetLib_vLogOpenChannel(6);   // kept open
        NetLib_vLogText(6, "a");
        NetLib_vLogPrintf(6, "%d", 2);
        NetLib_vLogOpenChannel(16);
        NetLib_vLogCloseChannel(16);   // enabled, file opened per line
        NetLib_vLogTextLong(16, "b", 3);
        TArray* p_stArray = TArray_NewDefault();
        TArray_Add(p_stArray, 0x2a);
        TArray_Dump(p_stArray, 17);   // routed here once a channel was opened
        TArray_Delete(p_stArray);
        NetLib_vLogClearChannels();
        // Cleared: every channel off, dumps no longer land here.
        NetLib_vLogText(6, "after");
        NetLib_vLogText(16, "after");
        p_stArray = TArray_NewDefault();
        TArray_Dump(p_stArray, 18);
        TArray_Delete(p_stArray);
        EXPECT_FALSE(fs::exists(dir / "Log" / "User 3.log"));
        std::string szDump = fn_szReadWholeFile(dir / "Log" / "User 2.log");
        const size_t ulThis = szDump.find("this = ");   // the array's address differs
        if (ulThis != std::string::npos)
            szDump.erase(ulThis, szDump.find('\n', ulThis) - ulThis);
        return std::vector<std::string>{fn_szReadWholeFile(dir / "Log" / "NetL1.log"),
                                        fn_szReadWholeFile(dir / "Log" / "User 1.log"), szDump};
    };
    const std::vector<std::string> a_szFirst = scenario(m_dir.path());
    EXPECT_EQ(a_szFirst[0], "0,5000>a\n1,5000>2\n");
    EXPECT_EQ(a_szFirst[1], "0,5000>b : 3\n");
    EXPECT_NE(a_szFirst[2].find(">[0] = 2a\n"), std::string::npos);
    TempDir stSecond{"netlog2"};
    EXPECT_EQ(scenario(stSecond.path()), a_szFirst);   // counters from 0 again
    fs::current_path(m_dir.path());
}

TEST_F(NetLog, ChannelsOutsideTheTableAreIgnored)
{
    for (int32_t lChannel : {-1, NETLIB_LOG_CHANNELS, 1000}) {
        NetLib_vLogOpenChannel(lChannel);
        NetLib_vLogText(lChannel, "x");
        NetLib_vLogWriteLine(lChannel, "x");
        NetLib_vLogTruncate(lChannel);
        NetLib_vLogDisableChannel(lChannel);
    }
    NetLib_vLogOpenChannel(19);   // the channel without a file name
    NetLib_vLogText(19, "x");
    NetLib_vLogDisableChannel(19);
    EXPECT_TRUE(!fs::exists(m_dir / "Log") || fs::is_empty(m_dir / "Log"));
}

} // namespace
