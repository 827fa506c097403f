// render/glide/falcon/tessel_exports.cpp — TesselFalcon.dll's export table
// and version information: the only way in from the game (the rest of the
// library is tessel_falcon_core).
#include "glide_exports.h"

DM_VERSION_BEGIN("04090000")
DM_VERSION("Comments", "glide3x.dll")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS()
