// tests/multiplayer/silent_wire.h — a NetLib transport that takes every
// message and delivers none, always up, channel 1 open: what a session's own
// bookkeeping runs on when no peer is needed.
#pragma once
#include "netmem.h"
#include "nettransport.h"

#include <cstdint>

namespace silentwire {

inline uint16_t fn_uwZero(tdstNetTransport*) { return 0; }
inline uint16_t fn_uwOne(tdstNetTransport*) { return 1; }
inline uint16_t fn_uwNone(uint16_t) { return NETL0_NO_CHANNEL; }
inline uint8_t fn_eNothing(uint16_t*, uint8_t**) { return NETLIB_INCOMPLETE; }
inline uint8_t fn_eTake(uint16_t, uint8_t* m)
{
    NetLib_vFree(m);
    return 0;
}
inline uint8_t fn_eUp(uint16_t) { return 0; }
inline void fn_vClose(uint16_t) {}
inline uint8_t fn_eOpen(uint16_t* p, uint32_t ul)
{
    *p = uint16_t(ul);
    return 0;
}

// Adds the transport to NetLib; null when NetLib has no room.
inline tdstNetTransport* fn_p_stAdd()
{
    tdstNetTransport* t = NetLib_pAddTransport();
    if (!t) return nullptr;
    t->ucId = NETL0_TEN;
    t->pfnFirstOpenChannel = fn_uwOne;
    t->pfnFirstBroadcastChannel = fn_uwZero;
    t->pfnNextOpenChannel = fn_uwNone;
    t->pfnNextBroadcastChannel = fn_uwNone;
    t->pfnReceive = fn_eNothing;
    t->pfnSend = fn_eTake;
    t->pfnChannelStatus = fn_eUp;
    t->pfnCloseChannel = fn_vClose;
    t->pfnOpenChannelToAddress = fn_eOpen;
    t->ucAddressable = 1;
    return t;
}

}  // namespace silentwire
