// snd/src/sndmem.h — the sound library's allocator, shared with the drivers.
// Every block is its own allocation; the library keeps no heap.
#pragma once
#include <cstdint>

// Nothing to do; also exported as SND_fn_vDesInitMallocSnd and SND_PrintUsedStaticMemory_.
void SND_fn_vInitMallocSnd();
void* SND_fn_pvMallocSnd(uint32_t ulSize);
void* SND_fn_pvMallocSndEx(int32_t lModule, uint32_t ulSize);
// Null for a null block; on failure null and the old block stays.
void* SND_fn_pvReAllocSnd(void* p_vBlock, uint32_t ulSize);
void* SND_fn_pvReAllocSndEx(int32_t lModule, void* p_vBlock, uint32_t ulSize);
void SND_fn_vFreeSnd(void* p_vBlock);
void SND_fn_vFreeSndEx(int32_t lModule, void* p_vBlock);
void SND_fn_vResizeMemoryBlockSnd(int32_t lModule, uint32_t ulSize);

// Allocation tracking, for finding what the library holds; nothing in the
// library feeds it. Up to 10,000 blocks are remembered by address.
constexpr int32_t C_lSndTrackedBlocks = 10000;
struct tdstSndMemoryUse {
    uint32_t ulCurrent;        // bytes of the blocks tracked now
    uint32_t ulPeak;           // the most bytes tracked at once
    int32_t lBlocks;           // blocks tracked now
    int32_t lBlocksAtPeak;
};
// False when the table is full (the block is not tracked).
bool SND_fn_bTrackMemoryBlock(const void* p_vBlock, uint32_t ulSize);
// A block nobody tracked is ignored.
void SND_fn_vUntrackMemoryBlock(const void* p_vBlock);
tdstSndMemoryUse SND_fn_stGetMemoryUse();
// Appends the date, time and peak to "sndmemrp.txt" in the current
// directory; false when the file cannot be written.
bool SND_fn_bWriteMemoryReport();
