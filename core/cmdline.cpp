// core/cmdline.cpp — command-line switches of the online service and lobby.
#include "cmdline.h"
#include "core_internal.h"
#include "menusettings.h"
#include "netlaunch.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Picks the online and lobby switches, player name and host address out of the raw command line,
// reading a null line as empty. The lobby switches must be parsed first, because the settings step
// uses the host flag to decide whether an address is copied. Words are cut to the caller's buffer
// and always terminated.
const char* fn_szOrEmpty(const char* szText)
{
    return szText ? szText : "";
}

// Copies from szSource up to the first character of szStops (or the end),
// at most ulSize - 1 characters, and terminates.
void fn_vCopyWord(char* szDestination, size_t ulSize, const char* szSource, const char* szStops)
{
    // With size 0 the subtraction below would wrap to a huge limit.
    if (ulSize == 0)
        return;
    size_t ulLength = std::strcspn(szSource, szStops);
    if (ulLength > ulSize - 1)
        ulLength = ulSize - 1;
    std::memcpy(szDestination, szSource, ulLength);
    szDestination[ulLength] = '\0';
}

} // namespace

bool fn_bIsLodestarCommandLine(const char* szCommandLine)
{
    return strcasecmp(fn_szOrEmpty(szCommandLine), "-lodestar") == 0;
}

long fn_lParseLobbyCommandLine(const char* szCommandLine)
{
    const char* szLine = fn_szOrEmpty(szCommandLine);
    const bool bHost = strncasecmp(szLine, "-WONHOST", 8) == 0;
    const bool bJoin = strncasecmp(szLine, "-WONJOIN", 8) == 0;
    // Called for every line, so a line with neither switch sets both flags to false.
    NetLaunch_SetLobbySwitches(bHost, bHost || bJoin);
    return bHost || bJoin ? 1 : 0;
}

void fn_vParseLobbyPlayerName(tdstMenuSettings* p_stSettings, const char* szCommandLine)
{
    if (!p_stSettings)
        return;
    fn_vGetCommandLinePlayerName(p_stSettings->szPlayerName, sizeof p_stSettings->szPlayerName, szCommandLine);
    if (!g_bNetLobbyHost)
        fn_vCopyLobbyHostAddress(p_stSettings->szHostAddress, sizeof p_stSettings->szHostAddress, szCommandLine);
}

void fn_vGetCommandLinePlayerName(char* szDestination, size_t ulSize, const char* szCommandLine)
{
    if (ulSize == 0)
        return;
    // Upper-casing a copy makes the search ignore case, and the name is taken from that copy.
    std::string szUpper = fn_szOrEmpty(szCommandLine);
    for (char& cChar : szUpper)
        cChar = static_cast<char>(std::toupper(static_cast<unsigned char>(cChar)));
    const size_t ulAt = szUpper.find("-NAME ");
    if (ulAt == std::string::npos) {
        fn_vCopyWord(szDestination, ulSize, "NAME", "");
        return;
    }
    // 6 skips "-NAME " itself: "-name Bob_7 x" yields "BOB_7", then "BOB+7" once sanitised.
    fn_vCopyWord(szDestination, ulSize, szUpper.c_str() + ulAt + 6, " \n");
    fn_vSanitizePlayerName(szDestination, szDestination);
}

// The destination needs room for up to 13 bytes, or the source length plus one if shorter. Each
// character is read before its own place is written, which is why working in place is possible.
void fn_vSanitizePlayerName(char* szDestination, const char* szSource)
{
    size_t ulLength = std::strlen(szSource);
    if (ulLength > 12)
        ulLength = 12;
    for (size_t i = 0; i < ulLength; ++i) {
        const unsigned char ucChar = static_cast<unsigned char>(szSource[i]);
        // Explicit ASCII ranges, so accented letters also become '+', whatever the locale.
        const bool bPlain = (ucChar >= 'A' && ucChar <= 'Z') || (ucChar >= 'a' && ucChar <= 'z') ||
                            (ucChar >= '0' && ucChar <= '9');
        szDestination[i] = bPlain ? static_cast<char>(ucChar) : '+';
    }
    szDestination[ulLength] = '\0';
}

// Relies on the caller for the switch, since the first 9 characters are skipped unchecked:
// "-WONJOIN host -NAME x" gives "host", and 9 characters or fewer give an empty address.
void fn_vCopyLobbyHostAddress(char* szDestination, size_t ulSize, const char* szCommandLine)
{
    const char* szLine = fn_szOrEmpty(szCommandLine);
    // The address starts just after "-WONJOIN" and its blank.
    const char* szFrom = std::strlen(szLine) > 9 ? szLine + 9 : "";
    fn_vCopyWord(szDestination, ulSize, szFrom, " ");
}

bool fn_bCommandLineAsksNetwork(const char* szCommandLine)
{
    // A plain substring test, so "internet" matches too.
    return std::strstr(fn_szOrEmpty(szCommandLine), "net") != nullptr;
}

void fn_vClearCommandLine() { NetLaunch_ClearCommandLine(); }
