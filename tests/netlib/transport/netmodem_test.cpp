// The modem transport on the line simulator, in one process: the callback's
// first report, listing and opening lines, an offered call refused without
// auto-answer, dial strings that never reach the modem.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "netdefs.h"
#include "netmem.h"
#include "netmodem.h"
#include "netserial.h"
#include "tempdir.h"
#include "win32_tapi.h"
#include "win32_user.h"

namespace {
std::vector<std::pair<int, int>> g_a_states;
void fn_vRecord(uint8_t s, uint8_t r) { g_a_states.push_back({s, r}); }

void fn_vPumpMessages(int iRounds)
{
    for (int i = 0; i < iRounds; ++i) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        usleep(2000);
    }
}

class NetModemLocal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(NetLib_eInitMemory(256 * 1024), 0);
        w32::fn_vTapiConfigure(m_dir.path().c_str(), "5552000");
        vL0PCWin95SerialInitProtocol(57600);
        ASSERT_EQ(eL0PCWin95ModemInitProtocol(nullptr, 57600), NETLIB_OK);
        g_a_states.clear();
    }
    void TearDown() override
    {
        vL0PCWin95ModemCloseProtocol();
        vL0PCWin95SerialCloseProtocol();
        NetLib_vCloseMemory();
    }
    TempDir m_dir{"netmodem-local"};
};
}  // namespace

TEST_F(NetModemLocal, ListingAndOpeningKeepToDataModems)
{
    int32_t lDevice = 99;
    char a_cName[8];
    ASSERT_EQ(eL0PCWin95ModemEnumDevices(1, &lDevice, a_cName, sizeof a_cName), NETLIB_OK);
    EXPECT_EQ(lDevice, 1);  // the voice-only line 0 is skipped
    EXPECT_STREQ(a_cName, "Dashmoo");  // cut to the buffer
    ASSERT_EQ(eL0PCWin95ModemEnumDevices(0, &lDevice, a_cName, sizeof a_cName), NETLIB_OK);
    EXPECT_EQ(lDevice, -1);
    ASSERT_EQ(eL0PCWin95ModemEnumDevices(0, &lDevice, a_cName, sizeof a_cName), NETLIB_OK);
    EXPECT_EQ(lDevice, 1);  // starts again at device 0
    EXPECT_EQ(eL0PCWin95ModemOpenLine(0), NETLIB_BAD_PORT);
    EXPECT_EQ(eL0PCWin95ModemOpenLine(7), NETLIB_BAD_PORT);
    ASSERT_EQ(eL0PCWin95ModemOpenLine(1), NETLIB_OK);
    int32_t lRate = 0;
    vL0PCWin95ModemGetBaudRate(&lRate);
    EXPECT_EQ(lRate, 57600);
    // Only dialling characters reach the modem.
    for (const char* sz : {"", "555;rm -rf", "555\n1234", "../line-5552000"})
        EXPECT_EQ(eL0PCWin95ModemDial(sz), NETLIB_FAILED) << sz;
    EXPECT_TRUE(bL0PCWin95ModemDialable("+1555*#,W"));
    // Only port 4 carries the modem's line: hanging up another leaves it.
    ASSERT_TRUE(bL0PCWin95SerialModemPortOpen());
    EXPECT_EQ(eL0PCWin95ModemHangUpPort(3), NETLIB_OK);
    EXPECT_TRUE(bL0PCWin95SerialModemPortOpen());
    EXPECT_EQ(eL0PCWin95ModemHangUp(), NETLIB_OK);
    EXPECT_FALSE(bL0PCWin95SerialModemPortOpen());
}

TEST_F(NetModemLocal, AnOfferedCallIsRefusedWithoutAutoAnswer)
{
    vL0PCWin95ModemSetCallStateCallback(fn_vRecord);
    ASSERT_EQ(g_a_states.size(), 1u);
    EXPECT_EQ(g_a_states[0], std::make_pair(0, 0));  // IDLE at once
    ASSERT_EQ(eL0PCWin95ModemOpenLine(1), NETLIB_OK);
    // Another line calls ours.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string szPath = (m_dir.path() / "line-5552000").string();
    std::strncpy(a.sun_path, szPath.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    fn_vPumpMessages(50);
    bool bOffered = false;
    for (auto& s : g_a_states) bOffered |= s.first == L0_MODEM_OFFERING;
    EXPECT_TRUE(bOffered);
    // Refused: the caller's end is closed.
    char c;
    EXPECT_EQ(recv(fd, &c, 1, 0), 0);
    close(fd);
    EXPECT_FALSE(bL0PCWin95SerialIoThreadRunning());
    EXPECT_EQ(eL0PCWin95ModemHangUp(), NETLIB_OK);
}
