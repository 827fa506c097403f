// snd/src/sndmem.cpp — blocks carry their size in a header, standing for the
// size of the region the system would give back.
#include "sndmem.h"

#include "snd_internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t C_ulHeader = 16; // keeps the block aligned for any record
std::atomic<int32_t> g_lLiveBlocks{0};
std::atomic<int32_t> g_lAllocationsBeforeFailure{C_lSndNeverFailAllocations};

uint32_t fn_ulBlockSize(void* p_vBlock)
{
    uint32_t ulSize;
    std::memcpy(&ulSize, static_cast<uint8_t*>(p_vBlock) - C_ulHeader, sizeof ulSize);
    return ulSize;
}

// Counts one allocation against the failure set up, if any; false when it must fail.
bool fn_bAllocationAllowed()
{
    int32_t lLeft = g_lAllocationsBeforeFailure;
    while (lLeft != C_lSndNeverFailAllocations) {
        if (lLeft == 0) return false;
        if (g_lAllocationsBeforeFailure.compare_exchange_weak(lLeft, lLeft - 1)) break;
    }
    return true;
}

} // namespace

void SND_fn_vInitMallocSnd() {}
void SND_PrintUsedStaticMemory() {}
void SND_fn_vResizeMemoryBlockSnd(int32_t, uint32_t) {}

void* SND_fn_pvMallocSnd(uint32_t ulSize)
{
    if (!fn_bAllocationAllowed()) return nullptr;
    auto* p_ucRegion = static_cast<uint8_t*>(std::calloc(1, C_ulHeader + ulSize));
    if (!p_ucRegion) return nullptr;
    std::memcpy(p_ucRegion, &ulSize, sizeof ulSize);
    g_lLiveBlocks++;
    return p_ucRegion + C_ulHeader;
}

void* SND_fn_pvMallocSndEx(int32_t, uint32_t ulSize) { return SND_fn_pvMallocSnd(ulSize); }

void* SND_fn_pvReAllocSnd(void* p_vBlock, uint32_t ulSize)
{
    if (!p_vBlock) return nullptr;
    void* p_vNew = SND_fn_pvMallocSnd(ulSize);
    if (!p_vNew) return nullptr;
    uint32_t ulOld = fn_ulBlockSize(p_vBlock);
    std::memcpy(p_vNew, p_vBlock, ulOld < ulSize ? ulOld : ulSize);
    SND_fn_vFreeSnd(p_vBlock);
    return p_vNew;
}

void* SND_fn_pvReAllocSndEx(int32_t, void* p_vBlock, uint32_t ulSize)
{
    return SND_fn_pvReAllocSnd(p_vBlock, ulSize);
}

void SND_fn_vFreeSnd(void* p_vBlock)
{
    if (!p_vBlock) return;
    std::free(static_cast<uint8_t*>(p_vBlock) - C_ulHeader);
    g_lLiveBlocks--;
}

void SND_fn_vFreeSndEx(int32_t, void* p_vBlock) { SND_fn_vFreeSnd(p_vBlock); }

int32_t SND_fn_lGetLiveBlocks() { return g_lLiveBlocks; }
void SND_fn_vFailAllocationsAfter(int32_t lSucceeding)
{
    g_lAllocationsBeforeFailure = lSucceeding < 0 ? C_lSndNeverFailAllocations : lSucceeding;
}
