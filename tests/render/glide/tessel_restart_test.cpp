// The Glide 3 renderer started again as the game starts it: a session leaves
// fog, a letterbox, a released board, a loaded texture set and projected
// points behind; ShutDown3DEngine (and FreeLibrary) then make the next
// Init3DEngine behave exactly as the first.
#include <dlfcn.h>

#include <cstring>
#include <deque>
#include <memory>

#include "falcon_fixture.h"

namespace {

// What one session showed: every board call from Init3DEngine to the end,
// the presented picture, and a few answers the game reads.
struct tdstSession {
    std::vector<std::string> a_szCalls;
    std::vector<uint16_t> a_uwPicture;
    uint32_t ulResolutions = 0;
    uint8_t ucFeatures = 0;
    tdstVector3D stPyramidBeforeFrame{}; // its first normal
    float fProjectedX = 0.0f;
    int32_t lSlot = -1;
    bool operator==(const tdstSession&) const = default;
};

class TesselRestart : public FalconTest {
protected:
    // A 64x64 texture of one colour in a set of one page.
    struct TextureSet {
        std::vector<uint32_t> a_ulPage = std::vector<uint32_t>(65536, 0xFF00FF00);
        tdstTextureDescriptor stTexture{};
        std::unique_ptr<tdstTextureProjectDirectory> p_stDir = std::make_unique<tdstTextureProjectDirectory>();
        std::unique_ptr<tdstTextureSetList> p_stSets = std::make_unique<tdstTextureSetList>();
        std::vector<uint8_t> a_ucScratch = std::vector<uint8_t>(65536);
        TextureSet()
        {
            std::snprintf(stTexture.szName, sizeof(stTexture.szName), "%s", "Grass");
            stTexture.lRight = stTexture.lBottom = 63;
            stTexture.ulFlags = 1;
            stTexture.wSwapGroup = -1;
            p_stDir->lPageCount = 1;
            p_stDir->a_p_ulPageImage[0] = a_ulPage.data();
            p_stDir->a_stPage[0].lTextureCount = 1;
            p_stDir->a_stPage[0].p_stDescriptors = &stTexture;
            tdstTextureSet& st = p_stSets->a_stSet[p_stSets->lCount++];
            std::snprintf(st.szName, sizeof(st.szName), "%s", "track");
            st.lPageCount = 1, st.lQuality = 1, st.lPaletteCount = 1;
        }
    };

    // Init3DEngine to the end of a session that leaves as much behind as
    // it can; the caller shuts down.
    tdstSession Session()
    {
        tdstSession st;
        TextureSet& fx = m_a_stSets.emplace_back();
        fn_vSwGlideEnableCallLog(true);
        fn_vSwGlideClearCallLog();
        const tdst3DEngineCaps* p_stCaps =
            m_st.Init3DEngine(nullptr, fx.p_stDir.get(), fx.p_stSets.get(), Alloc, Free, 0);
        EXPECT_NE(p_stCaps, nullptr);
        if (p_stCaps == nullptr) return st;
        st.ulResolutions = p_stCaps->ulResolutions;
        st.ucFeatures = p_stCaps->ucFeatures;
        // Before any frame the pyramid is left alone.
        const tdstCameraFrame stCamera{{0, 0, 0}, k_stIdentityMatrix};
        tdstViewPyramid stPyramid{};
        m_st.fn_vCalculNormalesPyramideVisionDll(&stCamera, &stPyramid);
        st.stPyramidBeforeFrame = stPyramid.a_stNormal[0];
        m_st.InitTxtPrjctDll(&fx.p_stSets->a_stSet[0], fx.a_ucScratch.data());
        st.lSlot = m_st.Material2IdTextureDll("track", "Grass");

        tdstViewport stView = FullView(k_ulViewLast | k_ulViewLetterbox | k_ulViewClearColour);
        stView.lWidth = 800, stView.lHeight = 600;
        m_st.Start3DEngine(&stView);
        const tdstFogColor stFog = {200, 40, 40};
        m_st.fn_vSetFogSettings(10, 100, &stFog);
        m_st.fn_vEnableFog(1);
        Frame(stView);
        Frame(stView);
        st.a_uwPicture = fn_rSwGlidePresentedFrame().a_uwPixels;
        st.fProjectedX = m_st.GetBufferX2D()[0];
        // Released by the window, as at a switch to the desktop.
        m_st.fn_WMACTIVATE(0, 0);
        st.a_szCalls = fn_rSwGlideCallLog();
        return st;
    }

    // A frame whose scene projects one point and draws a flat quad at it.
    void Frame(tdstViewport& stView)
    {
        m_st.Affichage3D(&stView, this, &TesselRestart::Scene, nullptr, nullptr, nullptr, nullptr);
    }
    static void Scene(void* p_v)
    {
        auto* p_this = static_cast<TesselRestart*>(p_v);
        static const tdstVertex3D k_a_st[4] = {
            {-65536, -65536, 20 * 65536}, {-65536, 65536, 20 * 65536}, {65536, 65536, 20 * 65536},
            {65536, -65536, 20 * 65536}};
        tdstProjectionParams stParams{};
        stParams.lCount = 4;
        stParams.p_stVertices = k_a_st;
        stParams.stRowX = {65536, 0, 0};
        stParams.stRowY = {0, 65536, 0};
        stParams.stRowZ = {0, 0, 65536};
        stParams.lFlags = 7;
        p_this->m_st.ComputeProjections(stParams);
        tdstQuadrilatere stQuad{};
        stQuad.stNormal = {0, 0, -65536};
        stQuad.ulFlags = 1 | (1u << 3) | (1u << 16);
        stQuad.ulMapping = 0xC0C0C0;
        stQuad.a_uwVertex[0] = 0, stQuad.a_uwVertex[1] = 1, stQuad.a_uwVertex[2] = 2, stQuad.a_uwVertex[3] = 3;
        stQuad.wNextFace = -1;
        const tdstVertexColor a_stColors[4] = {};
        tdstDisplayObject stObject{};
        stObject.lVertexCount = 4;
        stObject.lQuadCount = 1;
        stObject.p_stVertices = k_a_st;
        stObject.p_stNormals = k_a_st;
        stObject.p_stQuads = &stQuad;
        stObject.lChromeTexture = stObject.lEnvTexture = -1;
        p_this->m_st.DisplayQuadrilateres(&stObject, a_stColors);
    }

    static bool LoadedInProcess()
    {
        void* p_v = dlopen(fn_FalconLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (p_v) dlclose(p_v);
        return p_v != nullptr;
    }

    std::deque<TextureSet> m_a_stSets;
};

TEST_F(TesselRestart, InitAfterShutdownEqualsFirstInit)
{
    const tdstSession stFirst = Session();
    ASSERT_FALSE(stFirst.a_uwPicture.empty());
    ASSERT_GE(stFirst.lSlot, 0);
    EXPECT_EQ(stFirst.stPyramidBeforeFrame, (tdstVector3D{0, 0, 0}));
    EXPECT_EQ(m_st.ShutDown3DEngine(), 1);
    // Every texture the game's allocator gave is back; the lock is gone.
    EXPECT_TRUE(s_setLive.empty());
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "SEMDLL"), nullptr);

    // Again in the same library.
    const tdstSession stAgain = Session();
    EXPECT_EQ(stAgain.a_szCalls, stFirst.a_szCalls);
    EXPECT_TRUE(stAgain == stFirst);
    EXPECT_EQ(m_st.ShutDown3DEngine(), 1);

    // Unloaded for good, then loaded afresh.
    ASSERT_TRUE(FreeLibrary(m_hModule));
    m_hModule = nullptr;
    m_st = {};
    EXPECT_FALSE(LoadedInProcess()) << "FreeLibrary left TesselFalcon.dll in the process";
    Load();
    ASSERT_NE(m_st.Init3DEngine, nullptr);
    const tdstSession stReloaded = Session();
    EXPECT_EQ(stReloaded.a_szCalls, stFirst.a_szCalls);
    EXPECT_TRUE(stReloaded == stFirst);
}

} // namespace
