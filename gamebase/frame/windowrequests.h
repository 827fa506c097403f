// gamebase/frame/windowrequests.h — the private requests the game thread
// sends or posts to the main window; the window procedure serves them.
#pragma once
#include "win32_types.h"

constexpr UINT WM_NETMODEM_INIT = 0x438;
constexpr UINT WM_NETLIB_INIT = 0x439;
constexpr UINT WM_ONLINE_START = 0x43B;
constexpr UINT WM_NETMODEM_CLOSE = 0x43C;
constexpr UINT WM_VIDEO_CLOSE = 0x43D;
constexpr UINT WM_VIDEO_OPEN = 0x43E;
constexpr UINT_PTR k_ulNetReceiveTimer = 66;
