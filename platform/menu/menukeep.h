// platform/menu/menukeep.h — the player's choices kept between runs in the
// game's DMR.ini, where the game keeps its own settings: the control set-up
// and force feedback (section CONTROLS), the sound page's levels (SOUND:
// Music, Engines, Effects, each "volume muted") and the player's name
// (PLAYER: Name).
#pragma once
#include "menusettings.h"

// Reads the kept choices into the block (the first session, once the game
// has set the install directory; without one nothing is kept). A missing file or key keeps what the
// block holds; a line that does not read as its values is left out and
// said on standard error. A name a lobby launch gave stays; a player with
// no name gets the default one.
void fn_vReadKeptChoices(tdstMenuSettings& stSettings);
// Writes each group of choices that differs from the one last read or
// written (only after a read).
void fn_vKeepChoices(const tdstMenuSettings& stSettings);
