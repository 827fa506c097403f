// multiplayer/adrbook.h — the address book: the host addresses typed for
// Internet games (list 20) and the telephone numbers dialled for modem games
// (list 10), kept most recent first in "adrbook.ini" in the install folder.
#pragma once
#include <cstdint>

constexpr int32_t k_lAdrBookPhones = 10;
constexpr int32_t k_lAdrBookAddresses = 20;
constexpr const char* k_szAdrBookMissing = "YENAPAS";

// "TELEPHONE_NUMBERS" for 10, "IPADDRESSES" for 20, null otherwise.
const char* AdrBook_SectionName(int32_t lList);
// Reads entries 01..maximum into p_cDestination (entry size apart, cut to
// it) until a missing or empty one; 0 for an unknown list (count untouched).
int32_t AdrBook_Read(int32_t lList, char* p_cDestination, uint8_t* p_ucCount, int32_t lEntrySize, int32_t lMaximum);
// Replaces the section by lTotal keys: the first lFilled with their value,
// the rest empty.
void AdrBook_Write(int32_t lList, const char* p_cSource, int32_t lEntrySize, int32_t lFilled, int32_t lTotal);
// The most-recent-first update: szNewest becomes entry 1, the stored
// entries that differ follow in their order, at most lMaximum in all; the
// rest are emptied. Returns the new count (1 + the non-empty entries kept).
uint8_t AdrBook_PutFirst(const char* szNewest, char* p_cEntries, uint8_t ucCount, int32_t lEntrySize,
                         int32_t lMaximum);
// A telephone number as it may be stored: control characters removed.
void AdrBook_CleanNumber(char* szNumber);
