// ui/huddressing.h — the HUD's dressing of a track: habille.bin of the track
// data folder, with the HUD's texture projects, its fonts and its layout
// tables. The race's initialisation has it read through its HUD hook.
#pragma once

constexpr long k_lKindHabille = 26;

// Reads habille.bin of the track data folder: its texture projects, its
// sprite sets into the HUD fonts (the first eight; later ones are read
// through) and the HUD layout tables that end the file. A missing file
// leaves no font and empty tables; a damaged or cut-short one the same.
void fn_vReadHabilleBin();
// The HUD layout's binary form: the dressing above, then the text items take
// their language texts.
void fn_vLoadHudBinary(const char* szName);
