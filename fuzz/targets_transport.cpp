// fuzz/targets_transport.cpp — the socket transports reading what another
// machine sends: UDP and IPX datagrams, the TCP stream. A host socket
// stands for the other machine; the library runs as the game runs it.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "netdefs.h"
#include "netipx.h"
#include "netsend.h"
#include "netsession.h"
#include "nettcp.h"
#include "netudp.h"
#include "win32_winsock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t k_uwPort = 1617;
constexpr uint16_t k_uwIpxSocket = 0x545;

sockaddr_in fn_stAddress(const char* szAddress, uint16_t uwPort)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uwPort);
    inet_pton(AF_INET, szAddress, &a.sin_addr);
    return a;
}

// The bytes as datagrams from 127.0.0.2: each a 16-bit length (low byte
// first) and that many bytes, the last one what is left.
void fn_vSendDatagrams(const uint8_t* p_ucData, size_t ulSize, uint16_t uwPort)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const sockaddr_in stFrom = fn_stAddress("127.0.0.2", uwPort);
    const sockaddr_in stTo = fn_stAddress("127.0.0.1", uwPort);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&stFrom), sizeof stFrom) == 0) {
        size_t ulAt = 0;
        while (ulAt < ulSize) {
            size_t ulLength = ulSize - ulAt;
            if (ulLength >= 2) {
                const size_t ulWanted = size_t(p_ucData[ulAt] | (p_ucData[ulAt + 1] << 8));
                ulAt += 2;
                ulLength = std::min(ulWanted, ulSize - ulAt);
            }
            sendto(fd, p_ucData + ulAt, ulLength, 0, reinterpret_cast<const sockaddr*>(&stTo), sizeof stTo);
            ulAt += ulLength;
        }
    }
    close(fd);
}

// What level 1 made of it: every user message taken.
void fn_vPumpAndTake()
{
    for (int i = 0; i < 6; ++i) NetLib_vUpdate();
    uint8_t a_ucBuffer[600];
    for (int i = 0; i < 32; ++i) {
        tdstNetReceiveRequest stRequest{NETLIB_ALL_PLAYERS, sizeof a_ucBuffer, 0, a_ucBuffer, 0, 1};
        if (NetLib_eReceiveMessage(&stRequest) != 0) break;
    }
}

// A datagram transport started and opened as the game opens it, then fed.
int fn_iDatagrams(uint8_t (*pfnInit)(), uint8_t (*pfnOpen)(uint16_t), uint16_t uwOpen, uint16_t uwPort,
                  const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    if (!fn_bFuzzOwnNetwork()) return 0;
    if (NetLib_eInitializeGlobalData(256 * 1024, 0, 0, 0) != 0) return 0;
    if (pfnInit() == 0 && pfnOpen(uwOpen) == 0) {
        fn_vSendDatagrams(p_ucData, ulSize, uwPort);
        fn_vPumpAndTake();
    }
    NetLib_vDesInitializeGlobalData();
    return 0;
}

} // namespace

int FuzzUdp(const uint8_t* p_ucData, size_t ulSize)
{
    return fn_iDatagrams(eL0PCWin95UDPInitProtocol, eL0PCWin95UDPAddPort, k_uwPort, k_uwPort, p_ucData, ulSize);
}

int FuzzIpx(const uint8_t* p_ucData, size_t ulSize)
{
    // IPX socket n travels as a UDP port above the base.
    return fn_iDatagrams(eL0PCWin95IPXInitProtocol, eL0PCWin95IPXOpenSocket, k_uwIpxSocket,
                         uint16_t(w32::k_uwIpxPortBase + k_uwIpxSocket), p_ucData, ulSize);
}

int FuzzTcp(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    if (!fn_bFuzzOwnNetwork()) return 0;
    if (NetLib_eInitializeGlobalData(256 * 1024, 0, 0, 0) != 0) return 0;
    if (eL0PCWin95TCPInitProtocol() == 0 && eL0PCWin95TCPListenAny(k_uwPort) == 0) {
        // The whole input as one stream from another machine, which then hangs up.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in stTo = fn_stAddress("127.0.0.1", k_uwPort);
        if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&stTo), sizeof stTo) == 0) {
            for (int i = 0; i < 2; ++i) NetLib_vUpdate();
            if (ulSize) send(fd, p_ucData, ulSize, MSG_NOSIGNAL);
            fn_vPumpAndTake();
            shutdown(fd, SHUT_WR);
            fn_vPumpAndTake();
        }
        if (fd >= 0) {
            // Closed at once, leaving no port waiting for the next input.
            const linger stNoWait{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &stNoWait, sizeof stNoWait);
            close(fd);
        }
    }
    NetLib_vDesInitializeGlobalData();
    return 0;
}
