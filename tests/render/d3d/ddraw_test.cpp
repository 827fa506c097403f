// Our software DirectDraw and Direct3D device on their own: reference
// counts, memory accounting, flips, lost surfaces and TL-vertex drawing.
#include <gtest/gtest.h>

#include "fullscreen_host.h"
#include "host_backend.h"
#include "ppm_reader.h"
#include "swddraw.h"
#include "tempdir.h"
#include "win32.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Gives a test a fresh DirectDraw object on the default machine, in exclusive full screen at
// 640x480 with 16 bits per pixel. Tests build a flip chain with Primary, draw or lock, then read
// the result back through the device's own fn_..SwDDraw.. functions. What a test obtains it must
// also release, because TearDown drops the DirectDraw object and then expects no live objects.
class DDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
        fn_vSwDDrawResetCounters();
        ASSERT_EQ(DirectDrawCreate(nullptr, &m_p, nullptr), DD_OK);
        ASSERT_EQ(m_p->SetCooperativeLevel(nullptr, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        ASSERT_EQ(m_p->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    }
    void TearDown() override
    {
        // Google Test runs TearDown even when an ASSERT in SetUp has failed, so the pointer may
        // still be null here.
        if (m_p) m_p->Release();
        EXPECT_EQ(fn_lSwDDrawLiveObjects(), 0);
    }
    // Makes a front surface with ulBack back buffers attached, in video memory. The caller owns
    // the returned reference; the back buffers go with the front surface unless a test took
    // references of its own.
    IDirectDrawSurface* Primary(DWORD ulBack)
    {
        DDSURFACEDESC st{};
        st.dwSize = sizeof st;
        st.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        st.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        st.dwBackBufferCount = ulBack;
        IDirectDrawSurface* p = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. On
        // failure the caller gets whatever CreateSurface left in p, null to begin with.
        EXPECT_EQ(m_p->CreateSurface(&st, &p, nullptr), DD_OK);
        return p;
    }
    IDirectDraw* m_p = nullptr;
};

} // namespace

TEST_F(DDraw, ReleasesPastTheLastAreCountedNotFreedTwice)
{
    IDirectDraw2* p_st2 = nullptr;
    ASSERT_EQ(m_p->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&p_st2)), DD_OK);
    // Both interfaces share one reference count, so releasing the second leaves the 1 that m_p
    // holds.
    EXPECT_EQ(p_st2->Release(), 1u);
    IDirectDrawSurface* p_stFront = Primary(1);
    EXPECT_EQ(p_stFront->Release(), 0u);
    // One release too many on purpose: it still returns 0 and raises the over-release count.
    EXPECT_EQ(p_stFront->Release(), 0u);
    EXPECT_EQ(fn_lSwDDrawOverReleases(), 1);
    // Clears the count this test raised deliberately.
    fn_vSwDDrawResetCounters();
}

TEST_F(DDraw, VideoMemoryIsAccountedAndRunsOut)
{
    IDirectDrawSurface* p_stFront = Primary(2);
    // Front and two back buffers at 2 bytes a pixel: 3 x 614400 = 1843200 bytes of the 16 MB.
    EXPECT_EQ(fn_ulSwDDrawUsedVideoMemory(0), 3u * 640 * 480 * 2);
    DDSCAPS stCaps{DDSCAPS_TEXTURE};
    DWORD ulTotal = 0, ulFree = 0;
    ASSERT_EQ(m_p->GetAvailableVidMem(&stCaps, &ulTotal, &ulFree), DD_OK);
    EXPECT_EQ(ulFree, (16u << 20) - 3u * 640 * 480 * 2);
    DDSURFACEDESC st{};
    st.dwSize = sizeof st;
    st.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    st.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    // No pixel format is given, so the surface takes the display's 16 bits: 4096 x 2048 x 2 =
    // 16777216 bytes, the whole memory, of which 14934016 are free.
    st.dwWidth = 4096, st.dwHeight = 2048; // 16 MB: more than is free
    IDirectDrawSurface* p_stBig = nullptr;
    EXPECT_EQ(m_p->CreateSurface(&st, &p_stBig, nullptr), DDERR_OUTOFVIDEOMEMORY);
    p_stFront->Release();
    // Zero shows that the failed creation kept no memory and that releasing the front freed its
    // back buffers too.
    EXPECT_EQ(fn_ulSwDDrawUsedVideoMemory(0), 0u);
}

TEST_F(DDraw, FlipSwapsTheMemoryAndShowsTheFront)
{
    IDirectDrawSurface* p_stFront = Primary(1);
    DDSCAPS stCaps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* p_stBack = nullptr;
    ASSERT_EQ(p_stFront->GetAttachedSurface(&stCaps, &p_stBack), DD_OK);
    DDSURFACEDESC st{};
    st.dwSize = sizeof st;
    ASSERT_EQ(p_stBack->Lock(nullptr, &st, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(st.lPitch, 1280);
    static_cast<uint16_t*>(st.lpSurface)[0] = 0xABCD;
    // A surface can be locked once at a time. The refused second lock leaves the first in place,
    // so a single Unlock is enough before the flip.
    EXPECT_EQ(p_stBack->Lock(nullptr, &st, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(p_stBack->Unlock(nullptr), DD_OK);
    ASSERT_EQ(p_stFront->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(fn_stSwDDrawFront().a_uwPixels[0], 0xABCD);
    fn_vSwDDrawLoseSurfaces();
    EXPECT_EQ(p_stFront->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    // Restoring the front surface is enough for the whole chain: the next Flip succeeds without a
    // Restore on the back buffer.
    EXPECT_EQ(p_stFront->Restore(), DD_OK);
    EXPECT_EQ(p_stFront->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // GetAttachedSurface added a reference, which has to be given back besides the front's own.
    p_stBack->Release();
    p_stFront->Release();
}

TEST_F(DDraw, TriangleFanOfTLVerticesDrawsWithTheRasterisersRules)
{
    IDirectDrawSurface* p_stFront = Primary(1);
    DDSCAPS stCaps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* p_stBack = nullptr;
    ASSERT_EQ(p_stFront->GetAttachedSurface(&stCaps, &p_stBack), DD_OK);
    IDirect3D2* p_stD3d = nullptr;
    ASSERT_EQ(m_p->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&p_stD3d)), DD_OK);
    IDirect3DDevice2* p_stDevice = nullptr;
    ASSERT_EQ(p_stD3d->CreateDevice(IID_IDirect3DHALDevice, p_stBack, &p_stDevice), DD_OK);
    // Screen-space vertices: x, y, z, reciprocal w, colour, specular and texture coordinates. The
    // fan makes two triangles, 0-1-2 and 0-2-3, which share the diagonal from (10, 10) to (20,
    // 20).
    D3DTLVERTEX a_st[4] = {{10, 10, 0, 1, 0xFFFF0000, 0, 0, 0}, {20, 10, 0, 1, 0xFFFF0000, 0, 0, 0},
                           {20, 20, 0, 1, 0xFFFF0000, 0, 0, 0}, {10, 20, 0, 1, 0xFFFF0000, 0, 0, 0}};
    ASSERT_EQ(p_stDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(p_stDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, a_st, 4, 12), D3D_OK);
    // The same data declared as untransformed vertices is refused, and the scene can still be
    // ended normally.
    EXPECT_EQ(p_stDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_VERTEX, a_st, 4, 12), E_INVALIDARG);
    ASSERT_EQ(p_stDevice->EndScene(), D3D_OK);
    const tdstSwDDrawPicture stTarget = fn_stSwDDrawTarget();
    // Pixel centres at +0.5, top-left rule: 10..19 on both axes.
    EXPECT_EQ(stTarget.a_uwPixels[10 * 640 + 10], 0xF800);
    // This pixel lies on the shared diagonal at the far corner, so it also shows that no gap opens
    // there.
    EXPECT_EQ(stTarget.a_uwPixels[19 * 640 + 19], 0xF800);
    EXPECT_EQ(stTarget.a_uwPixels[20 * 640 + 20], 0);
    EXPECT_EQ(stTarget.a_uwPixels[9 * 640 + 10], 0);
    p_stDevice->Release();
    p_stD3d->Release();
    p_stBack->Release();
    p_stFront->Release();
}

// A program stopped from outside leaves its last picture: every flip
// replaces the named file whole with the new front buffer, nothing aside.
TEST_F(DDraw, EachFlipLeavesTheLastPictureShownInTheNamedFile)
{
    TempDir dir("dm-ddraw-last");
    const std::filesystem::path last = dir.path() / "last.ppm";
    // Set before the first flip, since the file is written at flips.
    ASSERT_EQ(setenv("DASHMOOR_SWDDRAW_DUMP_LAST", last.c_str(), 1), 0);
    IDirectDrawSurface* p_stFront = Primary(1);
    DDSCAPS stCaps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* p_stBack = nullptr;
    ASSERT_EQ(p_stFront->GetAttachedSurface(&stCaps, &p_stBack), DD_OK);
    for (uint16_t uwColour : {uint16_t(0xF800), uint16_t(0x07E0)}) {
        DDSURFACEDESC st{};
        st.dwSize = sizeof st;
        ASSERT_EQ(p_stBack->Lock(nullptr, &st, DDLOCK_WAIT, nullptr), DD_OK);
        // With a pitch of 1280 bytes a row is 640 pixels, so index 641 is column 1 of row 1, the
        // pixel read back below.
        static_cast<uint16_t*>(st.lpSurface)[641] = uwColour;
        // Flip needs the surface unlocked. p_stBack remains the back buffer after the swap, so the
        // next round writes through the same pointer.
        ASSERT_EQ(p_stBack->Unlock(nullptr), DD_OK);
        ASSERT_EQ(p_stFront->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        const tdstPpmPicture stShown = fn_stReadPpm(last);
        ASSERT_TRUE(stShown.bOk) << stShown.szError;
        EXPECT_EQ(stShown.lWidth, 640);
        EXPECT_EQ(stShown.lHeight, 480);
        // The second round expects green where the first left red, which proves that the file was
        // replaced.
        EXPECT_EQ(stShown.Pixel(1, 1), uwColour == 0xF800 ? 0xFF0000u : 0x00FF00u);
        EXPECT_FALSE(std::filesystem::exists(last.string() + ".part"));
    }
    // Keeps later tests from writing into this test's temporary directory.
    unsetenv("DASHMOOR_SWDDRAW_DUMP_LAST");
    p_stBack->Release();
    p_stFront->Release();
}

// The device without table fog (DASHMOOR_SWDDRAW_DEVICE=vertexfog) on a 4x4
// quad at the top left of a black target.
class VertexFogDevice : public DDraw {
protected:
    // Repeats the base steps instead of calling them, because the machine must be chosen before
    // DirectDrawCreate and the base would choose the default one.
    void SetUp() override
    {
        setenv("DASHMOOR_SWDDRAW_DEVICE", "vertexfog", 1);
        const tdstSwDDrawMachine stMachine = fn_stSwDDrawDefaultMachine();
        // The variable matters while the machine description is being built, so it is removed at
        // once and later default machines have table fog choice untouched by it.
        unsetenv("DASHMOOR_SWDDRAW_DEVICE");
        // Stops here if the variable had no effect, as the fog tests would then run on the wrong
        // device.
        ASSERT_FALSE(stMachine.a_stDrivers[0].bTableFog);
        fn_vSwDDrawSetMachine(stMachine);
        fn_vSwDDrawResetCounters();
        ASSERT_EQ(DirectDrawCreate(nullptr, &m_p, nullptr), DD_OK);
        ASSERT_EQ(m_p->SetCooperativeLevel(nullptr, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        ASSERT_EQ(m_p->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
        m_p_stFront = Primary(1);
        DDSCAPS stCaps{DDSCAPS_BACKBUFFER};
        ASSERT_EQ(m_p_stFront->GetAttachedSurface(&stCaps, &m_p_stBack), DD_OK);
        ASSERT_EQ(m_p->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&m_p_stD3d)), DD_OK);
        ASSERT_EQ(m_p_stD3d->CreateDevice(IID_IDirect3DHALDevice, m_p_stBack, &m_p_stDevice), DD_OK);
    }
    void TearDown() override
    {
        // SetUp may have stopped halfway, hence the null checks. The device goes before the
        // surfaces it draws on.
        if (m_p_stDevice) m_p_stDevice->Release();
        if (m_p_stD3d) m_p_stD3d->Release();
        if (m_p_stBack) m_p_stBack->Release();
        if (m_p_stFront) m_p_stFront->Release();
        // The default machine is put back for later tests; the base then releases m_p and checks
        // for leaks, so the references above must be gone by now.
        fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
        DDraw::TearDown();
    }
    // The quad 0..4 x 0..4 in one colour, its left and right vertices with
    // their own specular; the 16 pixels row by row.
    std::vector<uint16_t> Quad(DWORD ulColour, DWORD ulLeftSpecular, DWORD ulRightSpecular)
    {
        // Vertices 0 and 3 are the left edge, 1 and 2 the right, so specular varies along x alone.
        // The texture coordinates are all 0, so a bound texture is read at one point.
        D3DTLVERTEX a_st[4] = {{0, 0, 0, 1, ulColour, ulLeftSpecular, 0, 0}, {4, 0, 0, 1, ulColour, ulRightSpecular, 0, 0},
                               {4, 4, 0, 1, ulColour, ulRightSpecular, 0, 0}, {0, 4, 0, 1, ulColour, ulLeftSpecular, 0, 0}};
        // EXPECT again, since Quad returns a value. The target is not cleared first: with blending
        // or stippling on, what an earlier Quad drew can show through.
        EXPECT_EQ(m_p_stDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(m_p_stDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, a_st, 4, 0), D3D_OK);
        EXPECT_EQ(m_p_stDevice->EndScene(), D3D_OK);
        const tdstSwDDrawPicture stTarget = fn_stSwDDrawTarget();
        std::vector<uint16_t> a_uw;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) a_uw.push_back(stTarget.a_uwPixels[size_t(y) * 640 + size_t(x)]);
        // Column 4 has its centre at 4.5, right of the quad's edge.
        EXPECT_EQ(stTarget.a_uwPixels[4], 0); // nothing past the quad
        return a_uw;
    }
    IDirectDrawSurface* m_p_stFront = nullptr;
    IDirectDrawSurface* m_p_stBack = nullptr;
    IDirect3D2* m_p_stD3d = nullptr;
    IDirect3DDevice2* m_p_stDevice = nullptr;
};

// Red faces clear on the left (specular alpha 255) and all fog on the right
// (0), blue fog: the fog amount at the pixel centres 0.5 .. 3.5 is 255 x/4,
// rounded 32, 96, 159, 223; red (255 (255 - f) + 127) / 255 = 223, 159, 96,
// 32 and blue (255 f + 127) / 255 = f, both then cut to 5 bits.
TEST_F(VertexFogDevice, DrawsTheFogOfTheSpecularAlphaPerVertex)
{
    // The 8-bit values are cut by 8: red 223, 159, 96, 32 gives 27, 19, 12, 4, and blue is the
    // same row reversed. Green stays 0.
    const uint16_t a_uwRow[4] = {(27 << 11) | 4, (19 << 11) | 12, (12 << 11) | 19, (4 << 11) | 27};
    D3DDEVICEDESC stHardware{}, stEmulated{};
    ASSERT_EQ(m_p_stDevice->GetCaps(&stHardware, &stEmulated), D3D_OK);
    EXPECT_EQ(stHardware.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE, 0u);
    // Fog off: plain red.
    for (uint16_t uw : Quad(0xFFFF0000, 0xFF000000, 0x00000000)) EXPECT_EQ(uw, 0xF800);
    // Fog is switched on after the plain pass, so the same vertices serve for both and the
    // difference comes from these two states.
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1), D3D_OK);
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x0000FF), D3D_OK);
    const std::vector<uint16_t> a_uw = Quad(0xFFFF0000, 0xFF000000, 0x00000000);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(a_uw[size_t(y * 4 + x)], a_uwRow[x]) << x << "," << y;
}

// White faces over black with blending on: the pattern keeps a pixel where
// alpha >= 16 B + 8 (B: 0 8 2 10 / 12 4 14 6 / 3 11 1 9 / 15 7 13 5) and
// writes it unblended.
TEST_F(VertexFogDevice, StippledAlphaKeepsThePatternsPixelsUnblended)
{
    // Ordinary alpha blending is set up first, so that a device ignoring the stipple state would
    // show greys instead of pure white and black.
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), D3D_OK);
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_STIPPLEDALPHA, 1), D3D_OK);
    // At alpha 8 just B = 0 passes (threshold 8). At 128 the values 0 to 7 pass, the last at 120,
    // which keeps 8 pixels. At 255 even B = 15 passes, at 248.
    const struct {
        DWORD ulAlpha;
        const char* szKept; // row by row
    } a_stCases[] = {
        {0, "................"},
        {8, "X..............."},
        {128, "X.X..X.XX.X..X.X"},
        {135, "X.X..X.XX.X..X.X"},
        {136, "XXX..X.XX.X..X.X"}, // B = 8 from 16 x 8 + 8 on
        {255, "XXXXXXXXXXXXXXXX"},
    };
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(c.ulAlpha);
        // Black again: only this pass's pixels show.
        const std::vector<uint16_t> a_uwClear = Quad(0xFF000000, 0, 0);
        ASSERT_EQ(a_uwClear[0], 0);
        const std::vector<uint16_t> a_uw = Quad((c.ulAlpha << 24) | 0xFFFFFF, 0, 0);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(a_uw[i], c.szKept[i] == 'X' ? 0xFFFF : 0) << i;
    }
    // Without the state the same faces blend.
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_STIPPLEDALPHA, 0), D3D_OK);
    // With blending, alpha 255 takes the source whole, so black again replaces what the last case
    // left.
    Quad(0xFF000000, 0, 0);
    const std::vector<uint16_t> a_uw = Quad((128u << 24) | 0xFFFFFF, 0, 0);
    // White at alpha 128 over black is 128 per channel, cut to 128 / 8 = 16 for red and blue and
    // 128 / 4 = 32 for the 6-bit green.
    for (uint16_t uw : a_uw) EXPECT_EQ(uw, (16 << 11) | (32 << 5) | 16); // 128 grey
}

// A palettised 8x8 texture of index 3 on the 4x4 quad (this fixture's; a
// texture reads the same on every device), decal: it shows entry 3 as the
// palette holds it at each drawing, also after the entry is set again to
// what it holds, and after it changes.
TEST_F(VertexFogDevice, PalettisedTextureShowsItsPalettesEntriesWhenDrawn)
{
    PALETTEENTRY a_stEntries[256] = {};
    a_stEntries[3] = {255, 0, 0, 0};
    IDirectDrawPalette* p_stPalette = nullptr;
    ASSERT_EQ(m_p->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, a_stEntries, &p_stPalette, nullptr), DD_OK);
    DDSURFACEDESC st{};
    st.dwSize = sizeof st;
    st.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    st.dwWidth = st.dwHeight = 8;
    st.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    // An 8-bit palette-indexed format: the texels are indices, and colours come from the attached
    // palette.
    st.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0};
    IDirectDrawSurface* p_stTexture = nullptr;
    ASSERT_EQ(m_p->CreateSurface(&st, &p_stTexture, nullptr), DD_OK);
    ASSERT_EQ(p_stTexture->SetPalette(p_stPalette), DD_OK);
    DDSURFACEDESC stLocked{};
    stLocked.dwSize = sizeof stLocked;
    ASSERT_EQ(p_stTexture->Lock(nullptr, &stLocked, DDLOCK_WAIT, nullptr), DD_OK);
    // Rows are stepped by the returned pitch, which may be wider than the 8 texels. Filling all
    // texels with 3 makes the sampling point irrelevant.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) static_cast<uint8_t*>(stLocked.lpSurface)[y * stLocked.lPitch + x] = 3;
    ASSERT_EQ(p_stTexture->Unlock(nullptr), DD_OK);
    IDirect3DTexture2* p_stD3dTexture = nullptr;
    ASSERT_EQ(p_stTexture->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&p_stD3dTexture)), DD_OK);
    D3DTEXTUREHANDLE ulHandle = 0;
    ASSERT_EQ(p_stD3dTexture->GetHandle(m_p_stDevice, &ulHandle), D3D_OK);
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, ulHandle), D3D_OK);
    // With decal and an opaque texture the texel's colour is shown, whatever the white vertices
    // carry.
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL), D3D_OK);
    const struct {
        PALETTEENTRY st;
        // The first case sets the red that the palette was created with, the third repeats the
        // second's blue; the other two are real changes. Texture and handle are not touched in
        // between.
        uint16_t uwShown;
    } a_stCases[] = {{{255, 0, 0, 0}, 0xF800}, {{0, 0, 255, 0}, 0x001F}, {{0, 0, 255, 0}, 0x001F}, {{0, 255, 0, 0}, 0x07E0}};
    for (const auto& c : a_stCases) {
        ASSERT_EQ(p_stPalette->SetEntries(0, 3, 1, &c.st), DD_OK);
        for (uint16_t uw : Quad(0xFFFFFFFF, 0xFF000000, 0xFF000000)) EXPECT_EQ(uw, c.uwShown);
    }
    // Unbinds the texture before its references are released, so the device no longer names it.
    ASSERT_EQ(m_p_stDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0), D3D_OK);
    p_stD3dTexture->Release();
    p_stTexture->Release();
    p_stPalette->Release();
}


// The cooperative level tells the host whether the window takes the whole
// screen; a level set without a window tells it nothing.
TEST(DDrawCooperativeLevel, TellsTheHostWhetherItsWindowIsFullScreen)
{
    fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
    auto pHost = std::make_shared<tdstFullScreenHost>();
    // Must be in place before the calls below, because the host records what they tell it.
    w32::fn_vSetHostBackend(pHost);
    IDirectDraw* p = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &p, nullptr), DD_OK);
    // Any non-null value will do: the handle is just passed on and compared.
    const HWND hwnd = reinterpret_cast<HWND>(9);
    EXPECT_EQ(p->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(p->SetCooperativeLevel(hwnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    EXPECT_EQ(p->SetCooperativeLevel(hwnd, DDSCL_NORMAL), DD_OK);
    // Full screen without exclusive is not a valid combination.
    EXPECT_NE(p->SetCooperativeLevel(hwnd, DDSCL_FULLSCREEN), DD_OK);   // refused: nothing said
    p->Release();
    w32::fn_vSetHostBackend(nullptr);
    const std::vector<std::pair<HWND, bool>> a_stExpected{{hwnd, true}, {hwnd, false}};
    // The test's own share keeps the host alive after it was uninstalled. Of the four calls the
    // second and third were reported; reading the list after Release shows that releasing adds
    // nothing.
    EXPECT_EQ(pHost->a_stAsked, a_stExpected);
}
