// world/halo.cpp — the halos of the track's objects.
#include "halo.h"

std::vector<tdstObjectHalos> g_a_stSectorHalos;
