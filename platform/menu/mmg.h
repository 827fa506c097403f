// platform/menu/mmg.h — the memory manager: modules, channels, blocks of a
// fixed size per module, and allocation modes (a block id, or 255 for the
// general heap). One lock serves every thread.
#pragma once
#include <cstdint>

// Errors the manager records under the module "Mmg".
enum eMmgError : uint16_t {
    MMG_ERROR_NOT_STARTED = 1,   // no Mmg_fn_vFirstInitMmgModule, or too many modules
    MMG_ERROR_UNKNOWN_MODULE = 2,
    MMG_ERROR_UNKNOWN_CHANNEL = 3,
    MMG_ERROR_NO_BLOCK = 4,      // the mode's block does not exist
    MMG_ERROR_BLOCK_FULL = 5,
    MMG_ERROR_UNKNOWN_ADDRESS = 6,
    MMG_ERROR_BLOCK_IN_USE = 7,  // a block created twice
    MMG_ERROR_BAD_ARGUMENT = 8,
    MMG_ERROR_NO_MEMORY = 9,
};

constexpr uint8_t k_ucMmgHeapMode = 255;

void fn_vMmgReset();
