// world/particles.cpp — the emitters of the track's objects.
#include "particles.h"

std::vector<std::vector<tdstParticleEmitter>> g_a_a_stSectorEmitters;
