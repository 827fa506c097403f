// race/setup/soundfeed.h — what the race sound load needs of the race set-up:
// the player's car folder, the catalogue's "special" car and the track folder.
#pragma once

void fn_vFillRaceSoundSetup();
