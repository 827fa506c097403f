// base/data/datamem.h — memory for the data layer's buffers and tables,
// zero-filled. Plain heap memory until the start-up hands over the game's
// own allocator (its memory channel), which it does once that is running.
#pragma once
#include <cstddef>

// Null for size 0 or when no memory is left.
void* fn_p_vDataAlloc(size_t ulSize);
void fn_vDataFree(void* p_vBlock);

// The allocator pair to use from now on (zero-filled blocks); null for
// either restores the plain heap.
typedef void* (*tdfnDataAlloc)(size_t ulSize);
typedef void (*tdfnDataFree)(void* p_vBlock);
void fn_vSetDataMemory(tdfnDataAlloc pfnAlloc, tdfnDataFree pfnFree);
