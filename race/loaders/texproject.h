// race/loaders/texproject.h — texture projects: a named set of 256 x 256
// pages with their texture descriptors and the set's animated textures,
// read from the open data file and handed to the renderer; car skins.
#pragma once
#include <cstdint>

constexpr long k_lPageKindWorld = 1;   // track, map and skin projects
constexpr long k_lPageKindHud = 2;

// Reads one project section from the open data file. A project already
// loaded, or one that does not fit the directory or the set list, is read
// through without effect; a damaged one registers nothing.
void fn_vReadTextureProject(long lPageKind);
// Reads one animated texture record into the table (bSkip: read through
// and dropped); its name goes to szTextureName (64 characters).
void fn_vReadAnimatedTexture(char* szTextureName, bool bSkip);
// Reads <szSkin>.skn from the car data folder (key 0): its header and its
// project.
void fn_vReadSkinFile(const char* szSkin);
// The time-attack ghost's skin: data file kind 60 of the current car's
// folder, sealed as the ghost files are.
constexpr long k_lKindGhostSkin = 60;
void fn_vReadGhostSkinFile();

// True when the last project, animated texture or skin read came whole
// (false: the file ended early or held a record that cannot be read).
bool fn_bTextureProjectComplete();
