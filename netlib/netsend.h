// netlib/netsend.h — sending from a send request, reliable delivery (pending
// copies resent until acknowledged or given up), taking user messages, and
// dispatching system messages to their handlers.
#pragma once
#include <cstdint>

#include "netdefs.h"

uint8_t NetLib_eSendMessage(const tdstNetSendRequest* r);
uint8_t NetLib_eReceiveMessage(tdstNetReceiveRequest* r);
uint8_t NetLib_eAcknowledge(const uint8_t* m);
uint8_t NetLib_eWaitForSendQueue(uint32_t ulTimeOut);
