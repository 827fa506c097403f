// DirectInput as the game probes it: by version, through the built-in
// DINPUT.DLL.
#include "dinput_internal.h"
#include "host_backend.h"
#include "win32.h"
#include "win32_dinput.h"

#include <gtest/gtest.h>

namespace {

class DirectInput : public ::testing::Test {
protected:
    void TearDown() override { DM_ShutdownUser(); }
};

TEST_F(DirectInput, AnswersVersionsUpToTheHighestOffered)
{
    struct Case {
        DWORD ulHighest;
        DWORD ulAsked;
        HRESULT hExpected;
    };
    // A version above the highest offered is too new for the library, one below 0x300 counts as a
    // beta. A highest of 0 offers nothing, so even 0x300 is refused.
    constexpr Case k_a_stCases[] = {
        {0x500, 0x500, DI_OK},
        {0x500, 0x300, DI_OK},
        {0x500, 0x700, DIERR_OLDDIRECTINPUT},
        {0x500, 0x200, DIERR_BETADIRECTINPUTVERSION},
        {0x300, 0x500, DIERR_OLDDIRECTINPUT},
        {0x300, 0x300, DI_OK},
        {0, 0x300, DIERR_OLDDIRECTINPUT},
    };
    // Only its address is used, as a leftover non-null pointer that must not be called through.
    static int s_iStale;
    for (const Case& c : k_a_stCases) {
        // Starts from the defaults, so the cases differ in the DirectInput version alone.
        w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
        stFacts.ulDirectInputVersion = c.ulHighest;
        w32::fn_vSetHostFacts(stFacts);
        LPDIRECTINPUTA p_stDI = reinterpret_cast<LPDIRECTINPUTA>(&s_iStale); // cleared on failure
        EXPECT_EQ(DirectInputCreateA(nullptr, c.ulAsked, &p_stDI, nullptr), c.hExpected)
            << std::hex << c.ulHighest << " " << c.ulAsked;
        EXPECT_EQ(p_stDI != nullptr, c.hExpected == DI_OK);
        if (p_stDI) {
            // The caller holds the only reference, so one Release ends the object.
            EXPECT_EQ(p_stDI->Release(), 0u);
        }
    }
    EXPECT_EQ(w32::fn_lLiveDirectInputObjects(), 0);
}

TEST_F(DirectInput, RefusesAggregationAndAMissingOutPointer)
{
    LPDIRECTINPUTA p_stDI = nullptr;
    // Any non-null outer object asks for aggregation; its type does not matter.
    int iOuter = 0;
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x500, &p_stDI, &iOuter), DIERR_NOAGGREGATION);
    EXPECT_EQ(p_stDI, nullptr);
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x500, nullptr, nullptr), DIERR_INVALIDPARAM);
}

TEST_F(DirectInput, LoadsAsTheSystemLibrary)
{
    HMODULE h = LoadLibraryA("DINPUT.DLL");
    ASSERT_NE(h, nullptr);
    // Case and a left-out extension make no difference. This is a second load of the same library,
    // hence the two FreeLibrary calls at the end.
    EXPECT_EQ(LoadLibraryA("dinput"), h);
    auto pfnCreate = reinterpret_cast<tdfn_hDirectInputCreateA>(
        reinterpret_cast<void*>(GetProcAddress(h, "DirectInputCreateA")));
    ASSERT_NE(pfnCreate, nullptr);
    LPDIRECTINPUTA p_stDI = nullptr;
    ASSERT_EQ(pfnCreate(GetModuleHandleA(nullptr), 0x500, &p_stDI, nullptr), DI_OK);
    // Creation gives the first reference, so the count goes 1, 2, 1, 0.
    EXPECT_EQ(p_stDI->AddRef(), 2u);
    EXPECT_EQ(p_stDI->Release(), 1u);
    EXPECT_EQ(p_stDI->Release(), 0u);
    FreeLibrary(h);
    FreeLibrary(h);
}

} // namespace
