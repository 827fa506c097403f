// netlib/netsend.h — sending from a send request, reliable delivery (pending
// copies resent until acknowledged or given up), taking user messages, and
// dispatching system messages to their handlers.
#pragma once
#include <cstdint>

#include "netdefs.h"

struct tdstNetPending {
    uint8_t* p_ucMessage;   // owned copy, addressed to one player
    uint32_t ulLastSent;
    uint32_t ulFirstSent;
    int32_t lGiveUpTime;
    int32_t lResendInterval;
    uint8_t ucTag;
    uint32_t ulUserValue;
    tdfnNetEndCallback pfnEnd;
};

typedef uint8_t (*tdfnNetHandler)(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
typedef void (*tdfnNetSwapper)(uint8_t* m);

uint8_t NetLib_eInitSend();   // the reliable pending list
void NetLib_vReleaseSend();
void NetLib_vResetSendForTest();

uint8_t NetLib_eSendMessage(const tdstNetSendRequest* r);
uint8_t NetLib_eSendTypedMessage(const tdstNetSendRequest* r, uint8_t ucType);
uint8_t NetLib_eReceiveMessage(tdstNetReceiveRequest* r);
uint8_t NetLib_eAcknowledge(const uint8_t* m);
uint8_t NetLib_eWaitForSendQueue(uint32_t ulTimeOut);
uint8_t NetLib_eDispatchSystemMessages();
uint8_t NetLib_eResendPump();
uint32_t NetLib_ulCountPending();
// Sends a built message: through the delay queue when a latency is being
// simulated, else routed by table. On failure the caller still owns it.
uint8_t NetLib_eSendOut(uint8_t* m);

tdfnNetHandler NetLib_pfnGetHandler(uint8_t ucType);
tdfnNetSwapper NetLib_pfnGetSwapper(uint8_t ucType);
uint8_t NetLib_eHandleAck(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
