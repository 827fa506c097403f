// core/stub_world.h — what the engine start needs of the 3D world before
// the world is built: the texture-set descriptors handed to the renderer,
// skid marks, the four particle systems and the car model instances.
// Stand-ins that do the least their callers need.
#pragma once
#include "render_interface.h"

extern tdstTextureProjectDirectory g_stTextureProjectDirectory;
extern tdstTextureSetList g_stTextureSetList;

// Empty descriptors: no texture set is loaded yet.
void fn_vAllocTextureSets();
void fn_vEnableSkidMarks();
void* fn_p_stCreateParticleSystem(long lKind);
extern void* g_a_p_stParticleSystems[4];
void* fn_p_stAllocModelInstances();
