// core/standins/stub_damage.h — what the car damage model calls of
// subsystems not built yet (the network race events, the HUD's damage
// display). Stand-ins that do the least: they count the calls.
#pragma once
#include <cstdint>

// Network race: the damage levels of a car this machine drives are sent.
void NetEvent_QueueCarDamage(int32_t lCar);   // multiplayer/netevent.cpp
// The HUD shows the followed car's condition anew.
void fn_vDisplayDamagePercent(int32_t lCar);
extern int32_t g_lNbDamageDisplays;
// The menus' option showing other cars' nitro flames: on.
bool fn_bOtherCarsTurboEffect();
// A car sound event requested on its sound object, with no context and no
// end callback: counted, the last event kept.
void fn_vRequestCarSoundEvent(int32_t lObject, int32_t lType, int32_t lEvent);
extern int32_t g_lNbCarSoundRequests, g_lLastCarSoundRequest;
// The race display is frozen (pause, end screens): no.
bool fn_bRaceDisplayFrozen();
// The participant's no-effects bit: clear.
struct tdstJoueur;
bool fn_bParticipantNoEffects(const tdstJoueur* p_stPlayer);
