// world/stub_effects.cpp — stand-ins for the particle systems' entries the
// ambience calls, until the particle systems are built: they do nothing.
#include "particles.h"

void fn_vEmitWeather(const tdstAmbience*, int32_t) {}
