// platform/video/videofile.h — our simple frame file: a 24-byte header, then
// every frame as width x height 16-bit pixels, rows top first. The data set
// writes it (under the ".avi" names the game asks for), the video library
// plays it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t k_a_ucVideoMagic[4] = {'D', 'M', 'V', 'F'};
constexpr size_t k_ulVideoHeaderSize = 24;
constexpr uint16_t k_uwVideoFileVersion = 1;
constexpr uint16_t k_uwVideoMaxSide = 1024;

// Little-endian, in file order.
struct tdstVideoFileHeader {
    uint16_t uwVersion;     // k_uwVideoFileVersion
    uint16_t uwFormat;      // 15: 5-5-5 pixels, 16: 5-6-5
    uint16_t uwWidth, uwHeight;
    uint32_t ulFrameCount;
    uint32_t ulFrameMs;     // how long each frame shows
    uint32_t ulReserved;
};

inline uint32_t fn_ulVideoRead32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t fn_uwVideoRead16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The header of a file of ulSize bytes; false when the file is not ours, or
// its sizes do not fit what it holds (a cut file, frames past its end).
inline bool fn_bReadVideoHeader(const uint8_t* p_ucData, size_t ulSize, tdstVideoFileHeader& stHeader)
{
    if (!p_ucData || ulSize < k_ulVideoHeaderSize) return false;
    for (int i = 0; i < 4; ++i)
        if (p_ucData[i] != k_a_ucVideoMagic[i]) return false;
    stHeader.uwVersion = fn_uwVideoRead16(p_ucData + 4);
    stHeader.uwFormat = fn_uwVideoRead16(p_ucData + 6);
    stHeader.uwWidth = fn_uwVideoRead16(p_ucData + 8);
    stHeader.uwHeight = fn_uwVideoRead16(p_ucData + 10);
    stHeader.ulFrameCount = fn_ulVideoRead32(p_ucData + 12);
    stHeader.ulFrameMs = fn_ulVideoRead32(p_ucData + 16);
    stHeader.ulReserved = fn_ulVideoRead32(p_ucData + 20);
    if (stHeader.uwVersion != k_uwVideoFileVersion) return false;
    if (stHeader.uwFormat != 15 && stHeader.uwFormat != 16) return false;
    if (stHeader.uwWidth == 0 || stHeader.uwHeight == 0 || stHeader.uwWidth > k_uwVideoMaxSide ||
        stHeader.uwHeight > k_uwVideoMaxSide)
        return false;
    if (stHeader.ulFrameCount == 0 || stHeader.ulFrameMs == 0) return false;
    const uint64_t ullFrameBytes = uint64_t(stHeader.uwWidth) * stHeader.uwHeight * 2;
    return ullFrameBytes * stHeader.ulFrameCount == uint64_t(ulSize - k_ulVideoHeaderSize);
}
