// The serial transport over a null-modem cable of pseudo-terminals: two
// machines play over a clean line and over one that drops, corrupts and
// delays bytes; ports that do not exist; the I/O thread's life.
#include <gtest/gtest.h>

#include <cstdlib>

#include "loopback.h"
#include "machines.h"
#include "netdefs.h"
#include "netmem.h"
#include "netserial.h"
#include "nullmodem.h"
#include "nettransport.h"

namespace {
void fn_vRunOverCable(const char* szName, tdstLineFaults stFaults)
{
    NullModem stCable(stFaults, 7);
    ASSERT_TRUE(stCable.ok()) << "no pseudo-terminals";
    TempDir dir(szName);
    tdstMachine a{{"--transport", "serial", "--port", "COM1"}, {}, {{"DASHMOOR_COM1", stCable.end(0)}}};
    tdstMachine b{{"--transport", "serial", "--port", "COM2"}, {}, {{"DASHMOOR_COM2", stCable.end(1)}}};
    fn_vRunTwoMachineScenario(dir, a, b);
    EXPECT_GT(stCable.bytesCarried(), 0u);
}
}  // namespace

TEST(NetSerial, TwoMachinesOverACleanCable) { fn_vRunOverCable("netserial", {}); }

TEST(NetSerial, TwoMachinesOverACableThatDropsCorruptsAndDelays)
{
    fn_vRunOverCable("netserialbad", {5, 5, 3});
}

TEST(NetSerial, PortsThatCannotOpenAndTheIoThreadsLife)
{
    ASSERT_EQ(NetLib_eInitMemory(256 * 1024), 0);
    unsetenv("DASHMOOR_COM2");
    vL0PCWin95SerialInitProtocol(57600);
    EXPECT_EQ(eL0PCWin95SerialOpenPort("COM2"), NETLIB_PORT_UNAVAILABLE);
    EXPECT_EQ(eL0PCWin95SerialIsPortOpen("COM2"), NETLIB_NO);
    EXPECT_EQ(eL0PCWin95SerialOpenPort("COM7"), NETLIB_BAD_CHANNEL);
    EXPECT_EQ(eL0PCWin95SerialChannelStatus(1), NETLIB_CHANNEL_CLOSED);
    // An ordinary file named as a port's device is no port.
    TempDir dir("netserialfile");
    dir.write("plain", "x");
    setenv("DASHMOOR_COM2", (dir.path() / "plain").c_str(), 1);
    EXPECT_EQ(eL0PCWin95SerialProbePort("COM2"), NETLIB_NO);
    {
        NullModem stCable;
        ASSERT_TRUE(stCable.ok());
        setenv("DASHMOOR_COM2", stCable.end(0).c_str(), 1);
        EXPECT_EQ(eL0PCWin95SerialProbePort("COM2"), NETLIB_YES);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(eL0PCWin95SerialOpenPort("COM2"), NETLIB_OK);
            EXPECT_EQ(eL0PCWin95SerialChannelStatus(1), NETLIB_OK);
            EXPECT_TRUE(bL0PCWin95SerialIoThreadRunning());
            // Nobody answers on the far end: closing gives up on the acknowledgement.
            uint8_t* m = fn_pMessageBlock(fn_a_ucMessage("unheard"));
            EXPECT_EQ(eL0PCWin95SerialSend(1, m), NETLIB_OK);
            vL0PCWin95SerialClosePortNum(1);
            EXPECT_FALSE(bL0PCWin95SerialIoThreadRunning());
            EXPECT_EQ(eL0PCWin95SerialChannelStatus(1), NETLIB_CHANNEL_CLOSED);
        }
    }
    unsetenv("DASHMOOR_COM2");
    vL0PCWin95SerialCloseProtocol();
    NetLib_vCloseMemory();
}

TEST(NetModem, TwoMachinesOverASimulatedCall)
{
    TempDir dir("netmodem");
    std::map<std::string, std::string> mA = {{"DASHMOOR_MODEM_EXCHANGE", dir.path().string()},
                                             {"DASHMOOR_MODEM_NUMBER", "5551001"}};
    std::map<std::string, std::string> mB = {{"DASHMOOR_MODEM_EXCHANGE", dir.path().string()},
                                             {"DASHMOOR_MODEM_NUMBER", "5551002"}};
    tdstMachine a{{"--transport", "modem"}, {"modem autoanswer"}, mA};
    tdstMachine b{{"--transport", "modem"},
                  {"waitfile hosted 30000", "modem dial 555-1001;rm", "modem dial 5551001", "modem waitconnected 10000"},
                  mB};
    fn_vRunTwoMachineScenario(dir, a, b);
}
