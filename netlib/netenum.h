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
void NetLib_vClearSession(tdstNetSession* p_stSession);
uint8_t NetLib_eBroadcastEnumRequest(uint8_t ucPlayerDataLimit);
uint8_t* NetLib_eBuildSessionDescription(uint8_t ucPlayerDataLimit);
uint8_t NetLib_eParseSessionDescription(const uint8_t* m, tdstNetSession* p_stSession);
uint8_t NetLib_ucGetEnumerationState();
void NetLib_vResetEnumerationForTest();

// For a join: moves the found session with that id out of the table (38 when
// none; 24 when two or more players are present here) and frees the rest of
// the enumeration, keeping the route sets unless it failed.
uint8_t NetLib_eTakeSessionForJoin(uint8_t ucSession, tdstNetSession* p_stOut);

uint8_t NetLib_eHandleEnumRequest(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleSessionDescription(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
