// Texture sets in the Glide 3 renderer: conversion, layout, binding, the
// lookup exports, replacement and dropping a set, drawn on the software board.
#include <cstring>
#include <memory>

#include "falcon_core_fixture.h"

namespace {

// Builds texture sets in memory, loads them into the renderer's global slot table and checks the
// converted texels, their place in board memory and the drawn result. SetFixture owns the pages,
// descriptors and scratch bytes, and its directory holds raw pointers to them. The order matters:
// add pages, textures and sets, then Publish(), Open() with the directory, InitTxtPrjctDll() to
// convert, and Start() to lay the textures out in board memory. Until Start() the slots have no
// address. Pixel tests then bind a slot, call DrawTexture() and read the back buffer.
constexpr uint32_t k_ulRed = 0xFF0000FF, k_ulGreen = 0xFF00FF00, k_ulBlue = 0xFFFF0000; // 0xAABBGGRR
constexpr uint32_t k_ulMagenta = 0xFFFF00FF, k_ulBlack = 0xFF000000;

// The directory and set list are handed to the renderer by address, and the directory points on
// into the image and descriptor vectors. The fixture therefore has to stay alive while the
// renderer still uses the set.
struct SetFixture {
    std::vector<std::vector<uint32_t>> a_a_ulImage;
    std::vector<std::vector<tdstTextureDescriptor>> a_a_stDesc;
    std::unique_ptr<tdstTextureProjectDirectory> p_stDir = std::make_unique<tdstTextureProjectDirectory>();
    std::unique_ptr<tdstTextureSetList> p_stSets = std::make_unique<tdstTextureSetList>();
    std::vector<uint8_t> a_ucScratch;

    SetFixture()
    {
        a_a_stDesc.reserve(NB_MAX_TEXTURE_PAGES);
        a_a_ulImage.reserve(NB_MAX_TEXTURE_PAGES);
    }
    // A page of one colour; returns its directory index.
    int32_t Page(uint32_t ulFlags, uint32_t ulColor = k_ulBlack)
    {
        // The directory's page count and both vectors grow together, so one index reaches a page's
        // flags, its image and its descriptors.
        const int32_t lPage = p_stDir->lPageCount++;
        a_a_ulImage.emplace_back(65536, ulColor);
        a_a_stDesc.emplace_back();
        // References returned by Texture() stay valid up to 16 textures a page. A test that adds
        // more has to reserve more room first.
        a_a_stDesc.back().reserve(16);
        p_stDir->a_stPage[lPage].ulFlags = ulFlags;
        return lPage;
    }
    tdstTextureDescriptor& Texture(int32_t lPage, const char* szName, int32_t l, int32_t t, int32_t w, int32_t h,
                                   uint32_t ulFlags, int32_t lPalette = 0)
    {
        tdstTextureDescriptor st{};
        std::snprintf(st.szName, sizeof(st.szName), "%s", szName);
        // The rectangle's right and bottom are inclusive: a texture at 64 that is 32 wide ends at
        // 95.
        st.lLeft = l, st.lTop = t, st.lRight = l + w - 1, st.lBottom = t + h - 1;
        st.lPalette = lPalette;
        st.ulFlags = ulFlags;
        // -1 means the texture belongs to no swap group and gets memory of its own.
        st.wSwapGroup = -1;
        a_a_stDesc[size_t(lPage)].push_back(st);
        return a_a_stDesc[size_t(lPage)].back();
    }
    void Fill(int32_t lPage, int32_t l, int32_t t, int32_t w, int32_t h, uint32_t ulColor)
    {
        // Pages are 256 texels wide, so texel (x, y) is at y * 256 + x. The rectangle must lie
        // inside the page.
        for (int32_t y = t; y < t + h; ++y)
            for (int32_t x = l; x < l + w; ++x) a_a_ulImage[size_t(lPage)][size_t(y * 256 + x)] = ulColor;
    }
    tdstTextureSet& Set(const char* szName, int32_t lFirst, int32_t lCount, int32_t lQuality, int32_t lPalettes = 1)
    {
        // Sets are appended in call order and the reference points into the list, so a test can
        // see what loading changes, such as the quality.
        tdstTextureSet& st = p_stSets->a_stSet[p_stSets->lCount++];
        std::snprintf(st.szName, sizeof(st.szName), "%s", szName);
        st.lFirstPage = lFirst, st.lPageCount = lCount, st.lQuality = lQuality, st.lPaletteCount = lPalettes;
        return st;
    }
    // Points the directory at the pages; call before loading.
    void Publish()
    {
        // Counts and data pointers are taken at this moment. A page or texture added afterwards
        // would be missing from the directory or leave it with an old pointer.
        for (size_t i = 0; i < a_a_ulImage.size(); ++i) {
            p_stDir->a_p_ulPageImage[i] = a_a_ulImage[i].data();
            p_stDir->a_stPage[i].lTextureCount = int32_t(a_a_stDesc[i].size());
            p_stDir->a_stPage[i].p_stDescriptors = a_a_stDesc[i].data();
        }
        // One byte per texel, 65536 per page. A set that starts at page 1 is therefore loaded with
        // the scratch pointer advanced by 65536.
        a_ucScratch.assign(a_a_ulImage.size() * 65536, 0);
    }
};

// Draws the bound texture of unit 0 unfiltered over (0, 0)-(w, h), texels
// one to a pixel.
void DrawTexture(int32_t w, int32_t h)
{
    // The texture unit passes its own texel on and the colour unit takes it times one, so the
    // pixel is the bare texture colour.
    grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                 GR_COMBINE_FACTOR_ZERO, FXFALSE, FXFALSE);
    grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_TEXTURE, FXFALSE);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
    // Depth is ignored, so nothing drawn earlier can hide the quad.
    grDepthBufferFunction(GR_CMP_ALWAYS);
    // Glide's texture coordinates run to 256 along the longer side whatever the texture's size.
    // For 64 texels the scale is 4, so pixel 32 gets s = 128, which is texel 32.
    const float fScale = 256.0f / float(std::max(w, h));
    auto V = [&](float x, float y) {
        tdstRenderVertex st{};
        st.x = x, st.y = y, st.oow = 1.0f, st.s0 = x * fScale, st.t0 = y * fScale;
        return st;
    };
    const tdstRenderVertex a = V(0, 0), b = V(float(w), 0), c = V(float(w), float(h)), d = V(0, float(h));
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&a, &c, &d);
}

TEST(TextureCodes, LevelOfDetailAndAspectFromTheRectangle)
{
    struct Case {
        int32_t w, h, lLod, lAspect;
    };
    // Level of detail is the base-2 logarithm of the longer side, or 0 if that is no power of two,
    // as with 100. Aspect is the logarithm of width over height: 64x256 gives -2 and 256x32 gives
    // 3. 256x16 would need 4, past Glide's 8:1 limit, and gives 0.
    const Case k_aCases[] = {{64, 256, 8, -2}, {100, 100, 0, 0}, {256, 32, 8, 3}, {2, 2, 1, 0},
                             {1, 1, 0, 0},     {256, 16, 8, 0},  {8, 64, 6, -3}, {128, 64, 7, 1}};
    for (const Case& c : k_aCases) {
        EXPECT_EQ(fn_lLodFromSize(std::max(c.w, c.h)), c.lLod) << c.w << "x" << c.h;
        EXPECT_EQ(fn_lAspectFromSize(c.w, c.h), c.lAspect) << c.w << "x" << c.h;
    }
    // Dithered 565: full and empty channels come out exact at every texel.
    for (int32_t i = 0; i < 16; ++i) {
        // All sixteen positions of the 4x4 dither are tried, column i & 3 and row i >> 2: the
        // dither may neither push 255 over the top nor lift 0.
        EXPECT_EQ(fn_uwConvert565(255, 255, 255, i & 3, i >> 2), 0xFFFF);
        EXPECT_EQ(fn_uwConvert565(0, 0, 0, i & 3, i >> 2), 0);
    }
}

class FalconTextures : public FalconCoreTest {};

TEST_F(FalconTextures, SixteenBitSetKeysConvertsBindsOnceAndDraws)
{
    SetFixture fx;
    const int32_t p = fx.Page(0);
    fx.Texture(p, "Checker", 0, 0, 64, 64, 1);
    fx.Fill(p, 0, 0, 32, 64, k_ulRed);
    fx.Fill(p, 32, 0, 32, 64, k_ulBlue);
    tdstTextureDescriptor& stKeyed = fx.Texture(p, "Keyed", 64, 0, 32, 32, 1);
    stKeyed.ulColorKey = 0xFF000000; // active, black
    fx.Fill(p, 64, 0, 32, 32, k_ulMagenta);
    fx.Fill(p, 64, 0, 4, 4, k_ulBlack);
    tdstTextureSet& stSet = fx.Set("cars", 0, 1, 1);
    fx.Publish();
    Open([](tdstSwGlideBoard&) {}, fx.p_stDir.get(), fx.p_stSets.get());
    EXPECT_EQ(m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data()), 1);

    const tdstFalconTextures& T = g_stFalconTextures;
    ASSERT_EQ(T.lSlotCount, 2);
    EXPECT_EQ(T.a_stSlot[0].stInfo.format, GR_TEXFMT_RGB_565);
    EXPECT_EQ(T.a_stSlot[0].stInfo.largeLodLog2, 6);
    EXPECT_NE(fx.a_a_stDesc[0][0].ulFlags & k_ulTexHoldsSlot, 0u);
    // Key black: magenta becomes the key, real black moves off it.
    const uint16_t* p_uwKeyed = static_cast<const uint16_t*>(T.a_stSlot[1].stInfo.data);
    // Texel 0 lies in the black patch. One step of green keeps it nearly black yet different from
    // the key, 0. Texel 31 is magenta and becomes the key.
    EXPECT_EQ(p_uwKeyed[0], 0x0020);
    EXPECT_EQ(p_uwKeyed[31], 0x0000);
    EXPECT_EQ(fx.a_a_stDesc[0][1].ulColorKey, 0u);
    EXPECT_EQ(T.a_stSlot[0].lStart, -1); // no memory before the layout

    Start();
    // Textures are laid out in slot order, so the second starts right behind the first one's 64 x
    // 64 texels of two bytes, at 8192.
    EXPECT_EQ(T.a_stSlot[0].lStart, 0);
    EXPECT_EQ(T.a_stSlot[1].lStart, 64 * 64 * 2);
    fn_vSwGlideEnableCallLog(true);
    // Only the first call may reach the board: the second repeats it, and 2048 and -5 name no slot
    // in use. They also leave slot 0 bound, which the drawing below relies on.
    fn_vBindTextureSlot(0, 0);
    fn_vBindTextureSlot(0, 0);
    fn_vBindTextureSlot(2048, 0);
    fn_vBindTextureSlot(-5, 0);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grTexSource"), 1u);
    DrawTexture(64, 64);
    EXPECT_EQ(Back(0, 0), 0xF800);
    EXPECT_EQ(Back(31, 63), 0xF800);
    EXPECT_EQ(Back(32, 0), 0x001F);
    EXPECT_EQ(Back(63, 63), 0x001F);
    EXPECT_EQ(Back(64, 0), 0x0000);
}

TEST_F(FalconTextures, PalettisedSetQuantizesIntoSharedPalettesAndEnvironmentGoesToUnitOne)
{
    SetFixture fx;
    const int32_t p = fx.Page(0);
    fx.Texture(p, "Flag", 0, 0, 64, 64, 1, 0);
    fx.Fill(p, 0, 0, 64, 64, k_ulGreen);
    fx.Fill(p, 0, 0, 32, 32, k_ulRed);
    fx.Fill(p, 32, 32, 32, 32, k_ulMagenta);
    fx.Texture(p, "MapEnv", 64, 0, 32, 32, 1 | k_ulTexEnvironment, 0);
    fx.Fill(p, 64, 0, 32, 32, k_ulBlue);
    tdstTextureSet& stSet = fx.Set("track", 0, 1, 1);
    fx.Publish();
    // On a board of 2 MB the set asks for quality 1 but is loaded as quality 0, with 8-bit
    // palettised textures.
    Open([](tdstSwGlideBoard& b) { b.ulTextureBytes = 2u << 20; }, fx.p_stDir.get(), fx.p_stSets.get());
    m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());
    EXPECT_EQ(stSet.lQuality, 0);

    const tdstFalconTextures& T = g_stFalconTextures;
    ASSERT_EQ(T.lSlotCount, 2);
    EXPECT_EQ(T.a_stSlot[0].stInfo.format, GR_TEXFMT_P_8);
    EXPECT_EQ(T.a_stSlot[0].lPalette, 0);
    // An environment texture goes to unit 1 and stays 16-bit even in a palettised set, so it has
    // no palette.
    EXPECT_EQ(T.a_stSlot[1].lTmu, 1);
    EXPECT_EQ(T.a_stSlot[1].stInfo.format, GR_TEXFMT_RGB_565);
    EXPECT_EQ(T.a_stSlot[1].lPalette, -1);
    ASSERT_NE(T.a_p_ulPalette[0], nullptr);
    EXPECT_EQ(T.a_p_ulPalette[0][0], 0xFF00FFu);
    EXPECT_EQ(fx.a_ucScratch[32 * 256 + 32], 0); // magenta is entry 0
    // Column 40 of the first row is just right of the 32x32 red square, hence green.
    const uint8_t ucRed = fx.a_ucScratch[0], ucGreen = fx.a_ucScratch[40];
    // Palette colours are 0xRRGGBB, while the pages hold 0xAABBGGRR. Each channel keeps its top
    // five bits, so 255 becomes 248 (0xF8); the magenta of entry 0 stays full.
    EXPECT_EQ(T.a_p_ulPalette[0][ucRed], 0xF80000u);
    EXPECT_EQ(T.a_p_ulPalette[0][ucGreen], 0x00F800u);

    Start();
    fn_vSwGlideEnableCallLog(true);
    // Slot 1 uses no palette, so palette 0 is still loaded when slot 0 returns and the three binds
    // cost one table download.
    fn_vBindTextureSlot(0, 0);
    fn_vBindTextureSlot(1, 0);
    fn_vBindTextureSlot(0, 0);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grTexDownloadTable("), 1u);
    EXPECT_EQ(T.ulPaletteDownloads, 1u);
    DrawTexture(64, 64);
    EXPECT_EQ(Back(0, 0), fn_uwRgb565(248, 0, 0));
    EXPECT_EQ(Back(40, 0), fn_uwRgb565(0, 248, 0));
    EXPECT_EQ(Back(40, 40), fn_uwRgb565(255, 0, 255));

    // A coloured-key polygon puts the descriptor's key into palette entry 0.
    fn_vSwGlideClearCallLog();
    fx.a_a_stDesc[0][0].ulColorKey = 0x123456;
    // The slot is bound already, yet the key still has to reach the board. Only entry 0 is sent,
    // not the whole table.
    fn_vBindTextureSlot(0, 1u << 4);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grTexDownloadTablePartial(2, 0, 0)"), 1u);
}

TEST_F(FalconTextures, SwapGroupsShareOneAreaUpToEightMegabytes)
{
    // Exactly 8 MB still shares memory within a swap group; one byte more gives every texture a
    // place of its own.
    for (const uint32_t ulBytes : {0x800000u, 0x800001u}) {
        SCOPED_TRACE(ulBytes);
        // The memory size is fixed when the board is opened, so each pass sets up and tears down
        // the core itself.
        SetUp();
        SetFixture fx;
        const int32_t p = fx.Page(0);
        fx.Texture(p, "small", 0, 0, 32, 32, 1).wSwapGroup = 5;
        fx.Texture(p, "large", 64, 0, 64, 64, 1).wSwapGroup = 5;
        fx.Texture(p, "alone", 128, 0, 16, 16, 1);
        tdstTextureSet& stSet = fx.Set("s", 0, 1, 1);
        fx.Publish();
        Open([&](tdstSwGlideBoard& b) { b.ulTextureBytes = ulBytes; }, fx.p_stDir.get(), fx.p_stSets.get());
        m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());
        Start();
        const tdstFalconTextures& T = g_stFalconTextures;
        if (ulBytes == 0x800000u) {
            EXPECT_EQ(T.a_stSlot[1].lStart, 0); // the largest member holds the area
            EXPECT_EQ(T.a_stSlot[0].lStart, -1);
            // The shared area is as big as the 64x64 member, so the texture outside the group
            // starts at 8192.
            EXPECT_EQ(T.a_stSlot[2].lStart, 64 * 64 * 2);
            fn_vSwGlideEnableCallLog(true);
            // Binding the member that is out downloads it to the shared address 0 and takes the
            // memory from the other one, whose start becomes -1.
            fn_vBindTextureSlot(0, 0);
            EXPECT_EQ(fn_ulSwGlideCountCalls("grTexDownloadMipMap(0, 0x0,"), 1u);
            EXPECT_EQ(T.a_stSlot[0].lStart, 0);
            EXPECT_EQ(T.a_stSlot[1].lStart, -1);
            EXPECT_EQ(T.ulBindBytes, 32u * 32u * 2u);
            DrawTexture(32, 32);
            EXPECT_EQ(Back(5, 5), 0x0000);
        } else {
            // Loading clears the group in the descriptor itself, and the two former members then
            // lie one behind the other.
            EXPECT_EQ(fx.a_a_stDesc[0][0].wSwapGroup, -1);
            EXPECT_EQ(T.a_stSlot[0].lStart, 0);
            EXPECT_EQ(T.a_stSlot[1].lStart, 32 * 32 * 2);
        }
        TearDown();
    }
}

TEST_F(FalconTextures, PlacementKeepsBelowTheTopAndOffTheTwoMegabyteLine)
{
    // 8 KB + 16 x 128 KB: the sixteenth page would cross 2 MB and moves up.
    SetFixture fx;
    fx.Texture(fx.Page(0), "first", 0, 0, 64, 64, 1);
    for (int32_t i = 0; i < 16; ++i) fx.Texture(fx.Page(k_ulPageWhole), "page", 0, 0, 256, 256, 1);
    tdstTextureSet& stSet = fx.Set("big", 0, 17, 1);
    fx.Publish();
    Open([](tdstSwGlideBoard&) {}, fx.p_stDir.get(), fx.p_stSets.get());
    m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());
    Start();
    const tdstFalconTextures& T = g_stFalconTextures;
    ASSERT_EQ(T.lSlotCount, 17);
    // Slot 15 starts at 0x1C2000 and ends at 0x1E2000. Another 0x20000 from there would reach
    // 0x202000, across the 2 MB line, so slot 16 starts on the line, at 0x200000.
    EXPECT_EQ(T.a_stSlot[15].lStart, 0x2000 + 14 * 0x20000);
    EXPECT_EQ(T.a_stSlot[16].lStart, 0x200000);
}

TEST_F(FalconTextures, TextureEndingExactlyAtTheTopGetsNoMemory)
{
    // A 256x256 texture at one byte a texel takes 0x10000 bytes. Its end has to stay below the top
    // of memory, so it needs a board at least one byte larger.
    for (const uint32_t ulBytes : {0x10000u, 0x10001u}) {
        SCOPED_TRACE(ulBytes);
        SetUp();
        SetFixture fx;
        fx.Texture(fx.Page(k_ulPageWhole), "page", 0, 0, 256, 256, 1);
        tdstTextureSet& stSet = fx.Set("one", 0, 1, 0);
        fx.Publish();
        Open([&](tdstSwGlideBoard& b) { b.ulTextureBytes = ulBytes; }, fx.p_stDir.get(), fx.p_stSets.get());
        m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());
        Start();
        EXPECT_EQ(g_stFalconTextures.a_stSlot[0].stInfo.format, GR_TEXFMT_P_8);
        EXPECT_EQ(g_stFalconTextures.a_stSlot[0].lStart, ulBytes == 0x10000u ? -1 : 0);
        TearDown();
    }
}

TEST_F(FalconTextures, AlphaIntensityAndDetailTexturesAndRefusedOnes)
{
    SetFixture fx;
    const int32_t p = fx.Page(0);
    tdstTextureDescriptor& stGlass = fx.Texture(p, "glass", 0, 0, 8, 8, 3 | k_ulTexHasDetail);
    // The texture asks for "MASK" and "mask" while the page has "mask": both names are found
    // without regard to case.
    std::snprintf(stGlass.szAlphaName, sizeof(stGlass.szAlphaName), "MASK");
    std::snprintf(stGlass.szDetailName, sizeof(stGlass.szDetailName), "mask");
    fx.Fill(p, 0, 0, 8, 8, 0xFFFFFFFF);
    fx.Texture(p, "mask", 8, 0, 8, 8, 1);
    // The mask's red is 0xF0 on the left and 0x10 on the right. Their high nibbles give alpha 15
    // and 1, so white texels become 0xFFFF and 0x1FFF.
    fx.Fill(p, 8, 0, 4, 8, 0xFF0000F0);
    fx.Fill(p, 12, 0, 4, 8, 0xFF000010);
    fx.Texture(p, "glow", 16, 0, 4, 4, 2 | k_ulTexEnvironment);
    // Each texel gets its own red value, at most 3 * 40 + 3 * 8 = 144, so a box average over the
    // wrong texels would show.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) fx.a_a_ulImage[0][size_t(y * 256 + 16 + x)] = uint32_t(x * 40 + y * 8);
    tdstTextureSet& stSet = fx.Set("fx", 0, 1, 3);
    fx.Publish();
    Open([](tdstSwGlideBoard&) {}, fx.p_stDir.get(), fx.p_stSets.get());
    m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());
    const tdstFalconTextures& T = g_stFalconTextures;
    ASSERT_EQ(T.lSlotCount, 3);

    // Colour from the texture, alpha from the high nibble of the mask's red.
    EXPECT_EQ(T.a_stSlot[0].stInfo.format, GR_TEXFMT_ARGB_4444);
    const uint16_t* p_uwGlass = static_cast<const uint16_t*>(T.a_stSlot[0].stInfo.data);
    EXPECT_EQ(p_uwGlass[0], 0xFFFF);
    EXPECT_EQ(p_uwGlass[7 * 8 + 7], 0x1FFF);
    EXPECT_EQ(T.a_stSlot[0].lDetailSlot, 1);
    EXPECT_EQ(T.a_stSlot[1].lDetailSlot, -1);

    // Intensity with mip levels on unit 1: each level the mean of its box.
    const tdstTextureSlot& stGlow = T.a_stSlot[2];
    EXPECT_EQ(stGlow.lTmu, 1);
    EXPECT_EQ(stGlow.stInfo.format, GR_TEXFMT_INTENSITY_8);
    EXPECT_EQ(stGlow.stInfo.largeLodLog2, 2);
    EXPECT_EQ(stGlow.stInfo.smallLodLog2, 0);
    // The levels follow each other without gaps: 16 bytes of 4x4, four bytes of 2x2 from offset
    // 16, and the single texel at 20.
    const uint8_t* p_ucGlow = static_cast<const uint8_t*>(stGlow.stInfo.data);
    EXPECT_EQ(p_ucGlow[1 * 4 + 2], 80 + 8);
    EXPECT_EQ(p_ucGlow[16], (0 + 40 + 8 + 48) / 4);     // level 1 (2x2), top left
    EXPECT_EQ(p_ucGlow[16 + 3], (96 + 136 + 104 + 144) / 4); // bottom right
    EXPECT_EQ(p_ucGlow[20], (0 + 40 + 80 + 120 + 8 + 48 + 88 + 128 + 16 + 56 + 96 + 136 + 24 + 64 + 104 + 144) / 16);
}

TEST_F(FalconTextures, FullSlotTableAndPalettesBeyondTheTableRefuseTextures)
{
    SetFixture fx;
    const int32_t p = fx.Page(0);
    // Makes room for more dots than Page() reserves.
    fx.a_a_stDesc[0].reserve(NB_MAX_TEXTURE_SLOTS + 8);
    // One texture more than the table holds, laid out as single texels, 256 to a row. The last one
    // must be left without a slot.
    for (int32_t i = 0; i < NB_MAX_TEXTURE_SLOTS + 1; ++i) fx.Texture(p, "dot", i % 256, i / 256, 1, 1, 1);
    tdstTextureSet& stSet = fx.Set("dots", 0, 1, 1);
    const int32_t q = fx.Page(0);
    // Palette 40 lies beyond the palette table, so this texture is refused while its neighbour
    // with palette 0 still loads.
    fx.Texture(q, "far", 0, 0, 4, 4, 1, 40);
    fx.Texture(q, "near", 4, 0, 4, 4, 1, 0);
    tdstTextureSet& stPalettised = fx.Set("pal", 1, 1, 0);
    fx.Publish();
    Open([](tdstSwGlideBoard&) {}, fx.p_stDir.get(), fx.p_stSets.get());
    m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());
    const tdstFalconTextures& T = g_stFalconTextures;
    EXPECT_EQ(T.lSlotCount, NB_MAX_TEXTURE_SLOTS);
    EXPECT_EQ(fx.a_a_stDesc[0][NB_MAX_TEXTURE_SLOTS].ulFlags & k_ulTexHoldsSlot, 0u);
    m_st.fn_vFreeTextureProject("dots");
    // With the whole set freed the count still stands at 1, but slot 0 is open again: "near" gets
    // it below.
    EXPECT_EQ(T.lSlotCount, 1);

    m_st.InitTxtPrjctDll(&stPalettised, fx.a_ucScratch.data() + 65536);
    EXPECT_EQ(m_st.Material2IdTextureDll("pal", "far"), -1);
    EXPECT_EQ(m_st.Material2IdTextureDll("pal", "near"), 0);
}

TEST_F(FalconTextures, MirrorFlipReversesRowsOrColumnsAndTwiceRestores)
{
    SetFixture fx;
    const int32_t p = fx.Page(0);
    // Without a flag the columns are reversed, so the red column moves from x = 0 to x = 7. The
    // row flag sends the red row from y = 0 to y = 7, and the third texture stays as it is.
    fx.Texture(p, "sideways", 0, 0, 8, 8, 1);
    fx.Fill(p, 0, 0, 1, 8, k_ulRed);
    fx.Texture(p, "updown", 8, 0, 8, 8, 1 | k_ulTexFlipRows);
    fx.Fill(p, 8, 0, 8, 1, k_ulRed);
    fx.Texture(p, "fixed", 16, 0, 8, 8, 1 | k_ulTexNotMirrored);
    fx.Fill(p, 16, 0, 1, 8, k_ulRed);
    tdstTextureSet& stSet = fx.Set("m", 0, 1, 1);
    fx.Publish();
    Open([](tdstSwGlideBoard&) {}, fx.p_stDir.get(), fx.p_stSets.get());
    m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());
    const tdstFalconTextures& T = g_stFalconTextures;
    auto Texel = [&](int32_t s, int32_t x, int32_t y) {
        return static_cast<const uint16_t*>(T.a_stSlot[s].stInfo.data)[y * 8 + x];
    };
    // The flip works on the slot's own texels, so the comparison needs a copy taken beforehand.
    std::vector<uint16_t> a_uwBefore(static_cast<const uint16_t*>(T.a_stSlot[0].stInfo.data),
                                     static_cast<const uint16_t*>(T.a_stSlot[0].stInfo.data) + 64);
    fn_vFlipMirrorTextures();
    EXPECT_EQ(Texel(0, 7, 3), 0xF800);
    EXPECT_EQ(Texel(0, 0, 3), 0x0000);
    EXPECT_EQ(Texel(1, 3, 7), 0xF800);
    EXPECT_EQ(Texel(1, 3, 0), 0x0000);
    EXPECT_EQ(Texel(2, 0, 3), 0xF800);
    fn_vFlipMirrorTextures();
    EXPECT_TRUE(std::equal(a_uwBefore.begin(), a_uwBefore.end(), static_cast<const uint16_t*>(T.a_stSlot[0].stInfo.data)));

    // A view asking for the flip gets it, with the textures downloaded again,
    // and the request is consumed.
    Start();
    // The request flag is cleared in the view that was passed, so a copy keeps m_stView unchanged.
    tdstViewport stView = m_stView;
    stView.ulFlags = k_ulViewMirrorTextures;
    m_st.Affichage3D(&stView, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(stView.ulFlags & k_ulViewMirrorTextures, 0u);
    EXPECT_EQ(Texel(0, 7, 3), 0xF800);
    EXPECT_GE(T.a_stSlot[0].lStart, 0);
}

TEST_F(FalconTextures, LookupAndCoordinateExports)
{
    SetFixture fx;
    const int32_t p = fx.Page(0);
    fx.Texture(p, "Wide", 0, 0, 128, 64, 1);
    fx.Texture(p, "Dot", 200, 200, 1, 1, 1);
    tdstTextureSet& stSet = fx.Set("Decor", 0, 1, 1);
    fx.Publish();
    Open([](tdstSwGlideBoard&) {}, fx.p_stDir.get(), fx.p_stSets.get());
    m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());

    // Set and texture names match in any case; an unknown set or texture gives -1.
    EXPECT_EQ(m_st.Material2IdTextureDll("decor", "WIDE"), 0);
    EXPECT_EQ(m_st.Material2IdTextureDll("Decor", "Dot"), 1);
    EXPECT_EQ(m_st.Material2IdTextureDll("Decor", "none"), -1);
    EXPECT_EQ(m_st.Material2IdTextureDll("other", "Wide"), -1);
    EXPECT_EQ(m_st.IdTexture2AttrMapDll(1), &fx.a_a_stDesc[0][1]);
    EXPECT_EQ(m_st.IdTexture2AttrMapDll(2), nullptr);
    EXPECT_EQ(m_st.IdTexture2AttrMapDll(-1), nullptr);

    // The pairs are u, v in 16.16. The longer side spans 256 and half a unit is taken off towards
    // zero: 0.5 * 256 - 0.5 = 127.5 and -256 + 0.5 = -255.5. On the half-height side 1.0 spans
    // 128, which gives 127.5 too, and zero becomes -0.5.
    const int32_t a_lIn[4] = {32768, 65536, -65536, 0};
    float a_fOut[4] = {};
    m_st.RescaleTexCoordsDll(0, 2, a_lIn, a_fOut);
    EXPECT_FLOAT_EQ(a_fOut[0], 127.5f);
    EXPECT_FLOAT_EQ(a_fOut[1], 127.5f);
    EXPECT_FLOAT_EQ(a_fOut[2], -255.5f);
    EXPECT_FLOAT_EQ(a_fOut[3], -0.5f);
    float a_fUntouched[2] = {7.0f, 7.0f};
    // Slot 5 is not in use, so the output must keep its old values.
    m_st.RescaleTexCoordsDll(5, 1, a_lIn, a_fUntouched);
    EXPECT_EQ(a_fUntouched[0], 7.0f);

    // A one-texel texture maps back without dividing by zero.
    const float a_fUV[2] = {128.5f, 64.5f};
    int32_t a_lBack[2] = {-1, -1};
    m_st.fn_vGetTexCoords(1, 1, a_fUV, a_lBack);
    EXPECT_EQ(a_lBack[0], 128 * 256);
    EXPECT_EQ(a_lBack[1], 64 * 256);

    tdstDesSprite stSprite{};
    // The corners are inclusive: 0 to 9 gives width 10, and 0 to 19 gives the returned height of
    // 20. The coordinates cover the whole 128x64 texture.
    EXPECT_EQ(m_st.InitDesSpriteDll(&stSprite, &fx.a_a_stDesc[0][0], 0, 0, 9, 19), 20);
    EXPECT_EQ(stSprite.lTextureSlot, 0);
    EXPECT_EQ(stSprite.lWidth, 10);
    EXPECT_FLOAT_EQ(stSprite.fLeftU, -0.5f);
    EXPECT_FLOAT_EQ(stSprite.fRightU, 255.5f);
    EXPECT_FLOAT_EQ(stSprite.fBottomV, 127.5f);

    // A textured face whose texture is missing turns flat red.
    std::vector<uint8_t> a_ucUV(fn_ulFaceUVSize(3));
    tdstTriangle stFace{};
    stFace.ulFlags = 4 | (1u << 3);
    // For a textured face the mapping field holds the address of its coordinate block.
    stFace.ulMapping = reinterpret_cast<uintptr_t>(a_ucUV.data());
    const int32_t a_lFractions[6] = {0, 0, 65536, 0, 0, 65536};
    EXPECT_EQ(m_st.InitFaceDll(&stFace, "Decor", "missing", 3, a_lFractions), -1);
    // The kind falls from 4 to 1 while bit 3 survives. The mapping field now holds the colour
    // instead of the address, and the coordinate block is marked with slot -1.
    EXPECT_EQ(stFace.ulFlags, 1u | (1u << 3));
    EXPECT_EQ(stFace.ulMapping, 0xFF0000u);
    EXPECT_EQ(reinterpret_cast<tdstFaceUV*>(a_ucUV.data())->lTextureSlot, -1);
    tdstQuadrilatere stQuad{};
    std::vector<uint8_t> a_ucQuadUV(fn_ulFaceUVSize(4));
    stQuad.ulFlags = 6;
    stQuad.ulMapping = reinterpret_cast<uintptr_t>(a_ucQuadUV.data());
    const int32_t a_lQuad[8] = {0, 0, 65536, 0, 65536, 65536, 0, 65536};
    EXPECT_EQ(m_st.InitFaceDll(&stQuad, "DECOR", "wide", 4, a_lQuad), 0);
    EXPECT_FLOAT_EQ(reinterpret_cast<tdstFaceUV*>(a_ucQuadUV.data())->a_fUV[2][0], 255.5f);
    EXPECT_FLOAT_EQ(reinterpret_cast<tdstFaceUV*>(a_ucQuadUV.data())->a_fUV[2][1], 127.5f);
}

TEST_F(FalconTextures, ReplacedPixelsAreKeptForTheNextLayoutAndTheCallersBufferIsOnlyRead)
{
    SetFixture fx;
    // A texture on a replaceable page stays 16-bit although the set has quality 0.
    fx.Texture(fx.Page(k_ulPageReplaceable), "video", 0, 0, 256, 256, 1u << 5);
    tdstTextureSet& stSet = fx.Set("anim", 0, 1, 0);
    fx.Publish();
    Open([](tdstSwGlideBoard&) {}, fx.p_stDir.get(), fx.p_stSets.get());
    m_st.InitTxtPrjctDll(&stSet, fx.a_ucScratch.data());
    const tdstFalconTextures& T = g_stFalconTextures;
    ASSERT_EQ(T.lSlotCount, 1);
    EXPECT_EQ(T.a_stSlot[0].stInfo.format, GR_TEXFMT_RGB_565);
    std::vector<uint16_t> a_uwNew(65536, 0x07E0);
    EXPECT_EQ(m_st.fn_lReplaceTexture(0, 1u << 5, 0, a_uwNew.data()), -1); // no memory yet
    Start();
    fn_vSwGlideEnableCallLog(true);
    struct Case {
        int32_t lSlot;
        uint32_t ulMask;
        int32_t lResult;
    };
    // Refused in turn: a mask sharing no bit with the texture's flags, an unused slot, a negative
    // one and one far out of range. Only the last row matches, hence the single download.
    const Case k_aCases[] = {{0, 1u << 6, -1}, {1, 1u << 5, -1}, {-1, 1u << 5, -1}, {4000, ~0u, -1}, {0, 1u << 5, 1}};
    for (const Case& c : k_aCases) EXPECT_EQ(m_st.fn_lReplaceTexture(c.lSlot, c.ulMask, 0, a_uwNew.data()), c.lResult);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grTexDownloadMipMap"), 1u);
    EXPECT_TRUE(std::all_of(a_uwNew.begin(), a_uwNew.end(), [](uint16_t uw) { return uw == 0x07E0; }));
    // Released and taken back: the layout downloads the new picture again.
    m_st.fn_WMACTIVATE(0, 0);
    m_st.fn_WMACTIVATE(1, 0);
    fn_vBindTextureSlot(0, 0);
    DrawTexture(16, 16);
    EXPECT_EQ(Back(3, 3), 0x07E0);
}

TEST_F(FalconTextures, DroppingAPalettisedSetRenumbersTheOthersPalettes)
{
    SetFixture fx;
    const int32_t p0 = fx.Page(0), p1 = fx.Page(0);
    fx.Texture(p0, "a", 0, 0, 16, 16, 1, 0);
    fx.Fill(p0, 0, 0, 16, 16, k_ulRed);
    fx.Texture(p1, "b", 0, 0, 16, 16, 1, 1);
    fx.Fill(p1, 0, 0, 16, 16, k_ulBlue);
    tdstTextureSet& stA = fx.Set("first", 0, 1, 0);
    tdstTextureSet& stB = fx.Set("second", 1, 1, 0);
    fx.Publish();
    Open([](tdstSwGlideBoard& b) { b.ulTextureBytes = 1u << 20; }, fx.p_stDir.get(), fx.p_stSets.get());
    // The palette base is moved on before each load: the first set uses palette 0, the second
    // palette 1.
    fx.p_stDir->lPaletteBase = 0;
    m_st.InitTxtPrjctDll(&stA, fx.a_ucScratch.data());
    fx.p_stDir->lPaletteBase = 1;
    m_st.InitTxtPrjctDll(&stB, fx.a_ucScratch.data() + 65536);
    Start();
    const tdstFalconTextures& T = g_stFalconTextures;
    ASSERT_NE(T.a_p_ulPalette[1], nullptr);
    // Kept to show that the second palette moves down to index 0 as the same block, not as a copy.
    const uint32_t* p_ulSecond = T.a_p_ulPalette[1];
    const size_t ulLive = s_setLive.size();

    m_st.fn_vFreeTextureProject("FIRST");
    EXPECT_EQ(s_setLive.size(), ulLive - 2); // pixels and palette back to the game
    EXPECT_EQ(fx.p_stDir->lPaletteBase, 0);
    EXPECT_EQ(T.a_p_ulPalette[0], p_ulSecond);
    EXPECT_EQ(T.a_p_ulPalette[1], nullptr);
    // Slot 1 keeps its number; only its palette goes from 1 to 0, in the slot and in the
    // descriptor.
    EXPECT_EQ(T.a_stSlot[1].lPalette, 0);
    EXPECT_EQ(fx.a_a_stDesc[1][0].lPalette, 0);
    EXPECT_EQ(m_st.Material2IdTextureDll("first", "a"), -1);
    // Drawing blue proves that the slot finds its colours under the new palette number; five bits
    // a channel make it 248.
    fn_vBindTextureSlot(m_st.Material2IdTextureDll("second", "b"), 0);
    DrawTexture(16, 16);
    EXPECT_EQ(Back(3, 3), fn_uwRgb565(0, 0, 248));

    m_st.Close3DEngine();
    EXPECT_TRUE(s_setLive.empty());
}

} // namespace
