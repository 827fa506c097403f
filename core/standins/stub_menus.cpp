// core/standins/stub_menus.cpp — stand-ins for the menus' side of the race set-up.
#include "stub_menus.h"

void fn_vCopyDriverNamesToMenu() {}
