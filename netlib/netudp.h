// netlib/netudp.h — transport 2: each level-1 message is one UDP datagram.
// Channel 0 is the broadcast channel; every other address that sends gets a
// channel of its own.
#pragma once
#include <cstdint>

#include "win32_winsock.h"

constexpr uint16_t NETL0_UDP_CHANNELS = 15;

uint8_t eL0PCWin95UDPInitProtocol();
uint8_t eL0PCWin95UDPAddPort(uint16_t uwPort);
uint8_t eL0PCWin95UDPAddPortSym(uint16_t uwPort, const char* szAddress);
uint8_t eL0PCWin95UDPDirectAddPort(uint16_t uwPort, uint32_t ulDestination);  // destination in host order
void vL0PCWin95UDPClosePort(uint16_t uwPort);
void vL0PCWin95UDPCloseProtocol();
uint8_t eL0PCWin95UDPFindFreePort();
uint8_t eL0PCWin95UDPTestPort(uint16_t uwPort);
uint8_t eL0PCWin95UDPGetLocalAddress(char* szBuffer, uint32_t ulSize);
uint16_t uwL0PCWin95UDPOpenChannel(const WS_SOCKADDR_IN* p_stAddress, uint16_t uwPort);
void vL0PCWin95UDPCloseChannel(uint16_t uwChannel);
uint8_t eL0PCWin95UDPReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage);
uint8_t eL0PCWin95UDPSend(uint16_t uwChannel, uint8_t* p_ucMessage);
uint8_t eL0PCWin95UDPChannelStatus(uint16_t uwChannel);
uint8_t eL0PCWin95UDPState();
uint8_t eL0PCWin95UDPIsPortBound(uint16_t uwPort);
struct tdstNetPlayer;
void vL0PCWin95UDPSetupLocalInfo(tdstNetPlayer* p_stPlayer);
void vL0PCWin95UDPUseInfo(tdstNetPlayer* p_stPlayer);

// Tests: the channel's address (network order).
uint32_t ulL0PCWin95UDPChannelAddress(uint16_t uwChannel);
