// The recording renderer itself: every export bound, copies of what the
// game passed, the callbacks' order, texture answers from the test's table.
#include "recorder_fixture.h"
#include "renderer_slots.h"

#include <cstddef>
#include <cstring>

namespace {

// One colour for each of the test object's three vertices; the display call passes no separate
// count.
tdstVertexColor s_a_stColours[3];

// A slot must be filled exactly when it has a name, so an unnamed slot holding a pointer fails
// just as a named empty one does.
TEST_F(RecorderTest, EveryRendererSlotIsBoundAndItsNameIsNoRendererName)
{
    for (int lSlot = 0; lSlot < k_lRendererSlotCount; ++lSlot)
        EXPECT_EQ(fn_p_vGet3DEngineSlot(lSlot) != nullptr, fn_sz3DEngineSlotName(lSlot)[0] != '\0') << lSlot;
    std::string szFile = std::filesystem::path(fn_szRecordingRendererPath()).filename().string();
    for (char& c : szFile) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Tests the start of the lower-cased name: rfind from position 0 can match nowhere else.
    EXPECT_NE(szFile.rfind("tessel", 0), 0u);
}

// The recorder must copy everything the call points to, because the game reuses its buffers. The
// test overwrites each of them after the call and expects the old values in the log.
TEST_F(RecorderTest, DisplayCallKeepsCopiesOfTheObjectItsFacesMappingAndColours)
{
    tdstVertex3D a_stVertices[3] = {{0, 0, 0}, {FIX_ONE, 0, 0}, {0, FIX_ONE, 0}};
    // Sized for three corners, shorter than the full record, so copying a whole tdstFaceUV from
    // here would read past the end.
    alignas(tdstFaceUV) uint8_t a_ucUV[fn_ulFaceUVSize(3)] = {};
    tdstFaceUV* p_stUV = reinterpret_cast<tdstFaceUV*>(a_ucUV);
    p_stUV->lTextureSlot = 12;
    // A triangle's mapping ends after its third pair: written by place, as
    // the record's own fourth pair is not there.
    const float fV = 0.75f;
    std::memcpy(a_ucUV + offsetof(tdstFaceUV, a_fUV[2][1]), &fV, sizeof fV);
    tdstTriangle a_stTriangles[2] = {};
    a_stTriangles[0].ulFlags = 4 | 8;
    a_stTriangles[0].ulMapping = reinterpret_cast<uintptr_t>(p_stUV);
    a_stTriangles[0].a_uwVertex[2] = 2;
    a_stTriangles[1].ulFlags = 1 | 8;
    // The same field holds either an address or a colour, and the face's flags tell which.
    // Following this value as a pointer would read stray memory.
    a_stTriangles[1].ulMapping = 0x00FF0000;   // a flat colour, not a mapping
    tdstDisplayObject stObject{};
    stObject.lVertexCount = 3;
    stObject.lTriangleCount = 2;
    stObject.p_stVertices = a_stVertices;
    stObject.p_stTriangles = a_stTriangles;
    s_a_stColours[1] = {1023, 5, 6};
    fn_xCall3DEngine(g_st3DEngineDll.DisplayTriangles, &stObject, s_a_stColours);
    // The game reuses its buffers at once.
    a_stVertices[1].x = 99;
    a_stTriangles[0].a_uwVertex[2] = 0;
    p_stUV->lTextureSlot = 0;
    s_a_stColours[1].lRed = 0;

    const auto a_p = Named("DisplayTriangles");
    ASSERT_EQ(a_p.size(), 1u);
    const tdstRecordedCall& st = *a_p[0];
    // The call was made directly, not from within a frame's callback.
    EXPECT_EQ(st.ePhase, E_PHASE_OUTSIDE);
    ASSERT_EQ(st.a_stVertices.size(), 3u);
    EXPECT_EQ(st.a_stVertices[1].x, FIX_ONE);
    ASSERT_EQ(st.a_stTriangles.size(), 2u);
    EXPECT_EQ(st.a_stTriangles[0].a_uwVertex[2], 2);
    ASSERT_EQ(st.a_stFaceUV.size(), 2u);
    EXPECT_EQ(st.a_stFaceUV[0].lTextureSlot, 12);
    EXPECT_EQ(st.a_stFaceUV[0].a_fUV[2][1], 0.75f);
    // The mapping list keeps one entry per triangle, with -1 for a face that has none, so indexes
    // match.
    EXPECT_EQ(st.a_stFaceUV[1].lTextureSlot, -1);
    ASSERT_EQ(st.a_stColours.size(), 3u);
    EXPECT_EQ(st.a_stColours[1].lRed, 1023);
}

const tdstCameraFrame* s_p_stSeenContext = nullptr;
// Each callback leaves its own number in the log through the fog call, so the order of entries
// shows the order of running. This one also notes the context it was given.
void fn_vBackground(void* p_v)
{
    s_p_stSeenContext = static_cast<const tdstCameraFrame*>(p_v);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, 1);
}
void fn_vScene(void*) { fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, 2); }
void fn_vObjects(void*) { fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, 3); }
void fn_v2D() { fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, 4); }
void fn_vOverlay(void*) { fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, 5); }

// The callbacks are passed as scene, background, objects, overlay, 2D but run as background,
// scene, objects, 2D, overlay. Their numbers follow the running order, so the log must read 1 to
// 5.
TEST_F(RecorderTest, FrameRunsTheCallbacksInTheRenderersOrder)
{
    tdstViewport stView{};
    stView.lFieldOfView = 110000;
    stView.lRight = 639;
    stView.lBottom = 479;
    stView.lNear = FIX_ONE;
    stView.lFar = 100 * FIX_ONE;
    tdstCameraFrame stFrame{};
    stFrame.stPosition = {1, 2, 3};
    fn_xCall3DEngine(g_st3DEngineDll.Affichage3D, &stView, static_cast<void*>(&stFrame), &fn_vScene, &fn_vBackground,
                     &fn_vObjects, &fn_vOverlay, &fn_v2D);
    const auto a_p = Named("fn_vEnableFog");
    ASSERT_EQ(a_p.size(), 5u);
    const eRecordedPhase a_ePhases[] = {E_PHASE_BACKGROUND, E_PHASE_SCENE, E_PHASE_OBJECTS, E_PHASE_2D,
                                        E_PHASE_OVERLAY};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a_p[i]->a_lInts[0], int64_t(i + 1));
        EXPECT_EQ(a_p[i]->ePhase, a_ePhases[i]);
    }
    EXPECT_EQ(s_p_stSeenContext, &stFrame);
    // The frame call is logged before its callbacks run, so it comes first, with its own copies of
    // camera and viewport.
    const tdstRecordedCall& stCall = Calls().front();
    EXPECT_EQ(stCall.szName, "Affichage3D");
    ASSERT_TRUE(stCall.stFrame && stCall.stViewport);
    EXPECT_EQ(stCall.stFrame->stPosition.z, 3);
    EXPECT_EQ(stCall.stViewport->lRight, 639);
}

// Look-ups ignore case in both the set and the texture name; the set still counts, as "road" is 4
// by day and 9 by night.
TEST_F(RecorderTest, TextureLookUpsComeFromTheTestsTable)
{
    Textures({{"day", "Road", 4}, {"night", "road", 9}});
    EXPECT_EQ(fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, "DAY", "road"), 4);
    EXPECT_EQ(fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, "night", "ROAD"), 9);
    EXPECT_EQ(fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, "day", "grass"), -1);
    const tdstTextureDescriptor* p_st = fn_xCall3DEngine(g_st3DEngineDll.IdTexture2AttrMapDll, 9);
    ASSERT_NE(p_st, nullptr);
    EXPECT_STREQ(p_st->szName, "road");
    // An unknown slot gives null, as an unknown name gives -1.
    EXPECT_EQ(fn_xCall3DEngine(g_st3DEngineDll.IdTexture2AttrMapDll, 5), nullptr);
    const auto a_p = Named("Material2IdTextureDll");
    ASSERT_EQ(a_p.size(), 3u);
    // Failed look-ups are logged as well, with the texts the caller passed.
    EXPECT_EQ(a_p[2]->a_szTexts, (std::vector<std::string>{"day", "grass"}));
}

} // namespace
