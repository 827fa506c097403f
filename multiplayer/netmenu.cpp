// multiplayer/netmenu.cpp — the network menus' helpers the session core uses.
#include "netmenu.h"
#include "menusettings.h"
#include "netmenusettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dictionary.h"
#include "folders.h"
#include "menudll.h"
#include "menurecords.h"
#include "multiplayer_internal.h"
#include "netgame.h"
#include "racetables.h"
#include "options.h"

// Carries what the session side wants to show over to the menus. Every message ends up in a
// tdstMenuRequest that is posted only while the menu engine is bound; the last request, its text
// and the last chat line are kept in globals either way, so they can be read without menus. The
// lobby-data marks live here too: two part marks and one complete value, copied into the menu
// settings when those exist. The track lookups translate between identifiers and table positions,
// with 255 for no match.
char g_szNetPlayerName[256];
int32_t g_lNetMenuLastRequest = 0;
char g_szNetMenuLastText[256];
char g_szNetMenuLastChat[600];
int32_t g_lNetMenuChatLines = 0;
void (*g_pfnNetChatSeen)(const char* szLine) = nullptr;
uint8_t g_a_bNetLobbyParts[2];
int32_t g_lNetLobbyDataComplete = 0;

namespace {
// A missing or empty text gives back the key, so callers can print the result without a null
// check.
const char* fn_szText(const char* szSection, const char* szKey)
{
    const char* s = fn_szGetDictionnaryText(&g_stGameDictionnary, szSection, szKey);
    return s && *s ? s : szKey;
}
}  // namespace

const char* NetMenu_DisconnectionKey(int iReason)
{
    // A reason outside 0 to 4 falls back to the first key: 7 gives "DISCNBM", just as 0 does.
    static const char* const k_a_szKeys[] = {"DISCNBM", "DISCNAL", "DISCNWV", "DISCNTK", "DISCUDP"};
    return iReason >= 0 && iReason < 5 ? k_a_szKeys[iReason] : k_a_szKeys[0];
}

void NetMenu_ShowDisconnection(int iReason)
{
    char sz[256];
    // Copied through "%s", so a percent sign in the dictionary text is shown and not taken as a
    // conversion.
    std::snprintf(sz, sizeof sz, "%s", fn_szText("NETWORK", NetMenu_DisconnectionKey(iReason)));
    fn_vNetMenuRequest(k_lNetMenuShowDisconnection, sz);
}

void NetMenu_ShowVersionMismatch(uint16_t uwId, int32_t lBuild)
{
    char szName[k_iNetNameSize] = "";
    NetGame_CopyPlayerName(uwId, szName, sizeof szName);
    // The text is a format for the player's name, used only when its
    // conversions are exactly one string.
    const char* szKey = lBuild > 50 ? "NEWRVER" : "OLDRVER";
    // Left empty by the dictionary call when its text cannot be used; the line is then built from
    // key and name. The key depends on the build: 51 gives "NEWRVER", 50 gives "OLDRVER".
    char szLine[256] = "";
    fn_vFormatDictionnaryTextArgs(&g_stGameDictionnary, "NETWORK", szKey, szLine, sizeof szLine, "s", szName);
    if (!*szLine)
        std::snprintf(szLine, sizeof szLine, "%s %s", szKey, szName);
    // Sender 255 is also the value to which fn_vNetMenuChatLine limits larger ids.
    fn_vNetMenuChatLine(255, fn_szText("NETWORK", "CHATSYS"), szLine);
}

void NetMenu_SetPlayerName(const char* szName)
{
    // The settings' name too: a later copy from them (the menus' 101000)
    // must not bring back the name this one replaced.
    if (tdstMenuSettings* s = NetMenu_Settings())
        std::snprintf(s->szPlayerName, sizeof s->szPlayerName, "%s", szName);
    // Each copy is cut to its own buffer. szName must not point into any of the targets, as
    // snprintf does not allow overlap.
    std::snprintf(g_szNetPlayerName, sizeof g_szNetPlayerName, "%s", szName);
    std::snprintf(g_stNetLocalInfo.szName, sizeof g_stNetLocalInfo.szName, "%s", szName);
    fn_vNetMenuRequest(k_lNetMenuSetPlayerName, g_szNetPlayerName);
}

void NetMenu_SetLobbyDataPart(int iPart)
{
    if (iPart < 0 || iPart > 1)
        return;
    // The parts may come in either order, and a repeated part changes nothing; only the second
    // distinct one goes past the check below.
    g_a_bNetLobbyParts[iPart] = 1;
    if (!g_a_bNetLobbyParts[0] || !g_a_bNetLobbyParts[1])
        return;
    g_lNetLobbyDataComplete = 1;
    if (tdstMenuSettings* s = NetMenu_Settings())
        s->lLobbyDataComplete = 1;
}

int32_t NetMenu_IsLobbyDataComplete()
{
    const tdstMenuSettings* s = NetMenu_Settings();
    // The settings' value wins when settings exist; the global only answers without them.
    return s ? s->lLobbyDataComplete : g_lNetLobbyDataComplete;
}

void NetMenu_ClearLobbyParts()
{
    // Only the globals are reset. The settings keep their complete value, which
    // NetMenu_IsLobbyDataComplete prefers; NetMenu_SetLobbyDataComplete(0) resets both.
    g_a_bNetLobbyParts[0] = g_a_bNetLobbyParts[1] = 0;
    g_lNetLobbyDataComplete = 0;
}

const char* NetMenu_Text(const char* szKey) { return fn_szText("NETWORK", szKey); }

void NetMenu_SetLobbyDataComplete(int32_t lValue)
{
    // Both marks follow the value, so after a 0 both parts must arrive again before the data
    // counts as complete.
    g_a_bNetLobbyParts[0] = g_a_bNetLobbyParts[1] = uint8_t(lValue != 0);
    g_lNetLobbyDataComplete = lValue;
    if (tdstMenuSettings* s = NetMenu_Settings())
        s->lLobbyDataComplete = lValue;
}

// ---- requests to the menus -------------------------------------------------------

namespace {
constexpr int k_lAddGameToMenuSlot = 46;

// Only a loaded menu engine takes requests (the set-up without menus and
// tools run the session without one).
void fn_vPostToMenus(const tdstMenuRequest& stRequest)
{
    if (g_stMenuDll.bBound && g_stMenuDll.a_p_vEntry[k_lAddGameToMenuSlot])
        Menu_fn_bAddGameToMenuRequest(&stRequest);
}
} // namespace

void fn_vNetMenuRequest(int32_t lRequest, const char* szText)
{
    const char* sz = szText ? szText : "";
    g_lNetMenuLastRequest = lRequest;
    std::snprintf(g_szNetMenuLastText, sizeof g_szNetMenuLastText, "%s", sz);
    // The first argument is the text's number (a request code, a value);
    // the text itself follows at 8.
    tdstMenuRequest stRequest{};
    stRequest.lCode = lRequest;
    // Text without a leading number gives 0: "100203" becomes 100203, a player name such as "Anna"
    // becomes 0.
    stRequest.lArgument = int32_t(std::strtol(sz, nullptr, 10));
    std::snprintf(reinterpret_cast<char*>(stRequest.a_ucArguments), sizeof stRequest.a_ucArguments, "%s", sz);
    fn_vPostToMenus(stRequest);
}

void fn_vNetMenuChatLine(uint16_t uwId, const char* szName, const char* szText)
{
    const char* szWho = szName ? szName : "";
    const char* szLine = szText ? szText : "";
    // Count and trace are updated before posting, so they also move when no menu engine takes the
    // request.
    ++g_lNetMenuChatLines;
    std::snprintf(g_szNetMenuLastChat, sizeof g_szNetMenuLastChat, "%u %s: %s", unsigned(uwId), szWho, szLine);
    if (g_pfnNetChatSeen)
        g_pfnNetChatSeen(g_szNetMenuLastChat);
    // 100107: the sender byte, the name (32) at 8, the line at 40.
    tdstMenuRequest stRequest{};
    stRequest.lCode = k_lNetMenuChatLine;
    // The request holds at most 255 here: id 300 is posted as 255, while the trace line above
    // still shows 300.
    stRequest.lArgument = uwId < 255 ? uwId : 255;
    char* p = reinterpret_cast<char*>(stRequest.a_ucArguments);
    // The name keeps at most 31 characters and its terminator, so it cannot run into the line that
    // starts 32 bytes further on.
    std::snprintf(p, 32, "%s", szWho);
    std::snprintf(p + 32, sizeof stRequest.a_ucArguments - 32, "%s", szLine);
    fn_vPostToMenus(stRequest);
}

void NetMenu_ClearMenuTrace()
{
    g_lNetMenuLastRequest = 0;
    g_szNetMenuLastText[0] = 0;
    g_szNetMenuLastChat[0] = 0;
    g_lNetMenuChatLines = 0;
}

// ---- tracks -------------------------------------------------------------------------

uint8_t NetMenu_FindTrack(int32_t lTrackId)
{
    const int n = g_a_stTracks.ucCount < k_lMaxTracks ? g_a_stTracks.ucCount : k_lMaxTracks;
    // Stopping before 255 keeps a real index from being mistaken for the unknown value.
    for (int i = 0; i < n && i < 255; ++i)
        if (g_a_stTracks.a_stTracks[i].lId == lTrackId)
            return uint8_t(i);
    return 255;
}

uint8_t fn_ucNetTrackIdOfIndex(uint8_t ucIndex)
{
    if (ucIndex >= g_a_stTracks.ucCount || ucIndex >= k_lMaxTracks)
        return 255;
    const int32_t lId = g_a_stTracks.a_stTracks[ucIndex].lId;
    // Identifiers that do not fit below 255 count as none; a plain cast would turn 300 into 44,
    // another track's number.
    return lId >= 0 && lId < 255 ? uint8_t(lId) : 255;
}

