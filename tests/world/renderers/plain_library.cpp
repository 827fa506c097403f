// A library with nothing in it, standing for a renderer's prerequisite.
#include "exports.h"

namespace {
int fn_iNothing() { return 0; }
} // namespace

DM_EXPORTS_BEGIN
DM_EXPORT("_Nothing@0", fn_iNothing)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
