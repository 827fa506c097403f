// race/trackinfo.h — one entry of the track catalogue: the track's
// information, then the image of its records file.
#pragma once
#include "racetables.h"
