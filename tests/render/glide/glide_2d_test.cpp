// Lines, page copies and screen captures of the Glide 3 renderer.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "falcon_fixture.h"
#include "file_size_limit.h"
#include "tempdir.h"
#include "tga_reader.h"

namespace {

// Each test hands 16-bit pixel buffers to AffichePageEcran or draws lines, then reads single
// pixels back from the software board. Back, from the base fixture, sees what has been drawn but
// not shown, and Front sees what a swap has put on display. In these tests a last argument of 0
// swaps after the copy, while -1 leaves the picture in the back buffer where Back can check it.
class Falcon2D : public FalconTest {
protected:
    std::vector<uint16_t> Page(uint16_t uwFill, int32_t w = 640, int32_t h = 480)
    {
        return std::vector<uint16_t>(size_t(w) * size_t(h), uwFill);
    }
    static uint16_t Front(int32_t x, int32_t y) { return fn_uwSwGlidePixel(GR_BUFFER_FRONTBUFFER, x, y); }
};

TEST_F(Falcon2D, PageCopyConvertsFlipsInterlacesAndSwaps)
{
    Open();
    // 0x7FFF shows the conversion: the bits above the low five move up by one and the low five
    // stay, so 0x7FE0 becomes 0xFFC0 and the result is 0xFFDF. The top row's 0x001F has nothing
    // but low bits and comes through unchanged, which also marks the row for the flip check.
    std::vector<uint16_t> a_uw = Page(0x7FFF);
    for (int32_t x = 0; x < 640; ++x) a_uw[x] = 0x001F; // top row
    const uint32_t ulSwaps = fn_ulSwGlideSwapCount();
    m_st.AffichePageEcran(a_uw.data(), 0, 0, 640, 480, 2, 0, 0);
    EXPECT_EQ(fn_ulSwGlideSwapCount(), ulSwaps + 1);
    EXPECT_EQ(Front(5, 0), 0x001F);
    EXPECT_EQ(Front(5, 1), 0xFFDF);

    // Flipped, unconverted, kept in the back buffer.
    m_st.AffichePageEcran(a_uw.data(), 0, 0, 640, 480, 1, 1, -1);
    EXPECT_EQ(fn_ulSwGlideSwapCount(), ulSwaps + 1);
    EXPECT_EQ(Back(5, 479), 0x001F);
    EXPECT_EQ(Back(5, 0), 0x7FFF);

    // Every other row from every other source row; the rows between stay.
    const std::vector<uint16_t> a_uwGrey = Page(0x1234);
    // A plain grey page goes down first, so that rows the interlaced copy skips can be told from
    // rows it writes.
    m_st.AffichePageEcran(a_uwGrey.data(), 0, 0, 640, 480, 1, 0, -1);
    // Mode -1 converts as well as interlaces: row 2 arrives as 0xFFDF, not 0x7FFF. Row 478 is the
    // last one written.
    m_st.AffichePageEcran(a_uw.data(), 0, 0, 640, 480, -1, 0, -1);
    EXPECT_EQ(Back(7, 0), 0x001F);
    EXPECT_EQ(Back(7, 1), 0x1234);
    EXPECT_EQ(Back(7, 2), 0xFFDF);
    EXPECT_EQ(Back(7, 478), 0xFFDF);
    EXPECT_EQ(Back(7, 479), 0x1234);
}

TEST_F(Falcon2D, NullPageOwesTwoCompleteClearsToTheNextCopies)
{
    Open();
    const std::vector<uint16_t> a_uwFull = Page(0xFFFF);
    m_st.AffichePageEcran(a_uwFull.data(), 0, 0, 640, 480, 1, 0, -1);
    // Logging starts after the first copy, so an empty log speaks for the null call alone.
    fn_vSwGlideEnableCallLog(true);
    m_st.AffichePageEcran(nullptr, 0, 0, 640, 480, 1, 0, 0);
    EXPECT_TRUE(fn_rSwGlideCallLog().empty()); // the device is not touched
    const std::vector<uint16_t> a_uwSmall = Page(0x0F0F, 10, 10);
    auto Small = [&] { m_st.AffichePageEcran(a_uwSmall.data(), 100, 100, 10, 10, 1, 0, -1); };
    // The first owed clear blackens the whole buffer, not just the 10x10 area. The full copy below
    // uses up the second, so the Small after it leaves pixel (300, 300) white.
    Small();
    EXPECT_EQ(Back(105, 105), 0x0F0F);
    EXPECT_EQ(Back(300, 300), 0x0000);
    m_st.AffichePageEcran(a_uwFull.data(), 0, 0, 640, 480, 1, 0, -1);
    Small();
    EXPECT_EQ(Back(300, 300), 0xFFFF); // both clears used up

    // Asking twice still owes two, not four.
    m_st.AffichePageEcran(nullptr, 0, 0, 0, 0, 0, 0, 0);
    m_st.AffichePageEcran(nullptr, 0, 0, 0, 0, 0, 0, 0);
    Small();
    Small();
    // This is the third copy since the two requests and the Small after it the fourth. A debt of
    // four would reach that last one and turn (300, 300) black.
    m_st.AffichePageEcran(a_uwFull.data(), 0, 0, 640, 480, 1, 0, -1);
    Small();
    EXPECT_EQ(Back(300, 300), 0xFFFF);
}

TEST_F(Falcon2D, PageCopyIsClippedToASmallerModeAndOffScreenPlaces)
{
    Open();
    Start();
    m_stView.lWidth = 512, m_stView.lHeight = 384;
    // Start3DEngine is called directly because Start would reset m_stView to 640x480.
    m_st.Start3DEngine(&m_stView);
    ASSERT_EQ(fn_lSwGlideResolution(), GR_RESOLUTION_512x384);
    std::vector<uint16_t> a_uw = Page(0);
    // Adjacent pixels differ, so a copy shifted by one shows up. Values stay below 0x8000, so the
    // conversion's shift loses no bit.
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) a_uw[size_t(y * 640 + x)] = uint16_t(x ^ (y << 6));
    m_st.AffichePageEcran(a_uw.data(), 0, 0, 640, 480, 1, 0, -1);
    EXPECT_EQ(Back(511, 383), uint16_t(511 ^ (383 << 6)));
    EXPECT_EQ(Back(0, 0), 0);
    // With the origin at (-100, -50), screen pixel (0, 0) shows source column 100, row 50.
    m_st.AffichePageEcran(a_uw.data(), -100, -50, 640, 480, 1, 0, -1);
    EXPECT_EQ(Back(0, 0), uint16_t(100 ^ (50 << 6)));
    // Screen pixel (511, 383) is column 11, row 3 of the visible part. The flip counts from the
    // full source height, not the clipped one, giving row 479 - 3 = 476. The source value 0x770B
    // then converts to 0xEE0B.
    m_st.AffichePageEcran(a_uw.data(), 500, 380, 640, 480, 3, 1, -1); // odd overlap, converted
    EXPECT_EQ(Back(511, 383), uint16_t(((11 ^ (476 << 6)) & 0xFFE0) << 1 | ((11 ^ (476 << 6)) & 0x1F)));
}

TEST_F(Falcon2D, ScreenCaptureIsA32BitTgaBottomRowFirst)
{
    Open();
    std::vector<uint16_t> a_uw = Page(0);
    a_uw[size_t(479 * 640)] = fn_uwRgb565(255, 0, 0);        // bottom left
    a_uw[639] = fn_uwRgb565(0, 0, 255);                      // top right
    a_uw[size_t(240 * 640 + 320)] = 0x1234;
    m_st.AffichePageEcran(a_uw.data(), 0, 0, 640, 480, 1, 0, -1);
    TempDir dir;
    const std::filesystem::path path = dir.path() / "shot.tga";
    m_st.fn_vScreenCapture(path.string().c_str());
    // 18 header bytes plus 640 x 480 x 4 bytes of pixels.
    ASSERT_EQ(std::filesystem::file_size(path), 1228818u);

    std::ifstream in(path, std::ios::binary);
    uint8_t a_ucHead[22] = {};
    in.read(reinterpret_cast<char*>(a_ucHead), sizeof(a_ucHead));
    // Width and height are little-endian: 0x0280 is 640 and 0x01E0 is 480.
    const uint8_t k_a_ucHeader[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 32, 8};
    EXPECT_EQ(std::memcmp(a_ucHead, k_a_ucHeader, 18), 0);
    const uint8_t k_a_ucFirst[4] = {0, 0, 0xF8, 0xFF}; // blue, green, red, alpha of the bottom-left pixel
    EXPECT_EQ(std::memcmp(a_ucHead + 18, k_a_ucFirst, 4), 0);
    // The header declares 8 alpha bits: every pixel is opaque, or viewers
    // show the picture transparent.
    in.seekg(18);
    std::vector<uint8_t> a_ucPixels(size_t(640) * 480 * 4);
    in.read(reinterpret_cast<char*>(a_ucPixels.data()), std::streamsize(a_ucPixels.size()));
    size_t ulOpaque = 0;
    for (size_t i = 3; i < a_ucPixels.size(); i += 4) ulOpaque += a_ucPixels[i] == 0xFF;
    EXPECT_EQ(ulOpaque, size_t(640) * 480);

    const tdstTgaPicture stPicture = fn_stReadTga(path);
    ASSERT_TRUE(stPicture.bOk) << stPicture.szError;
    EXPECT_EQ(stPicture.Pixel(0, 479), 0xFFF80000u);
    EXPECT_EQ(stPicture.Pixel(639, 0), 0xFF0000F8u);
    EXPECT_EQ(stPicture.Pixel(320, 240), fn_ulTgaColorOf565(0x1234));
    EXPECT_EQ(stPicture.Pixel(1, 1), 0xFF000000u);

    // A picture already there is never written over; a full disk leaves no
    // file, not an empty one; no file where it cannot be created. Each is
    // said once for its file.
    const std::filesystem::path full = dir.path() / "full.tga";
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        // The top-left pixel changes each round, so an overwritten shot.tga would no longer read
        // black there.
        a_uw[0] = uint16_t(i + 1);
        m_st.AffichePageEcran(a_uw.data(), 0, 0, 640, 480, 1, 0, -1);
        m_st.fn_vScreenCapture(path.string().c_str());
        // The limit is far below the picture's 1228818 bytes and is scoped to one pass, so it is
        // gone before the next round's capture to the first path.
        FileSizeLimit stFull(4096);
        m_st.fn_vScreenCapture(full.string().c_str());
    }
    m_st.fn_vScreenCapture((dir.path() / "missing" / "x.tga").string().c_str());
    const std::string szSaid = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fn_stReadTga(path).Pixel(0, 0), 0xFF000000u) << "the first picture was written over";
    EXPECT_FALSE(std::filesystem::exists(full));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "nothing left behind";
    // Two rounds yield one message per file, in the order of first failure.
    EXPECT_EQ(szSaid, path.string() + ": is there already: the game keeps it and writes nothing over it\n" + full.string() +
                          ": cannot be written (File too large): nothing was kept\n" + (dir.path() / "missing/x.tga").string() +
                          ": cannot be written (No such file or directory): nothing was kept\n");
}

TEST_F(Falcon2D, RectangleOutlineIsFourLinesAndTheStateComesBack)
{
    Open();
    Start();
    // Set on the board behind the library's back: the outline must still appear, so the line calls
    // have to use their own depth state and then restore this one.
    grDepthBufferFunction(GR_CMP_NEVER);
    m_st.TraceRectangle(10, 10, 100, 50, 0xFFFFFFFF);
    // The right edge lies at x = 10 + 100 = 110 and the bottom edge at y = 10 + 50 = 60, so column
    // 111 stays black.
    for (const auto& p : std::vector<std::pair<int, int>>{{10, 10}, {109, 10}, {110, 10}, {110, 59}, {10, 60},
                                                          {109, 60}, {10, 59}, {10, 30}})
        EXPECT_EQ(Back(p.first, p.second), 0xFFFF) << p.first << "," << p.second;
    EXPECT_EQ(Back(60, 30), 0x0000);
    EXPECT_EQ(Back(111, 10), 0x0000);
    // The device state of before the lines is back: nothing passes NEVER.
    m_st.TraceLigne(0, 200, 50, 200, 0xFFFFFFFF, 0xFFFFFFFF, 1);
    const tdstLayoutVertex a{0, 300, 0, 255, 255, 255, 255, 1, 0, 0, 0, 0, 0, 0};
    const tdstLayoutVertex b{50, 300, 0, 255, 255, 255, 255, 1, 0, 0, 0, 0, 0, 0};
    // Drawn straight on the board, this white line meets the restored NEVER test and leaves no
    // pixel, unlike the library's line at y = 200.
    grDrawLine(&a, &b);
    EXPECT_EQ(Back(20, 200), 0xFFFF);
    EXPECT_EQ(Back(20, 300), 0x0000);
}

} // namespace
