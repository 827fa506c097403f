// netlib/netmem.h — the network library's memory: every block comes from the
// one bounded block of the module "Net", so exhaustion is an answer (null),
// never a crash, and closing gives everything back at once.
#pragma once
#include <cstddef>
#include <cstdint>

uint8_t NetLib_eInitMemory(uint32_t ulSize);  // 0, or 17 when the block cannot be reserved
void NetLib_vCloseMemory();                   // frees every block still held
void* NetLib_pAlloc(size_t size);             // null for 0 or when the block is exhausted
void NetLib_vFree(void* p_vBlock);
void* NetLib_pRealloc(void* p_vBlock, size_t size);

// Bytes of the module's block in use (payloads plus bookkeeping), its size,
// and the number of blocks handed out.
size_t NetLib_ulMemoryUsed();
size_t NetLib_ulMemoryBlocks();
