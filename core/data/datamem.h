// core/data/datamem.h — memory for the data layer's buffers and tables,
// zero-filled, from one place so it can follow the game's memory channel.
#pragma once
#include <cstddef>

// Null for size 0 or when no memory is left.
void* fn_p_vDataAlloc(size_t ulSize);
void fn_vDataFree(void* p_vBlock);
