// core/stub_world.h — what the engine start needs of the 3D world before
// the world is built: skid marks, the four particle systems and the car model instances.
// Stand-ins that do the least their callers need.
#pragma once
#include "texset.h"   // the texture sets handed to the renderer

void fn_vEnableSkidMarks();
void* fn_p_stCreateParticleSystem(long lKind);
extern void* g_a_p_stParticleSystems[4];
void* fn_p_stAllocModelInstances();
