// base/math/math_internal.h — the math library's own reset. The tables are
// built once when the engine starts and the game's generator runs for the
// whole process; nothing in the game clears them, so the library has no
// shutdown and is put back to its start here instead.
#pragma once

// Tables empty (zero), the game's generator at state 1, no bump source and
// the default fatal handler.
void Math_vResetLibrary();

// Each file's share of the above.
void fn_vClearFixedTables();
void fn_vRestartGameRandom();
