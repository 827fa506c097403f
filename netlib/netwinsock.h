// netlib/netwinsock.h — the one Winsock function table of the library, bound
// by name from "Wsock32.dll" and shared by the UDP, IPX and TCP transports.
#pragma once
#include <cstdint>

#include "win32_winsock.h"

struct tdstNetWinsockTable {
#define DM_NET_WS_FIELD(name, ret, args) ret(WINAPI* pfn_##name) args;
    DM_WINSOCK_FUNCTIONS(DM_NET_WS_FIELD)
#undef DM_NET_WS_FIELD
};

uint8_t NetLib_eWinsockLoad(tdstNetWinsockTable* p_stTable);
// The library's one table: 0 and the table, or the load's status and null.
uint8_t NetLib_eWinsockGetTable(tdstNetWinsockTable** pp_stTable);
uint8_t NetLib_vWinsockRelease();

// Shared by the socket transports: the first address of the host's own name
// (network order), 0 when it cannot be learnt.
uint32_t NetLib_ulWinsockLocalAddress(tdstNetWinsockTable* w);
// Dotted text of an address (network order) into a caller's buffer, as the
// transports' local-address queries answer it.
uint8_t NetLib_eWinsockAddressText(tdstNetWinsockTable* w, uint32_t ulAddress, char* szBuffer, uint32_t ulSize);
