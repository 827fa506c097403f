// core/standins/stub_racedata.h — what the track and car loaders ask of the
// race set-up before it is built: the racer table's reset and the track
// catalogue. Stand-ins that do the least their callers need.
#pragma once

void fn_vLoadTrackCatalogue();
