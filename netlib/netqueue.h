// netlib/netqueue.h — routing finished messages into the priority send
// queue, flushing it to the transports, and the receive path into the user
// and system queues, with relaying and the undeliverable notices.
#pragma once
#include <cstdint>

#include "netlist.h"

struct tdstNetAddress {
    uint8_t ucTransport;
    int16_t wChannel;
};

struct tdstNetQueueEntry {
    uint8_t* p_ucMessage;         // owned by the queue
    tdstNetAddress* p_stAddresses;  // owned by the queue
    uint16_t uwCount;
};

// On 0 the send queue owns the message; otherwise the caller still does.
// Transport 255 with channel 0xFFFF routes by the route table.
uint8_t NetLib_eRouteMessage(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eRouteByTable(uint8_t* m);
uint8_t NetLib_eQueueMessage(tdstNetList* p_stQueue, const tdstNetQueueEntry* p_stEntry);
void NetLib_vFlushSendQueue();
uint8_t NetLib_eReceiveFromTransport(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eTakeUserMessage(uint8_t ucSender, uint8_t** pp_ucMessage, uint8_t ucTake);
uint8_t NetLib_eTakeSystemMessage(uint8_t** pp_ucMessage, uint8_t* p_ucTransport, uint16_t* p_uwChannel);
typedef uint8_t (*tdfnNetPurgeFilter)(const uint8_t* m, uint32_t ulUser);
void NetLib_vPurgeSendQueue(tdfnNetPurgeFilter pfnFilter, uint32_t ulUser);
uint8_t NetLib_bSendQueueEmpty();
uint8_t NetLib_eGetPlayerQueueState(uint8_t ucPlayer);
// Takes the message in every case (released when nothing more is to be done).
uint8_t NetLib_eRelayOrNotify(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eBounceMessage(uint8_t ucType, uint8_t ucTransport, uint16_t uwChannel, uint8_t* m);
// Releases every entry of a queue and the queue itself.
void NetLib_vReleaseQueue(tdstNetList* p_stQueue);
