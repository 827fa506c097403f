// race/input/input_internal.h — each file's share of the input layer's
// init and close; not part of the layer's interface.
#pragma once

// The wrapper reset and forgotten, the operations and the layer record unset.
void fn_vClearInputOps();
// Control players empty (their action tables released), no layout keys,
// the default fatal handler.
void fn_vClearControls();
// Axis references, captures and held buttons back to the start, the
// menus' sink the menu engine's.
void fn_vClearMenuJoyKeys();
