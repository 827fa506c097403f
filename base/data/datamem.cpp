// base/data/datamem.cpp — zero-filled blocks for the data layer.
#include "datamem.h"
#include <cstdlib>

namespace {

// Routes the data layer's allocations and frees through a replaceable pair of function pointers,
// which start out on calloc and free.
void* fn_p_vHeapAlloc(size_t ulSize) { return std::calloc(1, ulSize); }
void fn_vHeapFree(void* p_vBlock) { std::free(p_vBlock); }

tdfnDataAlloc g_pfnDataAlloc = fn_p_vHeapAlloc;
tdfnDataFree g_pfnDataFree = fn_vHeapFree;

} // namespace

void* fn_p_vDataAlloc(size_t ulSize) { return ulSize ? g_pfnDataAlloc(ulSize) : nullptr; }

void fn_vDataFree(void* p_vBlock)
{
    if (p_vBlock) g_pfnDataFree(p_vBlock);
}

void fn_vSetDataMemory(tdfnDataAlloc pfnAlloc, tdfnDataFree pfnFree)
{
    // One null argument drops both, so calloc is never installed beside a caller's free function.
    const bool bBoth = pfnAlloc && pfnFree;
    g_pfnDataAlloc = bBoth ? pfnAlloc : fn_p_vHeapAlloc;
    g_pfnDataFree = bBoth ? pfnFree : fn_vHeapFree;
}
