// multiplayer/netmenusettings.cpp — the network menus' fields of the block
// shared with the menu engine. Texts from outside (typed names, addresses,
// numbers) are copied bounded and terminated.
#include "netmenusettings.h"

#include "adrbook.h"
#include "menudll.h"
#include "menusettings.h"
#include "netmenu.h"
#include "options.h"

#include <cstdio>
#include <cstring>

// Keeps the network menus' part of the shared block: player name, lobby entries, error text and
// address lists. The functions fetch the block through NetMenu_Settings and do nothing, or return
// a neutral value, while it is null. NetMenu_CopyText is the base for bounded texts: with an
// 8-byte destination and a 10-character source it copies 7 characters and zeroes the rest, so the
// result is terminated. Typed fields are first copied into a buffer one byte longer, since they
// may fill their field completely.
void NetMenu_CopyText(char* szOut, size_t ulOutSize, const char* szIn, size_t ulInSize)
{
    if (ulOutSize == 0)
        return;
    const size_t ulRoom = ulInSize < ulOutSize - 1 ? ulInSize : ulOutSize - 1;
    // A null source counts as empty, which leaves the destination all zero.
    const size_t ulLength = szIn ? strnlen(szIn, ulRoom) : 0;
    if (ulLength)
        std::memcpy(szOut, szIn, ulLength);
    std::memset(szOut + ulLength, 0, ulOutSize - ulLength);
}

namespace {
template <size_t N> void fn_vCopy(char (&szOut)[N], const char* szIn) { NetMenu_CopyText(szOut, N, szIn, N); }
} // namespace

tdstMenuSettings* NetMenu_Settings() { return g_p_stMenuSettings; }

void NetMenu_SaveNameCopy()
{
    if (tdstMenuSettings* s = NetMenu_Settings())
        fn_vCopy(s->szNetPlayerName, s->szPlayerName);
}

// Puts the saved copy back both in the menus and in the game, so the two agree on the name.
void NetMenu_RestorePlayerName()
{
    if (tdstMenuSettings* s = NetMenu_Settings()) {
        char szName[sizeof s->szNetPlayerName + 1] = {};
        std::memcpy(szName, s->szNetPlayerName, sizeof s->szNetPlayerName);
        fn_vCopy(s->szPlayerName, szName);
        NetMenu_SetPlayerName(szName);
    }
}

// Other bits survive: 0x13 becomes 0x10, so the mark a host gives its own entry is kept.
void NetMenu_ClearLobbyReady()
{
    // The list holds six entries; the kick id and chat line follow it.
    if (tdstMenuSettings* s = NetMenu_Settings())
        for (tdstMenuLobbyPlayer& e : s->a_stLobbyPlayers)
            e.ucReady = uint8_t(e.ucReady & ~3u);
}

uint8_t NetMenu_FindLobbyEntry(int32_t lPlayerId)
{
    const tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return 255;
    // The player count is capped at the list's size, so a larger count cannot lead the search past
    // its end.
    const int iCount = s->stSession.ucLobbyPlayers < k_lMenuLobbyPlayersMax ? s->stSession.ucLobbyPlayers
                                                                             : k_lMenuLobbyPlayersMax;
    for (int i = 0; i < iCount; ++i)
        if (s->a_stLobbyPlayers[i].lPlayerId == lPlayerId)
            return uint8_t(i);
    return 255;
}

void NetMenu_SetError(int32_t lText)
{
    if (tdstMenuSettings* s = NetMenu_Settings())
        s->lNetErrorText = lText;
}

bool NetMenu_IsKQ()
{
    const tdstMenuSettings* s = NetMenu_Settings();
    return s && s->ucConnectionKind == 5;
}

bool NetMenu_IsKQRaceKind3()
{
    const tdstMenuSettings* s = NetMenu_Settings();
    return s && s->ucConnectionKind == 5 && s->ucGameKind == 3;
}

void NetMenu_ReadAddressBook(int32_t lList)
{
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return;
    // Each list has its own sizes, which must match those NetMenu_SaveAddressBook passes.
    if (lList == k_lAdrBookAddresses)
        AdrBook_Read(lList, &s->a_szHostAddresses[0][0], &s->ucNbHostAddresses, 16, 16);
    else if (lList == k_lAdrBookPhones)
        AdrBook_Read(lList, &s->a_szPhoneNumbers[0][0], &s->ucNbPhoneNumbers, 20, 10);
}

void NetMenu_SaveAddressBook()
{
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return;
    if (s->ucConnectionKind == 3) {
        char szTyped[sizeof s->szHostAddress + 1] = {};
        std::memcpy(szTyped, s->szHostAddress, sizeof s->szHostAddress);
        s->ucNbHostAddresses =
            AdrBook_PutFirst(szTyped, &s->a_szHostAddresses[0][0], s->ucNbHostAddresses, 16, 16);
        AdrBook_Write(k_lAdrBookAddresses, &s->a_szHostAddresses[0][0], 16, 16, 16);
    } else if (s->ucConnectionKind == 4) {
        char szTyped[sizeof s->szPhoneNumber + 1] = {};
        std::memcpy(szTyped, s->szPhoneNumber, sizeof s->szPhoneNumber);
        // The number is cleaned before it is placed, so the stored list holds the cleaned form.
        AdrBook_CleanNumber(szTyped);
        s->ucNbPhoneNumbers = AdrBook_PutFirst(szTyped, &s->a_szPhoneNumbers[0][0], s->ucNbPhoneNumbers, 20, 10);
        AdrBook_Write(k_lAdrBookPhones, &s->a_szPhoneNumbers[0][0], 20, 10, 10);
    }
    // Posted for every connection kind, even when no list was changed.
    fn_vNetMenuRequest(k_lNetMenuListChanged, "");
}
