// The Glide 3 renderer loaded from the install tree on a fresh software
// board, with its exports bound by decorated name.
#pragma once
#include "falcon_exports.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "glide_device.h"
#include "glide_texture.h"
#include "render_interface.h"
#include "swglide.h"
#include "win32.h"

class FalconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vSwGlideResetLibrary();
        fn_vFalconResetForTest();
        fn_vFalconSetFatalHandler(RecordFatal);
        s_a_szFatal.clear();
        s_setLive.clear();
        m_hModule = LoadLibraryA((fn_GetStagedGameDir() / "TesselFalcon.dll").string().c_str());
        ASSERT_NE(m_hModule, nullptr);
        fn_vBindFalconExports(m_hModule, m_st);
    }
    void TearDown() override
    {
        fn_vFalconResetForTest();
        fn_vSwGlideResetLibrary();
        if (m_hModule) FreeLibrary(m_hModule);
    }

    // Opens the device on a board changed by fnBoard, with counting
    // allocation callbacks, then starts a 640x480 mode.
    template <typename F> void Open(F fnBoard, tdstTextureProjectDirectory* p_stDir = nullptr,
                                    tdstTextureSetList* p_stSets = nullptr)
    {
        tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
        fnBoard(b);
        fn_vSwGlideSetBoard(b);
        ASSERT_NE(m_st.Init3DEngine(nullptr, p_stDir, p_stSets, Alloc, Free, 0), nullptr);
    }
    void Open() { Open([](tdstSwGlideBoard&) {}); }
    void Start()
    {
        m_stView = FullView(0);
        m_st.Start3DEngine(&m_stView);
    }
    // A 640x480 view over the whole screen.
    static tdstViewport FullView(uint32_t ulFlags)
    {
        tdstViewport st{};
        st.ulFlags = ulFlags;
        st.lFieldOfView = 110000;
        st.lWidth = 640, st.lHeight = 480;
        st.lRight = 639, st.lBottom = 479;
        st.lNear = 65536, st.lFar = 1000 * 65536;
        return st;
    }

    static void* Alloc(uint32_t ulBytes)
    {
        void* p_v = std::malloc(ulBytes ? ulBytes : 1);
        s_setLive.insert(p_v);
        return p_v;
    }
    static void Free(void* p_v)
    {
        EXPECT_EQ(s_setLive.erase(p_v), 1u) << "released twice or never allocated";
        std::free(p_v);
    }
    static void RecordFatal(const char* szText) { s_a_szFatal.emplace_back(szText); }

    // One view that neither swaps nor clears, running fnScene as its scene
    // and fn2D as its 2D pass.
    void Frame(std::function<void()> fnScene, std::function<void()> fn2D = nullptr)
    {
        s_fnScene = std::move(fnScene);
        s_fn2D = std::move(fn2D);
        tdstViewport stView = m_stView;
        stView.ulFlags = 0;
        m_st.Affichage3D(&stView, nullptr, s_fnScene ? RunScene : nullptr, nullptr, nullptr, nullptr,
                         s_fn2D ? Run2D : nullptr);
    }
    static void RunScene(void*) { s_fnScene(); }
    static void Run2D() { s_fn2D(); }
    static uint16_t Back(int32_t x, int32_t y) { return fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, x, y); }
    static int32_t LitPixels()
    {
        const tdstSwGlideFrame st = fn_stSwGlideReadBuffer(GR_BUFFER_BACKBUFFER);
        return int32_t(std::count_if(st.a_uwPixels.begin(), st.a_uwPixels.end(), [](uint16_t uw) { return uw != 0; }));
    }
    static inline std::function<void()> s_fnScene, s_fn2D;

    static inline std::set<void*> s_setLive;
    static inline std::vector<std::string> s_a_szFatal;
    HMODULE m_hModule = nullptr;
    tdstFalconExports m_st;
    tdstViewport m_stView{};
};

inline uint16_t fn_uwRgb565(int r, int g, int b)
{
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
