// race/appinstance.cpp — the program's instance handle.
#include "race.h"

HINSTANCE g_hInstance = nullptr;

void fn_vSetAppInstance(HINSTANCE hInstance) { g_hInstance = hInstance; }
