// core/cmdline.h — what the game reads from its command line: the online
// service and lobby launches (their flags are the network menus',
// netlaunch.h), the lobby's player name and host address.
#pragma once
#include "netlaunch.h"

#include <cstddef>

struct tdstMenuSettings;

// True when the whole command line is "-lodestar", in any case.
bool fn_bIsLodestarCommandLine(const char* szCommandLine);
// 1 for a lobby launch ("-WONHOST" or "-WONJOIN" first), else 0; sets
// g_bNetLobbyHost and g_bNetLobbyCommandLine.
long fn_lParseLobbyCommandLine(const char* szCommandLine);
// The player name (and, for a joiner, the host address) into the settings.
void fn_vParseLobbyPlayerName(tdstMenuSettings* p_stSettings, const char* szCommandLine);
// The word after "-NAME " (any case), upper-cased and sanitised; "NAME"
// without one. At most ulSize - 1 characters are taken.
void fn_vGetCommandLinePlayerName(char* szDestination, size_t ulSize, const char* szCommandLine);
// At most 12 characters, each outside A-Z, a-z, 0-9 made '+'. In place allowed.
void fn_vSanitizePlayerName(char* szDestination, const char* szSource);
// The word just after "-WONJOIN ", at most ulSize - 1 characters.
void fn_vCopyLobbyHostAddress(char* szDestination, size_t ulSize, const char* szCommandLine);
// The network start without the menus: "net" anywhere, case-sensitive.
bool fn_bCommandLineAsksNetwork(const char* szCommandLine);
