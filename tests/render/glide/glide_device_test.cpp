// The Glide 3 renderer's device on its core, where a fatal error returns to
// the caller: what Init3DEngine gives up on.
#include "falcon_core_fixture.h"

namespace {

using FalconDevice = FalconCoreTest;

TEST_F(FalconDevice, DeviceFailuresAreFatalAndInitGivesUp)
{
    struct Case {
        const char* szName;
        void (*pfnBreak)(tdstSwGlideBoard&);
    };
    const Case k_aCases[] = {
        {"no board", [](tdstSwGlideBoard& b) { b.lBoardCount = 0; }},
        {"window refused", [](tdstSwGlideBoard& b) { b.bFailWinOpen = true; }},
        {"texture units unknown", [](tdstSwGlideBoard& b) { b.bFailTmuQuery = true; }},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        m_st.ShutDown3DEngine();
        s_a_szFatal.clear();
        tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
        c.pfnBreak(b);
        fn_vSwGlideSetBoard(b);
        EXPECT_EQ(m_st.Init3DEngine(nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
        ASSERT_EQ(s_a_szFatal.size(), 1u);
        EXPECT_EQ(s_a_szFatal[0], "A error occur when trying to initialize the 3Dfx graphic card.");
    }
}

} // namespace
