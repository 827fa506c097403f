// core/standins/stub_damage.h — what the car damage model calls of
// subsystems not built yet (the network race events, the HUD's damage
// display). Stand-ins that do the least: they count the calls.
#pragma once
#include <cstdint>

// Network race: the damage levels of a car this machine drives are sent.
void NetEvent_QueueCarDamage(int32_t lCar);
extern int32_t g_lNbQueuedCarDamage;
// The HUD shows the followed car's condition anew.
void fn_vDisplayDamagePercent(int32_t lCar);
extern int32_t g_lNbDamageDisplays;
