// world/particles.cpp — the emitters of the track's objects.
#include "particles.h"

std::vector<std::vector<tdstParticleEmitter>> g_a_a_stSectorEmitters;

void fn_vRunObjectEmitters(tdstObject3D*, int32_t, const tdstFrame3D*, uint8_t) {}
