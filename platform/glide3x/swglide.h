// platform/glide3x/swglide.h — the software Glide 3 board's model and the
// hooks that tests (and later a host window) use to look into it.
#pragma once
#include "glide3x.h"
#include "swglide_board.h"
#include "swglide_hooks.inc"
