// fuzz/libfuzzer_main.cpp — the libFuzzer entry of one target, named by
// DM_FUZZ_TARGET when the program is built.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_ucData, size_t ulSize)
{
    return DM_FUZZ_TARGET(p_ucData, ulSize);
}
