// gamebase/menudll/menudll_internal.h — each file's share of the binding's
// init and close; not part of the binding's interface.
#pragma once
#include <cstdint>

// No entry bound, the lookup through GetProcAddress, the default fatal handler.
void fn_vClearMenuDllTable();
// The game's channel unset, the default block scale, the renderer's mode saved as the heap.
void fn_vClearGameMemory();
// The network channel unset.
void fn_vClearNetMemory();
// The engine's sources, start record and file names empty.
void fn_vClearMenuEngineRecord();

// The network library's channel, 255 while unset.
uint8_t fn_ucNetMemoryChannel();
