// snd/src/sndmem.h — the sound library's allocator, shared with the drivers.
// Every block is its own allocation; the library keeps no heap.
#pragma once
#include <cstdint>

void SND_fn_vInitMallocSnd();     // also exported as SND_fn_vDesInitMallocSnd and
void SND_PrintUsedStaticMemory(); // SND_PrintUsedStaticMemory_: nothing to do
void* SND_fn_pvMallocSnd(uint32_t ulSize);
void* SND_fn_pvMallocSndEx(int32_t lModule, uint32_t ulSize);
// Null for a null block; on failure null and the old block stays.
void* SND_fn_pvReAllocSnd(void* p_vBlock, uint32_t ulSize);
void* SND_fn_pvReAllocSndEx(int32_t lModule, void* p_vBlock, uint32_t ulSize);
void SND_fn_vFreeSnd(void* p_vBlock);
void SND_fn_vFreeSndEx(int32_t lModule, void* p_vBlock);
void SND_fn_vResizeMemoryBlockSnd(int32_t lModule, uint32_t ulSize);
