// netlib/nettcp.h — transport 4: level-1 messages over TCP connections, fully
// meshed through the session layer's transport hooks. Nothing in the game
// registers it.
#pragma once
#include <cstdint>

constexpr uint16_t NETL0_TCP_CHANNELS = 15;

uint8_t eL0PCWin95TCPInitProtocol();
uint8_t eL0PCWin95TCPListen(uint16_t uwPort, uint32_t ulMaster);  // master in network order, 0xFFFFFFFF none
uint8_t eL0PCWin95TCPListenAny(uint16_t uwPort);
uint8_t eL0PCWin95TCPListenSym(uint16_t uwPort, const char* szMaster);
uint8_t eL0PCWin95TCPConnect(uint16_t uwPort, uint32_t ulAddress, uint8_t ucMode, uint16_t* p_uwChannel);
void vL0PCWin95TCPClosePort(uint16_t uwPort);
void vL0PCWin95TCPCloseProtocol();
void vL0PCWin95TCPCloseConnection(uint16_t uwChannel);
uint8_t eL0PCWin95TCPFindFreePort();
uint8_t eL0PCWin95TCPTestPort(uint16_t uwPort);
uint8_t eL0PCWin95TCPIsListening(uint16_t uwPort);
uint8_t eL0PCWin95TCPGetLocalAddress(char* szBuffer, uint32_t ulSize);
uint8_t eL0PCWin95TCPState();
uint8_t eL0PCWin95TCPReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage);
uint8_t eL0PCWin95TCPSend(uint16_t uwChannel, uint8_t* p_ucMessage);
uint8_t eL0PCWin95TCPChannelStatus(uint16_t uwChannel);
void vL0PCWin95TCPUpdate(struct tdstNetTransport* p_stSelf);

// Connection list. The completion function gets 1 when every peer is
// connected and confirmed, 0 when the 5000 ms ran out.
typedef void (*tdfnTcpPeersDone)(int32_t lAllConnected);
void vL0PCWin95TCPStartListening(uint16_t uwPort);
void vL0PCWin95TCPAddPeer(uint16_t uwPort, const char* szAddress);
void vL0PCWin95TCPConnectPeers();
void vL0PCWin95TCPSetPeersDone(tdfnTcpPeersDone pfnDone);
