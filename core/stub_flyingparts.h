// core/stub_flyingparts.h — what the 3D world's drawing of flying parts asks
// of the race. A stand-in that does the least its callers need, until the
// detached parts are built.
#pragma once

struct tdstObject3D;
struct tdstFlyingPartsView;

// What the world's flying-part drawing needs of the race: no racers yet, so
// no damage and nothing to draw.
bool fn_bGetFlyingPartsView(tdstFlyingPartsView* p_stView);
