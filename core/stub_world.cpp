// core/stub_world.cpp — stand-ins for the 3D world's records made at the
// engine start: no skid marks, particle systems or model instances. The 3D world replaces this file.
#include "stub_world.h"
#include "core_internal.h"

void* g_a_p_stParticleSystems[4] = {};

void fn_vClearWorldRecords()
{
    fn_vClearTextureSets();
    for (void*& p_stSystem : g_a_p_stParticleSystems)
        p_stSystem = nullptr;
}

void fn_vEnableSkidMarks() {}

void* fn_p_stCreateParticleSystem(long)
{
    return nullptr;
}

void* fn_p_stAllocModelInstances()
{
    return nullptr;
}
