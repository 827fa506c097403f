// world/scene.h — what the race's draw callbacks share with the race frame:
// the flag of the rear-view mirror view.
#pragma once
#include <cstdint>

// Set by the race frame around the mirror view's frame call, which must
// not show the followed car; 0 otherwise.
extern int32_t g_bSecondViewDrawing;   // owned by scene.cpp
