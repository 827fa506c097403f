// tools/dataset/hudlayout_writer.h — the race HUD of the default data set:
// the glyph pages and fonts Typo010, Typo014 and Typo018 from our own 5 x 7
// glyph shapes and drawn pictures (dials, needle, dots, mirror mask, nitro
// bar, wrong-way sign, road signs), one description of every HUD element
// the race and the pause menu name, written as habille.bin's tables and as
// the text script "Data\Scripts\habille.rst", and the pause menu's words.
#pragma once
#include "hud_writer.h"

#include <filesystem>
#include <string>

struct tdstDicFixtureSection;

// habille.bin's projects, fonts and tables.
tdstHabilleSpec fn_stRaceHudHabille();
// The same layout as a text script: sections [EUROPE_FULL] and
// [EUROPE_SPLIT], each ended by [stop].
std::string fn_szRaceHudScript();
// Writes Data\Scripts\habille.rst below the root.
bool fn_bWriteRaceHudScript(const std::filesystem::path& root);
// The game dictionary's "HABIL" section: the pause menu's title and entries.
tdstDicFixtureSection fn_stHabilDictionarySection();
// The texture the mini-map is drawn with, in each track's project.
tdstTextureSpec fn_stDummyMapTexture();
