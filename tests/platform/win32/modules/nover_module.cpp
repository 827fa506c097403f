// A library with an export table but no version information.
#include "exports.h"

namespace {
int Three() { return 3; }
} // namespace

DM_EXPORTS_BEGIN
    DM_EXPORT("_Three@0", Three)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
