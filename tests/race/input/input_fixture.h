// tests/race/input/input_fixture.h — the input layer installed on the
// staged wrapper libraries, with the host's input state to drive them.
#pragma once
#include "controls.h"
#include "dinput_host.h"
#include "fixture_tree.h"
#include "host_backend.h"
#include "inputops.h"
#include "menujoykeys.h"
#include "win32.h"
#include "win32_dinput.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// Runs the input layer against a host whose state the tests set. SetUp resets the shared state,
// moves into the staged game folder and installs the operations, but leaves Init to the test,
// which can first choose a DirectInput version or attach joysticks. The layer's state is global,
// so TearDown resets it again and goes back to the old folder.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vResetAll();
        s_szFatal.clear();
        s_bFatal = false;
        // The handler captures nothing, which is why the flag and the text are static. It returns,
        // so the code that reported the error runs on.
        fn_vSetInputFatalHandler([](const char* szText) {
            s_bFatal = true;
            s_szFatal = szText;
        });
        ASSERT_NE(getcwd(m_a_cOldDir, sizeof m_a_cOldDir), nullptr);
        ASSERT_EQ(chdir(fn_GetStagedGameDir().c_str()), 0);
        fn_vInstallInputOps(nullptr);
    }
    void TearDown() override
    {
        fn_vResetAll();
        EXPECT_EQ(chdir(m_a_cOldDir), 0);
    }
    static void fn_vResetAll()
    {
        fn_vInitInputLayer();
        DM_ShutdownModules();
        DM_ShutdownUser();
        w32::fn_vUseRealClock();
    }
    // The highest DirectInput version the host offers (0: none).
    static void fn_vOfferDirectInput(DWORD ulHighest)
    {
        // Starts from the default facts, so only the DirectInput version differs. Call it before
        // Init, which does the probing.
        w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
        stFacts.ulDirectInputVersion = ulHighest;
        w32::fn_vSetHostFacts(stFacts);
    }
    static int fn_lAttach(int lNbAxes, int lNbButtons, int lCategory = 1, bool bAnalog = true, bool bFF = false)
    {
        w32::tdstHostJoystickDesc stDesc;
        stDesc.lNbAxes = lNbAxes;
        stDesc.lNbButtons = lNbButtons;
        stDesc.lCategory = lCategory;
        stDesc.bAnalogAxes = bAnalog;
        stDesc.bForceFeedback = bFF;
        return w32::fn_lHostAttachJoystick(stDesc);
    }
    static tdstDInputDevice* fn_p_stJoystick(uint32_t ulIndex)
    {
        return ulIndex < g_stInputLayer.ulNbJoysticks ? g_stInputLayer.a_p_stJoysticks[ulIndex] : nullptr;
    }
    static tdstControlAction& fn_stAction(int lAction, int lPlayer = 0)
    {
        // Usable only between Init and Shutdown, since Shutdown leaves p_stActions null. Neither
        // index is checked.
        return g_a_stGCDPlayers[lPlayer].p_stActions[lAction];
    }
    // The DirectInput code of the key bound to an action, or -1.
    static int fn_lBoundKey(int lAction)
    {
        // The key is looked up before the flag is tested, so -1 can mean either that the bound
        // flag is clear or that the key object has no key state.
        const tdstDInputKeyState* p_stKey = fn_p_stKeyState(fn_stAction(lAction).p_stKeyObj);
        return (fn_stAction(lAction).ulFlags & k_ulActionKeyBound) && p_stKey ? p_stKey->lScanCode : -1;
    }
    static uint32_t fn_ulReadActions()
    {
        g_stInputOps.p_fn_lReadAll();
        return fn_ulGetActiveActions(&g_a_stGCDPlayers[0]);
    }

    static inline bool s_bFatal = false;
    static inline std::string s_szFatal;
    char m_a_cOldDir[PATH_MAX];
};
