// tests/platform/sndwave/quiet_box.h — the sound library's message boxes
// kept, not shown: each box's text, and the answer OK.
#pragma once
#include "win32.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> g_a_szBoxes;
inline int32_t fn_lQuietBox(HWND, const char* szText, const char*, uint32_t)
{
    g_a_szBoxes.push_back(szText);
    return 1;
}
