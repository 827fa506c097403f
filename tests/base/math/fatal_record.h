// tests/base/math/fatal_record.h — one in 16.16, and the last fatal error
// the math library reported (its section and key, "section/key").
#pragma once
#include "fixmath.h"

#include <string>

inline constexpr int32_t ONE = FIX_ONE;

inline std::string g_szFatal;
inline void fn_vRecordFatal(const char* szSection, const char* szKey)
{
    g_szFatal = std::string(szSection) + "/" + szKey;
}
