// core/standins/stub_menus.h — what the race set-up hands the menus before
// the menus are built. Stand-ins that do the least their callers need.
#pragma once

// The first five driver names for the menus' opponent pages: nothing shows
// them yet.
void fn_vCopyDriverNamesToMenu();
