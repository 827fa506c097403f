// The test program stands for the game: it exports the sound functions the
// drivers call back, as the game program does.
#include "sndexport_list.h"

#include "exports.h"

DM_EXPORTS_BEGIN
    SND_PROGRAM_EXPORTS(DM_EXPORT)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
