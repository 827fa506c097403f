// tools/dataset/collision_decor.h — what the default tracks give the
// collisions: walls that stop cars and throw sparks, and knockable crates by
// the road beside the cones.
#pragma once
#include "track_generator.h"

// Wall faces of the road sectors (ground kind 2) become collidable spark
// faces, road and verge faces (kinds 0 and 1) ground faces; a crate model (mass, friction, inertias, hit points, four contact
// points) joins the decor models and a crate stands beside every fourth
// road sector, forward and reversed.
void fn_vAddCollisionDecor(tdstGeneratedTrack& stTrack);
