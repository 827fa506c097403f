// race/setup/participants.h — who takes part in the coming race: the driver
// records from the track's driver file, the drivers' cars and skins, the
// racer slots of the player, the opponents and the ghost.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include "drivers.h"

#include <cstdint>

// The names of the first five driver records into the menus' opponents'
// second-name fields.
void fn_vCopyDriverNamesToMenu();
// The driver file kind for the current game mode; 0 for none.
long fn_lPilotFileKind();
// A skin name that is none of the car's skins becomes the car's first.
void fn_vCheckRacerSkin(tdstRacer* p_stRacer);
// The local racer's car holds or has used more nitro than it started with.
bool fn_bLocalNitroOverdrawn();


// Fills the racer table for the coming race: the player in slot 0, one
// slot per opponent with a driver, a car and a skin, and in time attack
// optionally the ghost. After fn_vLoadPilots, before the race start.
void fn_vSetupRacers();
// The race's options at race entry, between the drivers and the racer table:
// the graphics options from DMR.ini masked by what the renderer can do, the
// wrong-way option on, a time attack's extra slot (the ghost). The racer
// counts are the menus' hand-over's.
void fn_vSetupRaceOptions();
// ucCount distinct values from lLow to lHigh (swapped when lHigh < lLow),
// none equal to lExcluded, in random order. 0, the buffer untouched, when
// the range holds fewer values than asked (or than there are to draw once
// the excluded one is left out).
bool fn_bRandomSequence(uint8_t* p_ucBuffer, int32_t lCount, int32_t lLow, int32_t lHigh, int32_t lExcluded);
