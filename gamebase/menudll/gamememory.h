// gamebase/menudll/gamememory.h — the game's memory: the module "Q7r" of the
// menu engine's memory manager, its blocks 0 (whole run), 1 (race) and 3
// (menus), the allocation modes, the zeroing allocator and the renderer's
// allocation callbacks. Every memory call is followed by the error check:
// an error of "Mmg" is cleared and recorded for "Q7r" with the call's code.
#pragma once
#include "win32_types.h"

#include <cstdint>

extern uint8_t g_ucQ7rChannel; // the game's channel, used from both threads

// Allocation modes of "Q7r": a block id, or the general heap.
constexpr uint8_t k_ucGameMemoryStartup = 0;
constexpr uint8_t k_ucGameMemoryRace = 1;
constexpr uint8_t k_ucGameMemoryMenu = 3;
constexpr uint8_t k_ucGameMemoryHeap = 255;

// Codes recorded for "Q7r" after a failed memory call.
enum eGameMemoryError : uint16_t {
    GAME_MEMORY_ERROR_ALLOC = 7,
    GAME_MEMORY_ERROR_FREE = 8,
    GAME_MEMORY_ERROR_BLOCK_CREATE = 9,
    GAME_MEMORY_ERROR_BLOCK_FREE = 10,
    GAME_MEMORY_ERROR_BLOCK_DELETE = 11,
};

// Start-up, right after the menu engine is bound: modules, the game's
// channel, block 0, the timer library.
void fn_vInitMemoryManager(HWND hWindow);
// Creates a block of "Q7r" unless it exists; ids other than 0, 1, 3 are ignored.
void fn_vInitGameMemoryBlock(uint8_t ucBlock, uint32_t ulExtra);
// Makes block 0 the allocation block, before the start-up data is loaded.
void fn_vSetGameMemoryMode();
// The allocation mode of "Q7r" (a block id or the heap), read and chosen by
// loaders that put their tables in a given block.
uint8_t fn_ucGetGameMemoryMode();
void fn_vSelectGameMemoryMode(uint8_t ucMode);
// Empties a block (code 10 on failure) or deletes it (code 11).
void fn_vFreeGameMemoryBlock(uint8_t ucBlock);
void fn_vDeleteGameMemoryBlock(uint8_t ucBlock);
// Shutdown: deletes blocks 0, 1 and 3 where in use and stops the manager.
void fn_vStopMemoryManager();

// After a memory call: an error of "Mmg" is cleared and recorded for "Q7r"
// with uwCode; true when there was one.
bool fn_bCheckGameMemoryError(uint16_t uwCode);

// n zeroed bytes in the current mode, or null (0 bytes, or memory exhausted:
// code 7). Callers report a null result themselves.
void* fn_p_vAlloc(uint32_t ulSize);

// The renderer's texture memory: from the general heap, whatever the mode.
void* fn_p_vRendererAlloc(uint32_t ulSize);
void fn_vRendererFree(void* p_vBlock);

// Block sizes are the game's sizes times this factor (2: the game's records
// are bigger with 64-bit pointers).
void fn_vSetGameMemoryBlockScale(uint32_t ulScale);
uint64_t fn_ulGameMemoryBlockSize(uint8_t ucBlock); // 0 for an unknown block
