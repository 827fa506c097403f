// race/appinstance.h — the program's instance handle: the start-up sets it,
// the race's sound start hands it to the sound library.
#pragma once
#include "win32_types.h"

extern HINSTANCE g_hInstance;
void fn_vSetAppInstance(HINSTANCE hInstance);
