// world/world.h — the world library's life: init puts the renderer
// library's binding, the renderer choice and the graphics options back to
// their start; close frees the renderer library and leaves the same, so an
// init after a close is a first init.
#pragma once

void fn_vInitWorld();
void fn_vCloseWorld();
