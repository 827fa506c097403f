// gamebase/menudll/netmemory.h — the network library's memory as the module
// "Net" of the menu engine's memory manager: one block of the size the game
// gives, on a channel of its own so that the game's allocation mode never
// changes under it. The game installs these as the library's memory manager.
#pragma once
#include <cstddef>
#include <cstdint>

// Initialises the error modules "Erm", "Mmg", "Net" and the memory module
// "Net" where not done yet, and reserves block 0 of that size: 0, or 17 when
// the manager refuses.
uint8_t fn_ucReserveNetMemory(uint32_t ulSize);
void fn_vReleaseNetMemory();                // deletes the block and all in it
void* fn_p_vNetAlloc(size_t ulSize);        // null when the block is full
void fn_vNetFree(void* p_vBlock);
