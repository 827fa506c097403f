// tools/dataset/loading_writer.h — the start-up loading picture
// and a track's progress screen data, written as the game reads them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

// A 640x480 RGB565 picture from a pattern.
std::vector<uint16_t> fn_a_uwLoadingPattern(const std::function<uint16_t(int32_t x, int32_t y)>& fnPixel);

// installDir/databin/textures/loading.img: the raw pixels, little-endian.
bool fn_bWriteLoadingImage(const std::filesystem::path& installDir, const std::vector<uint16_t>& a_uwPicture);

struct tdstProgressFixture {
    std::vector<uint16_t> a_uwBackground;            // 640x480
    int32_t lWidth = 0, lHeight = 0;                 // of each bitmap
    std::vector<std::vector<uint16_t>> a_a_uwBitmaps;
    int32_t lRows = 0, lCellsPerRow = 0;
    std::vector<std::pair<int32_t, int32_t>> a_stPositions; // rows x cells, row by row
    size_t ulCutAfter = SIZE_MAX;                    // a short file: bytes kept
};

// The file's bytes before scrambling.
std::vector<uint8_t> fn_a_ucProgressBytes(const tdstProgressFixture& st);
// installDir/Databin/Tracks/loading.bin, scrambled with its kind's key.
bool fn_bWriteProgressScreen(const std::filesystem::path& installDir, const tdstProgressFixture& st);
