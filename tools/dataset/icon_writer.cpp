// tools/dataset/icon_writer.cpp — the game's icon: a road running to the
// horizon with its centre dashes, under a dusk sky, a red car on it.
#include "icon_writer.h"
#include "byteio.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

// Gives the pixels as 0xAARRGGBB, top row first, the form the BMP and PNG writers and the scaler
// take. The background is chosen first and the car then painted over it.
std::vector<uint32_t> fn_a_ulIconPixels()
{
    constexpr int32_t n = k_lIconSide;
    std::vector<uint32_t> a_ul(size_t(n) * n);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            // Rounded corners are transparent.
            const int32_t dx = std::max({0, 8 - x, x - (n - 9)}), dy = std::max({0, 8 - y, y - (n - 9)});
            uint32_t ulColour;
            // dx and dy are 0 except within 8 pixels of an edge, so this cuts only the corners:
            // (0, 0) gives 64 + 64 = 128 and is transparent, (8, 0) gives 64 and is kept.
            if (dx * dx + dy * dy > 64) {
                ulColour = 0x00000000;
            } else if (y < 24) {
                // Dusk: orange at the horizon to deep blue above.
                const int32_t t = y * 255 / 24;
                // t runs from 0 in the top row to 244 in row 23, which takes red from 32 to 215
                // and blue from 96 down to 35.
                ulColour = 0xFF000000 | uint32_t(0x20 + (0xE0 - 0x20) * t / 255) << 16 |
                           uint32_t(0x28 + (0x70 - 0x28) * t / 255) << 8 | uint32_t(0x60 - 0x40 * t / 255);
            } else {
                // The road narrows to the horizon at y 24.
                const int32_t lHalf = 2 + (y - 24) * 30 / (n - 24);
                // Doubling x before taking the distance puts the centre between the two middle
                // columns of an even side; both get 0, so the road is symmetric.
                const int32_t lFromCentre = std::abs(2 * x + 1 - n) / 2;
                if (lFromCentre > lHalf) ulColour = 0xFF1E4A22;                   // grass
                else if (lFromCentre < 1 + lHalf / 16 && (y / 5) % 2 == 0) ulColour = 0xFFF0D020; // dashes
                else ulColour = 0xFF505458;                                      // tarmac
            }
            // The car: a red body with a dark windscreen, near the bottom.
            if (y >= 40 && y < 54 && x >= 20 && x < 44) ulColour = y < 45 && x >= 24 && x < 40 ? 0xFF202830 : 0xFFD02020;
            if (y >= 54 && y < 58 && ((x >= 20 && x < 26) || (x >= 38 && x < 44))) ulColour = 0xFF101010;
            a_ul[size_t(y) * n + x] = ulColour;
        }
    return a_ul;
}

std::vector<uint8_t> fn_a_ucIconBmp(const std::vector<uint32_t>& a_ulPixels, int32_t lSide)
{
    // Four bytes a pixel keep each row a multiple of four, so the rows need none of the padding
    // BMP otherwise asks for.
    const uint32_t ulImage = uint32_t(lSide) * uint32_t(lSide) * 4;
    ByteWriter st;
    st.u8('B');
    st.u8('M');
    // The whole file's size: a 14-byte file header, a 40-byte info header and the pixels. For a
    // side of 48 that is 54 + 9216 = 9270.
    st.u32(14 + 40 + ulImage);
    st.u32(0);
    st.u32(14 + 40);
    st.u32(40);
    st.s32(lSide);
    st.s32(lSide);   // bottom-up
    st.u16(1);
    st.u16(32);
    st.u32(0);       // BI_RGB: blue, green, red, alpha
    st.u32(ulImage);
    // Pixels per metre across and down, about 72 to the inch.
    st.s32(2835);
    st.s32(2835);
    st.u32(0);
    st.u32(0);
    // The positive height above promises the bottom row first, so the rows are written in reverse.
    for (int32_t y = lSide - 1; y >= 0; --y)
        for (int32_t x = 0; x < lSide; ++x) st.u32(a_ulPixels[size_t(y) * size_t(lSide) + size_t(x)]);
    return st.take_buffer();
}

namespace {

// PNG stores its numbers high byte first, as does the Adler-32 sum that ends a zlib stream.
void fn_vPutBigEndian(std::vector<uint8_t>& a_uc, uint32_t ul)
{
    for (int i = 3; i >= 0; --i) a_uc.push_back(uint8_t(ul >> (8 * i)));
}

uint32_t fn_ulCrc32(const uint8_t* p, size_t n)
{
    uint32_t ulCrc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        ulCrc ^= p[i];
        // 0 - (ulCrc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) ulCrc = (ulCrc >> 1) ^ (0xEDB88320u & (0u - (ulCrc & 1u)));
    }
    return ~ulCrc;
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC also covers
// the type, hence ulStart after the length. szType must have at least four characters.
void fn_vPutChunk(std::vector<uint8_t>& a_uc, const char* szType, const std::vector<uint8_t>& a_ucData)
{
    fn_vPutBigEndian(a_uc, uint32_t(a_ucData.size()));
    const size_t ulStart = a_uc.size();
    a_uc.insert(a_uc.end(), szType, szType + 4);
    a_uc.insert(a_uc.end(), a_ucData.begin(), a_ucData.end());
    fn_vPutBigEndian(a_uc, fn_ulCrc32(a_uc.data() + ulStart, a_uc.size() - ulStart));
}

} // namespace

// Packs the pixels without compressing them, which needs no zlib library and costs a file slightly
// larger than the raw pixels.
std::vector<uint8_t> fn_a_ucIconPng(const std::vector<uint32_t>& a_ulPixels, int32_t lSide)
{
    std::vector<uint8_t> a_ucRaw;   // each row: filter 0, then R G B A
    for (int32_t y = 0; y < lSide; ++y) {
        a_ucRaw.push_back(0);
        for (int32_t x = 0; x < lSide; ++x) {
            const uint32_t ul = a_ulPixels[size_t(y) * size_t(lSide) + size_t(x)];
            a_ucRaw.insert(a_ucRaw.end(), {uint8_t(ul >> 16), uint8_t(ul >> 8), uint8_t(ul), uint8_t(ul >> 24)});
        }
    }
    // zlib: stored blocks of at most 65535 bytes, then the Adler-32 sum.
    std::vector<uint8_t> a_ucZlib{0x78, 0x01};
    // A side of 128 gives 128 * 513 = 65664 bytes, so blocks of 65535 and 129. The empty() test
    // lets an empty image still get its one closing block.
    for (size_t ulAt = 0; ulAt < a_ucRaw.size() || a_ucRaw.empty();) {
        const size_t ulLength = std::min<size_t>(65535, a_ucRaw.size() - ulAt);
        const bool bLast = ulAt + ulLength == a_ucRaw.size();
        // The low bit of the first byte marks the last block and the type bits stay 0 for
        // "stored". The length follows low byte first, then its complement.
        a_ucZlib.insert(a_ucZlib.end(), {uint8_t(bLast ? 1 : 0), uint8_t(ulLength), uint8_t(ulLength >> 8),
                                         uint8_t(~ulLength), uint8_t(~ulLength >> 8)});
        a_ucZlib.insert(a_ucZlib.end(), a_ucRaw.begin() + ptrdiff_t(ulAt), a_ucRaw.begin() + ptrdiff_t(ulAt + ulLength));
        ulAt += ulLength;
        if (bLast) break;
    }
    uint32_t ulA = 1, ulB = 0;
    // Taken over the raw rows, not the stored blocks. The remainder at each step keeps both sums
    // below 65521, so ulB fits the upper 16 bits.
    for (uint8_t uc : a_ucRaw) {
        ulA = (ulA + uc) % 65521;
        ulB = (ulB + ulA) % 65521;
    }
    fn_vPutBigEndian(a_ucZlib, (ulB << 16) | ulA);

    std::vector<uint8_t> a_uc{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> a_ucHeader;
    fn_vPutBigEndian(a_ucHeader, uint32_t(lSide));
    fn_vPutBigEndian(a_ucHeader, uint32_t(lSide));
    a_ucHeader.insert(a_ucHeader.end(), {8, 6, 0, 0, 0});   // 8 bits, RGBA, deflate, no filter choice, no interlace
    fn_vPutChunk(a_uc, "IHDR", a_ucHeader);
    fn_vPutChunk(a_uc, "IDAT", a_ucZlib);
    fn_vPutChunk(a_uc, "IEND", {});
    return a_uc;
}

// Averages 4 x 4 sample points for each target pixel. The source must be k_lIconSide pixels
// square; when lSide is the same, all 16 samples hit one pixel and the icon comes out unchanged.
std::vector<uint32_t> fn_a_ulIconPixelsAt(const std::vector<uint32_t>& a_ulPixels, int32_t lSide)
{
    constexpr int32_t k_lSamples = 4;
    std::vector<uint32_t> a_ul(size_t(lSide) * size_t(lSide));
    for (int32_t y = 0; y < lSide; ++y)
        for (int32_t x = 0; x < lSide; ++x) {
            uint32_t a_ulSum[4] = {};  // alpha, and red, green, blue times alpha
            for (int32_t sy = 0; sy < k_lSamples; ++sy)
                for (int32_t sx = 0; sx < k_lSamples; ++sx) {
                    // Multiplying before dividing keeps the quarter-pixel position, and the result
                    // stays below k_lIconSide.
                    const int32_t lSourceX = (x * k_lSamples + sx) * k_lIconSide / (lSide * k_lSamples);
                    const int32_t lSourceY = (y * k_lSamples + sy) * k_lIconSide / (lSide * k_lSamples);
                    const uint32_t ul = a_ulPixels[size_t(lSourceY) * k_lIconSide + size_t(lSourceX)];
                    const uint32_t ulAlpha = ul >> 24;
                    a_ulSum[0] += ulAlpha;
                    // Weighted by alpha so that transparent pixels add no black. The largest sum,
                    // 16 * 255 * 255, fits 32 bits with ease.
                    for (int c = 0; c < 3; ++c) a_ulSum[c + 1] += ((ul >> (16 - 8 * c)) & 0xFF) * ulAlpha;
                }
            uint32_t ulColour = (a_ulSum[0] / (k_lSamples * k_lSamples)) << 24;
            // Dividing by the alpha sum undoes the weighting: half opaque red 32 and half
            // transparent gives alpha 127 but still red 32. A wholly transparent pixel skips the
            // loop, which avoids a division by zero.
            for (int c = 0; c < 3 && a_ulSum[0]; ++c) ulColour |= (a_ulSum[c + 1] / a_ulSum[0]) << (16 - 8 * c);
            a_ul[size_t(y) * size_t(lSide) + size_t(x)] = ulColour;
        }
    return a_ul;
}

bool fn_bWriteGameIcon(const fs::path& root)
{
    const std::vector<uint32_t> a_ulPixels = fn_a_ulIconPixels();
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> a_stFiles = {
        {"ICO_AQ7_0.bmp", fn_a_ucIconBmp(a_ulPixels, k_lIconSide)}};
    for (const int32_t lSide : k_a_lThemeIconSides) {
        const std::string szSize = std::to_string(lSide) + "x" + std::to_string(lSide);
        // A side of 48 goes to icons/hicolor/48x48/apps/dashmoor.png, the folder pattern of the
        // freedesktop icon themes.
        a_stFiles.emplace_back(fs::path("icons/hicolor") / szSize / "apps/dashmoor.png",
                               fn_a_ucIconPng(fn_a_ulIconPixelsAt(a_ulPixels, lSide), lSide));
    }
    bool bOk = true;
    for (const auto& [file, a_ucBytes] : a_stFiles) {
        fs::create_directories((root / file).parent_path());
        std::ofstream stOut(root / file, std::ios::binary | std::ios::trunc);
        stOut.write(reinterpret_cast<const char*>(a_ucBytes.data()), std::streamsize(a_ucBytes.size()));
        // With bOk on the right, one failure is remembered while the remaining files are still
        // written.
        bOk = bool(stOut) && bOk;
    }
    return bOk;
}
