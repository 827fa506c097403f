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
