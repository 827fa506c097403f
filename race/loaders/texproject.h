// race/loaders/texproject.h — texture projects: a named set of 256 x 256
// pages with their texture descriptors and the set's animated textures,
// read from the open data file and handed to the renderer; car skins.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstdint>

constexpr long k_lPageKindWorld = 1;   // track, map and skin projects

// Reads one animated texture record into the table (bSkip: read through
// and dropped); its name goes to szTextureName (64 characters).
void fn_vReadAnimatedTexture(char* szTextureName, bool bSkip);
// The time-attack ghost's skin: data file kind 60 of the current car's
// folder, sealed as the ghost files are.
constexpr long k_lKindGhostSkin = 60;
void fn_vReadGhostSkinFile();
