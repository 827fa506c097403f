// multiplayer/netmenuconn.h — the network menus' connection helpers that
// need no menu page: typed address checks and the modem's call progress as
// menu requests.
#pragma once
#include <cstdint>

// A dotted quad: 7 to 15 characters, digits and exactly three dots, four
// non-empty parts each 0 to 255.
bool NetMenu_IsValidAddress(const char* szText);
bool NetMenu_HasText(const char* szText);
// The modem's call-state callback: progress (100118), connected (100116),
// errors (100117) as the menus show them.
void NetMenu_OnModemCallState(uint8_t ucState, uint8_t ucDetail);
