// multiplayer/netmenusettings.h — what the network menus keep in the block
// shared with the menu engine: the player name and its copy, the lobby
// entries' ready marks, the error text, the address book's lists.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t k_lNetMenuListChanged = 100103;

// The menus' block, null before the start-up asked the menus for it.
struct tdstMenuSettings* NetMenu_Settings();
void NetMenu_SaveNameCopy();
void NetMenu_RestorePlayerName();
// Clears the ready marks (bits 0-1) of the six lobby entries.
void NetMenu_ClearLobbyReady();
// Index of the lobby entry with that player id among those in use, or 255.
uint8_t NetMenu_FindLobbyEntry(int32_t lPlayerId);
void NetMenu_SetError(int32_t lText);
bool NetMenu_IsKQ();
// An online-service championship (menu kind 5, game kind 3): its restart is
// the server's.
bool NetMenu_IsKQRaceKind3();
// Reads list 20 (host addresses, for the LAN and Internet choices) or list
// 10 (telephone numbers, for the modem) into the menus' block.
void NetMenu_ReadAddressBook(int32_t lList);
// The typed address (menu kind 3) or number (kind 4) goes first, the other
// stored entries follow; the list is written back and 100103 posted.
void NetMenu_SaveAddressBook();
// A text from outside copied bounded: at most ulInSize characters of the
// source and the room of the destination less one; the rest zero.
void NetMenu_CopyText(char* szOut, size_t ulOutSize, const char* szIn, size_t ulInSize);
