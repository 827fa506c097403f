// core/loaders/loaders_internal.h — what the loaders share: field reads from
// the open data file that say whether the whole field was there, and the
// allocation mode held for the length of a read.
#pragma once
#include "byteio.h"
#include "datafile.h"
#include "gamememory.h"

#include <cstdint>

inline bool fn_bReadFieldU32(uint32_t& ulValue)
{
    uint8_t a_uc[4];
    if (!fn_bReadDataFile(a_uc, 4)) return false;
    ulValue = fn_ulGetU32(a_uc, 0);
    return true;
}
inline bool fn_bReadFieldS32(int32_t& lValue)
{
    uint32_t ul;
    if (!fn_bReadFieldU32(ul)) return false;
    lValue = int32_t(ul);
    return true;
}
inline bool fn_bReadFieldU16(uint16_t& uwValue)
{
    uint8_t a_uc[2];
    if (!fn_bReadDataFile(a_uc, 2)) return false;
    uwValue = fn_uwGetU16(a_uc, 0);
    return true;
}
inline bool fn_bReadFieldU8(uint8_t& ucValue)
{
    return fn_bReadDataFile(&ucValue, 1);
}

// Chooses the game's allocation mode for one read and gives the previous
// one back however the read ends.
class GameMemoryModeScope {
public:
    explicit GameMemoryModeScope(uint8_t ucMode) : m_ucSaved(fn_ucGetGameMemoryMode())
    {
        fn_vSelectGameMemoryMode(ucMode);
    }
    ~GameMemoryModeScope() { fn_vSelectGameMemoryMode(m_ucSaved); }
    GameMemoryModeScope(const GameMemoryModeScope&) = delete;
    GameMemoryModeScope& operator=(const GameMemoryModeScope&) = delete;

private:
    uint8_t m_ucSaved;
};

// Zeroed memory for n records of T; null when n is 0, too large for one
// block, or memory is exhausted.
template <typename T>
T* fn_p_AllocRecords(uint64_t ulCount)
{
    if (ulCount == 0 || ulCount > UINT32_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(fn_p_vAlloc(uint32_t(ulCount * sizeof(T))));
}
