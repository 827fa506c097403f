// tests/core/cmdline_test.cpp — the online-service and lobby switches,
// player names, host addresses and the network word of the command line.
#include "core_internal.h"
#include "cmdline.h"
#include "menusettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// Feeds literal command lines to the parsers and checks both what they return and what they leave
// behind. The lobby parser sets two globals, so they are cleared before each case, and only a line
// it accepts goes on to have its name and host address read into a settings block. The other tests
// call the name helpers directly with a guarded buffer and in place, and look for the network
// word.
TEST(CommandLineTest, LobbySwitchesNamesAndAddresses)
{
    struct Case {
        const char* szCommandLine;
        bool bLodestar;
        long lLobby;
        bool bHost;
        const char* szName;
        const char* szHostAddress;
    };
    // Names come out in upper case with '.' and '-' turned into '+', and stop at twelve
    // characters: ABCDEFGHIJKLMNO gives ABCDEFGHIJKL. A lobby line without -NAME gets "NAME". The
    // address keeps 15 characters, so 25 digits become ten 1s and five 2s. The lobby switch counts
    // only at the start of the line.
    const Case k_a_stCases[] = {
        {"-LODESTAR", true, 0, false, "", ""},
        {"-lodestar x", false, 0, false, "", ""},
        {"-wonjoin 10.0.0.1 -name Racer7", false, 1, false, "RACER7", "10.0.0.1"},
        {"-WONHOST", false, 1, true, "NAME", ""},
        {"-WonHost -NAME Mr.X-99", false, 1, true, "MR+X+99", ""},
        {"-WONJOIN 1.2.3.4 -name ABCDEFGHIJKLMNO", false, 1, false, "ABCDEFGHIJKL", "1.2.3.4"},
        {"-WONJOIN", false, 1, false, "NAME", ""},
        // Outside text longer than the settings' fields is cut to fit.
        {"-WONJOIN 1111111111222222222233333 -name x", false, 1, false, "X", "111111111122222"},
        {"x -WONJOIN", false, 0, false, "", ""},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szCommandLine);
        fn_vClearCommandLine();
        EXPECT_EQ(fn_bIsLodestarCommandLine(stCase.szCommandLine), stCase.bLodestar);
        const long lLobby = fn_lParseLobbyCommandLine(stCase.szCommandLine);
        EXPECT_EQ(lLobby, stCase.lLobby);
        EXPECT_EQ(g_bNetLobbyHost, stCase.bHost);
        EXPECT_EQ(g_bNetLobbyCommandLine, lLobby == 1);
        // Without a lobby switch the name and address columns are placeholders and are not
        // compared.
        if (lLobby != 1)
            continue;
        auto p_stSettings = std::make_unique<tdstMenuSettings>();
        // Zeroed so that an address the line does not give compares as an empty string.
        std::memset(p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        fn_vParseLobbyPlayerName(p_stSettings.get(), stCase.szCommandLine);
        EXPECT_STREQ(p_stSettings->szPlayerName, stCase.szName);
        EXPECT_STREQ(p_stSettings->szHostAddress, stCase.szHostAddress);
    }
}

TEST(CommandLineTest, LongNameIsBoundedBeforeSanitising)
{
    const std::string szLine = "-WONHOST -NAME " + std::string(400, 'q');
    // Eight bytes more than the size passed below, filled with '#', so a write past the field
    // shows.
    char a_cName[32 + 8];
    std::memset(a_cName, '#', sizeof a_cName);
    fn_vGetCommandLinePlayerName(a_cName, 32, szLine.c_str());
    EXPECT_STREQ(a_cName, "QQQQQQQQQQQQ");
    EXPECT_EQ(a_cName[32], '#') << "nothing written past the field";
}

TEST(CommandLineTest, SanitiseWorksInPlace)
{
    char szName[32] = "a b!c_d";
    // Source and destination are the same buffer. Each replaced character gives exactly one '+',
    // and lower case stays, so the upper case seen above is not this function's work.
    fn_vSanitizePlayerName(szName, szName);
    EXPECT_STREQ(szName, "a+b+c+d");
}

TEST(CommandLineTest, NetworkWordIsCaseSensitiveAnywhere)
{
    EXPECT_TRUE(fn_bCommandLineAsksNetwork("network"));
    // The word may sit inside another one: "ethernet" contains "net".
    EXPECT_TRUE(fn_bCommandLineAsksNetwork("-x ethernet"));
    EXPECT_FALSE(fn_bCommandLineAsksNetwork("NET"));
    EXPECT_FALSE(fn_bCommandLineAsksNetwork(""));
    EXPECT_FALSE(fn_bCommandLineAsksNetwork(nullptr));
}
