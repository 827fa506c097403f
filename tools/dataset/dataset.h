// tools/dataset/dataset.h — the default data set: everything a fresh install
// tree needs to start and reach the menus, and the tracks' 3D data.
#pragma once
#include <filesystem>

// Writes the whole default data set below root; false when a file could not
// be written. Two runs give byte-identical trees.
bool fn_bWriteDefaultDataSet(const std::filesystem::path& root);
