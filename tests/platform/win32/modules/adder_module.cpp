// A library exporting decorated names and version strings, loaded by the
// module tests.
#include "exports.h"

namespace {
int s_iStrangeCalls = 0;
int Add(int a, int b) { return a + b; }
void Strange(long, long, long) { ++s_iStrangeCalls; }
int StrangeCalls() { return s_iStrangeCalls; }
} // namespace

DM_EXPORTS_BEGIN
    DM_EXPORT("_Add@8", Add)
    DM_EXPORT("W?Strange$n(lll)v", Strange)
    DM_EXPORT("_StrangeCalls@0", StrangeCalls)
DM_EXPORTS_END
DM_VERSION_BEGIN("040904b0")
    DM_VERSION("Comments", "glide3x.dll")
    DM_VERSION("FileDescription", "Adder test library")
    DM_VERSION("Empty", "")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS()

// Visible, but outside the table: GetProcAddress must not find it.
extern "C" __attribute__((visibility("default"))) int AdderHidden() { return 1; }
