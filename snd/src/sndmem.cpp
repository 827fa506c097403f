// snd/src/sndmem.cpp — blocks carry their size in a header, standing for the
// size of the region the system would give back.
#include "sndmem.h"

#include "snd_internal.h"

#include "win32.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Hands out zeroed blocks with their size in a header before the returned address, and counts
// those still live. A separate fixed table records blocks that callers report, with current and
// peak totals; the allocation calls do not touch it, so a block counts there only once it is
// tracked. The table and its totals share one lock, while the two allocation counters are atomics.
// The peak can be appended to a text file, and allocations can be made to fail after a set number.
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
        // A failed exchange reloads lLeft, so the loop tests it again and two threads cannot use
        // up the same permit. Set to 2, two allocations pass and later ones fail until the count
        // is set anew.
        if (g_lAllocationsBeforeFailure.compare_exchange_weak(lLeft, lLeft - 1)) break;
    }
    return true;
}

struct tdstTrackedBlock {
    const void* p_vBlock;
    uint32_t ulSize;
};

std::mutex g_stTrackGuard;
tdstTrackedBlock g_a_stTracked[C_lSndTrackedBlocks];
int32_t g_lTracked = 0;
tdstSndMemoryUse g_stUse{};

} // namespace

bool SND_fn_bTrackMemoryBlock(const void* p_vBlock, uint32_t ulSize)
{
    std::lock_guard<std::mutex> stHold(g_stTrackGuard);
    // A full table turns the block away and leaves it out of the totals.
    if (!p_vBlock || g_lTracked == C_lSndTrackedBlocks) return false;
    g_a_stTracked[g_lTracked++] = {p_vBlock, ulSize};
    g_stUse.ulCurrent += ulSize;
    g_stUse.lBlocks++;
    if (g_stUse.ulCurrent > g_stUse.ulPeak) {
        g_stUse.ulPeak = g_stUse.ulCurrent;
        // The number of blocks at the byte peak, which can be below the highest number tracked at
        // one time.
        g_stUse.lBlocksAtPeak = g_stUse.lBlocks;
    }
    return true;
}

void SND_fn_vUntrackMemoryBlock(const void* p_vBlock)
{
    std::lock_guard<std::mutex> stHold(g_stTrackGuard);
    for (int32_t i = 0; p_vBlock && i < g_lTracked; ++i) {
        if (g_a_stTracked[i].p_vBlock != p_vBlock) continue;
        g_stUse.ulCurrent -= g_a_stTracked[i].ulSize;
        g_stUse.lBlocks--;
        // The last entry fills the gap, so the table stays dense but not in order.
        g_a_stTracked[i] = g_a_stTracked[--g_lTracked];
        return;
    }
}

tdstSndMemoryUse SND_fn_stGetMemoryUse()
{
    std::lock_guard<std::mutex> stHold(g_stTrackGuard);
    return g_stUse;
}

bool SND_fn_bWriteMemoryReport()
{
    tdstSndMemoryUse stUse = SND_fn_stGetMemoryUse();
    std::time_t llNow = std::time(nullptr);
    std::tm stNow{};
    localtime_r(&llNow, &stNow);
    char szText[256];
    int iLength = std::snprintf(szText, sizeof szText,
                                "--- Dynamic Memory used by SND ------------\r\n saved the %dth of %d, %d; at "
                                "%2d:%2d:%2d\r\nMaximum of %d bytes segmented in %d blocks\r\n\r\n",
                                stNow.tm_mday, stNow.tm_mon + 1, stNow.tm_year + 1900, stNow.tm_hour, stNow.tm_min,
                                stNow.tm_sec, int(stUse.ulPeak), int(stUse.lBlocksAtPeak));
    // OPEN_ALWAYS keeps an existing file, and the seek to its end makes each report add to it.
    HANDLE hFile = CreateFileA("sndmemrp.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    SetFilePointer(hFile, 0, nullptr, FILE_END);
    DWORD ulWritten = 0;
    bool bOk = WriteFile(hFile, szText, DWORD(iLength), &ulWritten, nullptr) && ulWritten == DWORD(iLength);
    CloseHandle(hFile);
    return bOk;
}

void SND_fn_vClearMemoryTracking()
{
    std::lock_guard<std::mutex> stHold(g_stTrackGuard);
    g_lTracked = 0;
    g_stUse = {};
}

void SND_fn_vInitMallocSnd() {}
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
    // Null does not allocate here. When the new block cannot be had, the old one stays valid and
    // still belongs to the caller; on success the old address is dead, and bytes beyond the old
    // size are zero.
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
    // The block must come from SND_fn_pvMallocSnd, since the region's real start lies 16 bytes
    // before it.
    std::free(static_cast<uint8_t*>(p_vBlock) - C_ulHeader);
    g_lLiveBlocks--;
}

void SND_fn_vFreeSndEx(int32_t, void* p_vBlock) { SND_fn_vFreeSnd(p_vBlock); }

int32_t SND_fn_lGetLiveBlocks() { return g_lLiveBlocks; }
void SND_fn_vFailAllocationsAfter(int32_t lSucceeding)
{
    // Reallocations use up the count too, as they allocate a new block.
    g_lAllocationsBeforeFailure = lSucceeding < 0 ? C_lSndNeverFailAllocations : lSucceeding;
}
