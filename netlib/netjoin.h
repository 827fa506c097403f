// netlib/netjoin.h — joining a session through the agreement of all its
// members, and the members' side: one pending joiner at a time, accepted by
// the application or automatically.
#pragma once
#include <cstdint>

#include "netdefs.h"

struct tdstNetJoinRequest {
    uint32_t ulTimeOut;        // each phase and the final flush
    uint8_t ucSession;
    uint32_t ulRefusalReason;  // out
};

struct tdstNetAcceptRequest {
    uint32_t ulTimeOut;
    uint8_t ucPlayer;          // out
    uint8_t* p_ucData;         // in: buffer of 255 bytes; null when nothing copied
    uint8_t ucDataSize;        // out
};

uint8_t NetLib_eJoinSession(tdstNetJoinRequest* p_stRequest);
uint8_t NetLib_eAcceptPlayer(tdstNetAcceptRequest* p_stRequest);
uint8_t NetLib_eCheckPendingJoiner(uint8_t ucDrop);
bool NetLib_bIsPendingJoiner(uint8_t ucId);
void NetLib_vDropPendingJoiner();
uint8_t NetLib_ucGetJoinState();
tdstNetSession* NetLib_pGetJoinedSession();  // null outside a join
void NetLib_vReleaseJoin();
void NetLib_vResetJoinForTest();

uint8_t NetLib_eHandleJoinRequest(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinCancel(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinConfirm(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinAccepted(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleMemberList(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinRefused(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleNotAddressee(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinBusy(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
