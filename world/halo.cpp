// world/halo.cpp — the halos of the track's objects.
#include "halo.h"

std::vector<tdstObjectHalos> g_a_stSectorHalos;

void fn_vCollectObjectHalos(const tdstObject3D*, const tdstMatrix3D*, const tdstVector3D*, const void*) {}
