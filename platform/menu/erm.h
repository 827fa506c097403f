// platform/menu/erm.h — the error manager: one pending error per module,
// safe from any thread.
#pragma once
#include <cstdint>

// Records an error for a module (the memory manager reports under "Mmg").
void fn_vErmRecord(const char* szModule, uint16_t uwCode);
void fn_vErmReset();
