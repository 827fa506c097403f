// tools/dataset/loading_writer.cpp — loading picture fixtures.
#include "loading_writer.h"

#include <fstream>

#include "byteio.h"
#include "dataconst.h"
#include "datafile_writer.h"

// Builds loading pictures and progress screens in memory and writes them under the install folder.
// The picture goes out as bare pixels, while the progress data is first laid out as bytes and then
// handed to the data file writer with the key of kind 32. Both writers report failure through
// their result.
std::vector<uint16_t> fn_a_uwLoadingPattern(const std::function<uint16_t(int32_t x, int32_t y)>& fnPixel)
{
    std::vector<uint16_t> a_uw(640 * 480);
    // Rows run top to bottom without padding: x = 5, y = 2 lands at 2 * 640 + 5 = 1285.
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) a_uw[size_t(y) * 640 + size_t(x)] = fnPixel(x, y);
    return a_uw;
}

bool fn_bWriteLoadingImage(const std::filesystem::path& installDir, const std::vector<uint16_t>& a_uwPicture)
{
    const std::filesystem::path folder = installDir / "databin" / "textures";
    // The error code is not looked at: a folder that could not be made shows up as a stream that
    // fails to open, and so as false.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ByteWriter w;
    for (uint16_t uw : a_uwPicture) w.u16(uw);
    std::filesystem::remove(folder / "loading.img", ec);
    std::ofstream out(folder / "loading.img", std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.buffer().data()), std::streamsize(w.buffer().size()));
    return bool(out);
}

std::vector<uint8_t> fn_a_ucProgressBytes(const tdstProgressFixture& st)
{
    ByteWriter w;
    for (uint16_t uw : st.a_uwBackground) w.u16(uw);
    // The count comes from the list itself, but width and height are written as given, so the
    // caller must keep each bitmap at lWidth * lHeight pixels.
    w.s32(int32_t(st.a_a_uwBitmaps.size()));
    w.s32(st.lWidth);
    w.s32(st.lHeight);
    for (const std::vector<uint16_t>& a_uw : st.a_a_uwBitmaps)
        for (uint16_t uw : a_uw) w.u16(uw);
    w.s32(st.lRows);
    w.s32(st.lCellsPerRow);
    for (const auto& stPosition : st.a_stPositions) {
        w.s32(stPosition.first);
        w.s32(stPosition.second);
    }
    std::vector<uint8_t> a_uc = w.take_buffer();
    // The default SIZE_MAX cuts nothing; a value of 10 keeps just the first five background
    // pixels.
    if (a_uc.size() > st.ulCutAfter) a_uc.resize(st.ulCutAfter);
    return a_uc;
}

bool fn_bWriteProgressScreen(const std::filesystem::path& installDir, const tdstProgressFixture& st)
{
    return fn_bWriteDataFileFixture(installDir / "Databin" / "Tracks", 32L, fn_ulDataKindKey(32),
                                    fn_a_ucProgressBytes(st));
}
