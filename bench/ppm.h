// bench/ppm.h — a 5-6-5 picture written as a binary PPM, to look at the
// frames the benches measure.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

inline void fn_vWritePpm(const char* szPath, int32_t lWidth, int32_t lHeight, const std::vector<uint16_t>& a_uwPixels)
{
    FILE* p_stFile = std::fopen(szPath, "wb");
    if (p_stFile == nullptr) return;
    std::fprintf(p_stFile, "P6\n%d %d\n255\n", lWidth, lHeight);
    for (uint16_t uw : a_uwPixels) {
        const uint8_t a_uc[3] = {uint8_t((uw >> 11) << 3), uint8_t(((uw >> 5) & 0x3F) << 2), uint8_t((uw & 0x1F) << 3)};
        std::fwrite(a_uc, 1, 3, p_stFile);
    }
    std::fclose(p_stFile);
}
