// netlib/netenum.h — finding sessions: enumeration requests broadcast on
// every transport, the members' descriptions of their session, and the
// table of sessions found with a provisional route set for each.
#pragma once
#include <cstdint>

#include "netdefs.h"

uint8_t NetLib_eStartSessionEnumeration(uint16_t uwCapacity, uint32_t ulInterval, uint8_t ucPlayerDataLimit);
uint8_t NetLib_eGetEnumeratedSessions(uint16_t* p_uwCount, tdstNetSession** pp_stTable);
void NetLib_vStopSessionEnumeration();
void NetLib_vFreeSessionEnumeration();
uint8_t NetLib_eEnumerateSessions(uint16_t* p_uwCount, tdstNetSession** pp_stTable, uint32_t ulTimeOut,
                                  uint8_t ucPlayerDataLimit);
