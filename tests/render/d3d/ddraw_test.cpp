// Our software DirectDraw and Direct3D device on their own: reference
// counts, memory accounting, flips, lost surfaces and TL-vertex drawing.
#include <gtest/gtest.h>

#include "ppm_reader.h"
#include "swddraw.h"
#include "tempdir.h"
#include "win32.h"

#include <cstdlib>
#include <filesystem>

namespace {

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
        if (m_p) m_p->Release();
        EXPECT_EQ(fn_lSwDDrawLiveObjects(), 0);
    }
    IDirectDrawSurface* Primary(DWORD ulBack)
    {
        DDSURFACEDESC st{};
        st.dwSize = sizeof st;
        st.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        st.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        st.dwBackBufferCount = ulBack;
        IDirectDrawSurface* p = nullptr;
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
    EXPECT_EQ(p_st2->Release(), 1u);
    IDirectDrawSurface* p_stFront = Primary(1);
    EXPECT_EQ(p_stFront->Release(), 0u);
    EXPECT_EQ(p_stFront->Release(), 0u);
    EXPECT_EQ(fn_lSwDDrawOverReleases(), 1);
    fn_vSwDDrawResetCounters();
}

TEST_F(DDraw, VideoMemoryIsAccountedAndRunsOut)
{
    IDirectDrawSurface* p_stFront = Primary(2);
    EXPECT_EQ(fn_ulSwDDrawUsedVideoMemory(0), 3u * 640 * 480 * 2);
    DDSCAPS stCaps{DDSCAPS_TEXTURE};
    DWORD ulTotal = 0, ulFree = 0;
    ASSERT_EQ(m_p->GetAvailableVidMem(&stCaps, &ulTotal, &ulFree), DD_OK);
    EXPECT_EQ(ulFree, (8u << 20) - 3u * 640 * 480 * 2);
    DDSURFACEDESC st{};
    st.dwSize = sizeof st;
    st.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    st.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    st.dwWidth = 2048, st.dwHeight = 2048;
    IDirectDrawSurface* p_stBig = nullptr;
    EXPECT_EQ(m_p->CreateSurface(&st, &p_stBig, nullptr), DDERR_OUTOFVIDEOMEMORY);
    p_stFront->Release();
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
    EXPECT_EQ(p_stBack->Lock(nullptr, &st, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(p_stBack->Unlock(nullptr), DD_OK);
    ASSERT_EQ(p_stFront->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(fn_stSwDDrawFront().a_uwPixels[0], 0xABCD);
    fn_vSwDDrawLoseSurfaces();
    EXPECT_EQ(p_stFront->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(p_stFront->Restore(), DD_OK);
    EXPECT_EQ(p_stFront->Flip(nullptr, DDFLIP_WAIT), DD_OK);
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
    D3DTLVERTEX a_st[4] = {{10, 10, 0, 1, 0xFFFF0000, 0, 0, 0}, {20, 10, 0, 1, 0xFFFF0000, 0, 0, 0},
                           {20, 20, 0, 1, 0xFFFF0000, 0, 0, 0}, {10, 20, 0, 1, 0xFFFF0000, 0, 0, 0}};
    ASSERT_EQ(p_stDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(p_stDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, a_st, 4, 12), D3D_OK);
    EXPECT_EQ(p_stDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_VERTEX, a_st, 4, 12), E_INVALIDARG);
    ASSERT_EQ(p_stDevice->EndScene(), D3D_OK);
    const tdstSwDDrawPicture stTarget = fn_stSwDDrawTarget();
    // Pixel centres at +0.5, top-left rule: 10..19 on both axes.
    EXPECT_EQ(stTarget.a_uwPixels[10 * 640 + 10], 0xF800);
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
    ASSERT_EQ(setenv("DASHMOOR_SWDDRAW_DUMP_LAST", last.c_str(), 1), 0);
    IDirectDrawSurface* p_stFront = Primary(1);
    DDSCAPS stCaps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* p_stBack = nullptr;
    ASSERT_EQ(p_stFront->GetAttachedSurface(&stCaps, &p_stBack), DD_OK);
    for (uint16_t uwColour : {uint16_t(0xF800), uint16_t(0x07E0)}) {
        DDSURFACEDESC st{};
        st.dwSize = sizeof st;
        ASSERT_EQ(p_stBack->Lock(nullptr, &st, DDLOCK_WAIT, nullptr), DD_OK);
        static_cast<uint16_t*>(st.lpSurface)[641] = uwColour;
        ASSERT_EQ(p_stBack->Unlock(nullptr), DD_OK);
        ASSERT_EQ(p_stFront->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        const tdstPpmPicture stShown = fn_stReadPpm(last);
        ASSERT_TRUE(stShown.bOk) << stShown.szError;
        EXPECT_EQ(stShown.lWidth, 640);
        EXPECT_EQ(stShown.lHeight, 480);
        EXPECT_EQ(stShown.Pixel(1, 1), uwColour == 0xF800 ? 0xFF0000u : 0x00FF00u);
        EXPECT_FALSE(std::filesystem::exists(last.string() + ".part"));
    }
    unsetenv("DASHMOOR_SWDDRAW_DUMP_LAST");
    p_stBack->Release();
    p_stFront->Release();
}
