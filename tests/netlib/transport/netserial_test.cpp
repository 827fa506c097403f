// The serial transport over a null-modem cable of pseudo-terminals: two
// machines play over a clean line and over one that drops, corrupts and
// delays bytes; ports that do not exist; the I/O thread's life.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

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
    fn_vRunTwoMachineScenario(dir, a, b, stFaults.ulDropPerMille || stFaults.ulCorruptPerMille);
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

// No room for transport 0's descriptor: the first initialisation and one
// that replaces a working descriptor both say so and leave the transport
// uninitialised; with room again it initialises.
TEST(NetSerial, InitialisingWithoutMemoryForTheTransportIsReported)
{
    ASSERT_EQ(NetLib_eInitMemory(16), 0);
    EXPECT_EQ(vL0PCWin95SerialInitProtocol(57600), NETLIB_NO_MEMORY);
    EXPECT_EQ(NetLib_pFindTransport(NETL0_SERIAL), nullptr);
    EXPECT_EQ(eL0PCWin95SerialState(), NETLIB_CHANNEL_UNKNOWN);

    ASSERT_EQ(NetLib_eInitMemory(4096), 0);
    // Another transport keeps the registry's block, so the replacing
    // initialisation needs a larger one.
    ASSERT_NE(NetLib_pAddTransport(), nullptr);
    ASSERT_EQ(vL0PCWin95SerialInitProtocol(57600), NETLIB_OK);
    EXPECT_EQ(eL0PCWin95SerialState(), NETLIB_NOT_READY);
    EXPECT_TRUE(bL0PCWin95SerialIsInitialised());
    std::vector<void*> a_p;
    while (void* p = NetLib_pAlloc(16)) a_p.push_back(p);
    EXPECT_EQ(vL0PCWin95SerialInitProtocol(57600), NETLIB_NO_MEMORY);
    EXPECT_EQ(NetLib_pFindTransport(NETL0_SERIAL), nullptr);
    EXPECT_EQ(eL0PCWin95SerialState(), NETLIB_CHANNEL_UNKNOWN);
    for (void* p : a_p) NetLib_vFree(p);
    EXPECT_EQ(vL0PCWin95SerialInitProtocol(57600), NETLIB_OK);
    EXPECT_EQ(NetLib_uwCountTransports(), 2);
    EXPECT_EQ(eL0PCWin95SerialState(), NETLIB_NOT_READY);
    vL0PCWin95SerialCloseProtocol();
    NetLib_vRemoveTransport(NETL0_UNFILLED);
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

namespace {
// Both ends of one cable in this process: COM1 and COM2.
class NetSerialPair : public ::testing::Test {
protected:
    void Open(uint32_t ulMemory)
    {
        ASSERT_TRUE(m_cable.ok());
        ASSERT_EQ(NetLib_eInitMemory(ulMemory), 0);
        setenv("DASHMOOR_COM1", m_cable.end(0).c_str(), 1);
        setenv("DASHMOOR_COM2", m_cable.end(1).c_str(), 1);
        vL0PCWin95SerialInitProtocol(57600);
        ASSERT_EQ(eL0PCWin95SerialOpenPort("COM1"), NETLIB_OK);
        ASSERT_EQ(eL0PCWin95SerialOpenPort("COM2"), NETLIB_OK);
        m_bOpen = true;
    }
    void TearDown() override
    {
        if (m_bOpen) vL0PCWin95SerialCloseProtocol();
        NetLib_vCloseMemory();
        unsetenv("DASHMOOR_COM1");
        unsetenv("DASHMOOR_COM2");
    }
    // Sends the messages from port 0 while taking what port 1 receives, as
    // the library's update does on both machines; what arrived, in order.
    static std::vector<std::string> Exchange(const std::vector<std::string>& a_szSend, size_t ulExpected)
    {
        std::vector<std::string> a_szGot;
        size_t k = 0;
        uint8_t* m = nullptr;
        for (int i = 0; i < 10000 && a_szGot.size() < ulExpected; ++i) {
            if (!m && k < a_szSend.size()) m = fn_pMessageBlock(fn_a_ucMessage(a_szSend[k++]));
            if (m && eL0PCWin95SerialSend(0, m) != NETLIB_BUSY) m = nullptr;
            uint16_t uwChannel = 1;
            uint8_t* r = nullptr;
            if (eL0PCWin95SerialReceive(&uwChannel, &r) == NETLIB_OK && r) a_szGot.push_back(fn_szTakeText(r));
            else usleep(500);
        }
        if (m) NetLib_vFree(m);
        return a_szGot;
    }
    NullModem m_cable;
    bool m_bOpen = false;
};
}  // namespace

TEST_F(NetSerialPair, LargeMessagesAreRebuiltAndInitialisingAgainKeepsOpenPorts)
{
    Open(256 * 1024);
    vL0PCWin95SerialInitProtocol(57600);
    EXPECT_EQ(NetLib_uwCountTransports(), 1);
    EXPECT_EQ(eL0PCWin95SerialChannelStatus(0), NETLIB_OK);
    uint16_t uwChannel = 1;
    uint8_t* m = nullptr;
    EXPECT_EQ(eL0PCWin95SerialReceive(&uwChannel, &m), NETLIB_INCOMPLETE);
    std::string szBig(2000, 'q');
    szBig[1999] = 'z';
    // More than the ring and the reassembly buffer hold.
    EXPECT_EQ(Exchange({szBig, "after"}, 2), (std::vector<std::string>{szBig, "after"}));
}

TEST_F(NetSerialPair, AMessageWithoutMemoryIsSkippedAndTheStreamGoesOn)
{
    Open(13 * 1024);
    // The sender's copy leaves too little for the receiver's.
    EXPECT_EQ(Exchange({std::string(6000, 'm'), "next"}, 1), std::vector<std::string>{"next"});
}

#include <fcntl.h>
#include <poll.h>
#include <termios.h>


#include "win32_comm.h"
#include "win32_kernel.h"

TEST(NetSerial, ProbeModemTakesALineThatEchoesTheCommandForAModem)
{
    struct Case { const char* szAnswer; uint8_t ucWanted; };
    // What the device on the line says after "ATI0": a modem echoes it first.
    // The answer waits on the line before the probe starts: the probe gives a
    // device a tenth of a second of the machine's clock, which a busy
    // machine's answering thread need not get.
    for (const Case& k : {Case{"ATI0\r\n56000\r\nOK\r\n", NETLIB_YES}, Case{"ATI", NETLIB_YES},
                          Case{"OK\r\n", NETLIB_NO}, Case{"AT", NETLIB_NO}, Case{nullptr, NETLIB_NO}}) {
        int iMaster = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(iMaster, 0);
        ASSERT_EQ(grantpt(iMaster), 0);
        ASSERT_EQ(unlockpt(iMaster), 0);
        int iSlave = open(ptsname(iMaster), O_RDWR | O_NOCTTY);
        ASSERT_GE(iSlave, 0);
        termios stRaw{};
        ASSERT_EQ(tcgetattr(iSlave, &stRaw), 0);
        cfmakeraw(&stRaw);   // no echo of the answer, no lines held back
        ASSERT_EQ(tcsetattr(iSlave, TCSANOW, &stRaw), 0);
        if (k.szAnswer) {
            ASSERT_EQ(write(iMaster, k.szAnswer, strlen(k.szAnswer)), ssize_t(strlen(k.szAnswer)));
        }
        HANDLE h = w32::fn_hCommFromDescriptor(iSlave, PST_MODEM, 0);
        EXPECT_EQ(eL0PCWin95SerialProbeModem(h), k.ucWanted) << (k.szAnswer ? k.szAnswer : "(silent)");
        // What the probe said to the device.
        std::string szHeard;
        char a[16];
        pollfd p{iMaster, POLLIN, 0};
        while (szHeard.size() < 4 && poll(&p, 1, 10000) > 0) {
            const ssize_t n = read(iMaster, a, sizeof a);
            if (n <= 0) break;
            szHeard.append(a, size_t(n));
        }
        EXPECT_EQ(szHeard, "ATI0");
        DCB stLine{};
        ASSERT_TRUE(GetCommState(h, &stLine));
        EXPECT_EQ(stLine.BaudRate, 19200u);
        EXPECT_EQ(stLine.fAbortOnError, 0u);
        CloseHandle(h);
        close(iMaster);
    }
    EXPECT_EQ(eL0PCWin95SerialProbeModem(INVALID_HANDLE_VALUE), NETLIB_NO);
}
