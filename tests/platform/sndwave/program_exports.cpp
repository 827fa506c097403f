// This test program stands for the game the driver calls back into.
#include "sndexport_list.h"

#include "exports.h"

DM_EXPORTS_BEGIN
    SND_PROGRAM_EXPORTS(DM_EXPORT)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
