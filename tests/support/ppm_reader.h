// tests/support/ppm_reader.h — reads the binary PPM pictures the software
// display devices dump as they present frames, for checks on what a whole
// program showed.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct tdstPpmPicture {
    bool bOk = false;
    std::string szError;
    int32_t lWidth = 0, lHeight = 0;
    std::vector<uint8_t> a_ucPixels; // red, green, blue a pixel, top row first
    // Pixel at (x, y) from the top-left as 0xRRGGBB; 0 outside the picture.
    uint32_t Pixel(int32_t x, int32_t y) const;
};

// Reads a "P6" picture of 8 bits a channel; bOk false with szError on a
// missing file, another kind or a short file.
tdstPpmPicture fn_stReadPpm(const std::filesystem::path& path);
