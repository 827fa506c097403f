// core/standins/stub_tracklogic.h — what the track's event actions ask of
// the race end before it is built: whether the finish countdown has begun.
#pragma once

// The race end (the finish countdown) has begun; set by the race end when
// it is built.
extern bool g_bRaceEndBegun;
