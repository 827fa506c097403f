// core/standins/stub_carsound.h — the car library's control settings from the
// menus. A stand-in that does the least: the settings are left as they are,
// for the menus store no control records yet and applying empty ones would
// unbind every key.
#pragma once

struct tdstGCDPlayer;
void fn_vApplyMenuControlSettings(tdstGCDPlayer* p_stPlayer);
