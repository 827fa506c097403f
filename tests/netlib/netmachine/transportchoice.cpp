// tests/netlib/netmachine/transportchoice.cpp — opening the game's transports.
#include "transportchoice.h"

#include <poll.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "netclock.h"
#include "netipx.h"
#include "netserial.h"
#include "nettcp.h"
#include "netmodem.h"
#include "win32_tapi.h"
#include "win32_user.h"
#include "netudp.h"

namespace {
// Empty until fn_szOpenTransport is called, which makes fn_vTransportIdle return at once. It is
// set before the opening is tried, so a failed opening also counts as chosen.
std::string g_szTransport;
// The last state the modem reported, or 255 before the first report.
uint8_t g_ucCallState = 255;
std::function<void(const std::string&)> g_fnSay;

// Records the state for "modem waitconnected" and prints it if a "modem" command has already
// supplied an output function.
void fn_vCallState(uint8_t ucState, uint8_t ucReason)
{
    g_ucCallState = ucState;
    if (g_fnSay) g_fnSay("callstate " + std::to_string(ucState) + " " + std::to_string(ucReason));
}
}  // namespace

// The library calls return 0 for success, so each step stops the opening on a nonzero code and
// names itself: code 3 from adding a UDP port gives "udp-bind 3". A name that matches no branch
// gives "unknown" and the name.
std::string fn_szOpenTransport(const std::string& szName, const std::string& szPort, const std::string& szMaster)
{
    g_szTransport = szName;
    // Text that does not start with a digit falls back to 1617, so "" and "COM1" both give 1617
    // and "2000" gives 2000. The serial branch passes the text itself on as the port name.
    uint16_t uwPort = uint16_t(szPort.empty() || !std::isdigit(szPort[0]) ? 1617 : std::atoi(szPort.c_str()));
    if (szName == "udp") {
        if (uint8_t e = eL0PCWin95UDPInitProtocol()) return "udp-init " + std::to_string(e);
        uint8_t e = szMaster.empty() ? eL0PCWin95UDPAddPort(uwPort) : eL0PCWin95UDPAddPortSym(uwPort, szMaster.c_str());
        if (e) return "udp-bind " + std::to_string(e);
        return "";
    }
    if (szName == "ipx") {
        if (uint8_t e = eL0PCWin95IPXInitProtocol()) return "ipx-init " + std::to_string(e);
        if (uint8_t e = eL0PCWin95IPXOpenSocket(uwPort)) return "ipx-open " + std::to_string(e);
        return "";
    }
    if (szName == "serial") {
        if (uint8_t e = vL0PCWin95SerialInitProtocol(57600)) return "serial-init " + std::to_string(e);
        if (uint8_t e = eL0PCWin95SerialOpenPort(szPort.c_str())) return "serial-open " + std::to_string(e);
        return "";
    }
    if (szName == "tcp") {
        if (uint8_t e = eL0PCWin95TCPInitProtocol()) return "tcp-init " + std::to_string(e);
        uint8_t e = szMaster.empty() ? eL0PCWin95TCPListenAny(uwPort) : eL0PCWin95TCPListenSym(uwPort, szMaster.c_str());
        if (e) return "tcp-listen " + std::to_string(e);
        return "";
    }
    if (szName == "modem") {
        if (uint8_t e = vL0PCWin95SerialInitProtocol(57600)) return "serial-init " + std::to_string(e);
        if (uint8_t e = eL0PCWin95ModemInitProtocol(nullptr, 57600)) return "modem-init " + std::to_string(e);
        // Stays -1 if the enumeration fills in no device, which is reported as "modem-none". The
        // test must come before the cast to unsigned, where -1 would become a huge device number.
        int32_t lDevice = -1;
        char a_cName[64];
        eL0PCWin95ModemEnumDevices(1, &lDevice, a_cName, sizeof a_cName);
        if (lDevice < 0) return "modem-none";
        if (uint8_t e = eL0PCWin95ModemOpenLine(uint32_t(lDevice))) return "modem-open " + std::to_string(e);
        vL0PCWin95ModemSetCallStateCallback(fn_vCallState);
        return "";
    }
    return "unknown " + szName;
}

void fn_vCloseTransport() {}

// Empties the whole message queue, then sleeps for a millisecond: poll with no descriptors is just
// a timed wait.
void fn_vTransportIdle()
{
    if (g_szTransport.empty()) return;
    // The game's window thread runs its messages (TAPI's among them).
    MSG stMsg;
    while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&stMsg);
        DispatchMessageA(&stMsg);
    }
    poll(nullptr, 0, 1);
}

// Splits the command at white space and answers through fnSay. A known first word returns true
// even if the word after "modem" matches nothing, and then nothing is printed.
bool fn_bTransportCommand(const std::string& szCommand, const std::function<void(const std::string&)>& fnSay)
{
    std::istringstream in(szCommand);
    std::string c;
    in >> c;
    if (c == "localaddress") {
        char a[32];
        uint8_t e = eL0PCWin95UDPGetLocalAddress(a, sizeof a);
        // On an error code the buffer is left out of the answer, since it may not have been
        // filled.
        fnSay("localaddress " + std::to_string(e) + " " + (e ? "" : a));
        return true;
    }
    if (c == "modem") {
        // The copy outlives this call, because call states can arrive later while messages are
        // dispatched. What fnSay refers to must therefore stay alive as well.
        g_fnSay = fnSay;
        std::string szWhat, szArg;
        in >> szWhat >> szArg;
        if (szWhat == "autoanswer") vL0PCWin95ModemSetAutoAnswer(1);
        else if (szWhat == "dial") fnSay("dial " + std::to_string(eL0PCWin95ModemDial(szArg.c_str())));
        else if (szWhat == "waitconnected") {
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms. Without an argument the time is 0, so the present state is reported
            // at once.
            uint32_t ulStart = NetLib_ulSystemTickCount(), ulMs = uint32_t(std::atoi(szArg.c_str()));
            while (g_ucCallState != L0_MODEM_CONNECTED && NetLib_ulSystemTickCount() - ulStart < ulMs) fn_vTransportIdle();
            fnSay(g_ucCallState == L0_MODEM_CONNECTED ? "connected" : "not-connected");
        } else if (szWhat == "hangup") fnSay("hangup " + std::to_string(eL0PCWin95ModemHangUp()));
        return true;
    }
    if (c == "tcpmaster") {
        // Listens again, now with the master's connection (same port on both).
        std::string szMaster;
        // Keeps 1617 when the command ends after the master, because reading at the end of the
        // stream leaves the variable untouched.
        uint32_t ulPort = 1617;
        in >> szMaster >> ulPort;
        fnSay("tcpmaster " + std::to_string(eL0PCWin95TCPListenSym(uint16_t(ulPort), szMaster.c_str())));
        return true;
    }
    return false;
}
