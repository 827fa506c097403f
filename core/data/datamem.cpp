// core/data/datamem.cpp — zero-filled blocks for the data layer.
#include "datamem.h"
#include <cstdlib>

void* fn_p_vDataAlloc(size_t ulSize) { return ulSize ? std::calloc(1, ulSize) : nullptr; }
void fn_vDataFree(void* p_vBlock) { std::free(p_vBlock); }
