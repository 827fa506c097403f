// multiplayer/netlobbyready.cpp — ready marks in the lobby.
#include "netmenu.h"
#include "netlobbyready.h"

#include "byteio.h"
#include "menusettings.h"
#include "netgame.h"
#include "netlobbydata.h"
#include "netmenusettings.h"
#include "options.h"

namespace {
// Keeps one ready mark for each player index in g_a_bNetSyncFlags, with the master deciding. It
// takes the joiners' ready and not-ready messages, changes its marks and sends the whole list to
// the others, who copy it from the master alone. Each change is also shown in the lobby entry and
// announced to the menus. The registration here ties these handlers, and those for car choices,
// opponents, lobby data and the race start, to the contexts they may run in.
constexpr uint16_t k_uwLobbyContexts = k_uwNetCtxMenus | k_uwNetCtxRace;

void fn_vShowValue(uint16_t uwPlayerId, uint8_t ucValue)
{
    if (tdstMenuSettings* s = NetMenu_Settings()) {
        const uint8_t ucEntry = NetMenu_FindLobbyEntry(uwPlayerId);
        // Only the low two bits of the entry hold the mark; the others are kept.
        if (ucEntry != 255)
            s->a_stLobbyPlayers[ucEntry].ucReady = uint8_t((s->a_stLobbyPlayers[ucEntry].ucReady & ~3u) | (ucValue & 3u));
    }
    fn_vNetMenuRequest(k_lNetMenuLobbyChanged, "");
    // The text is the reverse of the mark: becoming ready posts "0", and withdrawing posts "1".
    if (uwPlayerId == g_stNetGameTransport.pfnGetMyId())
        fn_vNetMenuRequest(k_lNetMenuOwnReadyChanged, ucValue ? "0" : "1");
}

// The byte a joiner's READY must carry: the saved session's game mode when
// it is 0 or 1; any other mode accepts any byte.
bool fn_bReadyByteMatches(uint8_t ucByte)
{
    const tdstMenuSettings* s = NetMenu_Settings();
    // Without settings the mode counts as 0, so only byte 0 is accepted.
    const uint8_t ucMode = s ? s->stSavedSession.ucGameMode : 0;
    return ucMode > 1 || ucByte == ucMode;
}

} // namespace

bool NetMenu_AllPlayersReady()
{
    // Empty places don't count, so a table without players gives true.
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (g_a_uwNetPlayerIds[i] != g_uwNetNoPlayer && !g_a_bNetSyncFlags[i])
            return false;
    return true;
}

int NetMenu_RegisterHandlers()
{
    tdstNetGameHandlerTable* t = NetMsg_GetHandlerTable();
    int iFailed = 0;
    // The results are gathered with OR, so one failure doesn't stop the remaining registrations
    // but still makes the whole call fail.
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_READY, NetMenu_OnReady, k_uwLobbyContexts, 0);
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_NOTREADY, NetMenu_OnNotReady, k_uwLobbyContexts, 0);
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_READYLIST, NetMenu_OnReadyList, k_uwLobbyContexts, 0);
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_CARCHOICE, NetMenu_OnCarChoice, k_uwLobbyContexts, 0);
    // Menus only, unlike the ready marks and car choices: a start or opponent list is not meant to
    // be handled in a race.
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_STARTRACE, NetMenu_OnStartRace, k_uwNetCtxMenus, 0);
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_OPPONENTS, NetMenu_OnOpponents, k_uwNetCtxMenus, 0);
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_LOBBYDATA, NetMenu_OnLobbyData, k_uwLobbyContexts, 0);
    return iFailed ? k_iNetFailed : k_iNetOk;
}

void NetMenu_SetPlayerReady(uint16_t uwPlayerId, uint8_t ucValue)
{
    const int i = NetGame_PlayerIndex(uwPlayerId);
    if (i == g_uwNetNoPlayer || i >= k_iNetMaxPlayers)
        return;
    // Changes this machine alone; the caller has to send the list if the others should know.
    g_a_bNetSyncFlags[i] = ucValue;
    fn_vShowValue(uwPlayerId, ucValue);
}

size_t NetMenu_BuildReadyList(uint8_t* p, size_t ulCapacity)
{
    const int iCount = Table_Joueurs.ucHumans < k_iNetMaxPlayers ? Table_Joueurs.ucHumans : k_iNetMaxPlayers;
    // Six bytes a player, two for the id and four for the mark: three players need 19.
    if (ulCapacity < size_t(1 + 6 * iCount))
        return 0;
    p[0] = uint8_t(iCount);
    for (int i = 0; i < iCount; ++i) {
        fn_vPutU16(p, size_t(1 + 6 * i), g_a_uwNetPlayerIds[i]);
        fn_vPutS32(p, size_t(3 + 6 * i), g_a_bNetSyncFlags[i]);
    }
    return size_t(1 + 6 * iCount);
}

int NetMenu_SendReadyList()
{
    if (!g_stNetGameTransport.pfnIsMaster())
        return k_iNetNotDone;
    uint8_t a[1 + 6 * k_iNetMaxPlayers];
    const size_t ulSize = NetMenu_BuildReadyList(a, sizeof a);
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_READYLIST, a, uint16_t(ulSize), -1);
    return NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 10000, 3333, NetMsg_AckResend, 0);
}

void NetMenu_OnReady(tdstNetGameMessage* p_stMsg, int32_t)
{
    if (!g_stNetGameTransport.pfnIsMaster())
        return;
    const int i = NetGame_PlayerIndex(p_stMsg->uwPeer);
    // A repeated ready changes nothing and sends no new list. The index is tested before it is
    // used on the marks.
    if (p_stMsg->uwLength >= 1 && fn_bReadyByteMatches(p_stMsg->a_ucPayload[0]) && i != g_uwNetNoPlayer &&
        i < k_iNetMaxPlayers && !g_a_bNetSyncFlags[i]) {
        g_a_bNetSyncFlags[i] = 1;
        fn_vShowValue(p_stMsg->uwPeer, 1);
        NetMenu_SendReadyList();
    }
    // Checked for each ready from a known player, even a repeated one or one with the wrong byte;
    // an incompatible player is sent the end of the session.
    if (i != g_uwNetNoPlayer && i < k_iNetMaxPlayers && !NetGame_CheckCompatible(i))
        NetGame_SendEndSession(i, 2);
}

void NetMenu_OnNotReady(tdstNetGameMessage* p_stMsg, int32_t)
{
    // Once everyone is ready a withdrawal comes too late and the marks stand.
    if (!g_stNetGameTransport.pfnIsMaster() || NetMenu_AllPlayersReady())
        return;
    const int i = NetGame_PlayerIndex(p_stMsg->uwPeer);
    if (i == g_uwNetNoPlayer || i >= k_iNetMaxPlayers)
        return;
    if (g_a_bNetSyncFlags[i]) {
        g_a_bNetSyncFlags[i] = 0;
        fn_vShowValue(p_stMsg->uwPeer, 0);
        NetMenu_SendReadyList();
    }
    // The player may choose another car before marking ready again.
    g_a_bNetLobbyFlagsA[i] = 0;
}

void NetMenu_OnReadyList(tdstNetGameMessage* p_stMsg, int32_t)
{
    // Only the master's list counts, and only as far as the payload goes.
    if (!NetGame_IsFromMaster(p_stMsg, "READYLIST") || p_stMsg->uwLength < 1)
        return;
    const uint8_t* p = p_stMsg->a_ucPayload;
    const int iCount = p[0];
    // Checked before the first mark changes, so a list cut short leaves the old marks whole.
    if (iCount > k_iNetMaxPlayers || p_stMsg->uwLength < 1 + 6 * iCount)
        return;
    for (int k = 0; k < iCount; ++k) {
        const uint16_t uwId = fn_uwGetU16(p, size_t(1 + 6 * k));
        const int i = NetGame_PlayerIndex(uwId);
        // A player this machine doesn't know yet is skipped; the rest of the list still applies.
        if (i == g_uwNetNoPlayer || i >= k_iNetMaxPlayers)
            continue;
        const uint8_t ucValue = uint8_t(fn_lGetS32(p, size_t(3 + 6 * k)));
        g_a_bNetSyncFlags[i] = ucValue;
        fn_vShowValue(uwId, ucValue);
    }
}
