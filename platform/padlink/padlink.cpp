// platform/padlink/padlink.cpp — our input wrapper library on the host's
// keyboard, mouse and joysticks. Built twice: the version-5 library also
// exports the force-feedback entries, the version-3 one has none and its
// joysticks offer no force feedback.
#include "dinput_host.h"
#include "dinput_records.h"
#include "exports.h"
#include "ffbblock.h"
#include "host_backend.h"
#include "win32_kernel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <type_traits>
#include <memory>
#include <string>
#include <vector>

#ifndef DM_PADLINK_VERSION
#error "DM_PADLINK_VERSION must be 3 or 5"
#endif

namespace {

// Serves both as the range the mouse axes advertise and as the clamp in DINPUT_ReadMouse, so a
// reported movement never falls outside lMin..lMax.
constexpr int32_t k_lMouseAxisLimit = 127;

// A device record with everything it points to.
struct tdstPadDevice {
    // This record points into its own neighbours: name, info and objects all live in the same
    // tdstPadDevice. Copying or moving the struct would leave those pointers on the old one, so
    // instances are held by unique_ptr and stay at one address.
    tdstDInputDevice stDevice{};
    tdstDInputDeviceInfo stInfo{};
    std::string szName;
    // Each object's p_vState points into a_stAxes or a_stButtons and its szName into
    // a_szObjectNames. Once the objects are built, resizing any of these vectors would leave them
    // dangling.
    std::vector<tdstDInputObject> a_stObjects;
    std::vector<tdstDInputAxisState> a_stAxes;
    std::vector<tdstDInputButtonState> a_stButtons;
    std::vector<std::string> a_szObjectNames;
};

struct tdstPadState {
    bool bInitialised = false;
    std::unique_ptr<tdstPadDevice> p_stKeyboard;
    // Indexed by scan code. Key objects point straight at these entries, so
    // DINPUT_ReadKeyboardState updates every bound key without visiting the objects.
    std::array<tdstDInputKeyState, 256> a_stKeys{};
    std::array<std::string, 256> a_szKeyNames;
    std::unique_ptr<tdstPadDevice> p_stMouse;
    POINT stLastCursor{};       // mouse movement is measured from here
    // Every joystick record handed out since Init: one that was unplugged
    // stays (not present) so the game's references stay valid until Reset.
    std::vector<std::unique_ptr<tdstPadDevice>> a_p_stJoysticks;
    // The game receives this vector's own storage from DINPUT_GetJoysticksDev. Each enumeration
    // rebuilds it, so a list pointer must be fetched again after DINPUT_DetectJoysticks, while the
    // device records it names stay where they are.
    std::vector<tdstDInputDevice*> a_p_stJoystickList;
    uint32_t ulJoystickCount = 0;
};

tdstPadState g_stPad;

// The keys a keyboard has, by DirectInput scan code.
bool fn_bKeyExists(int lCode)
{
    // The low codes form one run with two gaps, and the rest are picked from the table: 0x53 and
    // 0x56 exist, 0x54 does not, and 0x9C is found by the search.
    if (lCode >= 0x01 && lCode <= 0x58)
        return lCode != 0x54 && lCode != 0x55;
    static constexpr uint8_t k_a_ucExtended[] = {0x9C, 0x9D, 0xB5, 0xB7, 0xB8, 0xC5, 0xC7, 0xC8, 0xC9, 0xCB,
                                                 0xCD, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xDB, 0xDC, 0xDD};
    return std::find(std::begin(k_a_ucExtended), std::end(k_a_ucExtended), lCode) != std::end(k_a_ucExtended);
}

// Gives null past the eighth axis, where the caller makes up a numbered name: index 8 becomes
// "Axis 9". The index must not be negative, as only the upper end is tested.
const char* fn_szAxisName(int lIndex)
{
    static constexpr const char* k_a_szNames[] = {"X Axis", "Y Axis", "Z Axis", "X Rotation",
                                                  "Y Rotation", "Z Rotation", "Slider", "Dial"};
    return lIndex < 8 ? k_a_szNames[lIndex] : nullptr;
}

// Lays out a device's objects: axes first, then buttons.
void fn_vBuildObjects(tdstPadDevice& st, int lNbAxes, int lNbButtons, int32_t lMin, int32_t lMax,
                      int32_t lThresholdDivisor)
{
    // Integer division rounds the half range down: 0..65535 gives 32767, and the mouse's -127..127
    // gives 0.
    const int32_t lCentre = lMin + (lMax - lMin) / 2;
    st.a_stAxes.assign(static_cast<size_t>(lNbAxes), tdstDInputAxisState{});
    st.a_stButtons.assign(static_cast<size_t>(lNbButtons), tdstDInputButtonState{});
    st.a_stObjects.assign(static_cast<size_t>(lNbAxes + lNbButtons), tdstDInputObject{});
    st.a_szObjectNames.clear();
    // All names are added before any c_str() is taken below, because a growing vector moves its
    // strings and would invalidate pointers to them.
    for (int i = 0; i < lNbAxes; ++i) {
        const char* szName = fn_szAxisName(i);
        st.a_szObjectNames.push_back(szName ? szName : "Axis " + std::to_string(i + 1));
    }
    for (int i = 0; i < lNbButtons; ++i)
        st.a_szObjectNames.push_back("Button " + std::to_string(i));
    for (int i = 0; i < lNbAxes; ++i) {
        tdstDInputAxisState& stAxis = st.a_stAxes[static_cast<size_t>(i)];
        stAxis.lAxisNumber = i + 1;
        stAxis.lCentre = lCentre;
        stAxis.lMin = lMin;
        stAxis.lMax = lMax;
        // The divisor sets how far from the centre a threshold lies. With 4, the mouse range
        // -127..127 gives -31 and 31; with 2, a range of 0..65535 gives 16384 and 49151, about
        // halfway to each end. The divisor must not be zero.
        stAxis.lLowerThreshold = lCentre - (lCentre - lMin) / lThresholdDivisor;
        stAxis.lUpperThreshold = lCentre + (lMax - lCentre) / lThresholdDivisor;
        stAxis.lValue = lCentre;
    }
    for (size_t i = 0; i < st.a_stObjects.size(); ++i) {
        tdstDInputObject& stObj = st.a_stObjects[i];
        const bool bAxis = i < static_cast<size_t>(lNbAxes);
        stObj.p_stDevice = &st.stDevice;
        // For an axis this field is the fired mark and starts clear; for a button it means usable
        // and starts set.
        stObj.lEnabled = bAxis ? 0 : 1;
        stObj.szName = st.a_szObjectNames[i].c_str();
        stObj.lKind = bAxis ? k_lDInputObjAxis : k_lDInputObjButton;
        if (bAxis) {
            stObj.p_vState = &st.a_stAxes[i];
        } else {
            // Buttons follow the axes in the object array but have their own state array from 0:
            // with three axes, object 4 is button 1.
            tdstDInputButtonState& stButton = st.a_stButtons[i - static_cast<size_t>(lNbAxes)];
            stButton.lMode = 1;
            stObj.p_vState = &stButton;
        }
    }
    st.stDevice.lNbAxes = lNbAxes;
    st.stDevice.lNbButtons = lNbButtons;
    st.stDevice.a_stObjects = st.a_stObjects.empty() ? nullptr : st.a_stObjects.data();
}

// The name is copied into the record first, since stDevice.szName points at that copy and not at
// the caller's string, which may be a temporary.
void fn_vLinkDevice(tdstPadDevice& st, int32_t lType, const std::string& szName)
{
    st.szName = szName;
    st.stDevice.lPresent = 1;
    st.stDevice.lDeviceType = lType;
    st.stDevice.szName = st.szName.c_str();
    st.stDevice.p_stInfo = &st.stInfo;
}

std::unique_ptr<tdstPadDevice> fn_p_stMakeKeyboard()
{
    auto p_st = std::make_unique<tdstPadDevice>();
    fn_vLinkDevice(*p_st, k_lDInputKeyboard, "Keyboard");
    p_st->stInfo.lCategory = 1;
    // The slots start blank, with no kind, name or state. A slot becomes a key only when it is
    // passed to DINPUT_AddKeyObj, and lNbKeyObjects is left at 0 here.
    p_st->a_stObjects.assign(k_lDInputMaxKeyObjects, tdstDInputObject{});
    p_st->stDevice.a_stObjects = p_st->a_stObjects.data();
    for (int i = 0; i < 256; ++i) {
        // The key arrays belong to g_stPad and outlive a Reset, so a key held in an earlier
        // session has to be cleared here.
        g_stPad.a_stKeys[static_cast<size_t>(i)] = {0, i};
        char a_cName[16];
        std::snprintf(a_cName, sizeof a_cName, "Key %02X", i);
        g_stPad.a_szKeyNames[static_cast<size_t>(i)] = a_cName;
    }
    return p_st;
}

std::unique_ptr<tdstPadDevice> fn_p_stMakeMouse()
{
    auto p_st = std::make_unique<tdstPadDevice>();
    fn_vLinkDevice(*p_st, k_lDInputMouse, "Mouse");
    p_st->stInfo.lCategory = 1;
    p_st->stInfo.lAnalogAxes = 1;
    fn_vBuildObjects(*p_st, 3, 3, -k_lMouseAxisLimit, k_lMouseAxisLimit, 4);
    return p_st;
}

std::unique_ptr<tdstPadDevice> fn_p_stMakeJoystick(const w32::tdstHostJoystick& stHost)
{
    const w32::tdstHostJoystickDesc& stDesc = stHost.stDesc;
    auto p_st = std::make_unique<tdstPadDevice>();
    fn_vLinkDevice(*p_st, k_lDInputJoystick, stDesc.szName);
    p_st->stDevice.lWrapperHostId = stHost.lId;
    p_st->stInfo.lCategory = stDesc.lCategory;
    p_st->stInfo.lFFKind = stDesc.lForceFeedbackKind;
    // The version-3 build always stores 0 here, whatever the host's joystick can do. In version 5
    // this flag is what fn_p_stFFInfo tests before any force-feedback entry acts.
    p_st->stInfo.lFFSupported = (DM_PADLINK_VERSION >= 5 && stDesc.bForceFeedback) ? 1 : 0;
    p_st->stInfo.lAnalogAxes = stDesc.bAnalogAxes ? 1 : 0;
    fn_vBuildObjects(*p_st, stDesc.lNbAxes, stDesc.lNbButtons, stDesc.lMin, stDesc.lMax, 2);
    return p_st;
}

// Lists the host's joysticks; records of joysticks seen before are kept.
void fn_vEnumerateJoysticks()
{
    // Every record is first marked absent, then those the host still lists are marked present and
    // numbered in host order. If joysticks 4 and 7 were known and only 7 remains, the record of 4
    // is kept but leaves the list, and 7 moves to slot 0.
    const std::vector<w32::tdstHostJoystick> a_stHost = w32::fn_a_stHostListJoysticks();
    for (auto& p_st : g_stPad.a_p_stJoysticks)
        p_st->stDevice.lPresent = 0;
    g_stPad.a_p_stJoystickList.clear();
    for (const w32::tdstHostJoystick& stHost : a_stHost) {
        auto it = std::find_if(g_stPad.a_p_stJoysticks.begin(), g_stPad.a_p_stJoysticks.end(),
                               [&](const auto& p_st) { return p_st->stDevice.lWrapperHostId == stHost.lId; });
        tdstPadDevice* p_stPad;
        if (it != g_stPad.a_p_stJoysticks.end()) {
            p_stPad = it->get();
        } else {
            // Growth of this vector moves only the unique_ptrs, so device pointers already given
            // to the game stay valid. A record that is found again keeps the axes and buttons it
            // was first built with.
            g_stPad.a_p_stJoysticks.push_back(fn_p_stMakeJoystick(stHost));
            p_stPad = g_stPad.a_p_stJoysticks.back().get();
        }
        p_stPad->stDevice.lPresent = 1;
        p_stPad->stDevice.lWrapperSlot = static_cast<int32_t>(g_stPad.a_p_stJoystickList.size());
        g_stPad.a_p_stJoystickList.push_back(&p_stPad->stDevice);
    }
    g_stPad.ulJoystickCount = static_cast<uint32_t>(g_stPad.a_p_stJoystickList.size());
}

// Compares addresses without reading through the argument, so null, the mouse or the keyboard
// simply gives null.
tdstPadDevice* fn_p_stPadOf(tdstDInputDevice* p_stDevice)
{
    for (auto& p_st : g_stPad.a_p_stJoysticks)
        if (&p_st->stDevice == p_stDevice)
            return p_st.get();
    return nullptr;
}

} // namespace

extern "C" {

// Ends the life of every device record handed out, so the game must drop its device pointers. The
// joystick list goes before the records it points to.
LONG DINPUT_Reset()
{
    g_stPad.p_stKeyboard.reset();
    g_stPad.p_stMouse.reset();
    g_stPad.a_p_stJoystickList.clear();
    g_stPad.a_p_stJoysticks.clear();
    g_stPad.ulJoystickCount = 0;
    g_stPad.bInitialised = false;
    return 0;
}

// Starts from a Reset, so calling it again replaces all devices and invalidates pointers from the
// previous session. The window is not used.
LONG DINPUT_Init(HWND)
{
    DINPUT_Reset();
    // There is always a keyboard, if only one that nobody types on.
    g_stPad.p_stKeyboard = fn_p_stMakeKeyboard();
    g_stPad.p_stMouse = fn_p_stMakeMouse();
    // Takes the cursor's starting place; without it the first DINPUT_ReadMouse would report the
    // whole distance from 0,0 as movement. The buttons are read only because the call returns
    // both.
    unsigned uiButtons = 0;
    w32::fn_vGetHostMouse(g_stPad.stLastCursor, uiButtons);
    fn_vEnumerateJoysticks();
    g_stPad.bInitialised = true;
    return 0;
}

LONG DINPUT_ReadKeyboardState()
{
    if (!g_stPad.p_stKeyboard)
        return -1;
    uint8_t a_ucState[256];
    w32::fn_vGetDirectInputKeyboard(a_ucState);
    for (size_t i = 0; i < 256; ++i)
        g_stPad.a_stKeys[i].lHeld = a_ucState[i] ? 1 : 0;
    return 0;
}

LONG DINPUT_ReadKeyboardBuffer(tdstDInputKeyEvent* a_stEvents, LONG lMax)
{
    // No room for events is not an error while a keyboard exists, so that case reports 0 events;
    // -1 means there is no keyboard. On success the result is the number of events written.
    if (!g_stPad.p_stKeyboard || !a_stEvents || lMax <= 0)
        return g_stPad.p_stKeyboard ? 0 : -1;
    std::vector<w32::tdstHostKeyEvent> a_stHost(static_cast<size_t>(lMax));
    const size_t ulCount = w32::fn_ulHostReadKeyBuffer(a_stHost.data(), a_stHost.size());
    for (size_t i = 0; i < ulCount; ++i)
        a_stEvents[i] = {a_stHost[i].ucCode, a_stHost[i].bDown ? 1 : 0, a_stHost[i].ulTimeMs, a_stHost[i].ulSequence};
    return static_cast<LONG>(ulCount);
}

// While its effects run, a device plays what the car posted in the control
// player's effect block at each read: it takes the requests and logs them.
static void fn_vPlayPostedEffects(tdstDInputDeviceInfo& stInfo)
{
    // DINPUT_InitFF supplies the player and DINPUT_StartFF sets running. The block is looked up
    // through the player on each read, so the game may take it away by setting the pointer to
    // null. Until a read takes a request, its pending bit stays set and the game holds back new
    // values for most effects.
    if (!stInfo.lFFRunning || !stInfo.p_stEffectPlayer || !stInfo.p_stEffectPlayer->p_vFFEffect) return;
    fn_vTakeFFBRequests(static_cast<tdstFFBEffectBlock*>(stInfo.p_stEffectPlayer->p_vFFEffect),
                        [&](int32_t lEffect, int32_t lMagnitude) {
                            // The index follows the k_lFFBLog order, whose nine effects match the
                            // nine entries of both log arrays.
                            ++stInfo.a_ulEffectsPlayed[lEffect];
                            stInfo.a_lLastMagnitude[lEffect] = lMagnitude;
                        });
}

LONG DINPUT_ReadJoysticks()
{
    if (!g_stPad.bInitialised)
        return -1;
    // One failed joystick makes the whole result -1, but the others are still read, so the caller
    // must look at lPresent to see which one failed. A joystick that answers again later becomes
    // present without a new enumeration.
    LONG lResult = 0;
    for (tdstDInputDevice* p_stDevice : g_stPad.a_p_stJoystickList) {
        tdstPadDevice* p_stPad = fn_p_stPadOf(p_stDevice);
        w32::tdstHostJoystick stHost;
        if (!p_stPad || !w32::fn_bHostReadJoystick(p_stDevice->lWrapperHostId, stHost)) {
            // Unplugged: nothing on it is held any more.
            p_stDevice->lPresent = 0;
            // Clears both records of the buttons, the per-object state and the mask, so they
            // agree. Axis values stay as last read.
            if (p_stPad) {
                for (tdstDInputButtonState& stButton : p_stPad->a_stButtons)
                    stButton.lHeld = 0;
                p_stPad->stInfo.ulHeldButtons = 0;
            }
            lResult = -1;
            continue;
        }
        p_stDevice->lPresent = 1;
        // Bounded by both sizes, since the host may report fewer or more axes than the record was
        // built with; axes without a reading keep their value.
        for (size_t i = 0; i < p_stPad->a_stAxes.size() && i < stHost.a_lAxes.size(); ++i)
            p_stPad->a_stAxes[i].lValue = stHost.a_lAxes[i];
        uint32_t ulMask = 0;
        for (size_t i = 0; i < p_stPad->a_stButtons.size() && i < stHost.a_ucButtons.size(); ++i) {
            p_stPad->a_stButtons[i].lHeld = stHost.a_ucButtons[i] ? 1 : 0;
            // The mask has 32 bits and a wider shift is undefined, so button 32 and above show
            // only in lHeld. Buttons 0 and 3 held give a mask of 9.
            if (stHost.a_ucButtons[i] && i < 32)
                ulMask |= 1u << i;
        }
        p_stPad->stInfo.ulHeldButtons = ulMask;
        fn_vPlayPostedEffects(p_stPad->stInfo);
    }
    return lResult;
}

LONG DINPUT_ReadMouse()
{
    if (!g_stPad.p_stMouse)
        return -1;
    POINT stCursor{};
    unsigned uiButtons = 0;
    w32::fn_vGetHostMouse(stCursor, uiButtons);
    tdstPadDevice& st = *g_stPad.p_stMouse;
    // Relative, as DirectInput reports a mouse: the way moved since the
    // previous read. The host has no wheel.
    const int32_t a_lDelta[3] = {stCursor.x - g_stPad.stLastCursor.x, stCursor.y - g_stPad.stLastCursor.y, 0};
    // Keeps the true cursor, not the clamped movement, so an excess is dropped and not carried
    // over. A move from x 100 to 300 reports 127, and the next read measures from 300.
    g_stPad.stLastCursor = stCursor;
    for (size_t i = 0; i < 3; ++i)
        st.a_stAxes[i].lValue = std::clamp(a_lDelta[i], -k_lMouseAxisLimit, k_lMouseAxisLimit);
    for (size_t i = 0; i < st.a_stButtons.size(); ++i)
        st.a_stButtons[i].lHeld = (uiButtons >> i) & 1u;
    // Keeps the three bits that have button objects, so the mask and the lHeld values above agree.
    st.stInfo.ulHeldButtons = uiButtons & 7u;
    return 0;
}

LONG DINPUT_GetKeyboardDev(tdstDInputDevice** pp_stDevice)
{
    if (!pp_stDevice || !g_stPad.p_stKeyboard)
        return -1;
    *pp_stDevice = &g_stPad.p_stKeyboard->stDevice;
    return 0;
}

LONG DINPUT_GetMouseDev(tdstDInputDevice** pp_stDevice)
{
    if (!pp_stDevice || !g_stPad.p_stMouse)
        return -1;
    *pp_stDevice = &g_stPad.p_stMouse->stDevice;
    return 0;
}

// Reports the last enumeration: a joystick that has since failed a read is still counted, and a
// new one appears only after DINPUT_DetectJoysticks. With no joysticks it succeeds with a count of
// 0 and a null list.
LONG DINPUT_GetJoysticksDev(uint32_t* p_ulCount, tdstDInputDevice*** ppp_stList)
{
    if (!p_ulCount || !ppp_stList || !g_stPad.bInitialised)
        return -1;
    *p_ulCount = g_stPad.ulJoystickCount;
    *ppp_stList = g_stPad.a_p_stJoystickList.empty() ? nullptr : g_stPad.a_p_stJoystickList.data();
    return 0;
}

LONG DINPUT_AddKeyObj(LONG lScanCode, tdstDInputObject* p_stObject)
{
    if (!p_stObject)
        return -1;
    // Cleared before the checks, so a refused key leaves the object without a state and not with
    // one from an earlier binding.
    p_stObject->p_vState = nullptr;
    if (!g_stPad.p_stKeyboard || lScanCode < 0 || lScanCode > 255 || !fn_bKeyExists(lScanCode))
        return -1;
    const size_t ulCode = static_cast<size_t>(lScanCode);
    p_stObject->lEnabled = 1;
    p_stObject->szName = g_stPad.a_szKeyNames[ulCode].c_str();
    p_stObject->lKind = k_lDInputObjKey;
    // Points at the shared entry for this scan code, so two objects bound to one key always read
    // the same held state.
    p_stObject->p_vState = &g_stPad.a_stKeys[ulCode];
    return 0;
}

// Nothing needs starting, as joysticks are polled in DINPUT_ReadJoysticks; the entry exists
// because the base list requires it.
LONG DINPUT_StartReadJoysticks()
{
    return 0;
}

LONG DINPUT_StopReadJoysticks()
{
    return 0;
}

LONG DINPUT_DetectJoysticks()
{
    if (!g_stPad.bInitialised)
        return -1;
    fn_vEnumerateJoysticks();
    return 0;
}

#if DM_PADLINK_VERSION >= 5

// Effects are accepted and kept on the device; turning them into forces is
// the force-feedback code's business. On the host a started effect set
// rumbles the pad at one steady strength until it is stopped or reset.
constexpr uint16_t k_uwRumbleLow = 0x8000;
constexpr uint16_t k_uwRumbleHigh = 0x4000;
static tdstDInputDeviceInfo* fn_p_stFFInfo(tdstDInputDevice* p_stJoystick)
{
    // The ownership test comes before any field is read, so a pointer that is not one of our
    // joystick records is turned away by address alone. An unplugged joystick still passes, since
    // its record is kept.
    if (!p_stJoystick || !fn_p_stPadOf(p_stJoystick) || !p_stJoystick->p_stInfo ||
        !p_stJoystick->p_stInfo->lFFSupported)
        return nullptr;
    return p_stJoystick->p_stInfo;
}

// Returns 1 when the effects are set up and 0 when refused, unlike the 0 and -1 of the base
// entries. The player is stored, not owned, and must outlive its use here until DINPUT_ResetFF.
// Nothing rumbles before DINPUT_StartFF.
LONG DINPUT_InitFF(tdstDInputDevice* p_stJoystick, tdstGCDPlayer* p_stPlayer)
{
    tdstDInputDeviceInfo* p_stInfo = fn_p_stFFInfo(p_stJoystick);
    if (!p_stInfo || !p_stPlayer)
        return 0;
    p_stInfo->lFFLoaded = 1;
    p_stInfo->p_stEffectPlayer = p_stPlayer;
    ++p_stInfo->lEffectsSetUp;
    return 1;
}

LONG DINPUT_ResetFF(tdstDInputDevice* p_stJoystick)
{
    if (tdstDInputDeviceInfo* p_stInfo = fn_p_stFFInfo(p_stJoystick)) {
        p_stInfo->lFFRunning = 0;
        p_stInfo->lFFLoaded = 0;
        // The player is told before its pointer is dropped, as afterwards there is no way to reach
        // it. DINPUT_StartFF then does nothing until DINPUT_InitFF is called again.
        if (p_stInfo->p_stEffectPlayer) p_stInfo->p_stEffectPlayer->lFFActive = 0;
        p_stInfo->p_stEffectPlayer = nullptr;
        w32::fn_vHostSetJoystickRumble(p_stJoystick->lWrapperHostId, 0, 0);
    }
    return 0;
}

LONG DINPUT_StopFF(tdstDInputDevice* p_stJoystick)
{
    if (tdstDInputDeviceInfo* p_stInfo = fn_p_stFFInfo(p_stJoystick)) {
        // The loaded mark and the player are kept, so DINPUT_StartFF can resume without another
        // DINPUT_InitFF. Requests posted meanwhile stay pending.
        p_stInfo->lFFRunning = 0;
        w32::fn_vHostSetJoystickRumble(p_stJoystick->lWrapperHostId, 0, 0);
    }
    return 0;
}

LONG DINPUT_StartFF(tdstDInputDevice* p_stJoystick)
{
    tdstDInputDeviceInfo* p_stInfo = fn_p_stFFInfo(p_stJoystick);
    // Needs an earlier DINPUT_InitFF. The result is 0 either way, so a caller can tell a start
    // that took effect only from lFFRunning or the player's lFFActive.
    if (p_stInfo && p_stInfo->lFFLoaded) {
        p_stInfo->lFFRunning = 1;
        if (p_stInfo->p_stEffectPlayer) p_stInfo->p_stEffectPlayer->lFFActive = 1;
        w32::fn_vHostSetJoystickRumble(p_stJoystick->lWrapperHostId, k_uwRumbleLow, k_uwRumbleHigh);
    }
    return 0;
}

#endif

} // extern "C"

// Every entry is checked against the type the game binds it by.
#define DM_PADLINK_CHECK(name, tdRet, params) static_assert(std::is_same_v<decltype(&name), tdfn_##name>);
// The header's entry lists drive both these checks and the export table below, so an entry added
// there must be defined above with the same signature or the build stops.
DM_DINPUT_BASE_ENTRIES(DM_PADLINK_CHECK)
#if DM_PADLINK_VERSION >= 5
DM_DINPUT_FF_ENTRIES(DM_PADLINK_CHECK)
#endif
#undef DM_PADLINK_CHECK

#define DM_PADLINK_EXPORT(name, tdRet, params) DM_EXPORT(#name, name)
DM_EXPORTS_BEGIN
DM_DINPUT_BASE_ENTRIES(DM_PADLINK_EXPORT)
#if DM_PADLINK_VERSION >= 5
DM_DINPUT_FF_ENTRIES(DM_PADLINK_EXPORT)
#endif
DM_EXPORTS_END
#undef DM_PADLINK_EXPORT
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
