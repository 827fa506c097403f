// render/glide/heron/tessel_heron_exports.cpp — TesselHeron.dll's export
// table and version information: the only way in from the game (the rest of
// the library is tessel_heron_core). The game lists it only when the
// library its "Comments" names loads.
#include "glide_exports.h"

DM_VERSION_BEGIN("04090000")
DM_VERSION("Comments", "glide2x.dll")
DM_VERSION("FileDescription", "3Dfx renderer (3Dfx graphics cards)")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS()
