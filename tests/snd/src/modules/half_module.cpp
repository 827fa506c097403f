// A wave driver offering only its play entry: the binder must report every
// other entry and put its default stub in place.
#include "exports.h"

#include <cstdint>

namespace {
int32_t Play(void*, void*, int32_t, void*, uintptr_t) { return 7; }
} // namespace

DM_EXPORTS_BEGIN
    DM_EXPORT("_SND_fn_lPlaySxd@20", Play)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
