// platform/glide2x/swglide2.h — the hooks of the software Glide 2 board, in
// namespace swglide2 (the Glide 3 board's are at global scope), so a test
// can drive both boards in one process. The board model is the same record.
#pragma once
#include "swglide_board.h"

namespace swglide2 {
#include "swglide_hooks.inc"
}
