// tests/netlib/core/netfixture.h — one started library on a manual clock
// with a recording transport (id 2) standing in for the wire.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "netdefs.h"

extern uint32_t g_ulTestClock;  // ticks of the manual clock

struct tdstWireSend {
    uint16_t uwChannel;
    std::vector<uint8_t> a_ucBytes;
};

struct tdstWire {
    std::vector<tdstWireSend> a_stSent;
    std::vector<uint16_t> a_uwClosed;
    std::vector<std::vector<uint8_t>> a_a_ucIncoming;  // handed out by receive on channel 1
    int iRefuseAfter = -1;       // refuse sends once this many were taken
    uint8_t ucStatus = 0;        // channel status answered for every channel ...
    std::map<uint16_t, uint8_t> mChannelStatus;  // ... but these
};
extern tdstWire g_stWire;

// Registers the recording transport (id 2, broadcast channel 0, open channel 1).
void fn_vAddWire(uint8_t ucId = 2);

// A message as a peer would send it: header finished with that session byte
// and source, ready for the receive path.
std::vector<uint8_t> fn_a_ucPeerMessage(uint8_t ucType, uint8_t ucSession, uint8_t ucSource, uint8_t ucDest,
                                        const std::vector<uint8_t>& a_ucPayload, uint8_t ucTag = 255,
                                        uint8_t ucPriority = 15);
// Hands a copy (in the library's memory) to the receive path and pumps once.
uint8_t fn_eDeliver(const std::vector<uint8_t>& a_ucMessage, uint16_t uwChannel = 1, bool bPump = true);
// Sent messages of one type, in order.
std::vector<tdstWireSend> fn_a_stSentOfType(uint8_t ucType);

class NetTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override;
    // Started with a known local id and session id, max players as given.
    void Start(uint32_t ulMemory = 256 * 1024, uint8_t ucLocalId = 10, uint16_t uwMaxPlayers = 8);
    // Adds a present remote player routed over the wire on a channel.
    void AddRemote(uint8_t ucId, uint16_t uwChannel, const std::vector<uint8_t>& a_ucData = {});
};
