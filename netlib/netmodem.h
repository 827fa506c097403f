// netlib/netmodem.h — transport 1: a modem call placed or answered through
// TAPI, carried on serial port 4 with the serial link protocol.
#pragma once
#include <cstdint>

#include "win32_tapi.h"

enum eL0ModemCallState : uint8_t {
    L0_MODEM_IDLE = 0,
    L0_MODEM_BUSY = 1,
    L0_MODEM_OFFERING = 2,
    L0_MODEM_ACCEPTED = 3,
    L0_MODEM_DIALTONE = 4,
    L0_MODEM_DIALING = 5,
    L0_MODEM_PROCEEDING = 6,
    L0_MODEM_RINGBACK = 7,
    L0_MODEM_CONNECTED = 8,
    L0_MODEM_DISCONNECTED = 9,
};
typedef void (*tdfnModemCallState)(uint8_t ucState, uint8_t ucReason);

// 0, or LINEERR_OPERATIONUNAVAIL when TAPI32.DLL or the function is missing.
LONG NetLib_eTapiResolve(const char* szName, void** pp_vFunction);
#define DM_NET_TAPI_DECLARE(name, ret, args) ret NetLib_##name args;
DM_TAPI_FUNCTIONS(DM_NET_TAPI_DECLARE)
#undef DM_NET_TAPI_DECLARE

uint8_t eL0PCWin95ModemInitProtocol(HINSTANCE hInstance, uint32_t ulRate);
// TAPI start (part of the initialisation): call state cleared, lineInitialize.
uint8_t eL0PCWin95ModemTapiInit();
void vL0PCWin95ModemCloseProtocol();
uint8_t eL0PCWin95ModemEnumDevices(uint8_t ucFirst, int32_t* p_lDevice, char* szName, uint32_t ulSize);
uint8_t eL0PCWin95ModemOpenLine(uint32_t ulDevice);
uint8_t eL0PCWin95ModemDial(const char* szNumber);
void vL0PCWin95ModemSetAutoAnswer(uint8_t ucFlag);
uint8_t eL0PCWin95ModemHangUp();
// Hangs up the call on that port; only port 4 carries one, others are ignored.
uint8_t eL0PCWin95ModemHangUpPort(uint16_t uwIndex);
void vL0PCWin95ModemSetCallStateCallback(tdfnModemCallState pfnCallback);
void vL0PCWin95ModemGetBaudRate(int32_t* p_lRate);
// What of a dial string may reach the modem: digits, + * # , and W P T.
bool bL0PCWin95ModemDialable(const char* szNumber);
