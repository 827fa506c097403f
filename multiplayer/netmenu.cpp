// multiplayer/netmenu.cpp — the network menus' helpers the session core uses.
#include "netmenu.h"
#include "menusettings.h"
#include "netmenusettings.h"

#include <cstdio>
#include <cstring>

#include "dictionary.h"
#include "netgame.h"
#include "stub_netrace.h"

char g_szNetPlayerName[256];
uint8_t g_a_bNetLobbyParts[2];
int32_t g_lNetLobbyDataComplete = 0;

namespace {
const char* fn_szText(const char* szSection, const char* szKey)
{
    const char* s = fn_szGetDictionnaryText(&g_stGameDictionnary, szSection, szKey);
    return s && *s ? s : szKey;
}
}  // namespace

const char* NetMenu_DisconnectionKey(int iReason)
{
    static const char* const k_a_szKeys[] = {"DISCNBM", "DISCNAL", "DISCNWV", "DISCNTK", "DISCUDP"};
    return iReason >= 0 && iReason < 5 ? k_a_szKeys[iReason] : k_a_szKeys[0];
}

void NetMenu_ShowDisconnection(int iReason)
{
    char sz[256];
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
    char szLine[256] = "";
    fn_vFormatDictionnaryTextArgs(&g_stGameDictionnary, "NETWORK", szKey, szLine, sizeof szLine, "s", szName);
    if (!*szLine)
        std::snprintf(szLine, sizeof szLine, "%s %s", szKey, szName);
    fn_vNetMenuChatLine(255, fn_szText("NETWORK", "CHATSYS"), szLine);
}

void NetMenu_SetPlayerName(const char* szName)
{
    std::snprintf(g_szNetPlayerName, sizeof g_szNetPlayerName, "%s", szName);
    std::snprintf(g_stNetLocalInfo.szName, sizeof g_stNetLocalInfo.szName, "%s", szName);
    fn_vNetMenuRequest(k_lNetMenuSetPlayerName, g_szNetPlayerName);
}

void NetMenu_MarkLobbyPart(int iPart)
{
    if (iPart < 0 || iPart > 1)
        return;
    g_a_bNetLobbyParts[iPart] = 1;
    g_lNetLobbyDataComplete = g_a_bNetLobbyParts[0] && g_a_bNetLobbyParts[1];
}

bool NetMenu_LobbyDataComplete() { return g_lNetLobbyDataComplete != 0; }

void NetMenu_ClearLobbyParts()
{
    g_a_bNetLobbyParts[0] = g_a_bNetLobbyParts[1] = 0;
    g_lNetLobbyDataComplete = 0;
}

const char* NetMenu_Text(const char* szKey) { return fn_szText("NETWORK", szKey); }

void NetMenu_SetLobbyDataComplete(int32_t lValue)
{
    g_a_bNetLobbyParts[0] = g_a_bNetLobbyParts[1] = uint8_t(lValue != 0);
    g_lNetLobbyDataComplete = lValue;
    if (tdstMenuSettings* s = NetMenu_Settings())
        s->lLobbyDataComplete = lValue;
}
