// race/loaders/loaders.cpp — the loaders' init, which the game core's close runs too.
#include "race.h"
#include "loaders_internal.h"

#include "envfile.h"
#include "memstats.h"
#include "menusndevents.h"
#include "racedata.h"
#include "racefiles.h"
#include "trackgeom.h"

void fn_vInitLoaders()
{
    fn_vClearTrackGeometry();
    fn_vClearDecor();
    fn_vFreeMemStats();
    fn_vClearTextureProjectStatus();
    fn_vClearRaceDataFiles();
    fn_vForgetTrackRaceData();
    fn_vClearMenuSoundEvents();
}
