// tests/support/tga_reader.cpp — TGA captures for checks.
#include "tga_reader.h"

#include <fstream>
#include <iterator>

#include "byteio.h"

// Stored bytes 10 20 30 FF (hex) give 0xFF302010. A position outside the picture gives 0, as a
// transparent black pixel does.
uint32_t tdstTgaPicture::Pixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= lWidth || y >= lHeight) return 0;
    // Bottom row first unless the descriptor says top first.
    const int32_t lRow = (ucDescriptor & 0x20) ? y : lHeight - 1 - y;
    // Widened before multiplying, so large pictures do not overflow 32 bits. In a 2 x 2
    // bottom-first picture, (1, 0) is row 1, byte 12.
    const size_t i = (size_t(lRow) * size_t(lWidth) + size_t(x)) * 4;
    return uint32_t(a_ucPixels[i + 3]) << 24 | uint32_t(a_ucPixels[i + 2]) << 16 | uint32_t(a_ucPixels[i + 1]) << 8 |
           a_ucPixels[i];
}

tdstTgaPicture fn_stReadTga(const std::filesystem::path& path)
{
    tdstTgaPicture st;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        st.szError = "cannot open " + path.string();
        return st;
    }
    const std::vector<uint8_t> a_ucFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ByteReader r(a_ucFile);
    const uint8_t ucIdLength = r.u8();
    const uint8_t ucMapType = r.u8();
    st.ucImageType = r.u8();
    r.u16(); // colour-map first entry
    const uint16_t uwMapLength = r.u16();
    r.u8();  // colour-map entry size
    r.u16(); // x origin
    r.u16(); // y origin
    st.lWidth = r.u16();
    st.lHeight = r.u16();
    st.ucBitsPerPixel = r.u8();
    st.ucDescriptor = r.u8();
    // One check after the last field covers all the header reads above.
    if (!r.ok()) {
        st.szError = "short header";
        return st;
    }
    // With no id text and no colour map, the pixels start right after the 18 header bytes.
    if (ucIdLength != 0 || ucMapType != 0 || uwMapLength != 0 || st.ucImageType != 2 || st.ucBitsPerPixel != 32) {
        st.szError = "not an uncompressed 32-bit true-colour picture";
        return st;
    }
    const size_t ulBytes = size_t(st.lWidth) * size_t(st.lHeight) * 4;
    // The match is exact: a 2 x 1 picture needs 26 bytes, and trailing data is refused too.
    if (a_ucFile.size() != 18 + ulBytes) {
        st.szError = "pixel data does not match the size";
        return st;
    }
    st.a_ucPixels.assign(a_ucFile.begin() + 18, a_ucFile.end());
    st.bOk = true;
    return st;
}

uint32_t fn_ulTgaColorOf565(uint16_t uw)
{
    // Channels are shifted up with their low bits left zero, so 0xFFFF gives 0xFFF8FCF8, not full
    // white.
    return 0xFF000000u | uint32_t((uw >> 11) << 3) << 16 | uint32_t(((uw >> 5) & 0x3F) << 2) << 8 |
           uint32_t((uw & 0x1F) << 3);
}
