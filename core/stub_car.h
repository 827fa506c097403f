// core/stub_car.h — the car simulation's entry points the 3D world's drawing
// reaches. Stand-ins that do the least their callers need, until the car
// simulation is built.
#pragma once

struct tdstObject3D;
struct tdstFlyingPartsView;

// What the world's flying-part drawing needs of the race: no racers yet, so
// no damage and nothing to draw.
bool fn_bGetFlyingPartsView(tdstFlyingPartsView* p_stView);
