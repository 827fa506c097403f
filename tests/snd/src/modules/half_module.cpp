// A wave driver offering only its play entry: the binder must report every
// other entry and put its default stub in place.
#include "exports.h"

#include <cstdint>

// The entry's own type: the library calls it through a pointer of that type.
struct tdstSndResource;
struct tdstSnd3DParams;

namespace {
int32_t Play(tdstSndResource*, tdstSnd3DParams*, int32_t, void (*)(uintptr_t), uintptr_t) { return 7; }
} // namespace

DM_EXPORTS_BEGIN
    DM_EXPORT("_SND_fn_lPlaySxd@20", Play)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
