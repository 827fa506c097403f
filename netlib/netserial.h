// netlib/netserial.h — transport 0: serial ports "COM1" to "COM5", one I/O
// thread polling every attached port, the serial link protocol on each line.
// Port 4 doubles as the modem's line.
#pragma once
#include <cstdint>

#include "win32_types.h"

constexpr uint16_t NETL0_SERIAL_PORTS = 5;
constexpr uint8_t NETL0_SERIAL_MODEM_PORT = 4;

// NETLIB_OK, or NETLIB_NO_MEMORY when transport 0 cannot be registered:
// then the transport is not initialised (eL0PCWin95SerialState says so).
uint8_t vL0PCWin95SerialInitProtocol(uint32_t ulRate);
uint8_t eL0PCWin95SerialOpenPort(const char* szName);
uint8_t eL0PCWin95SerialClosePort(const char* szName);
void vL0PCWin95SerialClosePortNum(uint16_t uwIndex);
void vL0PCWin95SerialCloseProtocol();
uint8_t eL0PCWin95SerialProbePort(const char* szName);
uint8_t eL0PCWin95SerialSetCommState(uint16_t uwIndex);
void vL0PCWin95SerialFlushPort(uint16_t uwIndex);
uint8_t eL0PCWin95SerialReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage);
uint8_t eL0PCWin95SerialSend(uint16_t uwChannel, uint8_t* p_ucMessage);
uint8_t eL0PCWin95SerialChannelStatus(uint16_t uwChannel);
uint8_t eL0PCWin95SerialState();
uint8_t eL0PCWin95SerialProbeAllPorts();
// NETLIB_YES when the device on that comm handle echoes "ATI0" as a modem does.
uint8_t eL0PCWin95SerialProbeModem(HANDLE hPort);
uint8_t eL0PCWin95SerialIsPortOpen(const char* szName);
uint8_t eL0PCWin95SerialCheckPort(uint16_t uwIndex);
bool bL0PCWin95SerialIsInitialised();  // set by the first initialisation that registers, never cleared

// The modem's use of port 4: take the line's comm handle (53 when the record
// holds one), start the link with modem windows on a connected call, close
// the link, give the handle back.
uint8_t eL0PCWin95SerialTakeModemHandle(HANDLE hComm);
uint8_t eL0PCWin95ModemStartLink();
void vL0PCWin95SerialCloseModemLink();
bool bL0PCWin95SerialModemPortOpen();  // open, reserved for the modem, with a handle
HANDLE hL0PCWin95SerialModemHandle();
void vL0PCWin95SerialReleaseModemHandle();  // hang-up: link closed, handle closed
// Modem transport's channel walks: port 4 when open, reserved and attached.
uint16_t uwL0PCWin95SerialFirstModemChannel();
uint16_t uwL0PCWin95SerialNextModemChannel(uint16_t uwChannel);
void vL0PCWin95SerialNoUpdate(struct tdstNetTransport* p_stSelf);
// The game's line: the rate, 8 data bits, no parity, one stop bit, CTS and
// RTS handshake, DTR on, no XON/XOFF, no error or null handling.
void vL0PCWin95SerialLineSettings(struct _DCB* p_stLine, uint32_t ulRate, uint8_t ucAbortOnError);
bool bL0PCWin95SerialIoThreadRunning();
