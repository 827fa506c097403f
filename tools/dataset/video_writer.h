// tools/dataset/video_writer.h — the intro videos in our frame file form
// (platform/video/videofile.h), under the names the game asks for.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

struct tdstVideoFixture {
    uint16_t uwFormat = 16;          // 15: 5-5-5, 16: 5-6-5
    uint16_t uwWidth = 0, uwHeight = 0;
    uint32_t ulFrameMs = 64;
    // Pixel of frame f at (x, y), y counted from the top.
    std::function<uint16_t(int32_t f, int32_t x, int32_t y)> fnPixel;
    int32_t lFrames = 0;
};

// The file's bytes: header, then the frames with their rows bottom first,
// as the page copy flips them back.
std::vector<uint8_t> fn_a_ucVideoFileBytes(const tdstVideoFixture& st);

// installDir/databin/video: "Quenbylogo.avi", "<language>.avi" for each
// language named, "dmintro.avi", each about half a second.
bool fn_bWriteDefaultVideos(const std::filesystem::path& installDir, const std::vector<const char*>& a_szLanguages);
