// tools/dataset/icon_writer.h — the game's icon: one picture, written as the
// program's icon resource (a 32-bit BMP the window shows) and as the PNG the
// desktop's icon theme takes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

constexpr int32_t k_lIconSide = 64;

// The icon's pixels, rows top first, each 0xAARRGGBB.
std::vector<uint32_t> fn_a_ulIconPixels();
// A bottom-up 32-bit BMP with its alpha.
std::vector<uint8_t> fn_a_ucIconBmp(const std::vector<uint32_t>& a_ulPixels, int32_t lSide);
// An RGBA PNG (stored, not compressed: the picture is small).
std::vector<uint8_t> fn_a_ucIconPng(const std::vector<uint32_t>& a_ulPixels, int32_t lSide);
// The icon at another size: each pixel the mean of 4x4 samples of the
// picture (colours weighted by their alpha), so small sizes stay smooth.
std::vector<uint32_t> fn_a_ulIconPixelsAt(const std::vector<uint32_t>& a_ulPixels, int32_t lSide);
// The sizes the icon theme gets, in pixels a side.
constexpr int32_t k_a_lThemeIconSides[] = {16, 22, 24, 32, 48, 64, 128, 256};
// ICO_AQ7_0.bmp, the program's icon resource beside the program, and
// icons/hicolor/<n>x<n>/apps/dashmoor.png for the icon theme at each of those
// sizes; false when one cannot be written.
bool fn_bWriteGameIcon(const std::filesystem::path& root);
