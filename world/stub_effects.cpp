// world/stub_effects.cpp — stand-ins for the track's effects until the halo
// drawing and the particle systems are built: they do nothing.
#include "halo.h"
#include "particles.h"

void fn_vCollectObjectHalos(const tdstObject3D*, const tdstMatrix3D*, const tdstVector3D*, const void*) {}

void fn_vRunObjectEmitters(tdstObject3D*, int32_t, const tdstFrame3D*, uint8_t) {}

void fn_vEmitWeather(const tdstAmbience*, int32_t) {}
