// tools/dataset/levelset_writer.h — the track files a level load requires
// beyond what the world readers take: the animated texture project sets.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// Appends anitexprj.bin and anitexprjrev.bin, each a set of no projects
// (the track's textures come with its geometry).
void fn_vAppendLevelSetFiles(std::vector<std::pair<long, std::vector<uint8_t>>>& a_stFiles);
