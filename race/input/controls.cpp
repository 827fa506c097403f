// race/input/controls.cpp — control players, actions and their bindings.
#include "controls.h"
#include "input_internal.h"
#include "fatal.h"
#include "inputops.h"
#include "menusettings.h"
#include "win32_user.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <new>

// Each slot's action table is heap memory released by fn_vClearControls. The default bindings and
// the steering mirror work on slot 0 only.
tdstGCDPlayer g_a_stGCDPlayers[k_lNbControlPlayers];
// Scan codes in the order A, Q, Z, M, W, Y; all zero until fn_vInitKeyboardLayout has run.
uint8_t g_a_ucLayoutKeys[k_lNbLayoutKeys];

namespace {

// Keys by DirectInput scan code.
constexpr uint32_t k_ulKeyUp = 200, k_ulKeyDown = 208, k_ulKeyLeft = 203, k_ulKeyRight = 205;
// A and Z have no constant here because their scan codes change with the layout; they are read
// from g_a_ucLayoutKeys instead.
constexpr uint32_t k_ulKeyR = 19, k_ulKeySpace = 57, k_ulKeyS = 31, k_ulKeyH = 35;

// Indexed by action number, and not in rising order: action 0 reports 0x4, action 2 reports 0x1
// and action 6 reports 0x2. The bits must stay distinct, since fn_ulGetActiveActions ORs them into
// one mask.
constexpr uint32_t k_a_ulActionBits[k_lNbControlActions] = {0x4, 0x8, 0x1, 0x10, 0x20, 0x40, 0x2, 0x100, 0x200, 0x400};

constexpr tdstControlAction fn_stDefaultAction(uint32_t ulBit)
{
    return {k_lActiveNone, ulBit, 0, 0, nullptr, 0, nullptr, 0, nullptr};
}

constexpr tdstControlAction k_a_stDefaultActions[k_lNbControlActions] = {
    fn_stDefaultAction(k_a_ulActionBits[0]), fn_stDefaultAction(k_a_ulActionBits[1]),
    fn_stDefaultAction(k_a_ulActionBits[2]), fn_stDefaultAction(k_a_ulActionBits[3]),
    fn_stDefaultAction(k_a_ulActionBits[4]), fn_stDefaultAction(k_a_ulActionBits[5]),
    fn_stDefaultAction(k_a_ulActionBits[6]), fn_stDefaultAction(k_a_ulActionBits[7]),
    fn_stDefaultAction(k_a_ulActionBits[8]), fn_stDefaultAction(k_a_ulActionBits[9]),
};

// Layout keys (A, Q, Z, M, W, Y) of the three layouts.
constexpr uint8_t k_a_ucAzerty[k_lNbLayoutKeys] = {16, 30, 17, 39, 44, 21};
constexpr uint8_t k_a_ucQwertz[k_lNbLayoutKeys] = {30, 16, 21, 50, 17, 44};
constexpr uint8_t k_a_ucQwerty[k_lNbLayoutKeys] = {30, 16, 44, 50, 17, 21};

// Both the starting value of s_pfnFatal and what a null handler or fn_vClearControls puts back.
const tdfn_vInputFatal k_pfnGameFatal = static_cast<tdfn_vInputFatal>(fn_vFatalErrorText);
tdfn_vInputFatal s_pfnFatal = k_pfnGameFatal;

bool fn_bDevicePresent(const tdstDInputObject* p_stObj)
{
    return p_stObj && p_stObj->p_stDevice && p_stObj->p_stDevice->lPresent;
}

// Tries the object as a button, then as a key; an object with neither state, such as an axis or
// null, counts as not held.
bool fn_bObjectHeld(const tdstDInputObject* p_stObj)
{
    if (const tdstDInputButtonState* p_stButton = fn_p_stButtonState(p_stObj))
        return p_stButton->lHeld != 0;
    if (const tdstDInputKeyState* p_stKey = fn_p_stKeyState(p_stObj))
        return p_stKey->lHeld != 0;
    return false;
}

// The index matters for joysticks only. It is checked for a negative value before the unsigned
// compare, and an unknown class or a missing list gives null, which the callers take as nothing to
// bind.
tdstDInputDevice* fn_p_stClassDevice(int32_t lClass, int32_t lIndex)
{
    if (lClass == k_lClassMouse)
        return g_stInputLayer.p_stMouse;
    if (lClass == k_lClassJoystick && lIndex >= 0 && static_cast<uint32_t>(lIndex) < g_stInputLayer.ulNbJoysticks &&
        g_stInputLayer.a_p_stJoysticks)
        return g_stInputLayer.a_p_stJoysticks[lIndex];
    return nullptr;
}

// Looks the axis up by its own number, not by its place in the object list. This is more than a
// search: it also moves the axis value and may rewrite the action's flags, so it has to run before
// fn_vSetActionInputs reads them.
tdstDInputObject* fn_p_stFindAxis(tdstControlAction& stAction, const tdstInputBinding& stRequest)
{
    tdstDInputDevice* p_stDevice = fn_p_stClassDevice(stRequest.stAxis.lClass, stRequest.stAxis.lIndex);
    if (!p_stDevice || !p_stDevice->a_stObjects)
        return nullptr;
    // The low byte is the axis number; the side flags sit above it in the same word.
    const int32_t lNumber = static_cast<int32_t>(stRequest.stAxis.ulObject & 0xFF);
    for (int32_t i = 0; i < p_stDevice->lNbAxes; ++i) {
        tdstDInputObject* p_stObj = &p_stDevice->a_stObjects[i];
        tdstDInputAxisState* p_stAxis = fn_p_stAxisState(p_stObj);
        if (!p_stAxis || p_stAxis->lAxisNumber != lNumber)
            continue;
        // The axis is moved to the side asked for, so the mode worked out
        // when the inputs are set records that side.
        if (stRequest.stAxis.ulObject & k_ulAxisMaxSide) {
            p_stAxis->lValue = p_stAxis->lMax;
        } else if (stRequest.stAxis.ulObject & k_ulAxisMinSide) {
            p_stAxis->lValue = p_stAxis->lMin;
        } else {
            // No side means an analog request: a centre lying between the two thresholds makes
            // fn_vSetInputMode choose the analog mode.
            p_stAxis->lValue = p_stAxis->lCentre;
            constexpr uint32_t k_ulBits = k_ulActionAxisReversed | k_ulActionAxisInverted;
            // Only an analog request replaces the reversed and inverted bits; one with a side
            // leaves them as they were. The request's flags are masked directly, so both flag sets
            // must use the same values for these two bits.
            stAction.ulFlags = (stAction.ulFlags & ~k_ulBits) | (stRequest.ucFlags & k_ulBits);
        }
        return p_stObj;
    }
    return nullptr;
}

tdstDInputObject* fn_p_stFindButton(const tdstInputBinding& stRequest)
{
    tdstDInputDevice* p_stDevice = fn_p_stClassDevice(stRequest.stButton.lClass, stRequest.stButton.lIndex);
    if (!p_stDevice || !p_stDevice->a_stObjects)
        return nullptr;
    const int32_t lNumber = static_cast<int32_t>(stRequest.stButton.ulButton & 0xFF);
    if (lNumber >= p_stDevice->lNbButtons)
        return nullptr;
    // Buttons follow the axes in the object list: on a joystick with 3 axes, button 2 is object 5.
    return &p_stDevice->a_stObjects[p_stDevice->lNbAxes + lNumber];
}

// Returns the keyboard's object for a scan code, adding one the first time a key is asked for.
// Asking again finds the same object, so several actions can share a key without using up more
// room.
tdstDInputObject* fn_p_stFindKey(uint32_t ulKey)
{
    tdstDInputDevice* p_stKeyboard = g_stInputLayer.p_stKeyboard;
    if (!p_stKeyboard || !p_stKeyboard->a_stObjects)
        return nullptr;
    const int32_t lCode = static_cast<int32_t>(ulKey & 0xFF);
    // Key objects come last in the list, after the keyboard's own axes and buttons.
    tdstDInputObject* a_stKeys = p_stKeyboard->a_stObjects + p_stKeyboard->lNbAxes + p_stKeyboard->lNbButtons;
    for (int32_t i = 0; i < p_stKeyboard->lNbKeyObjects; ++i) {
        const tdstDInputKeyState* p_stKey = fn_p_stKeyState(&a_stKeys[i]);
        if (p_stKey && p_stKey->lScanCode == lCode)
            return &a_stKeys[i];
    }
    if (p_stKeyboard->lNbKeyObjects >= k_lDInputMaxKeyObjects || !g_stDInputEntries.DINPUT_AddKeyObj)
        return nullptr;
    tdstDInputObject* p_stObj = &a_stKeys[p_stKeyboard->lNbKeyObjects];
    ++p_stKeyboard->lNbKeyObjects;
    p_stObj->p_stDevice = p_stKeyboard;
    // Cleared first because a state set by DINPUT_AddKeyObj is the sign of success tested below;
    // an old pointer left here would pass for one.
    p_stObj->p_vState = nullptr;
    g_stDInputEntries.DINPUT_AddKeyObj(lCode, p_stObj);
    if (!p_stObj->p_vState) {
        // A key the keyboard lacks gives its object back, so unknown codes
        // in the settings cannot use up the keyboard's objects race by race.
        --p_stKeyboard->lNbKeyObjects;
        return nullptr;
    }
    return p_stObj;
}

// Takes the mode from where the input stands at this moment. Null objects, keys, and buttons whose
// lMode is not 1 leave lMode untouched.
void fn_vSetInputMode(const tdstDInputObject* p_stObj, int32_t& lMode)
{
    if (const tdstDInputAxisState* p_stAxis = fn_p_stAxisState(p_stObj)) {
        // With thresholds of -500 and 500, a value of -1000 gives below, 1000 gives above and 0
        // gives analog; a value equal to a threshold is still analog.
        lMode = p_stAxis->lValue < p_stAxis->lLowerThreshold   ? k_lModeBelow
                : p_stAxis->lValue > p_stAxis->lUpperThreshold ? k_lModeAbove
                                                               : k_lModeAnalog;
    } else if (const tdstDInputButtonState* p_stButton = fn_p_stButtonState(p_stObj);
               p_stButton && p_stButton->lMode == 1) {
        lMode = p_stButton->lHeld ? k_lModeButtonHeld : k_lModeButtonReleased;
    }
}

tdstInputBinding fn_stKeyRequest(uint32_t ulKey)
{
    tdstInputBinding stRequest{};
    stRequest.ucFlags = k_ucBindKey;
    stRequest.ulKey = ulKey;
    return stRequest;
}

// ORs its flag in, so a request that already names a key keeps it and the action gets both inputs.
void fn_vAddAxis(tdstInputBinding& stRequest, int32_t lJoystick, uint32_t ulAxisNumber, uint32_t ulSide)
{
    stRequest.ucFlags |= k_ucBindAxis;
    stRequest.stAxis = {k_lClassJoystick, lJoystick, (ulAxisNumber & 0xFF) | ulSide};
}

// Each pair is an action number and a scan code. Binding this way drops the action's earlier axis
// and button, as the request names only a key.
void fn_vBindKeys(tdstGCDPlayer* p_stPlayer, std::initializer_list<std::pair<int, uint32_t>> a_stKeys)
{
    for (const auto& [lAction, ulKey] : a_stKeys)
        fn_vBindAction(p_stPlayer, lAction, fn_stKeyRequest(ulKey));
}

} // namespace

// Works out what drives each action and returns the bits of those that are on. A button or key is
// considered first and the axis only when neither is usable. Analog axes are marked active but add
// no bit: their position has to be read from the axis itself.
uint32_t fn_ulGetActiveActions(tdstGCDPlayer* p_stPlayer)
{
    if (!p_stPlayer || !p_stPlayer->p_stActions)
        return 0;
    uint32_t ulMask = 0;
    for (int i = 0; i < k_lNbControlActions; ++i) {
        tdstControlAction& stAction = p_stPlayer->p_stActions[i];
        const bool bAxisBound = (stAction.ulFlags & k_ulActionAxisBound) && stAction.p_stAxisObj;
        const bool bButtonBound = (stAction.ulFlags & k_ulActionButtonBound) && stAction.p_stButtonObj;
        const bool bKeyBound = (stAction.ulFlags & k_ulActionKeyBound) && stAction.p_stKeyObj;
        // Cleared on each call, so an action whose input was let go does not keep last time's
        // source.
        stAction.lActiveInput = k_lActiveNone;
        if (bAxisBound)
            stAction.p_stAxisObj->lEnabled = 0;
        const bool bButtonUsable = bButtonBound && stAction.p_stButtonObj->lEnabled && fn_bDevicePresent(stAction.p_stButtonObj);
        const bool bKeyUsable = bKeyBound && stAction.p_stKeyObj->lEnabled && fn_bDevicePresent(stAction.p_stKeyObj);
        // A usable button or key settles the action even when it is not held: the loop moves on
        // and the axis is not read.
        if (bButtonUsable || bKeyUsable) {
            if (bButtonBound && fn_bObjectHeld(stAction.p_stButtonObj)) {
                stAction.lActiveInput = k_lActiveButton;
                ulMask |= stAction.ulActionBit;
            } else if (bKeyBound && fn_bObjectHeld(stAction.p_stKeyObj)) {
                stAction.lActiveInput = k_lActiveKey;
                ulMask |= stAction.ulActionBit;
            }
            continue;
        }
        if (!bAxisBound || !fn_bDevicePresent(stAction.p_stAxisObj))
            continue;
        const tdstDInputAxisState* p_stAxis = fn_p_stAxisState(stAction.p_stAxisObj);
        if (!p_stAxis)
            continue;
        bool bFired = false;
        bool bDigital = false;
        if (stAction.lAxisMode == k_lModeAnalog) {
            // An analog axis counts as active at any position, even at rest.
            bFired = true;
        } else if (stAction.lAxisMode == k_lModeAbove) {
            // A digital axis fires strictly past its threshold: with an upper threshold of 500,
            // 501 sets the action's bit and 500 does not.
            bFired = bDigital = p_stAxis->lValue > p_stAxis->lUpperThreshold;
        } else if (stAction.lAxisMode == k_lModeBelow) {
            bFired = bDigital = p_stAxis->lValue < p_stAxis->lLowerThreshold;
        }
        if (bFired) {
            stAction.p_stAxisObj->lEnabled = 1;
            stAction.lActiveInput = k_lActiveAxis;
        }
        if (bDigital)
            ulMask |= stAction.ulActionBit;
    }
    return ulMask;
}

// Replaces all three inputs of an action at once; a null object unbinds that kind. The action's
// bit is left alone, so a steering swap made by fn_vMirrorSteeringActions outlives a new binding.
void fn_vSetActionInputs(tdstControlAction* a_stActions, int lAction, tdstDInputObject* p_stAxisObj,
                         tdstDInputObject* p_stButtonObj, tdstDInputObject* p_stKeyObj)
{
    if (!a_stActions || lAction < 0 || lAction >= k_lNbControlActions)
        return;
    tdstControlAction& stAction = a_stActions[lAction];
    // Drops the bound bits but keeps the axis direction, which fn_p_stFindAxis may have written
    // just before this call.
    stAction.ulFlags &= k_ulActionAxisReversed | k_ulActionAxisInverted;
    if (p_stAxisObj)
        stAction.ulFlags |= k_ulActionAxisBound;
    if (p_stButtonObj)
        stAction.ulFlags |= k_ulActionButtonBound;
    if (p_stKeyObj)
        stAction.ulFlags |= k_ulActionKeyBound;
    stAction.p_stAxisObj = p_stAxisObj;
    stAction.p_stButtonObj = p_stButtonObj;
    stAction.p_stKeyObj = p_stKeyObj;
    // Reads the axis value that fn_p_stFindAxis has just moved; done later, after fresh input had
    // come in, it could record another side.
    fn_vSetInputMode(p_stAxisObj, stAction.lAxisMode);
    fn_vSetInputMode(p_stButtonObj, stAction.lButtonMode);
    fn_vSetInputMode(p_stKeyObj, stAction.lKeyMode);
}

// Turns a request into objects and hands them on. An input the request does not name, or whose
// device is missing, becomes null, so an empty request unbinds the action. Without an action table
// nothing happens.
void fn_vBindAction(tdstGCDPlayer* p_stPlayer, int lAction, const tdstInputBinding& stRequest)
{
    if (!p_stPlayer || !p_stPlayer->p_stActions || lAction < 0 || lAction >= k_lNbControlActions)
        return;
    tdstControlAction& stAction = p_stPlayer->p_stActions[lAction];
    tdstDInputObject* p_stAxisObj = (stRequest.ucFlags & k_ucBindAxis) ? fn_p_stFindAxis(stAction, stRequest) : nullptr;
    tdstDInputObject* p_stButtonObj = (stRequest.ucFlags & k_ucBindButton) ? fn_p_stFindButton(stRequest) : nullptr;
    tdstDInputObject* p_stKeyObj = (stRequest.ucFlags & k_ucBindKey) ? fn_p_stFindKey(stRequest.ulKey) : nullptr;
    fn_vSetActionInputs(p_stPlayer->p_stActions, lAction, p_stAxisObj, p_stButtonObj, p_stKeyObj);
}

// The pointer must hold null or a table made here, because the old table is freed first. If the
// allocation fails, it is left null and false is returned.
bool fn_bCreateActionTable(tdstControlAction** pp_stActions)
{
    if (!pp_stActions)
        return false;
    fn_vReleaseActionTable(pp_stActions);
    tdstControlAction* a_stActions = new (std::nothrow) tdstControlAction[k_lNbControlActions];
    if (!a_stActions)
        return false;
    // Every action starts with its bit set and no input bound.
    std::copy(std::begin(k_a_stDefaultActions), std::end(k_a_stDefaultActions), a_stActions);
    *pp_stActions = a_stActions;
    return true;
}

void fn_vReleaseActionTable(tdstControlAction** pp_stActions)
{
    if (!pp_stActions)
        return;
    // Deleting null does nothing and the pointer is nulled after, so a second release does no
    // harm. The input objects the table points to are not freed.
    delete[] *pp_stActions;
    *pp_stActions = nullptr;
}

// Binds player 0 from the devices found. The action table must exist already, as fn_vBindAction
// ignores a player without one. The layout is read first for the A and Z keys, and the input layer
// is started before its joysticks are looked up.
void fn_vSetDefaultControls()
{
    fn_vInitKeyboardLayout();
    // A missing init entry is treated like a failed one; 0 means success. On failure the handler
    // is told and no action is bound.
    if (!g_stInputOps.p_fn_lInit || g_stInputOps.p_fn_lInit() != 0) {
        s_pfnFatal(fn_szInputErrorText());
        return;
    }
    tdstGCDPlayer* p_stPlayer = &g_a_stGCDPlayers[0];
    // These follow the letter and not the place: A is scan code 16 on AZERTY but 30 on the other
    // two layouts.
    const uint32_t ulKeyA = g_a_ucLayoutKeys[k_lLayoutA];
    const uint32_t ulKeyZ = g_a_ucLayoutKeys[k_lLayoutZ];
    tdstDInputDevice* p_stJoystick = fn_p_stClassDevice(k_lClassJoystick, 0);
    // With no joystick, or one without device info, all ten actions go to keys, steering included.
    if (!p_stJoystick || !p_stJoystick->p_stInfo) {
        fn_vBindKeys(p_stPlayer, {{2, k_ulKeyUp}, {3, k_ulKeyDown}, {6, k_ulKeyR}, {7, k_ulKeySpace}, {8, k_ulKeyS},
                                  {9, k_ulKeyH}, {0, k_ulKeyLeft}, {1, k_ulKeyRight}, {4, ulKeyA}, {5, ulKeyZ}});
        return;
    }
    tdstDInputDeviceInfo& stInfo = *p_stJoystick->p_stInfo;
    // Written into the device's own info, so whoever reads the category later sees 1 too.
    if (stInfo.lCategory == 0 || stInfo.lCategory == 4)
        stInfo.lCategory = 1;
    // Analog axes are asked for with no side, giving one continuous value; otherwise each action
    // takes one end of the axis.
    const bool bAnalog = stInfo.lAnalogAxes != 0;

    tdstInputBinding stAccelerate = fn_stKeyRequest(k_ulKeyUp);
    tdstInputBinding stBrake = fn_stKeyRequest(k_ulKeyDown);
    // Axis 2 joins the up and down keys when the joystick is of category 3 or the player's kind is
    // 3, but not when that kind is 1. Accelerate then takes the minimum side and brake the
    // maximum, unless the axis is analog.
    if (p_stPlayer->lDeviceKind != 1 && (stInfo.lCategory == 3 || p_stPlayer->lDeviceKind == 3)) {
        fn_vAddAxis(stAccelerate, 0, 2, bAnalog ? 0 : k_ulAxisMinSide);
        fn_vAddAxis(stBrake, 0, 2, bAnalog ? 0 : k_ulAxisMaxSide);
    }
    fn_vBindAction(p_stPlayer, 2, stAccelerate);
    fn_vBindAction(p_stPlayer, 3, stBrake);
    fn_vBindKeys(p_stPlayer, {{6, k_ulKeyR}, {7, k_ulKeySpace}, {8, k_ulKeyS}, {9, k_ulKeyH}});

    // With a joystick, left and right get axis 1 and no key.
    tdstInputBinding stLeft{}, stRight{};
    fn_vAddAxis(stLeft, 0, 1, bAnalog ? 0 : k_ulAxisMinSide);
    fn_vAddAxis(stRight, 0, 1, bAnalog ? 0 : k_ulAxisMaxSide);
    fn_vBindAction(p_stPlayer, 0, stLeft);
    fn_vBindAction(p_stPlayer, 1, stRight);
    fn_vBindKeys(p_stPlayer, {{4, ulKeyA}, {5, ulKeyZ}});
}

void fn_vApplyControlSettings(tdstGCDPlayer* p_stPlayer, const tdstMenuSettings& stSettings)
{
    if (!p_stPlayer)
        return;
    // Must come before the bindings below, which read lDeviceKind to choose between analog and
    // digital axes. Choice 1 becomes kind 3, 2 becomes 1 and 3 becomes 2; other values keep the
    // present kind.
    switch (stSettings.ucInputDeviceChoice) {
    case 1: p_stPlayer->lDeviceKind = 3; break;
    case 2: p_stPlayer->lDeviceKind = 1; break;
    case 3: p_stPlayer->lDeviceKind = 2; break;
    default: break;
    }
    // The menus store the nine configurable actions in this order.
    static constexpr int k_a_lOrder[k_lMenuControlActions] = {2, 3, 0, 1, 7, 8, 4, 5, 9};
    // Record 0 goes to action 2, record 4 to action 7. Action 6 is not in the list, so it keeps
    // the binding it had.
    for (int i = 0; i < k_lMenuControlActions; ++i)
        fn_vBindActionFromSettings(k_a_lOrder[i], stSettings.a_stControls[i], p_stPlayer);
}

// True as soon as one record has a nonzero byte. All-zero records would otherwise be taken as
// requests for scan code 0.
bool fn_bMenuHoldsControlSettings(const tdstMenuSettings& stSettings)
{
    static constexpr tdstMenuControlBinding k_stEmpty{};
    for (const tdstMenuControlBinding& st : stSettings.a_stControls)
        if (std::memcmp(&st, &k_stEmpty, sizeof st) != 0) return true;
    return false;
}

// A record gives an action one input: a key when lDevice is 0 or less, else a button unless
// lButton is -1, else an axis. The action's other inputs are unbound by the new binding.
void fn_vBindActionFromSettings(int lAction, const tdstMenuControlBinding& stRecord, tdstGCDPlayer* p_stPlayer)
{
    if (!p_stPlayer)
        return;
    tdstInputBinding stRequest{};
    if (stRecord.lDevice <= 0) {
        stRequest = fn_stKeyRequest(static_cast<uint32_t>(stRecord.lKeyScanCode) & 0xFF);
    } else if (stRecord.lButton != -1) {
        stRequest.ucFlags = k_ucBindButton;
        stRequest.stButton = {k_lClassJoystick, stRecord.lJoystick, static_cast<uint32_t>(stRecord.lButton) & 0xFF};
    } else {
        // The record names the axis by its place in the joystick's objects;
        // a place that is not an axis of an attached joystick binds nothing.
        const tdstDInputDevice* p_stJoystick = fn_p_stClassDevice(k_lClassJoystick, stRecord.lJoystick);
        // Left null, this keeps the request empty, and fn_vBindAction then clears the action's
        // inputs.
        const tdstDInputAxisState* p_stAxis = nullptr;
        if (p_stJoystick && p_stJoystick->a_stObjects && stRecord.lAxis >= 0 &&
            stRecord.lAxis < p_stJoystick->lNbAxes + p_stJoystick->lNbButtons)
            p_stAxis = fn_p_stAxisState(&p_stJoystick->a_stObjects[stRecord.lAxis]);
        if (p_stAxis) {
            // The request needs the axis's own number, which can differ from its place in the
            // object list.
            const uint32_t ulNumber = static_cast<uint32_t>(p_stAxis->lAxisNumber);
            const int32_t lDir = stRecord.lAxisDirection;
            // A positive direction means the maximum side, a negative one the minimum side, and 0
            // asks for no side.
            const uint32_t ulDigitalSide = lDir > 0 ? k_ulAxisMaxSide : lDir < 0 ? k_ulAxisMinSide : 0;
            // The present flags are needed because a direction of 0 keeps the reversal the action
            // already has.
            const uint32_t ulCurrent = p_stPlayer->p_stActions && lAction >= 0 && lAction < k_lNbControlActions
                                           ? p_stPlayer->p_stActions[lAction].ulFlags
                                           : 0;
            const uint8_t ucInverted = stRecord.lInverted ? k_ucBindInverted : 0;
            const int32_t lKind = p_stPlayer->lDeviceKind;
            uint32_t ulSide = 0;
            uint8_t ucBits = 0;
            // For kinds 1 and 3, actions 0 to 3 stay analog and turn the direction into a
            // reversal, while the others except action 6 take a side. Action 6 gets neither side
            // nor bits.
            if (lKind == 1 || lKind == 3) {
                if (lAction == 0 || lAction == 2 || lAction == 1 || lAction == 3) {
                    // Left and accelerate take the positive side as reversed,
                    // right and brake the negative one.
                    const int32_t lReversing = (lAction == 0 || lAction == 2) ? lDir : -lDir;
                    // With direction 1, action 0 is reversed and action 1 is not, as its sign is
                    // flipped to -1; with direction -1 it is the other way round.
                    const bool bReversed = lReversing > 0 || (lReversing == 0 && (ulCurrent & k_ulActionAxisReversed));
                    ucBits = static_cast<uint8_t>((bReversed ? k_ucBindReversed : 0) | ucInverted);
                } else if (lAction != 6) {
                    ulSide = ulDigitalSide;
                    ucBits = ucInverted;
                }
            } else if (lKind == 2) {
                // Kind 2 is digital for every action, steering included, and passes no reversed or
                // inverted bit.
                ulSide = ulDigitalSide;
            }
            stRequest.ucFlags = static_cast<uint8_t>(k_ucBindAxis | ucBits);
            stRequest.stAxis = {k_lClassJoystick, stRecord.lJoystick, (ulNumber & 0xFF) | ulSide};
        }
    }
    fn_vBindAction(p_stPlayer, lAction, stRequest);
}

void fn_vFillMenuInputDevices(tdstMenuSettings& stSettings)
{
    const uint32_t ulCount = g_stInputLayer.a_p_stJoysticks ? g_stInputLayer.ulNbJoysticks : 0;
    // Joysticks past the menu's limit are left out; records past the count are not cleared here.
    const int32_t lCount = static_cast<int32_t>(std::min<uint32_t>(ulCount, k_lMenuInputDevicesMax));
    stSettings.lNbInputDevices = lCount;
    auto fn_vCopyName = [](char (&szField)[32], const char* szName) {
        // Zeroing the field and copying at most 31 characters keeps it terminated; a longer name
        // is cut and a null one leaves it empty.
        std::memset(szField, 0, sizeof szField);
        if (szName)
            std::strncpy(szField, szName, sizeof szField - 1);
    };
    for (int32_t i = 0; i < lCount; ++i) {
        tdstMenuInputDevice& stRecord = stSettings.a_stInputDevices[i];
        stRecord = {};
        const tdstDInputDevice* p_stJoystick = g_stInputLayer.a_p_stJoysticks[i];
        // A null joystick still takes up its record, left zeroed with ucPresent 0, so menu indexes
        // match the input layer's.
        if (!p_stJoystick)
            continue;
        fn_vCopyName(stRecord.szName, p_stJoystick->szName);
        stRecord.ucPresent = 1;
        // Limits the names copied to 8 axes and 32 buttons, whatever the device reports.
        const int32_t lNbAxes = std::clamp(p_stJoystick->lNbAxes, 0, 8);
        const int32_t lNbButtons = std::clamp(p_stJoystick->lNbButtons, 0, 32);
        stRecord.lNbAxes = lNbAxes;
        stRecord.lNbButtons = lNbButtons;
        if (p_stJoystick->a_stObjects) {
            for (int32_t a = 0; a < lNbAxes; ++a)
                fn_vCopyName(stRecord.a_szAxisNames[a], p_stJoystick->a_stObjects[a].szName);
            // Uses the device's full axis count, not the limited one: with 10 axes the first
            // button is object 10, not 8.
            for (int32_t b = 0; b < lNbButtons; ++b)
                fn_vCopyName(stRecord.a_szButtonNames[b], p_stJoystick->a_stObjects[p_stJoystick->lNbAxes + b].szName);
        }
        const tdstDInputDeviceInfo* p_stInfo = p_stJoystick->p_stInfo;
        stRecord.ucForceFeedback = p_stInfo && p_stInfo->lFFSupported ? 1 : 0;
        const int32_t lCategory = p_stInfo ? p_stInfo->lCategory : 1;
        // Category 2 is shown as kind 5 and category 3 as kind 2; all others, and a joystick
        // without info, as kind 1.
        stRecord.lDeviceKind = lCategory == 2 ? 5 : lCategory == 3 ? 2 : 1;
    }
}

// Swaps left and right for player 0. Calling it again undoes it, provided the bindings, flags and
// device kind that choose the branch have not changed in between.
void fn_vMirrorSteeringActions()
{
    tdstGCDPlayer& stPlayer = g_a_stGCDPlayers[0];
    if (!stPlayer.p_stActions)
        return;
    tdstControlAction& stLeft = stPlayer.p_stActions[0];
    tdstControlAction& stRight = stPlayer.p_stActions[1];
    if (stPlayer.lDeviceKind != 2 && (stLeft.ulFlags & k_ulActionAxisBound) && (stRight.ulFlags & k_ulActionAxisBound)) {
        // Both directions are flipped together, so the two actions stay opposite if they were so
        // before.
        stLeft.ulFlags ^= k_ulActionAxisReversed;
        stRight.ulFlags ^= k_ulActionAxisReversed;
    } else {
        // Keys, buttons and digital axes are swapped through the mask: from the defaults, action 0
        // then reports 0x8 and action 1 reports 0x4.
        std::swap(stLeft.ulActionBit, stRight.ulActionBit);
    }
}

// Tells the layout from the names Windows gives two keys: A at scan code 0x10 means AZERTY, Z at
// 0x15 means QWERTZ, and anything else is taken as QWERTY.
void fn_vInitKeyboardLayout()
{
    auto fn_cFirstLetter = [](uint32_t ulScan) {
        char a_cName[5] = {};
        // The scan code goes in from bit 16 up, so 0x10 is passed as 0x100001. A failed call
        // leaves the zeroed buffer, whose first letter matches neither test.
        GetKeyNameTextA(static_cast<LONG>((ulScan << 16) | 1), a_cName, sizeof a_cName);
        a_cName[sizeof a_cName - 1] = '\0';
        return a_cName[0];
    };
    const uint8_t* a_ucKeys = k_a_ucQwerty;
    if (fn_cFirstLetter(0x10) == 'A')
        a_ucKeys = k_a_ucAzerty;
    else if (fn_cFirstLetter(0x15) == 'Z')
        a_ucKeys = k_a_ucQwertz;
    std::copy(a_ucKeys, a_ucKeys + k_lNbLayoutKeys, g_a_ucLayoutKeys);
}

// Null puts the game's own handler back, so s_pfnFatal can be called without a check.
void fn_vSetInputFatalHandler(tdfn_vInputFatal pfnFatal)
{
    s_pfnFatal = pfnFatal ? pfnFatal : k_pfnGameFatal;
}

// The tables are released before the players are reset, since the reset would lose the pointers to
// them. Layout keys and fatal handler also return to their starting values, so the controls must
// be set up again before use.
void fn_vClearControls()
{
    for (tdstGCDPlayer& stPlayer : g_a_stGCDPlayers) {
        fn_vReleaseActionTable(&stPlayer.p_stActions);
        stPlayer = {};
    }
    std::fill(std::begin(g_a_ucLayoutKeys), std::end(g_a_ucLayoutKeys), 0);
    s_pfnFatal = k_pfnGameFatal;
}
