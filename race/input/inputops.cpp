// race/input/inputops.cpp — the input layer over the input wrapper library.
#include "inputops.h"
#include "input_internal.h"
#include "controls.h"
#include "win32_dinput.h"
#include "win32_module.h"

// Picks the build of the input wrapper library that suits the DirectInput version the system
// accepts, binds its exports into g_stDInputEntries and offers its work through the table
// g_stInputOps. fn_vInstallInputOps has to run first: it fills the table and marks the layer as
// not initialised, which Init requires. Init then loads and binds the wrapper, fetches the device
// pointers into g_stInputLayer and sets up force feedback, and the read and effect operations work
// on what it left there. Shutdown forgets the devices but keeps the library loaded, so a later
// Init goes straight to DINPUT_Init.
tdstInputOps g_stInputOps;
tdstDInputEntries g_stDInputEntries;
tdstInputLayer g_stInputLayer;

namespace {

// True once every entry the loaded wrapper must have was found, so a
// library that failed its binding is never called through empty slots.
bool s_bWrapperBound = false;

// FormatMessageA allocated the text, so it has to go back through LocalFree. The pointer is nulled
// so that a second call finds nothing to free.
void fn_vReleaseErrorText()
{
    if (g_stInputLayer.szErrorText)
        LocalFree(g_stInputLayer.szErrorText);
    g_stInputLayer.szErrorText = nullptr;
}

void fn_vStoreSystemErrorText(DWORD ulError)
{
    char* szText = nullptr;
    // With ALLOCATE_BUFFER the call takes the address of szText and puts its own buffer there.
    // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are passed. If
    // it fails, szText stays null and fn_szInputErrorText answers "".
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, ulError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&szText),
                   0, nullptr);
    fn_vReleaseErrorText();
    g_stInputLayer.szErrorText = szText;
}

// Skips empty slots and devices without an info record, so the visitors can take plain references
// and need no null checks of their own.
template <typename tdfnVisit>
void fn_vForEachJoystick(tdfnVisit fnVisit)
{
    if (!g_stInputLayer.a_p_stJoysticks)
        return;
    for (uint32_t i = 0; i < g_stInputLayer.ulNbJoysticks; ++i)
        if (tdstDInputDevice* p_stJoy = g_stInputLayer.a_p_stJoysticks[i]; p_stJoy && p_stJoy->p_stInfo)
            fnVisit(*p_stJoy, *p_stJoy->p_stInfo);
}

// Effects of kind-1 joysticks that are running are reset.
void fn_vResetRunningFF()
{
    fn_vForEachJoystick([](tdstDInputDevice& stJoy, tdstDInputDeviceInfo& stInfo) {
        if (stInfo.lFFSupported && stInfo.lFFRunning && stInfo.lFFKind == 1 && g_stDInputEntries.DINPUT_ResetFF)
            g_stDInputEntries.DINPUT_ResetFF(&stJoy);
    });
}

// Every joystick with force feedback: set up with no effect, reset when
// nothing was set up.
void fn_vSetUpAllFF()
{
    if (!g_stDInputEntries.DINPUT_InitFF || !g_stDInputEntries.DINPUT_ResetFF)
        return;
    // A null player record asks InitFF for a set-up without an effect; fn_lInputPlayEffect later
    // passes a real one.
    fn_vForEachJoystick([](tdstDInputDevice& stJoy, tdstDInputDeviceInfo& stInfo) {
        if (stInfo.lFFSupported && g_stDInputEntries.DINPUT_InitFF(&stJoy, nullptr) == 0)
            g_stDInputEntries.DINPUT_ResetFF(&stJoy);
    });
}

// A missing export does not stop the binding: the remaining slots are still filled and only the
// result turns false. Filled slots therefore do not prove a complete wrapper; s_bWrapperBound
// does.
bool fn_bBindBaseEntries(HMODULE hModule)
{
    bool bAll = true;
// One name yields the slot, its function pointer type and the export string, so the three cannot
// drift apart. The macro stays defined for fn_bBindFFEntries, which undefines it.
#define DM_BIND(name, tdRet, params)                                                      \
    g_stDInputEntries.name = reinterpret_cast<tdfn_##name>(GetProcAddress(hModule, #name)); \
    bAll = bAll && g_stDInputEntries.name;
    DM_DINPUT_BASE_ENTRIES(DM_BIND)
    return bAll;
}

bool fn_bBindFFEntries(HMODULE hModule)
{
    bool bAll = true;
    DM_DINPUT_FF_ENTRIES(DM_BIND)
#undef DM_BIND
    return bAll;
}

// Only the answer matters here: the interface is released at once, and the wrapper does its own
// initialisation.
bool fn_bProbeDirectInput(DWORD ulVersion)
{
    LPDIRECTINPUTA p_stDirectInput = nullptr;
    if (DirectInputCreateA(GetModuleHandleA(nullptr), ulVersion, &p_stDirectInput, nullptr) != DI_OK)
        return false;
    if (p_stDirectInput)
        p_stDirectInput->Release();
    return true;
}

// Loads and binds one build of the wrapper; 0 on success, 1 on failure.
LONG fn_lLoadWrapper(const char* szPath, bool bForceFeedback)
{
    HMODULE hModule = LoadLibraryA(szPath);
    if (!hModule) {
        fn_vStoreSystemErrorText(GetLastError());
        return 1;
    }
    // Stored before binding, so a library with missing entries stays on record. The next Init then
    // sees hWrapper set and s_bWrapperBound false, and answers 1 without loading it again.
    g_stInputLayer.hWrapper = hModule;
    if (!fn_bBindBaseEntries(hModule))
        return 1;
    if (bForceFeedback && !fn_bBindFFEntries(hModule))
        return 1;
    s_bWrapperBound = true;
    return 0;
}

// Steps after the wrapper answered its Init: the devices.
LONG fn_lFetchDevices(LONG lInitResult)
{
    if (lInitResult != 0)
        return 1;
    tdstDInputEntries& st = g_stDInputEntries;
    bool bFailed = st.DINPUT_GetKeyboardDev(&g_stInputLayer.p_stKeyboard) < 0;
    // The mouse call stands left of the || so that it runs even when the keyboard was refused.
    // Either refusal fails Init, whereas a refused joystick list only leaves the game without
    // joysticks.
    bFailed = st.DINPUT_GetMouseDev(&g_stInputLayer.p_stMouse) < 0 || bFailed;
    if (st.DINPUT_GetJoysticksDev(&g_stInputLayer.ulNbJoysticks, &g_stInputLayer.a_p_stJoysticks) < 0) {
        // A refused list is no list, never one half filled.
        g_stInputLayer.ulNbJoysticks = 0;
        g_stInputLayer.a_p_stJoysticks = nullptr;
    }
    if (bFailed)
        return 1;
    fn_vSetUpAllFF();
    return 0;
}

LONG fn_lInitWrapper()
{
    if (g_stInputLayer.hWrapper) {
        if (!s_bWrapperBound)
            return 1;
        return fn_lFetchDevices(g_stDInputEntries.DINPUT_Init(g_stInputLayer.hMainWindow));
    }
    // The newer version is tried first. Once it is accepted, a failed load ends Init with 1; the
    // version 3 build, bound without force-feedback entries, is for systems that refuse version 5.
    if (fn_bProbeDirectInput(DIRECTINPUT_VERSION_5)) {
        if (fn_lLoadWrapper(DM_PADLINK5_PATH, true) != 0)
            return 1;
    } else if (fn_bProbeDirectInput(DIRECTINPUT_VERSION_3)) {
        if (fn_lLoadWrapper(DM_PADLINK3_PATH, false) != 0)
            return 1;
    } else {
        return 1;
    }
    return fn_lFetchDevices(g_stDInputEntries.DINPUT_Init(g_stInputLayer.hMainWindow));
}

LONG fn_lInputInit()
{
    // A second Init without a shutdown between is refused before it touches the players' action
    // tables.
    if (!g_stInputLayer.bNotInitialised)
        return 1;
    for (tdstGCDPlayer& stPlayer : g_a_stGCDPlayers) {
        stPlayer.lFFActive = 0;
        stPlayer.lFFStrength = 0;
        stPlayer.p_vFFEffect = nullptr;
        fn_bCreateActionTable(&stPlayer.p_stActions);
    }
    fn_vReleaseErrorText();
    const LONG lResult = fn_lInitWrapper();
    // Cleared even when the wrapper failed, so that shutdown still runs and releases the action
    // tables created above.
    g_stInputLayer.bNotInitialised = false;
    return lResult;
}

LONG fn_lInputShutdown()
{
    if (g_stInputLayer.bNotInitialised)
        return 0;
    fn_vReleaseErrorText();
    // Must come before the joystick list is dropped below, because the reset walks that list.
    fn_vResetRunningFF();
    g_stInputLayer.ulNbJoysticks = 0;
    g_stInputLayer.p_stKeyboard = nullptr;
    g_stInputLayer.p_stMouse = nullptr;
    g_stInputLayer.a_p_stJoysticks = nullptr;
    for (tdstGCDPlayer& stPlayer : g_a_stGCDPlayers) {
        stPlayer.lFFActive = 0;
        stPlayer.lFFStrength = 0;
        stPlayer.p_vFFEffect = nullptr;
        fn_vReleaseActionTable(&stPlayer.p_stActions);
    }
    if (g_stDInputEntries.DINPUT_Reset)
        g_stDInputEntries.DINPUT_Reset();
    g_stInputLayer.bNotInitialised = true;
    return 0;
}

LONG fn_lInputRedetectJoysticks()
{
    // Running effects are reset while the old device pointers are still in place; detection may
    // replace the list.
    fn_vResetRunningFF();
    tdstDInputEntries& st = g_stDInputEntries;
    if (st.DINPUT_DetectJoysticks) {
        if (st.DINPUT_DetectJoysticks() < 0)
            return 1;
        if (st.DINPUT_GetJoysticksDev(&g_stInputLayer.ulNbJoysticks, &g_stInputLayer.a_p_stJoysticks) < 0) {
            g_stInputLayer.ulNbJoysticks = 0;
            g_stInputLayer.a_p_stJoysticks = nullptr;
            return 1;
        }
    }
    fn_vSetUpAllFF();
    return 0;
}

LONG fn_lInputReadJoysticks()
{
    if (!g_stDInputEntries.DINPUT_ReadJoysticks)
        return 1;
    return g_stDInputEntries.DINPUT_ReadJoysticks() < 0 ? 1 : 0;
}

LONG fn_lInputReadKeyboard()
{
    if (g_stDInputEntries.DINPUT_ReadKeyboardState)
        g_stDInputEntries.DINPUT_ReadKeyboardState();
    return 0;
}

LONG fn_lInputReadMouse()
{
    if (g_stDInputEntries.DINPUT_ReadMouse)
        g_stDInputEntries.DINPUT_ReadMouse();
    return 0;
}

// The joystick read is skipped when none are listed, and single read failures are not passed on:
// the answer is 0 in either case.
LONG fn_lInputReadAll()
{
    fn_lInputReadKeyboard();
    if (g_stInputLayer.ulNbJoysticks != 0)
        fn_lInputReadJoysticks();
    fn_lInputReadMouse();
    return 0;
}

bool fn_bIsFFJoystick(const tdstDInputDevice* p_stJoystick)
{
    return p_stJoystick && p_stJoystick->lDeviceType == k_lDInputJoystick && p_stJoystick->p_stInfo &&
           p_stJoystick->p_stInfo->lFFSupported;
}

// Answers 0 only for a force-feedback joystick of kind 1 with an effect loaded;
// fn_lInputPlayEffect relies on this to decide whether it may replace the effect.
LONG fn_lInputStopEffect(tdstDInputDevice* p_stJoystick)
{
    if (!fn_bIsFFJoystick(p_stJoystick) || !p_stJoystick->p_stInfo->lFFLoaded)
        return 1;
    if (p_stJoystick->p_stInfo->lFFKind != 1)
        return 1;
    if (g_stDInputEntries.DINPUT_ResetFF)
        g_stDInputEntries.DINPUT_ResetFF(p_stJoystick);
    return 0;
}

LONG fn_lInputPlayEffect(tdstDInputDevice* p_stJoystick, LONG lStrength, LONG lControlPlayer)
{
    if (lControlPlayer < 0 || lControlPlayer >= k_lNbControlPlayers)
        return 0;
    tdstGCDPlayer& stPlayer = g_a_stGCDPlayers[lControlPlayer];
    if (stPlayer.lFFActive || !fn_bIsFFJoystick(p_stJoystick))
        return 1;
    // A loaded effect has to be stopped before a new one goes in. A device of another kind with an
    // effect loaded leaves here, before the strength is stored; with none loaded it leaves at the
    // kind test below, after it.
    if (p_stJoystick->p_stInfo->lFFLoaded && fn_lInputStopEffect(p_stJoystick) != 0)
        return 1;
    // Stored before InitFF, which is handed this player record.
    stPlayer.lFFStrength = lStrength;
    if (p_stJoystick->p_stInfo->lFFKind != 1)
        return 1;
    if (g_stDInputEntries.DINPUT_InitFF)
        g_stDInputEntries.DINPUT_InitFF(p_stJoystick, &stPlayer);
    return 0;
}

LONG fn_lInputStartAllFF()
{
    // Devices already running are passed over, as fn_lInputStopAllFF passes over those at rest.
    // lFFRunning is only read here, never set.
    fn_vForEachJoystick([](tdstDInputDevice& stJoy, tdstDInputDeviceInfo& stInfo) {
        if (stInfo.lFFSupported && !stInfo.lFFRunning && stInfo.lFFKind == 1 && g_stDInputEntries.DINPUT_StartFF)
            g_stDInputEntries.DINPUT_StartFF(&stJoy);
    });
    return 0;
}

LONG fn_lInputStopAllFF()
{
    fn_vForEachJoystick([](tdstDInputDevice& stJoy, tdstDInputDeviceInfo& stInfo) {
        if (stInfo.lFFSupported && stInfo.lFFRunning && stInfo.lFFKind == 1 && g_stDInputEntries.DINPUT_StopFF)
            g_stDInputEntries.DINPUT_StopFF(&stJoy);
    });
    return 0;
}

} // namespace

void fn_vInstallInputOps(HWND hMainWindow)
{
    g_stInputLayer = {};
    g_stInputLayer.hMainWindow = hMainWindow;
    g_stInputLayer.bNotInitialised = true;
    g_stDInputEntries = {};
    s_bWrapperBound = false;
    // Shutdown fills two slots, the second and the fourth. The order must match the fields of
    // tdstInputOps, since the list is positional.
    g_stInputOps = {fn_lInputInit,           fn_lInputShutdown,    fn_lInputRedetectJoysticks, fn_lInputShutdown,
                    fn_lInputReadAll,        fn_lInputReadJoysticks, fn_lInputReadKeyboard,    fn_lInputReadMouse,
                    fn_lInputPlayEffect,     fn_lInputStopEffect,  fn_lInputStartAllFF,        fn_lInputStopAllFF};
}

// The text stays the layer's: the next Init, shutdown, failed load or clear frees it, so a caller
// that needs it longer must copy it.
const char* fn_szInputErrorText()
{
    return g_stInputLayer.szErrorText ? g_stInputLayer.szErrorText : "";
}

void fn_vClearInputOps()
{
    fn_vReleaseErrorText();
    for (tdstGCDPlayer& stPlayer : g_a_stGCDPlayers)
        fn_vReleaseActionTable(&stPlayer.p_stActions);
    // Called while the slot is still bound; the entries are wiped just below.
    if (g_stDInputEntries.DINPUT_Reset)
        g_stDInputEntries.DINPUT_Reset();
    g_stInputLayer = {};
    g_stInputLayer.bNotInitialised = true;
    g_stDInputEntries = {};
    g_stInputOps = {};
    s_bWrapperBound = false;
}

// Leaves the operation table empty, so fn_vInstallInputOps has to follow before an operation can
// be called.
void fn_vInitInputLayer()
{
    fn_vClearInputOps();
    fn_vClearControls();
    fn_vClearMenuJoyKeys();
}
