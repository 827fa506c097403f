// platform/menu/menukeep.h — the control set-up and force-feedback choices
// kept between runs, in section CONTROLS of the game's DMR.ini, where the
// game keeps its own settings.
#pragma once
#include "menusettings.h"

// Reads the kept choices into the block (the first session, once the game
// has set the install directory; without one nothing is kept). A missing file or key keeps what the
// block holds; a line that does not read as its values is left out and
// said on standard error.
void fn_vReadKeptControls(tdstMenuSettings& stSettings);
// Writes the choices when they differ from those last read or written
// (only after a read).
void fn_vKeepControls(const tdstMenuSettings& stSettings);
