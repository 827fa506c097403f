// tests/support/ppm_reader.cpp — dumped frames for checks.
#include "ppm_reader.h"

#include <fstream>
#include <iterator>

// Meant for a picture with bOk set, since a failed read can leave a size without samples.
uint32_t tdstPpmPicture::Pixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= lWidth || y >= lHeight) return 0;
    // Three bytes a pixel, row by row: with a width of 4, (1, 2) starts at (2 * 4 + 1) * 3 = 27.
    const size_t i = (size_t(y) * size_t(lWidth) + size_t(x)) * 3;
    return uint32_t(a_ucPixels[i]) << 16 | uint32_t(a_ucPixels[i + 1]) << 8 | a_ucPixels[i + 2];
}

tdstPpmPicture fn_stReadPpm(const std::filesystem::path& path)
{
    tdstPpmPicture st;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        st.szError = "cannot open " + path.string();
        return st;
    }
    std::string szMagic;
    int32_t lMax = 0;
    in >> szMagic >> st.lWidth >> st.lHeight >> lMax;
    // The size limits also bound the product below, at 8192 * 8192 * 3 bytes.
    if (!in || szMagic != "P6" || lMax != 255 || st.lWidth <= 0 || st.lHeight <= 0 || st.lWidth > 8192 ||
        st.lHeight > 8192) {
        st.szError = "not an 8-bit P6 picture: " + path.string();
        return st;
    }
    in.get(); // the one white-space character before the samples
    st.a_ucPixels.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The match must be exact: a 4 by 2 picture needs 24 bytes, and extra bytes fail too.
    if (st.a_ucPixels.size() != size_t(st.lWidth) * size_t(st.lHeight) * 3) {
        st.szError = "picture cut short: " + path.string();
        return st;
    }
    st.bOk = true;
    return st;
}
