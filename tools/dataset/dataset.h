// tools/dataset/dataset.h — the default data set: everything a fresh install
// tree needs to start and reach the menus, and the tracks' 3D data.
#pragma once
#include <cstdint>
#include <filesystem>

// Writes the whole default data set below root; false when a file could not
// be written. Two runs give byte-identical trees.
bool fn_bWriteDefaultDataSet(const std::filesystem::path& root);

// The default loading picture (RGB565): a dusk sky over a dark road.
uint16_t fn_uwDefaultLoadingPixel(int32_t x, int32_t y);
