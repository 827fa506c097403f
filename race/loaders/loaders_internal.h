// race/loaders/loaders_internal.h — what the loaders share: field reads from
// the open data file that say whether the whole field was there (0 when it
// was not), skipping bytes, and the allocation mode held for the length of
// a read.
#pragma once
#include "byteio.h"
#include "datafile.h"
#include "gamememory.h"

#include <cstdint>

inline bool fn_bReadFieldU32(uint32_t& ulValue)
{
    uint8_t a_uc[4] = {};
    const bool bOk = fn_bReadDataFile(a_uc, 4);
    ulValue = bOk ? fn_ulGetU32(a_uc, 0) : 0;
    return bOk;
}
inline bool fn_bReadFieldS32(int32_t& lValue)
{
    uint32_t ul;
    const bool bOk = fn_bReadFieldU32(ul);
    lValue = int32_t(ul);
    return bOk;
}
inline bool fn_bReadFieldU16(uint16_t& uwValue)
{
    uint8_t a_uc[2] = {};
    const bool bOk = fn_bReadDataFile(a_uc, 2);
    uwValue = bOk ? fn_uwGetU16(a_uc, 0) : 0;
    return bOk;
}
inline bool fn_bReadFieldS16(int16_t& wValue)
{
    uint16_t uw;
    const bool bOk = fn_bReadFieldU16(uw);
    wValue = int16_t(uw);
    return bOk;
}
inline bool fn_bReadFieldU8(uint8_t& ucValue)
{
    ucValue = 0;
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

// Reads and drops lCount bytes.
inline bool fn_bSkipFileBytes(uint64_t ulCount)
{
    uint8_t a_uc[4096];
    while (ulCount > 0) {
        const long lStep = long(ulCount < sizeof a_uc ? ulCount : sizeof a_uc);
        if (!fn_bReadDataFile(a_uc, lStep)) return false;
        ulCount -= uint64_t(lStep);
    }
    return true;
}

// Each reader's share of the loaders' init and close (race.h).
// Nothing read yet: the last project counts as whole.
void fn_vClearTextureProjectStatus();
