// race/input/menujoykeys.cpp — joystick events for the menus.
#include "menujoykeys.h"
#include "input_internal.h"
#include "inputops.h"
#include "menudll.h"
#include "win32_kernel.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

// Polls the joysticks through the input layer and turns what it finds into nine-word menu
// messages. For each joystick fn_vJoysticksToMenuKeys looks at the axes first and the buttons
// second, and both ask fn_vMenuKeyGate, which answers through the shared g_bMenuKeyAllowed. There
// is one gate for all joysticks, so an event from one holds back the others. The first look at a
// joystick stores its axis values as the reference that later movement is measured from.
int32_t g_a_lMenuAxisRef[k_lMenuJoysticksMax][k_lMenuAxesMax];
bool g_a_bMenuAxisCapture[k_lMenuJoysticksMax];
uint32_t g_a_ulMenuHeldButtons[k_lMenuJoysticksMax];
bool g_bMenuKeyAllowed = true;

namespace {

struct tdstMenuGate {
    uint32_t ulWindowEnd = 0;
    std::array<int32_t, 8> a_lCodes{};
    size_t ulCount = 0;
};
tdstMenuGate s_stGate;
tdfn_vMenuInputSink s_pfnSink = Menu_fn_vProcessInputMessages;

// Static storage starts as false, so this constructor arms the capture flags before the first
// poll.
struct tdstCaptureStart {
    tdstCaptureStart() { std::fill(std::begin(g_a_bMenuAxisCapture), std::end(g_a_bMenuAxisCapture), true); }
} s_stCaptureStart;

void fn_vSend(const std::array<int32_t, 9>& a_lMessage)
{
    if (s_pfnSink)
        s_pfnSink(a_lMessage.data());
}

// Axis number 1 gives direction 1 or 2 and axis number 2 gives 3 or 4, the higher for a positive
// deflection; other axes send 0 and are told apart by index and sign.
void fn_vSendAxis(int32_t lJoystick, int32_t lAxisIndex, int32_t lAxisNumber, bool bPositive)
{
    int32_t lDirection = 0;
    if (lAxisNumber == 1)
        lDirection = bPositive ? 2 : 1;
    else if (lAxisNumber == 2)
        lDirection = bPositive ? 4 : 3;
    fn_vSend({1, lJoystick, 0, -1, 0, lDirection, lAxisIndex, bPositive ? 1 : -1, 0});
}

void fn_vSendButton(int32_t lJoystick, int32_t lButton, bool bPressed)
{
    // Button 0 gives 1 pressed and 2 released, button 3 gives 7 and 8. From button 4 on the key is
    // 0 and only the button number identifies it.
    const int32_t lMenuKey = lButton < 4 ? 2 * lButton + (bPressed ? 1 : 2) : 0;
    fn_vSend({1, lJoystick, lMenuKey, lButton, bPressed ? 1 : 0, 0, -1, 0, 0});
}

void fn_vExamineAxes(int32_t j, const tdstDInputDevice& stJoystick)
{
    const int32_t lNbAxes = std::min(stJoystick.lNbAxes, k_lMenuAxesMax);
    for (int32_t i = 0; i < lNbAxes; ++i) {
        const tdstDInputAxisState* p_stAxis = fn_p_stAxisState(&stJoystick.a_stObjects[i]);
        if (!p_stAxis)
            break;
        // Widened to 64 bits so that differences between extreme axis values cannot overflow.
        const int64_t v = p_stAxis->lValue;
        const int64_t lMin = p_stAxis->lMin, lMax = p_stAxis->lMax, lCentre = p_stAxis->lCentre;
        if (g_a_bMenuAxisCapture[j])
            g_a_lMenuAxisRef[j][i] = p_stAxis->lValue;
        if (v < lMin || v > lMax)
            break;
        // Two tests must pass. With a range of 0 to 1000 and centre 500, the axis must be more
        // than 125 from its reference and more than 250 from the centre. A pedal that rests at
        // 1000 thus stays silent until it is moved.
        if (std::llabs(v - g_a_lMenuAxisRef[j][i]) <= (lCentre - lMin) / 4)
            continue;
        const int64_t d = v - lCentre;
        if (d > 0 && d > (lMax - lCentre) / 2) {
            fn_vMenuKeyGate(k_lMenuGateCode);
            if (g_bMenuKeyAllowed)
                fn_vSendAxis(j, i, p_stAxis->lAxisNumber, true);
        } else if (d < 0 && -d > (lCentre - lMin) / 2) {
            fn_vMenuKeyGate(k_lMenuGateCode);
            if (g_bMenuKeyAllowed)
                fn_vSendAxis(j, i, p_stAxis->lAxisNumber, false);
        }
    }
}

void fn_vExamineButtons(int32_t j, const tdstDInputDevice& stJoystick)
{
    const uint32_t ulHeldNow = stJoystick.p_stInfo ? stJoystick.p_stInfo->ulHeldButtons : 0;
    uint32_t& ulReported = g_a_ulMenuHeldButtons[j];
    // The held mask has room for 32 buttons; those beyond never show held.
    const int32_t lNbButtons = std::min(stJoystick.lNbButtons, 32);
    for (int32_t b = 0; b < lNbButtons; ++b) {
        const uint32_t ulBit = 1u << b;
        // Not checked against the reported mask, so a button kept down is sent again whenever the
        // gate opens.
        if (ulHeldNow & ulBit) {
            fn_vMenuKeyGate(k_lMenuGateCode);
            if (g_bMenuKeyAllowed) {
                fn_vSendButton(j, b, true);
                ulReported |= ulBit;
                g_bMenuKeyAllowed = false;
            }
        } else if (ulReported & ulBit) {
            // The release goes out whatever the gate answers, so the menu is not left with a key
            // down.
            fn_vMenuKeyGate(k_lMenuGateCode);
            ulReported &= ~ulBit;
            fn_vSendButton(j, b, false);
        }
    }
}

} // namespace

// The first call opens a window and is refused; the first call after its end is allowed and
// empties the list, so the next call opens another. Calls at 0, 100 and 300 ms give no, no, yes.
void fn_vMenuKeyGate(int32_t lCode)
{
    const uint32_t ulNow = timeGetTime();
    if (s_stGate.ulCount == 0)
        s_stGate.ulWindowEnd = ulNow + k_ulMenuGateWindowMs;
    // Compared as a difference so the millisecond counter may wrap.
    if (static_cast<int32_t>(ulNow - s_stGate.ulWindowEnd) < 0) {
        auto itEnd = s_stGate.a_lCodes.begin() + static_cast<std::ptrdiff_t>(s_stGate.ulCount);
        if (std::find(s_stGate.a_lCodes.begin(), itEnd, lCode) == itEnd && s_stGate.ulCount < s_stGate.a_lCodes.size())
            s_stGate.a_lCodes[s_stGate.ulCount++] = lCode;
        g_bMenuKeyAllowed = false;
    } else {
        g_bMenuKeyAllowed = true;
        s_stGate.ulCount = 0;
    }
}

void fn_vJoysticksToMenuKeys()
{
    if (g_stInputOps.p_fn_lReadAll)
        g_stInputOps.p_fn_lReadAll();
    if (g_stInputLayer.ulNbJoysticks == 0 || !g_stInputLayer.a_p_stJoysticks)
        return;
    const uint32_t ulCount = std::min<uint32_t>(g_stInputLayer.ulNbJoysticks, k_lMenuJoysticksMax);
    for (uint32_t ulJ = 0; ulJ < ulCount; ++ulJ) {
        const tdstDInputDevice* p_stJoystick = g_stInputLayer.a_p_stJoysticks[ulJ];
        if (!p_stJoystick || !p_stJoystick->a_stObjects)
            continue;
        const int32_t j = static_cast<int32_t>(ulJ);
        fn_vExamineAxes(j, *p_stJoystick);
        // Cleared only after the axes were examined, so a joystick that appears late still gets
        // its references at its first look.
        g_a_bMenuAxisCapture[j] = false;
        fn_vExamineButtons(j, *p_stJoystick);
    }
}

void fn_vSetMenuInputSink(tdfn_vMenuInputSink pfnSink)
{
    s_pfnSink = pfnSink ? pfnSink : Menu_fn_vProcessInputMessages;
}

void fn_vClearMenuJoyKeys()
{
    for (auto& a_lRefs : g_a_lMenuAxisRef)
        std::fill(std::begin(a_lRefs), std::end(a_lRefs), 0);
    std::fill(std::begin(g_a_bMenuAxisCapture), std::end(g_a_bMenuAxisCapture), true);
    std::fill(std::begin(g_a_ulMenuHeldButtons), std::end(g_a_ulMenuHeldButtons), 0u);
    g_bMenuKeyAllowed = true;
    s_stGate = {};
    s_pfnSink = Menu_fn_vProcessInputMessages;
}
