// tests/support/wave_windows.h — what the tests read of the null wave
// driver's file: its 16-bit stereo frames at 22050 Hz, how loud a window of
// them is, and where a steady tone (an announcer's chime) sounds.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline constexpr int32_t k_lWaveRate = 22050;

// A path as the sound library's INI file names it (the game's separators).
inline std::string fn_szWindowsPath(const std::filesystem::path& path)
{
    std::string sz = path.string();
    for (char& c : sz)
        if (c == '/') c = '\\';
    return sz;
}

// The samples after the 44-byte header (left, right, left, ...); none when
// the file is missing or shorter than its header.
inline std::vector<int16_t> fn_a_wReadWave(const std::filesystem::path& path)
{
    std::ifstream stWave(path, std::ios::binary);
    const std::string szWave((std::istreambuf_iterator<char>(stWave)), std::istreambuf_iterator<char>());
    std::vector<int16_t> a_w;
    if (szWave.size() > 44) {
        a_w.resize((szWave.size() - 44) / 2);
        std::memcpy(a_w.data(), szWave.data() + 44, a_w.size() * 2);
    }
    return a_w;
}

// Frames of the stereo WAV in [ulFirst, ulFirst + ulCount) with a sample
// above the noise floor, and the loudest sample there.
struct tdstWindow {
    size_t ulLoud = 0;
    int32_t lPeak = 0;
};
inline tdstWindow fn_stWindow(const std::vector<int16_t>& a_w, size_t ulFirst, size_t ulCount)
{
    tdstWindow st;
    for (size_t f = ulFirst; f < ulFirst + ulCount && 2 * f + 1 < a_w.size(); ++f) {
        const int32_t lLeft = std::abs(int32_t(a_w[2 * f])), lRight = std::abs(int32_t(a_w[2 * f + 1]));
        st.ulLoud += lLeft > 64 || lRight > 64;
        st.lPeak = std::max({st.lPeak, lLeft, lRight});
    }
    return st;
}

// The amplitude of a steady tone of lHertz in [ulFirst, ulFirst + ulCount)
// of the stereo WAV (both channels mixed), by a single-frequency transform.
inline double fn_dToneAmplitude(const std::vector<int16_t>& a_w, size_t ulFirst, size_t ulCount, int32_t lHertz)
{
    const double dStep = 2.0 * std::acos(-1.0) * lHertz / double(k_lWaveRate), dCoefficient = 2.0 * std::cos(dStep);
    double d1 = 0.0, d2 = 0.0;
    size_t n = 0;
    for (size_t f = ulFirst; f < ulFirst + ulCount && 2 * f + 1 < a_w.size(); ++f, ++n) {
        const double d0 = 0.5 * (a_w[2 * f] + a_w[2 * f + 1]) + dCoefficient * d1 - d2;
        d2 = d1;
        d1 = d0;
    }
    if (n == 0) return 0.0;
    return 2.0 * std::sqrt(std::max(0.0, d1 * d1 + d2 * d2 - dCoefficient * d1 * d2)) / double(n);
}

// The first frame of the WAV from ulFrom on (in 20 ms steps) from which a
// tone of lHertz sounds in each of four 50 ms windows in a row, or npos: an
// engine's harmonic sweeping through the frequency does not hold it that
// long.
inline size_t fn_ulToneOnset(const std::vector<int16_t>& a_w, int32_t lHertz, double dLevel, size_t ulFrom = 0)
{
    constexpr size_t k_ulStep = 441, k_ulWindow = 1102;
    for (size_t f = ulFrom; 2 * (f + 4 * k_ulWindow) <= a_w.size(); f += k_ulStep) {
        bool bHeld = true;
        for (size_t w = 0; w < 4 && bHeld; ++w) bHeld = fn_dToneAmplitude(a_w, f + w * k_ulWindow, k_ulWindow, lHertz) > dLevel;
        if (bHeld) return f;
    }
    return std::string::npos;
}
