// core/loaders/loaders_internal.h — field readers the loaders share: one
// little-endian value from the open data file, false when the file ends
// first (the value is then 0).
#pragma once
#include "byteio.h"
#include "datafile.h"

#include <cstdint>

inline bool fn_bReadFileS32(int32_t& lValue)
{
    uint8_t a_uc[4] = {};
    const bool bOk = fn_bReadDataFile(a_uc, 4);
    lValue = bOk ? fn_lGetS32(a_uc, 0) : 0;
    return bOk;
}

inline bool fn_bReadFileS16(int16_t& wValue)
{
    uint8_t a_uc[2] = {};
    const bool bOk = fn_bReadDataFile(a_uc, 2);
    wValue = bOk ? fn_wGetS16(a_uc, 0) : 0;
    return bOk;
}

inline bool fn_bReadFileU8(uint8_t& ucValue)
{
    ucValue = 0;
    return fn_bReadDataFile(&ucValue, 1);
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
