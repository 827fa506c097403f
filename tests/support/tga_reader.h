// tests/support/tga_reader.h — reads the uncompressed 32-bit TGA files the
// renderer writes as screen captures, for checks on their bytes and pixels.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct tdstTgaPicture {
    bool bOk = false;
    std::string szError;
    uint8_t ucImageType = 0;
    uint8_t ucBitsPerPixel = 0;
    uint8_t ucDescriptor = 0;
    int32_t lWidth = 0, lHeight = 0;
    std::vector<uint8_t> a_ucPixels; // 4 bytes a pixel (blue, green, red, alpha), as stored
    // Pixel at (x, y) counted from the top-left of the screen, as 0xAARRGGBB.
    uint32_t Pixel(int32_t x, int32_t y) const;
};

// Reads and checks the header; bOk false with szError on anything else than
// an uncompressed true-colour picture of 32 bits whose size matches.
tdstTgaPicture fn_stReadTga(const std::filesystem::path& path);

// The colour a screen pixel of RGB565 gets in a capture, as 0xAARRGGBB:
// opaque.
uint32_t fn_ulTgaColorOf565(uint16_t uw565);
