// multiplayer/netlobbydata.cpp — car choices, opponents, championship blocks
// and the start message of the lobby.
#include "netlobbydata.h"

#include "byteio.h"
#include "racetables.h"
#include "menusettings.h"
#include "framestate.h"
#include "netgame.h"
#include "netmenu.h"
#include "netmenulobby.h"
#include "options.h"
#include "netmenusettings.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"

#include <cstring>

// Turns the lobby's records into their wire bytes and back, and takes the messages that carry
// them. A car choice is stored under its sender's player index and the opponents in session order,
// where the racer set-up later reads them. The master shuffles the grid, keeps it and sends it; a
// joiner takes it over, sends its car choice and hangs the countdown on the lobby hook. A one-shot
// flag makes a second start message fall through until the race start flag or the lobby data is
// cleared.
tdstNetOpponent g_a_stNetOpponent[k_iNetOpponents];
tdstNetCarChoice g_a_stNetCarChoice[k_iNetMaxPlayers];

namespace {
bool s_bRaceStartReceived = false;

// szOut must hold ulSize + 1 bytes: a wire name without a zero fills ulSize characters and the
// terminator goes after them. Hence 15 for the 16-byte skin and 16 for the 17-byte opponent name.
void fn_vCopyName(char* szOut, const uint8_t* p, size_t ulSize)
{
    size_t i = 0;
    for (; i < ulSize && p[i]; ++i)
        szOut[i] = char(p[i]);
    szOut[i] = 0;
}

// A small generator: the grid's shuffle needs only a seed and a rule.
uint32_t fn_ulNext(uint32_t& ulState)
{
    // The state wraps at 32 bits; bits 16 to 30 are handed out, so the result lies in 0..32767.
    ulState = ulState * 1103515245u + 12345u;
    return (ulState >> 16) & 0x7FFF;
}
} // namespace

void NetMenu_EncodeCarChoice(const tdstNetCarChoice* c, uint8_t* p)
{
    // Clearing first gives the unused bytes and the name tails a fixed zero; bytes 37 and 53 stay
    // zero as terminators of full 15-character names.
    std::memset(p, 0, k_iNetCarChoiceSize);
    fn_vPutS32(p, 0, c->lCarId);
    fn_vPutU32(p, 4, c->ulDamageLevels);
    fn_vPutS32(p, 8, c->lNitroLevel);
    p[16] = c->ucFlags;
    fn_vPutU16(p, 18, c->uwSender);
    // Parts 0x03 with tyre level 2 give 0x43 here; preparation 1 with engine level 5 gives 0x54 in
    // the next byte.
    p[20] = uint8_t((c->ucParts & 0x1F) | ((c->ucTyreLevel & 3) << 5));
    p[21] = uint8_t(((c->ucPreparation & 3) << 2) | ((c->ucEngineLevel & 7) << 4));
    std::memcpy(p + 22, c->szSkin, strnlen(c->szSkin, 15));
    std::memcpy(p + 38, c->szSecondName, strnlen(c->szSecondName, 15));
}

void NetMenu_DecodeCarChoice(tdstNetCarChoice* c, const uint8_t* p)
{
    *c = tdstNetCarChoice{};
    c->lCarId = fn_lGetS32(p, 0);
    c->ulDamageLevels = fn_ulGetU32(p, 4);
    c->lNitroLevel = fn_lGetS32(p, 8);
    c->ucFlags = p[16];
    c->uwSender = fn_uwGetU16(p, 18);
    c->ucParts = p[20] & 0x1F;
    c->ucTyreLevel = (p[20] >> 5) & 3;
    c->ucPreparation = (p[21] >> 2) & 3;
    c->ucEngineLevel = (p[21] >> 4) & 7;
    fn_vCopyName(c->szSkin, p + 22, 15);
    fn_vCopyName(c->szSecondName, p + 38, 15);
}

void NetMenu_OnCarChoice(tdstNetGameMessage* p_stMsg, int32_t)
{
    const int i = NetGame_PlayerIndex(p_stMsg->uwPeer);
    // The length must be checked before decoding, which reads fixed offsets without looking at the
    // size.
    if (i == g_uwNetNoPlayer || i >= k_iNetMaxPlayers || p_stMsg->uwLength < k_iNetCarChoiceSize)
        return;
    tdstNetCarChoice c;
    NetMenu_DecodeCarChoice(&c, p_stMsg->a_ucPayload);
    // The id inside the payload is overwritten with the peer the message came from, so a player
    // can't fill in another's choice. NetMenu_SetupRacers finds the racer slot by this id.
    c.uwSender = p_stMsg->uwPeer;
    // The skin name becomes a file name later: it must name a skin of that
    // car, else the car's first variant is used.
    const int32_t lCar = c.lCarId < 0 ? -1 : fn_lFindCarIndexById(uint32_t(c.lCarId));
    if (lCar < 0 || fn_lFindSkinByName(lCar, c.szSkin) < 0) {
        const char* szFirst = lCar >= 0 && g_stCarCatalogue.a_stCars[lCar].ucNbSkins > 0
                                  ? g_stCarCatalogue.a_stCars[lCar].a_stSkins[0].szFile
                                  : "";
        const size_t ulLength = strnlen(szFirst, sizeof c.szSkin - 1);
        std::memcpy(c.szSkin, szFirst, ulLength);
        c.szSkin[ulLength] = 0;
    }
    g_a_stNetCarChoice[i] = c;
    g_a_bNetLobbyFlagsA[i] = 1;
    if (tdstMenuSettings* s = NetMenu_Settings()) {
        const uint8_t ucEntry = NetMenu_FindLobbyEntry(p_stMsg->uwPeer);
        // 255 means the sender has no lobby entry. An unknown car shows as -1 in the list, while
        // the stored choice keeps the id as sent and gets a substitute car in NetMenu_SetupRacers.
        if (ucEntry != 255)
            s->a_stLobbyPlayers[ucEntry].lCarId = lCar < 0 ? -1 : c.lCarId;
    }
}

void NetMenu_ClearLobbyCarChoices()
{
    for (tdstNetCarChoice& c : g_a_stNetCarChoice) {
        c = tdstNetCarChoice{};
        c.uwSender = 0xFFFF;   // no sender: never an id of either transport
    }
}

void NetMenu_EncodeOpponent(const tdstNetOpponent* o, uint8_t* p)
{
    std::memset(p, 0, k_iNetOpponentEntrySize);
    fn_vPutS32(p, 0, o->lCarId);
    fn_vPutU32(p, 4, o->ulDamageLevels);
    fn_vPutS32(p, 8, o->lNitroLevel);
    fn_vPutS32(p, 12, o->lMoney);
    p[16] = o->ucParts;
    p[17] = o->ucLevels & 0x3F;
    std::memcpy(p + 18, o->szName, strnlen(o->szName, 16));
}

void NetMenu_ApplyOpponentEntry(tdstNetOpponent* o, const uint8_t* p, bool bWithMoney)
{
    o->lCarId = fn_lGetS32(p, 0);
    o->ulDamageLevels = fn_ulGetU32(p, 4);
    o->lNitroLevel = fn_lGetS32(p, 8);
    if (bWithMoney)
        o->lMoney = fn_lGetS32(p, 12);
    o->ucParts = uint8_t((o->ucParts & 0x80) | (p[16] & 0x7F));
    // Local bits 0-1 and 6-7 stay, bits 2-5 come from the wire: local 0x02 with wire 0x2D gives
    // 0x2E.
    o->ucLevels = uint8_t((o->ucLevels & ~0x3Cu) | (p[17] & 0x3C));
    fn_vCopyName(o->szName, p + 18, 16);
    o->ucFlags |= 1;
}

void NetMenu_OnOpponents(tdstNetGameMessage* p_stMsg, int32_t)
{
    // Only the master's opponents, no more than the message holds or six.
    if (NetGame_PlayerIndex(p_stMsg->uwPeer) == g_uwNetNoPlayer || !NetGame_IsFromMaster(p_stMsg, "OPPONENTS"))
        return;
    const tdstMenuSettings* s = NetMenu_Settings();
    int iCount = s ? s->stSession.ucOpponents : 0;
    const int iInMessage = p_stMsg->uwLength / k_iNetOpponentEntrySize;
    if (iCount > iInMessage)
        iCount = iInMessage;
    if (iCount > k_iNetOpponents)
        iCount = k_iNetOpponents;
    // Money is left as it stands here; the lobby data's settings message is the one that brings
    // it.
    for (int j = 0; j < iCount; ++j)
        NetMenu_ApplyOpponentEntry(&g_a_stNetOpponent[j], p_stMsg->a_ucPayload + k_iNetOpponentEntrySize * j, false);
}

void NetMenu_PackResultBlock(const int32_t r[10], uint8_t* p)
{
    // Values 0, 1, 4 and 9 are cut to a byte and value 5 to 16 bits, so they come back unchanged
    // only within 0..255 and 0..65535. The offsets must stay in step with
    // NetMenu_UnpackResultBlock.
    std::memset(p, 0, k_iNetResultBlockSize);
    fn_vPutS32(p, 0, r[2]);
    fn_vPutS32(p, 4, r[6]);
    fn_vPutS32(p, 8, r[7]);
    fn_vPutS32(p, 12, r[3]);
    fn_vPutS32(p, 16, r[8]);
    fn_vPutU16(p, 20, uint16_t(r[5]));
    p[22] = uint8_t(r[0]);
    p[23] = uint8_t(r[1]);
    p[24] = uint8_t(r[4]);
    p[25] = uint8_t(r[9]);
}

void NetMenu_UnpackResultBlock(int32_t r[10], const uint8_t* p)
{
    r[2] = fn_lGetS32(p, 0);
    r[6] = fn_lGetS32(p, 4);
    r[7] = fn_lGetS32(p, 8);
    r[3] = fn_lGetS32(p, 12);
    r[8] = fn_lGetS32(p, 16);
    r[5] = fn_uwGetU16(p, 20);
    r[0] = p[22];
    r[1] = p[23];
    r[4] = p[24];
    r[9] = p[25];
}

void NetMenu_PackStandingBlock(const int32_t s[10], uint8_t* p)
{
    std::memset(p, 0, k_iNetStandingBlockSize);
    fn_vPutS32(p, 0, s[2]);
    // Value 2 goes whole as 32 bits; the values listed here follow as bytes 4 to 11 in this order,
    // which the unpacking repeats.
    const int a_iBytes[8] = {0, 1, 3, 4, 5, 7, 8, 9};
    for (int i = 0; i < 8; ++i)
        p[4 + i] = uint8_t(s[a_iBytes[i]]);
}

void NetMenu_UnpackStandingBlock(int32_t s[10], const uint8_t* p)
{
    s[2] = fn_lGetS32(p, 0);
    const int a_iBytes[8] = {0, 1, 3, 4, 5, 7, 8, 9};
    for (int i = 0; i < 8; ++i)
        s[a_iBytes[i]] = p[4 + i];
}

void NetMenu_BuildGrid(int iCount, uint32_t ulSeed, uint8_t* a_ucGrid)
{
    for (int i = 0; i < iCount; ++i)
        a_ucGrid[i] = uint8_t(i);
    uint32_t ulState = ulSeed;
    for (int i = 0; i < iCount; ++i) {
        // Swapping keeps the list a permutation, so no position is given twice. With two players
        // and seed 0 the generator yields 0 and then 21468, so j is 0 both times; the second swap
        // gives {1, 0}, and the final step makes it {2, 1}. A count of 0 skips the loop and with
        // it the division.
        const int j = int(fn_ulNext(ulState) % uint32_t(iCount));
        const uint8_t uc = a_ucGrid[i];
        a_ucGrid[i] = a_ucGrid[j];
        a_ucGrid[j] = uc;
    }
    for (int i = 0; i < iCount; ++i)
        ++a_ucGrid[i];
}

size_t NetMenu_BuildStartRace(int iCount, uint32_t ulSeed, uint8_t* p, size_t ulCapacity)
{
    // Checked before the first write. A valid message has at least its count byte, so 0 can stand
    // for failure.
    if (iCount < 0 || iCount > k_iNetMaxPlayers || ulCapacity < size_t(1 + iCount))
        return 0;
    p[0] = uint8_t(iCount);
    NetMenu_BuildGrid(iCount, ulSeed, p + 1);
    return size_t(1 + iCount);
}

int NetMenu_SendStartRace()
{
    if (!g_stNetGameTransport.pfnIsMaster())
        return k_iNetNotDone;
    uint8_t a[1 + k_iNetMaxPlayers];
    const size_t ulSize = NetMenu_BuildStartRace(Table_Joueurs.ucHumans, uint32_t(NetGame_GetTime()), a, sizeof a);
    if (!ulSize)
        return k_iNetBadArgument;
    // The master fills its own grid from the very bytes it sends, so it holds the same positions
    // as the joiners.
    for (size_t i = 1; i < ulSize; ++i)
        g_a_ucNetGrid[i - 1] = a[i];
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_STARTRACE, a, uint16_t(ulSize), -1);
    return NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333, NetGame_AckMark, 0);
}

void NetMenu_OnStartRace(tdstNetGameMessage* p_stMsg, int32_t)
{
    if (s_bRaceStartReceived || !NetGame_IsFromMaster(p_stMsg, "STARTRACE") || p_stMsg->uwLength < 1)
        return;
    const int iCount = p_stMsg->a_ucPayload[0];
    // Three players need four bytes. A message refused here has changed nothing yet, neither the
    // grid nor the phase.
    if (iCount > k_iNetMaxPlayers || p_stMsg->uwLength < 1 + iCount)
        return;
    g_stNetGameTransport.pfnCloseToJoiners();
    if (g_ucGameState == GAME_STATE_EDITBOX || g_ucGameState == GAME_STATE_EDITBOX_ENTER) {
        fn_vNetMenuRequest(100009, "");
        g_ucGameState = GAME_STATE_MENU;
    }
    tdstMenuSettings* s = NetMenu_Settings();
    if (s && (s->lChosenTrack == -1 || g_a_stTracks.ucCount == 0))
        NetMenu_ShowDisconnection(3);
    if (s)
        s->lLobbyRefresh = 1;
    for (int i = 0; i < iCount; ++i)
        g_a_ucNetGrid[i] = p_stMsg->a_ucPayload[1 + i];
    NetMenu_SendCarChoice();
    g_pfnNetLobbyHook = NetMenu_RaceStartCountdown;
    NetGame_SetPhase(2);
    // From here on a repeated start is ignored, and fn_bLobbyDataPartWanted refuses lobby data
    // that arrives late.
    s_bRaceStartReceived = true;
}

bool NetMenu_RaceStartReceived() { return s_bRaceStartReceived; }

void NetMenu_ClearRaceStartFlag() { s_bRaceStartReceived = false; }

void NetMenu_ClearLobbyData()
{
    s_bRaceStartReceived = false;
    NetMenu_ClearLobbyCarChoices();
    for (tdstNetOpponent& o : g_a_stNetOpponent)
        o = tdstNetOpponent{};
    // Back to the array's initial 0..7; a start message replaces them with positions counted from
    // 1.
    for (int i = 0; i < 8; ++i)
        g_a_ucNetGrid[i] = uint8_t(i);
}
