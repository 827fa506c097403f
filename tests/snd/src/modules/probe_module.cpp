// A probe library for the driver choice: one test answering yes, one no.
#include "exports.h"

namespace {
int ProbeYes() { return 1; }
int ProbeNo() { return 0; }
} // namespace

DM_EXPORTS_BEGIN
    DM_EXPORT("_ProbeYes@0", ProbeYes)
    DM_EXPORT("_ProbeNo@0", ProbeNo)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
