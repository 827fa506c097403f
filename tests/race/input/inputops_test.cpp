// The input layer's binding of the wrapper library and its operations.
#include "input_fixture.h"

#include "dinput_internal.h"

#include "tempdir.h"

#include <cstring>

namespace {

using InputOps = InputTest;

// The buffer starts zeroed, so a failed lookup yields an empty string, in which no wrapper name is
// found.
std::string fn_szModuleName(HMODULE h)
{
    char a_cName[MAX_PATH] = {};
    GetModuleFileNameA(h, a_cName, sizeof a_cName);
    return a_cName;
}

TEST_F(InputOps, VersionFiveProbeBindsTheVersionFiveWrapperWithForceFeedback)
{
    // Init gives 0 for success and 1 for failure or refusal. The default host facts are enough for
    // the version-5 path, so nothing is set up before it.
    ASSERT_EQ(g_stInputOps.p_fn_lInit(), 0);
    EXPECT_NE(fn_szModuleName(g_stInputLayer.hWrapper).find("Padlink5.dll"), std::string::npos);
// Applied to each name in the entry lists, it adds one check per function pointer. The return type
// and parameters come with the list but are not used. The next test uses it again for the base
// list and then undefines it.
#define DM_EXPECT_BOUND(name, tdRet, params) EXPECT_NE(g_stDInputEntries.name, nullptr) << #name;
    DM_DINPUT_BASE_ENTRIES(DM_EXPECT_BOUND)
    DM_DINPUT_FF_ENTRIES(DM_EXPECT_BOUND)
    for (void* p_v : g_stDInputEntries.a_p_vFFKind2)
        EXPECT_EQ(p_v, nullptr);
    EXPECT_NE(g_stInputLayer.p_stKeyboard, nullptr);
    EXPECT_NE(g_stInputLayer.p_stMouse, nullptr);
    EXPECT_EQ(g_stInputLayer.ulNbJoysticks, 0u);
    for (const tdstGCDPlayer& stPlayer : g_a_stGCDPlayers)
        ASSERT_NE(stPlayer.p_stActions, nullptr);
    EXPECT_EQ(fn_stAction(6).ulActionBit, 0x2u);
    // The probe's interface is released at once.
    EXPECT_EQ(w32::fn_lLiveDirectInputObjects(), 0);
}

TEST_F(InputOps, FailedVersionFiveProbeFallsBackToTheVersionThreeWrapper)
{
    // With version 3 as the highest on offer, the first probe fails and the other wrapper is
    // taken. Its force feedback entries stay null while the base entries are bound, so a null
    // entry is a normal state after a successful Init.
    fn_vOfferDirectInput(DIRECTINPUT_VERSION_3);
    ASSERT_EQ(g_stInputOps.p_fn_lInit(), 0);
    EXPECT_NE(fn_szModuleName(g_stInputLayer.hWrapper).find("Padlink3.dll"), std::string::npos);
    DM_DINPUT_BASE_ENTRIES(DM_EXPECT_BOUND)
#undef DM_EXPECT_BOUND
#define DM_EXPECT_UNBOUND(name, tdRet, params) EXPECT_EQ(g_stDInputEntries.name, nullptr) << #name;
    DM_DINPUT_FF_ENTRIES(DM_EXPECT_UNBOUND)
#undef DM_EXPECT_UNBOUND
    EXPECT_NE(g_stInputLayer.p_stKeyboard, nullptr);
}

TEST_F(InputOps, NoDirectInputFailsWithoutText)
{
    // Zero makes both probes fail, so no library load is attempted that could leave a system text
    // behind. The caller must go by the return value, as the error text is empty.
    fn_vOfferDirectInput(0);
    EXPECT_EQ(g_stInputOps.p_fn_lInit(), 1);
    EXPECT_EQ(g_stInputLayer.hWrapper, nullptr);
    EXPECT_STREQ(fn_szInputErrorText(), "");
    // Initialised, if unsuccessfully: a second Init is refused.
    EXPECT_EQ(g_stInputOps.p_fn_lInit(), 1);
}

TEST_F(InputOps, MissingWrapperEndsEngineStartWithTheSystemText)
{
    FixtureTree stTree;
    // The host still offers its default version, so the probe succeeds and it is the loading of
    // the library that fails. That is what separates this case from the fallback above.
    stTree.remove("KVX/DLL/Padlink5.dll");
    ASSERT_EQ(chdir(stTree.root().c_str()), 0);
    // Goes through the engine's start instead of calling Init directly, because it is this path
    // that turns a failed Init into a call of the fatal handler.
    fn_vSetDefaultControls();
    ASSERT_TRUE(s_bFatal);
    EXPECT_FALSE(s_szFatal.empty());
    EXPECT_EQ(s_szFatal, fn_szInputErrorText());
    EXPECT_EQ(g_stInputLayer.hWrapper, nullptr);
    // The version-5 wrapper missing is no reason to take the version-3 one.
    EXPECT_EQ(g_stDInputEntries.DINPUT_Init, nullptr);
}

TEST_F(InputOps, InitTwiceKeepsTheDevicesAndShutdownThenInitDoesNotReload)
{
    ASSERT_EQ(g_stInputOps.p_fn_lInit(), 0);
    // Both pointers are kept to show that the second Init returns 1 before it creates anything.
    // Fresh devices or action tables would leave earlier holders of these pointers with stale
    // ones.
    tdstDInputDevice* p_stKeyboard = g_stInputLayer.p_stKeyboard;
    tdstControlAction* p_stActions = g_a_stGCDPlayers[0].p_stActions;
    EXPECT_EQ(g_stInputOps.p_fn_lInit(), 1);
    EXPECT_EQ(g_stInputLayer.p_stKeyboard, p_stKeyboard);
    EXPECT_EQ(g_a_stGCDPlayers[0].p_stActions, p_stActions);

    const HMODULE hWrapper = g_stInputLayer.hWrapper;
    // Set by hand so that Shutdown has something to clear; PlayEffect refuses while it is 1.
    g_a_stGCDPlayers[0].lFFActive = 1;
    EXPECT_EQ(g_stInputOps.p_fn_lShutdown(), 0);
    EXPECT_EQ(g_stInputLayer.p_stKeyboard, nullptr);
    EXPECT_EQ(g_stInputLayer.p_stMouse, nullptr);
    EXPECT_EQ(g_a_stGCDPlayers[0].p_stActions, nullptr);
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFActive, 0);
    EXPECT_EQ(g_stInputOps.p_fn_lReset(), 0);

    // From a folder without the wrapper: only the loaded one can serve.
    TempDir stEmpty;
    // The wrapper is found relative to the working directory, so a fresh load would fail here.
    // Success with the same handle shows that Shutdown releases the devices and action tables but
    // keeps the library.
    ASSERT_EQ(chdir(stEmpty.path().c_str()), 0);
    ASSERT_EQ(g_stInputOps.p_fn_lInit(), 0);
    EXPECT_EQ(g_stInputLayer.hWrapper, hWrapper);
    EXPECT_NE(g_stInputLayer.p_stKeyboard, nullptr);
    EXPECT_NE(g_a_stGCDPlayers[0].p_stActions, nullptr);
}

// Starts each test with two joysticks known to the layer. They must be attached before Init, which
// lists them in the order of attachment: index 0 is the wheel, index 1 the plain stick.
class InputForceFeedback : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        fn_lAttach(2, 4, 3, true, true);  // wheel with force feedback
        fn_lAttach(2, 4, 1, true, false); // plain joystick
        ASSERT_EQ(g_stInputOps.p_fn_lInit(), 0);
        ASSERT_EQ(g_stInputLayer.ulNbJoysticks, 2u);
        m_p_stWheel = fn_p_stJoystick(0);
        m_p_stPlain = fn_p_stJoystick(1);
    }
    tdstDInputDeviceInfo& wheel() { return *m_p_stWheel->p_stInfo; }
    tdstDInputDevice* m_p_stWheel = nullptr;
    tdstDInputDevice* m_p_stPlain = nullptr;
};

TEST_F(InputForceFeedback, PlayEffectSetsUpTheEffectForTheControlPlayer)
{
    EXPECT_EQ(wheel().lFFLoaded, 0); // Init set up nothing
    // With 2 as the last argument the call reports success but does nothing: no effect is set up
    // and the first player's strength stays 0. A return of 0 is therefore no proof that an effect
    // was loaded.
    EXPECT_EQ(g_stInputOps.p_fn_lPlayEffect(m_p_stWheel, 70, 2), 0);
    EXPECT_EQ(wheel().lEffectsSetUp, 0);
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFStrength, 0);

    ASSERT_EQ(g_stInputOps.p_fn_lPlayEffect(m_p_stWheel, 70, 0), 0);
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFStrength, 70);
    EXPECT_EQ(wheel().lFFLoaded, 1);
    EXPECT_EQ(wheel().p_stEffectPlayer, &g_a_stGCDPlayers[0]);

    // A loaded effect is stopped first, then set up again.
    ASSERT_EQ(g_stInputOps.p_fn_lPlayEffect(m_p_stWheel, 40, 0), 0);
    // The count went up once for strength 70 and once for 40, so a new strength means a full new
    // set-up and not a change to the loaded effect.
    EXPECT_EQ(wheel().lEffectsSetUp, 2);
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFStrength, 40);

    // While the player's effect is active the call is refused before the strength is stored, so 40
    // stays and 10 is dropped.
    g_a_stGCDPlayers[0].lFFActive = 1;
    EXPECT_EQ(g_stInputOps.p_fn_lPlayEffect(m_p_stWheel, 10, 0), 1);
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFStrength, 40);
    // Here the device is the reason for refusal: the first has no force feedback and the second is
    // the keyboard.
    EXPECT_EQ(g_stInputOps.p_fn_lPlayEffect(m_p_stPlain, 10, 1), 1);
    EXPECT_EQ(g_stInputOps.p_fn_lPlayEffect(g_stInputLayer.p_stKeyboard, 10, 1), 1);
}

TEST_F(InputForceFeedback, StopEffectRefusalRefusesPlayEffect)
{
    ASSERT_EQ(g_stInputOps.p_fn_lPlayEffect(m_p_stWheel, 70, 0), 0);
    // A loaded effect of another kind cannot be stopped here.
    wheel().lFFKind = 2;
    // PlayEffect has to stop a loaded effect before it sets up another, so a refused stop refuses
    // the play too. The strength is stored only after that point and stays at 70.
    EXPECT_EQ(g_stInputOps.p_fn_lStopEffect(m_p_stWheel), 1);
    EXPECT_EQ(g_stInputOps.p_fn_lPlayEffect(m_p_stWheel, 20, 0), 1);
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFStrength, 70);
    wheel().lFFKind = 1;
    EXPECT_EQ(g_stInputOps.p_fn_lStopEffect(m_p_stWheel), 0);
    EXPECT_EQ(wheel().lFFLoaded, 0);
    EXPECT_EQ(g_stInputOps.p_fn_lStopEffect(m_p_stWheel), 1); // nothing loaded
}

// Loaded and running are separate states. Stopping all clears the running mark but leaves the
// effect loaded, and the joystick without force feedback is passed over without making either call
// fail.
TEST_F(InputForceFeedback, StartAndStopAllFollowTheRunningState)
{
    ASSERT_EQ(g_stInputOps.p_fn_lPlayEffect(m_p_stWheel, 70, 0), 0);
    EXPECT_EQ(g_stInputOps.p_fn_lStartAllFF(), 0);
    EXPECT_EQ(wheel().lFFRunning, 1);
    EXPECT_EQ(g_stInputOps.p_fn_lStopAllFF(), 0);
    EXPECT_EQ(wheel().lFFRunning, 0);
    EXPECT_EQ(wheel().lFFLoaded, 1);
    EXPECT_EQ(m_p_stPlain->p_stInfo->lFFRunning, 0);
}

TEST_F(InputForceFeedback, RedetectFindsANewJoystick)
{
    fn_lAttach(3, 2);
    // Attaching to the host changes nothing in the layer until a redetect is asked for. The
    // redetect keeps the device records it already has, so pointers held to them stay valid, and
    // adds the new one at the end.
    EXPECT_EQ(g_stInputLayer.ulNbJoysticks, 2u);
    ASSERT_EQ(g_stInputOps.p_fn_lRedetectJoysticks(), 0);
    ASSERT_EQ(g_stInputLayer.ulNbJoysticks, 3u);
    EXPECT_EQ(fn_p_stJoystick(0), m_p_stWheel);
    EXPECT_EQ(fn_p_stJoystick(2)->lNbAxes, 3);
}

} // namespace
