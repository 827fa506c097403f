// tests/platform/sndwave/quiet_box.h — the message boxes the sound library
// shows through the window layer, kept, not shown: each box's text, and the
// answer OK.
#pragma once
#include "win32.h"

#include <string>
#include <vector>

inline std::vector<std::string> g_a_szBoxes;
inline int fn_iQuietBox(const w32::tdstMessageBox& stBox)
{
    g_a_szBoxes.push_back(stBox.szText);
    return 1;
}
