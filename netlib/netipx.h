// netlib/netipx.h — transport 3: each level-1 message is one IPX datagram.
// Channel 0 is the broadcast channel (node FF x 6); every node that sends
// gets a channel of its own.
#pragma once
#include <cstdint>

#include "win32_winsock.h"

constexpr uint16_t NETL0_IPX_CHANNELS = 15;
constexpr uint8_t NETL0_IPX_RING = 20;

uint8_t eL0PCWin95IPXInitProtocol();
// Learns the local IPX address through a socket bound for a moment (part of start-up).
uint8_t eL0PCWin95IPXProbe();
uint8_t eL0PCWin95IPXOpenSocket(uint16_t uwSocket);
void vL0PCWin95IPXCloseSocket(uint16_t uwSocket);
void vL0PCWin95IPXCloseProtocol();
uint8_t eL0PCWin95IPXFindFreeSocket();
uint8_t eL0PCWin95IPXTestSocket(uint16_t uwSocket);
uint16_t uwL0PCWin95IPXOpenChannel(const WS_SOCKADDR_IPX* p_stAddress, uint16_t uwSocket);
void vL0PCWin95IPXCloseChannel(uint16_t uwChannel);
uint8_t eL0PCWin95IPXReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage);
uint8_t eL0PCWin95IPXSend(uint16_t uwChannel, uint8_t* p_ucMessage);
uint8_t eL0PCWin95IPXChannelStatus(uint16_t uwChannel);
uint8_t eL0PCWin95IPXState();
uint8_t eL0PCWin95IPXIsSocketOpen(uint16_t uwSocket);
