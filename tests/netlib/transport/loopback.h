// tests/netlib/transport/loopback.h — in-process transport tests on the
// loopback addresses of the private namespace: this process is 127.0.0.1,
// its broadcasts reach 127.0.0.1 and 127.0.0.2, and host sockets stand for
// the other machines.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tempdir.h"

// A finished level-1 message carrying the text, as bytes.
std::vector<uint8_t> fn_a_ucMessage(const std::string& szText);
// The same in the library's memory, ready to hand to a transport.
uint8_t* fn_pMessageBlock(const std::vector<uint8_t>& a_ucBytes);
// The payload of a received message as text; the message is released.
std::string fn_szTakeText(uint8_t* m);

// A host datagram socket standing for another machine.
struct tdstHostPeer {
    int fd = -1;
    tdstHostPeer(const char* szAddress, uint16_t uwPort);
    ~tdstHostPeer();
    void Send(const std::vector<uint8_t>& a_ucBytes, uint16_t uwPort) const;  // to 127.0.0.1
    std::vector<uint8_t> Receive() const;
};

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override;  // library memory and the Winsock addresses
    void TearDown() override;
    bool m_bReady = false;

private:
    // The transports write their logs below the current folder.
    TempWorkDir m_stWorkDir{"loopback"};
};
