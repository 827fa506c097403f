// The Direct3D renderer's insides, its core linked and reached through
// d3d_internal.h, on a software DirectDraw machine each test sets: the
// DirectX probe, error texts, device states, texture formats and
// conversions, slots, palettes and the cache, window hooks, viewport and fog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3d_internal.h"
#include "machine_dir.h"
#include "swddraw_session.h"

namespace {

// Shifting by 20 turns megabytes into bytes, so 16 gives 16777216. The edit runs last and so sees,
// and may override, the memory size just set. It is a plain function pointer: a lambda passed here
// cannot capture anything.
tdstSwDDrawMachine fn_stMachine(uint32_t ulMegabytes, void (*fn_vEdit)(tdstSwDDrawDriver&) = nullptr)
{
    tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
    m.a_stDrivers.at(0).ulLocalBytes = ulMegabytes << 20;
    if (fn_vEdit) fn_vEdit(m.a_stDrivers.at(0));
    return m;
}

// Gives the texels row by row, left to right, for a surface of 16 bits per texel. A null surface
// or a refused lock gives an empty vector, so a comparison with expected texels fails instead of
// crashing the test.
std::vector<uint16_t> fn_a_uwTexels(IDirectDrawSurface* p)
{
    std::vector<uint16_t> a;
    DDSURFACEDESC st{};
    st.dwSize = sizeof st;
    if (!p || p->Lock(nullptr, &st, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT, nullptr) != 0) return a;
    for (uint32_t y = 0; y < st.dwHeight; ++y)
        for (uint32_t x = 0; x < st.dwWidth; ++x) {
            uint16_t uw;
            // Rows start lPitch bytes apart, which may be more than the width times 2, so the
            // address is built from the pitch and never by running on from the row before. The
            // copy avoids reading a uint16_t through a byte pointer.
            std::memcpy(&uw, static_cast<uint8_t*>(st.lpSurface) + y * size_t(st.lPitch) + x * 2, 2);
            a.push_back(uw);
        }
    p->Unlock(st.lpSurface);
    return a;
}

// Fixture for every test here. It owns the texture directory, the set list and the page images,
// because the engine and the directory get pointers to them and they must outlive the shutdown in
// TearDown. A test usually calls Open, fills pages with Desc and Page, names them with Set, then
// loads them with InitTxtPrjctDll. Slot565 skips the loader where a test needs bare slots.
class PrismCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vBeginSwDDrawTest(m_a_szBoxes);
        // One page is 256 by 256 texels of 32 bits. All start with the same colour, so a test
        // paints just the texels it checks.
        for (auto& a : m_a_a_ulImage) a.assign(256 * 256, 0x00204080);
    }
    void TearDown() override
    {
        // The engine goes down before the DirectDraw session it was opened on. This also runs
        // after tests that have already shut the engine down, and after some that never opened it.
        ShutDown3DEngine();
        fn_vEndSwDDrawTest();
    }

    // The machine has to be in place before Init3DEngine, which sets itself up from what the
    // drivers offer. Callers check the returned pointer against null before they go on.
    tdst3DEngineCaps* Open(const tdstSwDDrawMachine& m, HWND hWindow = nullptr)
    {
        fn_vSwDDrawSetMachine(m);
        return Init3DEngine(hWindow, &m_stDirectory, &m_stSets, nullptr, nullptr, 0);
    }

    // A slot of 5-6-5 texels as the loader makes one.
    int32_t Slot565(int32_t w, int32_t h, std::vector<uint16_t> a_uw, tdstTextureDescriptor* D)
    {
        // The index is used unchecked, so a free slot must exist. On a fresh engine the first call
        // gives slot 0.
        const int32_t l = fn_lAllocTextureSlot();
        tdstTextureSlot& s = g_a_stTextureSlots[l];
        // The slot keeps the pointer to D, not a copy, so the descriptor must stay alive while the
        // slot is used. A palette of -1 means that the slot has none.
        s.p_stDescriptor = D, s.lPalette = -1;
        s.uwWidth = uint16_t(w), s.uwHeight = uint16_t(h);
        // Kind and source format share one word: the source format sits above the kind, moved up
        // by k_lSourceShift.
        s.uwFlags = uint16_t(k_uwKindTexture | (SRC_565 << k_lSourceShift));
        // This comes last because the conversion is handed the slot itself and works from the
        // size, flags and descriptor set above. It may also change the slot: on a device with a
        // minimum width the slot comes back with a larger size.
        s.pMemorySurface = D3D_fn_pCreateMemoryTexture(a_uw.data(), s);
        return l;
    }

    // Page p of the directory holds the given descriptors.
    void Page(int32_t p, uint32_t ulFlags, std::vector<tdstTextureDescriptor>& a_D)
    {
        // The count grows to take in page p and never shrinks, so pages may be given in any order.
        // There are four images, so p must be 0 to 3.
        m_stDirectory.lPageCount = std::max(m_stDirectory.lPageCount, p + 1);
        m_stDirectory.a_p_ulPageImage[p] = m_a_a_ulImage[p].data();
        // The directory points into the caller's vector. Adding elements to it afterwards could
        // move them and leave this pointer stale; changes the loader makes to a descriptor show up
        // in the vector.
        m_stDirectory.a_stPage[p] = {ulFlags, int32_t(a_D.size()), a_D.data()};
    }
    // Set i covers lCount pages of the directory from lFirst on. The default quality of 1 asks for
    // 16-bit texels, which a machine with little free memory turns into palettised ones.
    tdstTextureSet& Set(int32_t i, const char* szName, int32_t lFirst, int32_t lCount, int32_t lQuality = 1)
    {
        m_stSets.lCount = std::max(m_stSets.lCount, i + 1);
        tdstTextureSet& st = m_stSets.a_stSet[i];
        std::snprintf(st.szName, sizeof st.szName, "%s", szName);
        st.lPaletteCount = 1, st.lFirstPage = lFirst, st.lPageCount = lCount, st.lQuality = lQuality;
        return st;
    }
    static tdstTextureDescriptor Desc(const char* szName, int32_t x, int32_t y, int32_t w, int32_t h,
                                      uint32_t ulFlags = 1, int32_t lPalette = 0)
    {
        tdstTextureDescriptor D{};
        std::snprintf(D.szName, sizeof D.szName, "%s", szName);
        // Right and bottom are inclusive: x = 8 with w = 8 covers columns 8 to 15, hence the - 1.
        D.lLeft = x, D.lTop = y, D.lRight = x + w - 1, D.lBottom = y + h - 1;
        // A swap group of -1 means no group, so the cache treats the texture as free to be halved.
        D.ulFlags = ulFlags, D.lPalette = lPalette, D.wSwapGroup = -1;
        return D;
    }
    void Paint(int32_t p, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t ulTexel)
    {
        // The rectangle is not clipped: x + w and y + h must stay within 256, or the write runs
        // into the next row or past the image.
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i) m_a_a_ulImage[p][size_t(j) * 256 + size_t(i)] = ulTexel;
    }

    tdstTextureProjectDirectory m_stDirectory{};
    tdstTextureSetList m_stSets{};
    std::vector<uint32_t> m_a_a_ulImage[4];
    std::vector<std::string> m_a_szBoxes;
    MachineDir m_stMachine;
};

// ---- engine -------------------------------------------------------------------

TEST_F(PrismCore, DirectXProbeAnswersByPlatformAndWhatDirectDrawOffers)
{
    // szFail names the DirectDraw call that is made to fail, null for none. ulVersion and
    // ulPlatformOut are the answers expected from the probe.
    struct tdstCase {
        const char* szName;
        DWORD ulPlatform, ulMajor;
        const char* szFail;
        bool bNoDirectDraw2;
        DWORD ulVersion, ulPlatformOut;
    };
    // Without IDirectDraw2 the answer is still 0x100 with the platform filled in, but when
    // creation, the cooperative level or the primary surface fails, both answers are 0. NT 3 and
    // NT 4 are answered from the version number, NT 5 by what DirectDraw offers.
    const tdstCase a_st[] = {
        {"Windows 95, surfaces 3 and 4", VER_PLATFORM_WIN32_WINDOWS, 4, nullptr, false, 0x600, VER_PLATFORM_WIN32_WINDOWS},
        {"NT 4 stops at DirectInput", VER_PLATFORM_WIN32_NT, 4, nullptr, false, 0x300, VER_PLATFORM_WIN32_NT},
        {"NT 3 has nothing", VER_PLATFORM_WIN32_NT, 3, nullptr, false, 0, 0},
        {"NT 5 probes DirectDraw", VER_PLATFORM_WIN32_NT, 5, nullptr, false, 0x600, VER_PLATFORM_WIN32_NT},
        {"DirectDraw not created", VER_PLATFORM_WIN32_WINDOWS, 4, "DirectDrawCreate", false, 0, 0},
        {"no IDirectDraw2", VER_PLATFORM_WIN32_WINDOWS, 4, nullptr, true, 0x100, VER_PLATFORM_WIN32_WINDOWS},
        {"cooperative level refused", VER_PLATFORM_WIN32_WINDOWS, 4, "IDirectDraw::SetCooperativeLevel", false, 0, 0},
        {"primary not made", VER_PLATFORM_WIN32_WINDOWS, 4, "IDirectDraw::CreateSurface", false, 0, 0},
    };
    for (const tdstCase& c : a_st) {
        // Each case starts again from the default facts, so nothing set for one case leaks into
        // the next.
        w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
        stFacts.stVersion.dwPlatformId = c.ulPlatform;
        stFacts.stVersion.dwMajorVersion = c.ulMajor;
        w32::fn_vSetHostFacts(stFacts);
        tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
        m.a_stDrivers.at(0).bNoDirectDraw2 = c.bNoDirectDraw2;
        fn_vSwDDrawSetMachine(m);
        if (c.szFail) fn_vSwDDrawFail(c.szFail, DDERR_GENERIC, 1);
        // No case expects 99, so an output the probe forgets to write is caught, even where the
        // expected answer is 0.
        DWORD ulVersion = 99, ulPlatform = 99;
        D3D_fn_vGetDirectXVersion(&ulVersion, &ulPlatform);
        EXPECT_EQ(ulVersion, c.ulVersion) << c.szName;
        EXPECT_EQ(ulPlatform, c.ulPlatformOut) << c.szName;
        fn_vSwDDrawClearFailures();
        // The second call probes DirectDraw afresh, so the failure is set up again after the
        // clear. Otherwise it would meet a working machine and answer differently.
        if (c.szFail) fn_vSwDDrawFail(c.szFail, DDERR_GENERIC, 1);
        EXPECT_EQ(D3D_fn_bIsDirectX6Present(), c.ulVersion >= 0x600) << c.szName;
        fn_vSwDDrawClearFailures();
        // The probe must release what it created on each path, including those that stop halfway
        // with an error.
        EXPECT_EQ(fn_lSwDDrawLiveObjects(), 0) << c.szName;
    }
}

TEST_F(PrismCore, ErrorTextsAreOurOwnAndAFailureIsRecordedWithItsCall)
{
    // Two different codes may share a text, as both out-of-memory codes do. 0x88760001 has the
    // same upper half as the DirectDraw and Direct3D codes but an unknown number, and must fall to
    // the default text just as a wholly foreign code does.
    const struct {
        HRESULT h;
        const char* szText;
    } a_st[] = {
        {DD_OK, "No error"},
        {E_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation"},
        {DDERR_OUTOFVIDEOMEMORY, "DirectDraw does not have enough memory to perform the operation"},
        {DDERR_SURFACELOST, "Access to this surface is being refused because the surface memory is gone. The "
                            "DirectDrawSurface object representing this surface should have Restore called on it"},
        {E_NOTIMPL, "Action not supported"},
        {HRESULT(0x887602D5u), "D3DERR_TEXTURE_LOAD_FAILED"},
        {HRESULT(0x88760001u), "Unrecognized error value"},
        {HRESULT(0x12345678u), "Unrecognized error value"},
    };
    for (const auto& c : a_st) EXPECT_STREQ(D3D_fn_szErrorText(c.h), c.szText) << std::hex << uint32_t(c.h);

    // A success is passed through and leaves the record untouched. This has to come before the
    // report below, which fills D3D_g_stLastError.
    EXPECT_EQ(D3D_fn_lReportIfFailed(DD_OK, "Nothing()", "here", 1, 1), DD_OK);
    EXPECT_EQ(D3D_g_stLastError.szText, nullptr);
    // The reported code is also the return value, so a caller can report and return in one
    // expression.
    EXPECT_EQ(D3D_fn_lReportError(DDERR_SURFACELOST, "Flip()", "..\\d3dutils", 42, 0), DDERR_SURFACELOST);
    EXPECT_STREQ(D3D_g_stLastError.szCall, "Flip()");
    EXPECT_STREQ(D3D_g_stLastError.szFile, "..\\d3dutils");
    EXPECT_EQ(D3D_g_stLastError.lLine, 42);
    EXPECT_STREQ(D3D_g_stLastError.szText, D3D_fn_szErrorText(DDERR_SURFACELOST));
    // Not shown: the game goes on.
    EXPECT_TRUE(m_a_szBoxes.empty());
    EXPECT_FALSE(g_bPrismDead);
}

// Clear takes the Direct3D flags, 1 for the colour target and 2 for the depth buffer, so Clear(3)
// clears both and Clear(2) only the depth.
TEST_F(PrismCore, FullClearCounterClearsTheColourOfEachBufferThenOnlyTheDepth)
{
    ASSERT_NE(Open(fn_stSwDDrawDefaultMachine()), nullptr);
    ASSERT_GT(g_stPrism.lFlipChainCount, 0);
    // With 2 in the counter the first two clears take the colour along and count down 2, 1, 0; the
    // third finds 0 and clears depth only. The last call forces a full clear by its argument and
    // must not take the counter below 0.
    g_stPrism.lFullClearCounter = 2;
    fn_vSwDDrawEnableLog(true);
    // Cleared after Open, so the log holds just the four clears and can be compared as a whole.
    fn_vSwDDrawClearLog();
    for (int i = 0; i < 3; ++i) D3D_fn_vClearViewport(false);
    D3D_fn_vClearViewport(true);
    const std::vector<std::string> a_szExpected = {"Clear(3)", "Clear(3)", "Clear(2)", "Clear(3)"};
    EXPECT_EQ(fn_rSwDDrawLog(), a_szExpected);
    EXPECT_EQ(g_stPrism.lFullClearCounter, 0);
}

TEST_F(PrismCore, TexturesAreFilteredNearestWithoutLinearCapsAndThe555DisplayIsFlagged)
{
    struct tdstCase {
        bool bLinear, b555;
        const char* szMag;
        uint8_t ucDisplayBits;
    };
    // Render states 17 and 18 are the magnification and minification filters, with 1 for nearest
    // and 2 for linear. The low two bits of ucFeatures tell the display apart: 1 for the ordinary
    // one, 2 for 5-5-5.
    for (const tdstCase& c : {tdstCase{true, false, "SetRenderState(17,2)", 1}, tdstCase{false, true, "SetRenderState(17,1)", 2}}) {
        tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
        m.a_stDrivers.at(0).bLinearFilter = c.bLinear;
        m.a_stDrivers.at(0).bDisplay555 = c.b555;
        // The log is switched on before Open here, because the filter states are sent while the
        // engine starts.
        fn_vSwDDrawEnableLog(true);
        fn_vSwDDrawClearLog();
        const tdst3DEngineCaps* p = Open(m);
        ASSERT_NE(p, nullptr);
        EXPECT_GT(fn_ulSwDDrawCount(c.szMag), 0u);
        // The minification filter is checked by absence: the setting that does not suit the device
        // must not be sent even once.
        EXPECT_EQ(fn_ulSwDDrawCount(c.bLinear ? "SetRenderState(18,1)" : "SetRenderState(18,2)"), 0u);
        EXPECT_EQ(p->ucFeatures & 3, c.ucDisplayBits);
        ShutDown3DEngine();
    }
}

// ---- texture formats and surfaces -----------------------------------------------

TEST_F(PrismCore, TextureFormatFollowsQualityOfferedFormatsAndFreeMemory)
{
    struct tdstCase {
        uint32_t ulMegabytes, ulFormats;
        int32_t lQuality;
        uint8_t ucMode;
    };
    // All the formats but the palettised one, to show that little memory alone does not lead to a
    // palettised choice the device cannot take.
    const uint32_t ul16 = SWDD_TEX_ALL & ~SWDD_TEX_PAL8;
    // Memory can overrule quality: 8 MB gives palettised texels although quality 1 asks for 16
    // bits. Among the 16-bit formats 5-6-5 wins when offered, 5-5-5 and 1-5-5-5 each win over
    // 4-4-4-4, and 4-4-4-4 is taken when nothing else is there. Quality 3 falls back to 16 bits
    // when memory or the device has no room for 32.
    const tdstCase a_st[] = {
        {8, SWDD_TEX_ALL, 1, TEXMODE_PAL8},             // less than 7 MB free
        {16, SWDD_TEX_ALL, 1, TEXMODE_565},
        {16, SWDD_TEX_ALL, 0, TEXMODE_PAL8},
        {16, SWDD_TEX_ALL, 2, TEXMODE_PAL8},            // another value asks for the smallest
        {16, SWDD_TEX_ALL, 3, TEXMODE_565},             // 32 bits needs more than 15 MB free
        {32, SWDD_TEX_ALL, 3, TEXMODE_8888},
        {8, ul16, 0, TEXMODE_565},                      // nothing palettised offered
        {16, SWDD_TEX_555 | SWDD_TEX_4444, 1, TEXMODE_555},
        {16, SWDD_TEX_1555 | SWDD_TEX_4444, 1, TEXMODE_1555},
        {16, SWDD_TEX_4444, 1, TEXMODE_4444},
        {32, SWDD_TEX_565, 3, TEXMODE_565},
    };
    for (const tdstCase& c : a_st) {
        tdstSwDDrawMachine m = fn_stMachine(c.ulMegabytes);
        m.a_stDrivers.at(0).ulTextureFormats = c.ulFormats;
        ASSERT_NE(Open(m), nullptr);
        D3D_fn_vChooseTextureFormat(c.lQuality);
        // The modes are bytes, which gtest would print as characters; as int they show as numbers
        // when a case fails.
        EXPECT_EQ(int(g_ucTextureFormatMode), int(c.ucMode))
            << c.ulMegabytes << " MB, formats " << c.ulFormats << ", quality " << c.lQuality;
        ShutDown3DEngine();
    }
}

TEST_F(PrismCore, ATexelThatConvertsToTheKeyColourGetsGreenBit5ToggledAndStaysVisible)
{
    ASSERT_NE(Open(fn_stMachine(16)), nullptr);
    D3D_fn_vChooseTextureFormat(1);
    ASSERT_EQ(g_ucTextureFormatMode, TEXMODE_565);
    for (const bool bKeyed : {true, false}) {
        tdstTextureDescriptor D{};
        // The top byte of 1 marks the key as in use; the lower three bytes are its red, green and
        // blue. Without the mark the same colour is plain data.
        D.ulColorKey = (bKeyed ? 0x01000000u : 0u) | 0x102030u;
        tdstTextureSlot s{};
        s.p_stDescriptor = &D;
        s.uwWidth = 3, s.uwHeight = 1;
        s.uwFlags = uint16_t(k_uwKindTexture | (SRC_32 << k_lSourceShift));
        // Magenta, a colour equal to the key, black.
        uint8_t a_ucTexels[12] = {255, 0, 255, 0, 0x10, 0x20, 0x30, 0, 0, 0, 0, 0};
        s.pMemorySurface = D3D_fn_pCreateMemoryTexture(a_ucTexels, s);
        ASSERT_NE(s.pMemorySurface, nullptr);
        // The key in 5-6-5: red 0x10 >> 3 = 2 gives 0x1000, green 0x20 >> 2 = 8 gives 0x0100, blue
        // 0x30 >> 3 = 6, together 0x1106.
        const uint16_t uwKey = 0x1106;
        // With a key, magenta becomes the key value and vanishes when drawn, while a real colour
        // that lands on 0x1106 moves to 0x1126, one step of green away. Without a key, magenta
        // stays 0xF81F and 0x1106 is left alone.
        const std::vector<uint16_t> a_uwExpected =
            bKeyed ? std::vector<uint16_t>{uwKey, uwKey ^ 0x20, 0} : std::vector<uint16_t>{0xF81F, uwKey, 0};
        EXPECT_EQ(fn_a_uwTexels(s.pMemorySurface), a_uwExpected) << bKeyed;
        EXPECT_EQ(s.ulKey, bKeyed ? uwKey : 0u);
        // This slot is a local and not in the engine's table, so its surface has to be released by
        // hand before the next round.
        D3D_fn_vReleaseTextureSurfaces(s);
    }
}

TEST_F(PrismCore, TexturesEnlargeHalveAndMirrorTheirTexels)
{
    ASSERT_NE(Open(fn_stMachine(16)), nullptr);
    D3D_fn_vChooseTextureFormat(1);
    tdstTextureDescriptor D{}, stFlip{};
    stFlip.ulFlags = k_ulDescFlipRows;

    // Enlarged: each texel repeated across and down.
    const int32_t lSmall = Slot565(2, 1, {1, 2}, &D);
    // The 2 by 1 source becomes 4 by 2, so the one row 1 2 is expected as two rows of 1 1 2 2.
    IDirectDrawSurface* p_stLarger = D3D_fn_vEnlargeTexture(g_a_stTextureSlots[lSmall].pMemorySurface, 2);
    ASSERT_NE(p_stLarger, nullptr);
    // The slot takes over the enlarged surface, so that it is the one the slot refers to from here
    // on.
    g_a_stTextureSlots[lSmall].pMemorySurface = p_stLarger;
    EXPECT_EQ(fn_a_uwTexels(p_stLarger), (std::vector<uint16_t>{1, 1, 2, 2, 1, 1, 2, 2}));

    // Halved: every other texel of every other row, a reduction of 2.
    const int32_t lHalf = Slot565(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, &D);
    tdstTextureSlot& h = g_a_stTextureSlots[lHalf];
    const int32_t lSize = h.lSize;
    // Of the rows 1 2 3 4 and 5 6 7 8, the first row and its first and third texels remain. Width
    // and height both halve, so the size in bytes falls to a quarter: 4 * 2 * 2 = 16 becomes 4.
    D3D_fn_vHalveTexture(h);
    EXPECT_EQ(fn_a_uwTexels(h.pMemorySurface), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(h.uwWidth, 2);
    EXPECT_EQ(h.uwHeight, 1);
    EXPECT_EQ(h.lSize, lSize / 4);
    EXPECT_EQ(fn_uwSlotReduction(h), 2);

    // Mirrored: rows reversed, or top to bottom with the flip flag; twice
    // gives the texture back.
    const int32_t lAcross = Slot565(3, 2, {1, 2, 3, 4, 5, 6}, &D);
    const int32_t lDown = Slot565(3, 2, {1, 2, 3, 4, 5, 6}, &stFlip);
    D3D_fn_vMirrorTexture(g_a_stTextureSlots[lAcross]);
    // The direction comes from the slot's descriptor, not from an argument: lDown differs from
    // lAcross just in pointing to stFlip.
    D3D_fn_vMirrorTexture(g_a_stTextureSlots[lDown]);
    EXPECT_EQ(fn_a_uwTexels(g_a_stTextureSlots[lAcross].pMemorySurface), (std::vector<uint16_t>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(fn_a_uwTexels(g_a_stTextureSlots[lDown].pMemorySurface), (std::vector<uint16_t>{4, 5, 6, 1, 2, 3}));
    D3D_fn_vMirrorTexture(g_a_stTextureSlots[lAcross]);
    EXPECT_EQ(fn_a_uwTexels(g_a_stTextureSlots[lAcross].pMemorySurface), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));

    // Below the device's minimum width a texture is enlarged as it is made.
    ShutDown3DEngine();
    ASSERT_NE(Open(fn_stMachine(16, [](tdstSwDDrawDriver& d) { d.ulMinTextureWidth = 4; })), nullptr);
    D3D_fn_vChooseTextureFormat(1);
    // With a minimum width of 4, the 2 by 1 texture grows by 4 each way to 8 by 4. The size
    // follows: 2 * 1 texels of 2 bytes times 16 is 64 bytes. Texel 3 is the last copy of 7 in the
    // first row, texel 31 the last copy of 9.
    const int32_t lTiny = Slot565(2, 1, {7, 9}, &D);
    EXPECT_EQ(g_a_stTextureSlots[lTiny].uwWidth, 8);
    EXPECT_EQ(g_a_stTextureSlots[lTiny].uwHeight, 4);
    EXPECT_EQ(g_a_stTextureSlots[lTiny].lSize, 2 * 2 * 16);
    const std::vector<uint16_t> a_uw = fn_a_uwTexels(g_a_stTextureSlots[lTiny].pMemorySurface);
    ASSERT_EQ(a_uw.size(), 32u);
    EXPECT_EQ(a_uw[3], 7);
    EXPECT_EQ(a_uw[31], 9);
}

TEST_F(PrismCore, PaletteEntryZeroIsMagentaWhateverTheColoursGiven)
{
    ASSERT_NE(Open(fn_stSwDDrawDefaultMachine()), nullptr);
    // 256 entries of three bytes, all 7, so that entry 0 differs from its neighbours just because
    // the function overrides it.
    std::vector<uint8_t> a_ucRgb(768, 7);
    IDirectDrawPalette* p = D3D_fn_pCreatePalette(a_ucRgb.data());
    ASSERT_NE(p, nullptr);
    PALETTEENTRY a_st[256];
    ASSERT_EQ(p->GetEntries(0, 0, 256, a_st), DD_OK);
    EXPECT_EQ(a_st[0].peRed, 255);
    EXPECT_EQ(a_st[0].peGreen, 0);
    EXPECT_EQ(a_st[0].peBlue, 255);
    EXPECT_EQ(a_st[1].peRed, 7);
    EXPECT_EQ(a_st[255].peBlue, 7);
    // The palette was made for this caller and is not in g_a_p_stPalettes, so the test gives up
    // its reference itself.
    p->Release();
}

// ---- texture projects -----------------------------------------------------------

TEST_F(PrismCore, FreeingAProjectRenumbersThePalettesOfTheProjectsAfterIt)
{
    ASSERT_NE(Open(fn_stMachine(8)), nullptr);
    // Project A uses palettes 0 and 1 and project B palette 2, so the base of 3 set below is the
    // first free number. The machine has 8 MB so that the textures are palettised and the palettes
    // exist at all.
    std::vector<tdstTextureDescriptor> a_A = {Desc("a0", 0, 0, 8, 8, 1, 0), Desc("a1", 8, 0, 8, 8, 1, 1)};
    std::vector<tdstTextureDescriptor> a_B = {Desc("b", 0, 0, 8, 8, 1, 2)};
    Page(0, 0, a_A);
    Page(1, 0, a_B);
    m_stDirectory.lPaletteBase = 3;
    InitTxtPrjctDll(&Set(0, "A", 0, 1), nullptr);
    InitTxtPrjctDll(&Set(1, "B", 1, 1), nullptr);
    ASSERT_EQ(g_ucTextureFormatMode, TEXMODE_PAL8);
    const int32_t lB = Material2IdTextureDll("B", "b");
    ASSERT_GE(lB, 0);
    // Kept to show later that the same palette object moves down to place 0, rather than a new one
    // being made.
    IDirectDrawPalette* p_stPaletteOfB = g_a_p_stPalettes[2];
    ASSERT_NE(p_stPaletteOfB, nullptr);
    ASSERT_NE(g_a_p_stPalettes[0], nullptr);

    // The name matches regardless of case: "a" frees project "A". Its two palettes go, so later
    // numbers drop by two: palette 2 of B becomes 0 in the slot, in the descriptor and in the
    // palette table, and the base goes from 3 to 1. All four must change together, or B would draw
    // with the wrong colours.
    fn_vFreeTextureProject("a");
    EXPECT_EQ(Material2IdTextureDll("A", "a0"), -1);
    EXPECT_EQ(g_a_stTextureSlots[lB].lPalette, 0);
    EXPECT_EQ(a_B[0].lPalette, 0);
    EXPECT_EQ(g_a_p_stPalettes[0], p_stPaletteOfB);
    EXPECT_EQ(g_a_p_stPalettes[1], nullptr);
    EXPECT_EQ(g_a_p_stPalettes[2], nullptr);
    EXPECT_EQ(m_stDirectory.lPaletteBase, 1);
    // Freed slots are taken first again.
    EXPECT_LT(fn_lAllocTextureSlot(), lB);
}

TEST_F(PrismCore, PaletteNumbersPast31AndAFullSlotTableRefuseTheTexture)
{
    ASSERT_NE(Open(fn_stMachine(8)), nullptr);
    // Valid palette numbers are 0 to 31, so 32 and -1 lie just outside at either end. A refused
    // texture does not fail the load: InitTxtPrjctDll still returns 1 and the good texture is
    // found.
    std::vector<tdstTextureDescriptor> a_D = {Desc("ok", 0, 0, 8, 8, 1, 0), Desc("high", 8, 0, 8, 8, 1, 32),
                                              Desc("negative", 16, 0, 8, 8, 1, -1)};
    Page(0, 0, a_D);
    EXPECT_EQ(InitTxtPrjctDll(&Set(0, "T", 0, 1), nullptr), 1);
    EXPECT_GE(Material2IdTextureDll("T", "ok"), 0);
    EXPECT_EQ(Material2IdTextureDll("T", "high"), -1);
    EXPECT_EQ(Material2IdTextureDll("T", "negative"), -1);
    // Frees the slot of "ok", so that the next allocation starts at slot 0 as checked below.
    fn_vFreeTextureProject("T");

    // Every slot holds a texture: the next one is left out, nothing is overwritten.
    tdstTextureDescriptor stHeld{};
    const int32_t lHeld = Slot565(2, 2, {1, 2, 3, 4}, &stHeld);
    ASSERT_EQ(lHeld, 0);
    IDirectDrawSurface* p_stHeld = g_a_stTextureSlots[0].pMemorySurface;
    // One real surface stands in every slot, which is enough to make them all look taken without
    // creating thousands of surfaces or running out of memory.
    for (int32_t i = 1; i < k_lTextureSlots; ++i) g_a_stTextureSlots[i].pMemorySurface = p_stHeld;
    g_lSlotHighWater = k_lTextureSlots;
    std::vector<tdstTextureDescriptor> a_E = {Desc("late", 0, 0, 8, 8, 1, 0)};
    Page(1, 0, a_E);
    EXPECT_EQ(InitTxtPrjctDll(&Set(1, "L", 1, 1), nullptr), 1);
    EXPECT_EQ(Material2IdTextureDll("L", "late"), -1);
    EXPECT_EQ(a_E[0].ulFlags & k_ulDescOwnSlot, 0u);
    for (int32_t i = 1; i < k_lTextureSlots; ++i) {
        EXPECT_EQ(g_a_stTextureSlots[i].pMemorySurface, p_stHeld);
        // The borrowed pointers are taken out again before TearDown, or the shutdown would release
        // the one surface once for each slot. Slot 0 keeps it, which is why the high-water mark
        // goes back to 1.
        g_a_stTextureSlots[i].pMemorySurface = nullptr;
    }
    g_lSlotHighWater = 1;
}

TEST_F(PrismCore, ShadowAndSkidBecomeKeyMasksWithTheirThresholdsWithoutMultiplyingBlend)
{
    struct tdstCase {
        bool bMultiply;
        const char* szName;
        uint16_t uwDim, uwBright; // texels of red 150 and 200
        uint32_t ulKeyWord;
    };
    // The value in 5-6-5: 200 gives 25, 50 and 25, packed as 0xCE59; 150 gives 18, 37 and 18,
    // packed as 0x94B2.
    const uint16_t uwGrey200 = uint16_t((200 >> 3) << 11 | (200 >> 2) << 5 | (200 >> 3));
    const uint16_t uwGrey150 = uint16_t((150 >> 3) << 11 | (150 >> 2) << 5 | (150 >> 3));
    // 0x1082 is the key 0x101010 in 5-6-5, so such a texel is transparent. For "shadow" red 150
    // stays solid black and 200 turns transparent, so its threshold lies between them; for "Skid"
    // both are already transparent. With multiplying blend the greys are kept and no key is set.
    const tdstCase a_st[] = {
        {false, "shadow", 0, 0x1082, 0x01101010},
        {false, "Skid", 0x1082, 0x1082, 0x01101010},
        {true, "shadow", uwGrey150, uwGrey200, 0},
    };
    // 8 MB: the set is palettised, the masks still read the page's own texels.
    for (const tdstCase& c : a_st) {
        tdstSwDDrawMachine m = fn_stMachine(8);
        m.a_stDrivers.at(0).bMultiplyFactors = c.bMultiply;
        ASSERT_NE(Open(m), nullptr);
        // Low in the last page: a texel read at the wrong stride would fall
        // outside the page.
        Paint(0, 0, 200, 2, 1, 0x00000096);
        // The low byte is red: 0xC8 is 200, and the 0x96 painted just before is 150. Green and
        // blue are 0, so a grey result shows that red alone decides.
        Paint(0, 2, 200, 2, 1, 0x000000C8);
        std::vector<tdstTextureDescriptor> a_D = {Desc(c.szName, 0, 200, 4, 1, 2)};
        Page(0, 0, a_D);
        // Scratch space of one byte for each texel of a page, handed to the loader for this
        // palettised load.
        std::vector<uint8_t> a_ucScratch(256 * 256);
        InitTxtPrjctDll(&Set(0, "T", 0, 1), a_ucScratch.data());
        const int32_t l = Material2IdTextureDll("T", c.szName);
        ASSERT_GE(l, 0) << c.szName;
        const tdstTextureSlot& s = g_a_stTextureSlots[l];
        EXPECT_EQ(fn_uwSlotKind(s), k_uwKindShadow) << c.szName;
        EXPECT_EQ(fn_a_uwTexels(s.pMemorySurface),
                  (std::vector<uint16_t>{c.uwDim, c.uwDim, c.uwBright, c.uwBright}))
            << c.szName << " " << c.bMultiply;
        // The loader writes the key into the descriptor itself, which is why the test reads it
        // back from its own vector.
        EXPECT_EQ(a_D[0].ulColorKey, c.ulKeyWord) << c.szName;
        ShutDown3DEngine();
    }
}

TEST_F(PrismCore, SquareOnlyDevicesTakeEveryNthTexelOrRepeatRowsOfPageTextures)
{
    struct tdstCase {
        bool bSquareOnly;
        uint32_t ulPageFlags;
        int32_t w, h;
        uint16_t uwWidth, uwHeight;
    };
    // On a square-only device an ordinary page loses texels on the longer side, 64 by 32 to 32 by
    // 32, while a page marked whole with its own slots grows on the shorter side to 64 by 64. A
    // device without the limit keeps 64 by 32.
    const tdstCase a_st[] = {
        {true, 0, 64, 32, 32, 32},
        {true, 0, 32, 64, 32, 32},
        {true, k_ulPageWhole | k_ulPageOwnSlots, 64, 32, 64, 64},
        {true, k_ulPageWhole | k_ulPageOwnSlots, 32, 64, 64, 64},
        {false, 0, 64, 32, 64, 32},
    };
    for (const tdstCase& c : a_st) {
        // The unary plus turns the lambda into a plain function pointer, giving both arms of the
        // conditional a common type with nullptr.
        ASSERT_NE(Open(fn_stMachine(16, c.bSquareOnly ? +[](tdstSwDDrawDriver& d) { d.bSquareOnly = true; }
                                                      : nullptr)),
                  nullptr);
        std::vector<tdstTextureDescriptor> a_D = {Desc("t", 0, 0, c.w, c.h)};
        Page(0, c.ulPageFlags, a_D);
        InitTxtPrjctDll(&Set(0, "T", 0, 1), nullptr);
        const int32_t l = Material2IdTextureDll("T", "t");
        ASSERT_GE(l, 0);
        EXPECT_EQ(g_a_stTextureSlots[l].uwWidth, c.uwWidth) << c.w << "x" << c.h << " page " << c.ulPageFlags;
        EXPECT_EQ(g_a_stTextureSlots[l].uwHeight, c.uwHeight) << c.w << "x" << c.h << " page " << c.ulPageFlags;
        ShutDown3DEngine();
    }
}

TEST_F(PrismCore, EnvironmentMapsOfTheSecondTextureUnitGetNoSurface)
{
    ASSERT_NE(Open(fn_stMachine(16)), nullptr);
    // The two descriptors differ in bit 4 of the flags, which marks the texture for the second
    // unit. Its neighbour on the same page must still load.
    std::vector<tdstTextureDescriptor> a_D = {Desc("env", 0, 0, 8, 8, 1u | (1u << 4)), Desc("road", 8, 0, 8, 8)};
    Page(0, 0, a_D);
    InitTxtPrjctDll(&Set(0, "T", 0, 1), nullptr);
    EXPECT_EQ(Material2IdTextureDll("T", "env"), -1);
    EXPECT_GE(Material2IdTextureDll("T", "road"), 0);
}

// ---- video-memory cache -----------------------------------------------------------

TEST_F(PrismCore, CacheHalvesUngroupedTexturesUntilTheyFitAndSwapsAGroupsOccupant)
{
    ASSERT_NE(Open(fn_stMachine(16)), nullptr);
    D3D_fn_vChooseTextureFormat(1);
    tdstTextureDescriptor stGrouped{}, stPlain{}, stOther{}, stFar{};
    // Two textures share group 5 and so compete for one place in video memory. 300 lies outside
    // the 256 groups the cache tracks.
    stGrouped.wSwapGroup = 5, stOther.wSwapGroup = 5, stFar.wSwapGroup = 300;
    stPlain.wSwapGroup = -1;
    const std::vector<uint16_t> a_uwLarge(128 * 128, 0x1234);
    const int32_t a_l[4] = {Slot565(128, 128, a_uwLarge, &stGrouped), Slot565(128, 128, a_uwLarge, &stPlain),
                            Slot565(128, 128, a_uwLarge, &stPlain), Slot565(128, 128, a_uwLarge, &stPlain)};
    // Room for the four less one half: one ungrouped texture is halved, the
    // grouped one never.
    tdstTextureCache& c = g_stTextureCache;
    // Each texture takes 128 * 128 * 2 = 32768 bytes, 131072 for all four. That is below the
    // 170000 free, yet one is still halved, so fitting means leaving some room to spare. Halving
    // one brings the need to 98304 + 8192 = 106496, which is accepted.
    c.ulNeed = 4 * 32768;
    c.ulFree = 170000;
    EXPECT_TRUE(fn_bShrinkTexturesToFit());
    EXPECT_EQ(g_a_stTextureSlots[a_l[0]].uwWidth, 128);
    EXPECT_EQ(g_a_stTextureSlots[a_l[1]].uwWidth, 64);
    EXPECT_EQ(g_a_stTextureSlots[a_l[2]].uwWidth, 128);
    EXPECT_EQ(g_a_stTextureSlots[a_l[3]].uwWidth, 128);
    EXPECT_EQ(c.ulNeed, 3u * 32768 + 8192);
    // Never room: each halves once per pass, never below what was halved.
    c.ulFree = 1000;
    // Failure does not undo the work: the textures stay halved. The one reduced by the first call
    // keeps its 64, and the other two ungrouped ones come down to the same size.
    EXPECT_FALSE(fn_bShrinkTexturesToFit());
    for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(g_a_stTextureSlots[a_l[i]].uwWidth, 64) << i;

    // One group, two textures: binding the other swaps its device surface in.
    const int32_t lOther = Slot565(8, 8, std::vector<uint16_t>(64, 1), &stOther);
    const int32_t lFar = Slot565(8, 8, std::vector<uint16_t>(64, 2), &stFar);
    // The cache state is set by hand as if a_l[0] were the resident of group 5: not everything
    // fits, nothing is bound yet, and its device surface exists. Without bAllFit at 0 the bind
    // would not swap at all.
    c.bAllFit = 0;
    c.lCurrent = -1;
    c.a_lOccupant[5] = a_l[0];
    ASSERT_EQ(D3D_fn_lCreateDeviceTexture(g_a_stTextureSlots[a_l[0]]), DD_OK);
    fn_vSetCurrentTexture(lOther, 0);
    EXPECT_EQ(c.a_lOccupant[5], lOther);
    EXPECT_EQ(g_a_stTextureSlots[a_l[0]].pDeviceSurface, nullptr);
    EXPECT_NE(g_a_stTextureSlots[lOther].pDeviceSurface, nullptr);
    EXPECT_EQ(c.lCurrent, lOther);
    // A group number past 255 is no group: nothing is swapped for it.
    ASSERT_EQ(D3D_fn_lCreateDeviceTexture(g_a_stTextureSlots[lFar]), DD_OK);
    fn_vSetCurrentTexture(lFar, 0);
    EXPECT_NE(g_a_stTextureSlots[lOther].pDeviceSurface, nullptr);
    EXPECT_EQ(c.lCurrent, lFar);
    // When everything fits, nothing is swapped either.
    c.bAllFit = 1;
    fn_vSetCurrentTexture(a_l[0], 0);
    EXPECT_EQ(c.a_lOccupant[5], lOther);
}

// ---- window hooks -------------------------------------------------------------------

TEST_F(PrismCore, HiddenModeNeedsF5F2F8F6InARow)
{
    const struct {
        std::vector<uint32_t> a_ulKeys;
        uint32_t ulMode;
    } a_st[] = {
        {{VK_F5, VK_F2, VK_F8, VK_F6}, 1},
        {{VK_F1, VK_F5, VK_F2, VK_F8, VK_F6}, 1},
        {{VK_F5, VK_F2, VK_F1, VK_F8, VK_F6}, 0},
        {{VK_F5, VK_F5, VK_F2, VK_F8, VK_F6}, 0},
        {{VK_F5, VK_F2, VK_F8}, 0},
        {{VK_F5, VK_F2, VK_F8, VK_F6, VK_F1}, 1}, // once on, it stays
    };
    for (const auto& c : a_st) {
        // The progress is global, so each case starts from a cleared state; otherwise a half-typed
        // sequence, or the mode once on, would carry over.
        g_stHiddenKeys = tdstHiddenKeys{};
        for (uint32_t ul : c.a_ulKeys) fn_WMSYSKEYUP(ul, 0);
        EXPECT_EQ(g_stHiddenKeys.ulHiddenMode, c.ulMode) << c.a_ulKeys.size();
    }
    g_stHiddenKeys = tdstHiddenKeys{};
}

TEST_F(PrismCore, AWindowOffTheLeftEdgeShowsTheRightPartOfThePicture)
{
    DM_InitUser();
    WNDCLASSA stClass{};
    stClass.lpfnWndProc = DefWindowProcA;
    stClass.lpszClassName = "PrismCoreTest";
    RegisterClassA(&stClass);
    HWND hWindow = CreateWindowExA(0, "PrismCoreTest", "Dashmoor", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(hWindow, nullptr);
    ASSERT_NE(Open(fn_stSwDDrawDefaultMachine(), hWindow), nullptr);
    struct tdstCase {
        int32_t x, y;
        RECT stSource, stDest;
    };
    // At -100, 50 the left 100 columns and bottom 50 rows are off the screen: the source is 100 to
    // 640 by 0 to 430, the destination 0 to 540 by 50 to 480. Both measure 540 by 430, so nothing
    // is stretched. At -700 the right edge is at -60, nothing is visible and both rectangles are
    // empty.
    const tdstCase a_st[] = {
        {0, 0, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {-100, 50, {100, 0, 640, 430}, {0, 50, 540, 480}},
        {-700, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const tdstCase& c : a_st) {
        SetWindowPos(hWindow, nullptr, c.x, c.y, 640, 480, SWP_NOZORDER);
        // The arguments are the same in each case, so the rectangles have to come from where the
        // window is and not from the message. The window must therefore be moved first.
        fn_WMMOVE(0, 0);
        const RECT& s = g_stPrism.stSourceRect;
        const RECT& d = g_stPrism.stDestRect;
        // RECT has no comparison of its own; as vectors the four edges compare and print together.
        EXPECT_EQ((std::vector<LONG>{s.left, s.top, s.right, s.bottom}),
                  (std::vector<LONG>{c.stSource.left, c.stSource.top, c.stSource.right, c.stSource.bottom}))
            << c.x << "," << c.y;
        EXPECT_EQ((std::vector<LONG>{d.left, d.top, d.right, d.bottom}),
                  (std::vector<LONG>{c.stDest.left, c.stDest.top, c.stDest.right, c.stDest.bottom}))
            << c.x << "," << c.y;
    }
    // The engine was opened on this window, so it is shut down while the window still exists.
    ShutDown3DEngine();
    DestroyWindow(hWindow);
    DM_ShutdownUser();
}

// ---- viewport and fog ---------------------------------------------------------------

TEST_F(PrismCore, LetterboxNarrowsTheViewTo16By9AndClearsEveryBufferOnEntry)
{
    ASSERT_NE(Open(fn_stSwDDrawDefaultMachine()), nullptr);
    tdstViewport v{};
    v.lFieldOfView = 65536, v.lWidth = 640, v.lHeight = 480;
    v.lRight = 639, v.lBottom = 479, v.lNear = 65536;
    v.ulFlags = k_ulViewLast;
    fn_vSetupViewport(&v);
    // A copy, because the next fn_vSetupViewport overwrites g_stPrismFrame and the plain view is
    // needed for comparison. Below, l is a reference and follows later changes.
    const tdstPrismFrame f = g_stPrismFrame;
    EXPECT_FLOAT_EQ(f.fTop, 0.0f);
    EXPECT_EQ(f.bLetterbox, 0);

    g_stPrism.lFullClearCounter = 0;
    v.ulFlags = k_ulViewLast | k_ulViewLetterbox;
    fn_vSetupViewport(&v);
    const tdstPrismFrame& l = g_stPrismFrame;
    // The band is 0.5625 * 639 = 359.4375 high, which leaves 119.5625 of 479, so h is 59.78 above
    // and below. The centre does not move, since both sides lose the same.
    const float h = 0.5f * (479.0f - 0.5625f * 639.0f);
    EXPECT_FLOAT_EQ(l.fTop, h);
    EXPECT_FLOAT_EQ(l.fBottom, 479.0f - h);
    EXPECT_FLOAT_EQ(l.fCentreY, f.fCentreY);
    // The vertical focal length shrinks to two thirds, not to the three quarters by which the
    // band's height shrinks.
    EXPECT_NEAR(double(l.lFocalY) / f.lFocalY, 1.0 - 1.0 / 3.0, 1e-4);
    // One full clear for each buffer of the flip chain, so that no buffer keeps old picture in the
    // bars.
    EXPECT_EQ(g_stPrism.lFullClearCounter, g_stPrism.lFlipChainCount);
    // Still letterboxed next frame: no new full clears.
    g_stPrism.lFullClearCounter = 0;
    fn_vSetupViewport(&v);
    EXPECT_EQ(g_stPrism.lFullClearCounter, 0);
    // A view that is not the last lies inside the band, scaled.
    tdstViewport w = v;
    w.ulFlags = k_ulViewLetterbox;
    w.lBottom = 239;
    // Read before the next setup, which writes the frame again. The view's edges are scaled by
    // this ratio and moved down by 60, so top 0 lands on 60 and bottom 239 on the ratio times 239
    // plus 60.
    const float fRatio = g_stPrismFrame.fLetterboxRatio;
    fn_vSetupViewport(&w);
    EXPECT_FLOAT_EQ(g_stPrismFrame.fTop, 60.0f);
    EXPECT_FLOAT_EQ(g_stPrismFrame.fBottom, fRatio * 239.0f + 60.0f);
}

TEST_F(PrismCore, VertexFogTableRunsFromClearAtTheStartToFullAtTheEnd)
{
    // Table fog is switched off in the driver to force the path that works out fog for each vertex
    // from the table.
    ASSERT_NE(Open(fn_stMachine(8, [](tdstSwDDrawDriver& d) { d.bTableFog = false; })), nullptr);
    ASSERT_FALSE(g_stPrism.bTableFog);
    const tdstFogColor stColour{0x10, 0x20, 0x30};
    // The settings are divided by 50 on the way into the table. For a[20] below, 31 / 99 of 255 is
    // 79.8, rounded to 80, which leaves 175.
    fn_vSetFogSettings(50, 5000, &stColour); // 1 to 100 in the table's units
    fn_vEnableFog(1);
    fn_vApplyFogSettings();
    const int32_t* a = g_stPrismFog.a_lVertexTable;
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[63], 0);
    // 2^8 / 8 = 32: (32 - 1) / 99 of the way.
    EXPECT_EQ(a[20], 255 - 80);
    // The table must never rise again with distance, or far things would come out of the fog.
    for (int i = 1; i < 64; ++i) EXPECT_LE(a[i], a[i - 1]) << i;
    EXPECT_EQ(g_stStateCache.lFogEnable, 1);

    // Near at or past far: the table stays and the fog goes off.
    const std::vector<int32_t> a_lBefore(a, a + 64);
    // Equal ends leave a range of 0 to divide by, so there is no slope to build. Fog has to end up
    // off even though it is asked for again right after.
    fn_vSetFogSettings(5000, 5000, &stColour);
    fn_vEnableFog(1);
    fn_vApplyFogSettings();
    EXPECT_EQ(std::vector<int32_t>(a, a + 64), a_lBefore);
    EXPECT_EQ(g_stStateCache.lFogEnable, 0);
}

TEST_F(PrismCore, TableFogSendsItsEndsInTheDevicesUnits)
{
    ASSERT_NE(Open(fn_stSwDDrawDefaultMachine()), nullptr);
    ASSERT_TRUE(g_stPrism.bTableFog);
    fn_vSwDDrawEnableLog(true);
    // Cleared after Open, so that the counts of exactly one below cover just this change of
    // settings.
    fn_vSwDDrawClearLog();
    const tdstFogColor stColour{0, 0, 0};
    fn_vSetFogSettings(50, 5000, &stColour);
    fn_vApplyFogSettings();
    // Render states take a 32-bit word, so a float goes over as its bit pattern and shows in the
    // log as an integer: 1.0 as 1065353216 and 100.0 as 1120403456. States 36 and 37 are the start
    // and end of table fog, here 50 and 5000 divided by 50.
    auto fn_szBits = [](float f) {
        uint32_t ul;
        std::memcpy(&ul, &f, 4);
        return std::to_string(ul);
    };
    EXPECT_EQ(fn_ulSwDDrawCount(("SetRenderState(36," + fn_szBits(1.0f) + ")").c_str()), 1u);
    EXPECT_EQ(fn_ulSwDDrawCount(("SetRenderState(37," + fn_szBits(100.0f) + ")").c_str()), 1u);
}

} // namespace
