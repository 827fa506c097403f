// tools/dataset/video_writer.cpp — intro video fixtures.
#include "video_writer.h"

#include "byteio.h"
#include "videofile.h"

#include <fstream>
#include <string>

// Builds each video in memory as one byte buffer, a header followed by raw 16-bit frames, and then
// replaces the target file with it. A fixture holds no frames: its callback is asked for every
// pixel while the buffer is filled. The default set comes from one sweeping-bar fixture in
// different field colours, and one failed write makes the whole result false.
std::vector<uint8_t> fn_a_ucVideoFileBytes(const tdstVideoFixture& st)
{
    ByteWriter w;
    for (uint8_t uc : k_a_ucVideoMagic) w.u8(uc);
    w.u16(k_uwVideoFileVersion);
    w.u16(st.uwFormat);
    w.u16(st.uwWidth);
    w.u16(st.uwHeight);
    w.u32(uint32_t(st.lFrames));
    w.u32(st.ulFrameMs);
    w.u32(0);
    // Rows run from the last to the first while fnPixel counts from the top: at height 120 each
    // frame starts with row 119. Without a callback the pixels are 0.
    for (int32_t f = 0; f < st.lFrames; ++f)
        for (int32_t y = st.uwHeight - 1; y >= 0; --y)
            for (int32_t x = 0; x < st.uwWidth; ++x) w.u16(st.fnPixel ? st.fnPixel(f, x, y) : 0);
    return w.buffer();
}

namespace {

bool fn_bWriteVideoFile(const std::filesystem::path& file, const std::vector<uint8_t>& a_uc)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::remove(file, ec);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(a_uc.data()), std::streamsize(a_uc.size()));
    return bool(out);
}

// A bar sweeping across a coloured field: each video its own colour, so a
// captured page tells which one played.
tdstVideoFixture fn_stSweep(uint16_t uwField, uint16_t uwBar)
{
    tdstVideoFixture st;
    st.uwWidth = 160;
    st.uwHeight = 120;
    st.ulFrameMs = 64;
    st.lFrames = 8;
    // The bar is 20 wide and moves one width a frame, so 160 / 20 = 8 frames cross the picture
    // once; in frame 3 it covers x 60 to 79.
    st.fnPixel = [uwField, uwBar](int32_t f, int32_t x, int32_t) {
        return uint16_t(x / 20 == f ? uwBar : uwField);
    };
    return st;
}

} // namespace

bool fn_bWriteDefaultVideos(const std::filesystem::path& installDir, const std::vector<const char*>& a_szLanguages)
{
    const std::filesystem::path folder = installDir / "databin" / "video";
    bool bOk = fn_bWriteVideoFile(folder / "Quenbylogo.avi", fn_a_ucVideoFileBytes(fn_stSweep(0x001F, 0xFFFF)));
    // The write stands before && bOk, so an earlier failure doesn't keep later files from being
    // written.
    for (const char* szLanguage : a_szLanguages)
        bOk = fn_bWriteVideoFile(folder / (std::string(szLanguage) + ".avi"), fn_a_ucVideoFileBytes(fn_stSweep(0x07E0, 0xFFFF))) && bOk;
    bOk = fn_bWriteVideoFile(folder / "dmintro.avi", fn_a_ucVideoFileBytes(fn_stSweep(0xF800, 0xFFFF))) && bOk;
    return bOk;
}
