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
// ICO_AQ7_0.bmp, the program's icon resource beside the program, and
// dashmoor.png for the icon theme; false when either cannot be written.
bool fn_bWriteGameIcon(const std::filesystem::path& root);
