// The Glide 3 renderer on a fresh software board, loaded from the install
// tree with LoadLibraryA and bound by decorated name, as the game does; its
// teardown is the game's own exit, ShutDown3DEngine and FreeLibrary. Unit
// tests of the library's insides bind the same table to the core they link
// instead (falcon_core_fixture.h).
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
#include "render_interface.h"
#include "swglide.h"
#include "win32.h"

// A vertex as the layout Init3DEngine sets reads it, for drawing straight
// on the board around the library.
struct tdstLayoutVertex {
    float x, y, fUnused0, r, g, b, a, oow, s0, t0, fUnused1, s1, t1, fUnused2;
};
static_assert(sizeof(tdstLayoutVertex) == 56);

inline std::filesystem::path fn_FalconLibraryPath()
{
    return fn_GetStagedGameDir() / "TesselFalcon.dll";
}

class FalconTest : public ::testing::Test {
protected:
    // The board model and the call log are the host's; everything else
    // starts as the libraries' own life cycles leave it.
    void SetUp() override
    {
        fn_vSwGlideSetBoard(fn_stSwGlideDefaultBoard());
        fn_vSwGlideEnableCallLog(false);
        fn_vSwGlideClearCallLog();
        s_a_szFatal.clear();
        s_setLive.clear();
        Load();
    }
    void TearDown() override
    {
        if (m_st.ShutDown3DEngine) m_st.ShutDown3DEngine();
        Unload();
    }
    virtual void Load()
    {
        m_hModule = LoadLibraryA(fn_FalconLibraryPath().string().c_str());
        ASSERT_NE(m_hModule, nullptr);
        fn_vBindFalconExports(m_hModule, m_st);
    }
    virtual void Unload()
    {
        if (m_hModule) FreeLibrary(m_hModule);
        m_hModule = nullptr;
        m_st = {};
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
    static tdstViewport FullView(uint32_t ulFlags) { return fn_stFullView(ulFlags); }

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
    // Fatal errors end the process in the loaded library; the core's unit
    // tests install this instead, which lets the caller give up.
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
