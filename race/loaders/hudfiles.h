// race/loaders/hudfiles.h — the data of the HUD and the menus: the sprite
// sets the HUD dressing (ui/huddressing) reads its fonts with, the menu's 3D
// track map and the menu sound events.
#pragma once
#include <cstdint>

struct tdstPolice;
struct tdstObject3D;
struct tdstTrack;

constexpr long k_lKindMap3D = 58;

// Reads one sprite set from the open file into p_stSet (null: read through)
// and its name into szName (256 characters; may be null). Each sprite is
// made by the renderer from its texture's descriptor and rectangle; a
// texture that no loaded set holds leaves its id without a sprite.
void fn_vReadSpriteSet(tdstPolice* p_stSet, char* szName);
// True when the last sprite set came whole.
bool fn_bSpriteSetComplete();

// The track's map for the menus: map3d.bin of Databin\Tracks\<folder>\ with
// one texture project (set "map3d") and one object. *p_p_stObject is the
// object, or null when the file is missing or damaged.
void fn_vReadMap3DBin(const tdstTrack* p_stTrack, tdstObject3D** p_p_stObject);

// Reads MenuEvt.bin of Databin\Resson\ into the menu sound events (each
// identifier bank << 16 | event). False when the file is missing; a file
// cut short, with a negative count or more than the table holds, is also
// false and leaves no event.
bool fn_bReadMenuEvtBin();
