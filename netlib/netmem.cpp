// netlib/netmem.cpp — the bounded "Net" memory module: a byte budget with a
// list of the blocks handed out, so closing frees them all.
#include "netmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
// Sits directly in front of each payload. The double links let a block be taken out of the list
// without a search, and ulSize is what the budget gets back when it is freed.
struct tdstNetMemBlock {
    tdstNetMemBlock* p_stPrev;
    tdstNetMemBlock* p_stNext;
    size_t ulSize;
    size_t ulPad;  // keeps the payload 16-byte aligned
};
constexpr size_t k_ulOverhead = sizeof(tdstNetMemBlock);

tdstNetMemBlock* g_p_stNetMemHead = nullptr;
size_t g_ulNetMemLimit = 0;
size_t g_ulNetMemUsed = 0;
size_t g_ulNetMemBlocks = 0;
bool g_bNetMemOpen = false;
// The serial I/O thread gives back overflow messages while the game thread allocates.
std::recursive_mutex g_mNetMem;

// Steps back one header, so p must be a payload pointer from NetLib_pAlloc that has not been freed
// since.
tdstNetMemBlock* fn_p_stBlockOf(void* p) { return static_cast<tdstNetMemBlock*>(p) - 1; }

// Takes b out of the list and returns its charge; the caller holds g_mNetMem and releases the
// memory itself.
void fn_vUnlink(tdstNetMemBlock* b)
{
    if (b->p_stPrev) b->p_stPrev->p_stNext = b->p_stNext;
    else g_p_stNetMemHead = b->p_stNext;
    if (b->p_stNext) b->p_stNext->p_stPrev = b->p_stPrev;
    g_ulNetMemUsed -= b->ulSize + k_ulOverhead;
    --g_ulNetMemBlocks;
}
}  // namespace

uint8_t NetLib_eInitMemory(uint32_t ulSize)
{
    std::lock_guard<std::recursive_mutex> l(g_mNetMem);
    // Relocks the same mutex, which works because it is recursive. Initialising again frees the
    // blocks of the previous opening.
    NetLib_vCloseMemory();
    g_ulNetMemLimit = ulSize;
    g_bNetMemOpen = true;
    return 0;
}

void NetLib_vCloseMemory()
{
    std::lock_guard<std::recursive_mutex> l(g_mNetMem);
    while (g_p_stNetMemHead) {
        tdstNetMemBlock* b = g_p_stNetMemHead;
        g_p_stNetMemHead = b->p_stNext;
        std::free(b);
    }
    g_ulNetMemUsed = 0;
    g_ulNetMemBlocks = 0;
    g_ulNetMemLimit = 0;
    g_bNetMemOpen = false;
}

void* NetLib_pAlloc(size_t size)
{
    std::lock_guard<std::recursive_mutex> l(g_mNetMem);
    if (size == 0 || !g_bNetMemOpen) return nullptr;
    // The header counts against the budget. With a limit of 1000 and a 32-byte header, a first
    // block of 100 uses 132 and leaves 868, so the next payload can be at most 836.
    if (size > g_ulNetMemLimit || k_ulOverhead + size > g_ulNetMemLimit - g_ulNetMemUsed) return nullptr;
    auto* b = static_cast<tdstNetMemBlock*>(std::malloc(k_ulOverhead + size));
    if (!b) return nullptr;
    b->ulSize = size;
    b->p_stPrev = nullptr;
    b->p_stNext = g_p_stNetMemHead;
    if (g_p_stNetMemHead) g_p_stNetMemHead->p_stPrev = b;
    g_p_stNetMemHead = b;
    g_ulNetMemUsed += k_ulOverhead + size;
    ++g_ulNetMemBlocks;
    return b + 1;
}

void NetLib_vFree(void* p_vBlock)
{
    if (!p_vBlock) return;
    std::lock_guard<std::recursive_mutex> l(g_mNetMem);
    tdstNetMemBlock* b = fn_p_stBlockOf(p_vBlock);
    fn_vUnlink(b);
    std::free(b);
}

void* NetLib_pRealloc(void* p_vBlock, size_t size)
{
    std::lock_guard<std::recursive_mutex> l(g_mNetMem);
    if (!p_vBlock) return NetLib_pAlloc(size);
    if (size == 0) {
        NetLib_vFree(p_vBlock);
        return nullptr;
    }
    size_t ulOld = fn_p_stBlockOf(p_vBlock)->ulSize;
    // The budget must hold both while copying, as a real block would.
    void* p_vNew = NetLib_pAlloc(size);
    // On failure the old block is untouched and still belongs to the caller.
    if (!p_vNew) return nullptr;
    std::memcpy(p_vNew, p_vBlock, ulOld < size ? ulOld : size);
    NetLib_vFree(p_vBlock);
    return p_vNew;
}

size_t NetLib_ulMemoryUsed() { return g_ulNetMemUsed; }
size_t NetLib_ulMemoryBlocks() { return g_ulNetMemBlocks; }
