// platform/sndwave/output_null.cpp — the Null driver's output stage: no
// device; what it plays goes only to the WAV file its options may name.
#include "sndwave_output.h"

namespace nullwave {

const char* const C_szDriverSection = "Null";
const char* const C_szTargetLabel = "NL";

bool fn_bOpenOutput(uint32_t) { return true; }
void fn_vOutput(const int16_t*, uint32_t) {}
void fn_vCloseOutput() {}

} // namespace nullwave
