// fuzz/targets_net.cpp — the network library's readers of what arrives: the
// level-1 header and the messages behind it, the serial link's packets.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "netdefs.h"
#include "netenum.h"
#include "netheader.h"
#include "netmem.h"
#include "netsend.h"
#include "netserlink.h"
#include "netsession.h"
#include "nettransport.h"

#include <cstring>

namespace {

// A transport whose one channel hands over the fuzzer's bytes, message by
// message, as a line would: each a header and as many bytes as it says.
const uint8_t* s_p_ucStream = nullptr;
size_t s_ulStreamLeft = 0;

uint16_t fn_uwFirstChannel(tdstNetTransport*) { return 0; }

uint8_t fn_eReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage)
{
    *pp_ucMessage = nullptr;
    *p_uwChannel = 0;
    if (s_ulStreamLeft < NETL1_HEADER_SIZE) return 1;
    uint8_t a_ucHeader[NETL1_HEADER_SIZE];
    std::memcpy(a_ucHeader, s_p_ucStream, sizeof a_ucHeader);
    if (!NetLib_bAcceptReceivedHeader(a_ucHeader)) {
        ++s_p_ucStream;
        --s_ulStreamLeft;
        return 0;
    }
    const size_t ulTotal = NetMsg_ulTotal(a_ucHeader);
    if (ulTotal > s_ulStreamLeft) {
        s_ulStreamLeft = 0;
        return 1;
    }
    auto* m = static_cast<uint8_t*>(NetLib_pAlloc(ulTotal));
    if (m) {
        std::memcpy(m, s_p_ucStream, ulTotal);
        std::memcpy(m, a_ucHeader, sizeof a_ucHeader);
    }
    s_p_ucStream += ulTotal;
    s_ulStreamLeft -= ulTotal;
    *pp_ucMessage = m;
    return 0;
}

// What level 1 answers is taken and dropped.
uint8_t fn_eSend(uint16_t, uint8_t* m)
{
    NetLib_vFree(m);
    return 0;
}

uint8_t fn_eChannelStatus(uint16_t) { return 0; }

} // namespace

int FuzzNetLevel1(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    if (ulSize < 1) return 0;
    // First byte: the library's mode (peer, server, client) and whether it
    // is looking for sessions; the rest arrives on the line.
    const uint8_t ucMode = uint8_t(p_ucData[0] % 3);
    if (NetLib_eInitializeGlobalData(256 * 1024, 0, ucMode, 0) != 0) return 0;
    tdstNetTransport stLine{};
    stLine.ucId = NETL0_SHAREDMEM;
    stLine.pfnFirstOpenChannel = fn_uwFirstChannel;
    stLine.pfnFirstBroadcastChannel = fn_uwFirstChannel;
    stLine.pfnReceive = fn_eReceive;
    stLine.pfnSend = fn_eSend;
    stLine.pfnChannelStatus = fn_eChannelStatus;
    stLine.ucAddressable = 0;
    NetLib_eRegisterTransport(stLine);
    if (p_ucData[0] & 4) NetLib_eStartSessionEnumeration(16, 1000, 8);
    s_p_ucStream = p_ucData + 1;
    s_ulStreamLeft = ulSize - 1;
    for (int i = 0; i < 4; ++i) NetLib_vUpdate();
    tdstNetReceiveRequest stRequest{};
    uint8_t a_ucBuffer[600];
    for (int i = 0; i < 16; ++i) {
        stRequest = tdstNetReceiveRequest{};
        stRequest.ucSender = 254;
        stRequest.ucTake = 1;
        stRequest.p_vBuffer = a_ucBuffer;
        stRequest.ulCapacity = sizeof a_ucBuffer;
        if (NetLib_eReceiveMessage(&stRequest) != 0) break;
    }
    NetLib_vDesInitializeGlobalData();
    return 0;
}

int FuzzSerialLink(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    // The serial line's bytes: packets found by their start byte and sum, as
    // the port's reader finds them, into one link; then what the link hands
    // over in order, and what it would send back.
    if (NetLib_eInitMemory(64 * 1024) != 0) return 0;
    tdstL0SerialLink stLink;
    if (!bL0PCWin95SerialLinkStart(&stLink, 4, ulL0PCWin95SerialCableResend(115200), 11)) {
        NetLib_vCloseMemory();
        return 0;
    }
    uint32_t ulNow = 1000;
    size_t ulAt = 0;
    uint8_t a_ucOut[4096];
    while (ulSize - ulAt >= NETL0_SERIAL_PACKET) {
        const uint8_t* q = p_ucData + ulAt;
        if (q[0] != NETL0_SERIAL_START || (q[1] | (q[2] << 8)) != uwL0PCWin95SerialPacketSum(q)) {
            ++ulAt;
            continue;
        }
        bL0PCWin95SerialReceivePacket(&stLink, q, ulNow);
        ulAt += NETL0_SERIAL_PACKET;
        ulNow += 7;
        const int32_t n = lL0PCWin95SerialReorderContiguous(&stLink.stReorder);
        if (n > 0 && n <= int32_t(sizeof a_ucOut)) eL0PCWin95SerialReorderRead(&stLink.stReorder, a_ucOut, n);
        bool bDrained;
        ucL0PCWin95SerialFillSendSlot(&stLink, ulNow, &bDrained);
        bL0PCWin95SerialBuildNext(&stLink, ulNow);
    }
    vL0PCWin95SerialLinkRelease(&stLink);
    NetLib_vCloseMemory();
    return 0;
}
