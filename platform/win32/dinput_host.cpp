// platform/win32/dinput_host.cpp — the input wrappers' view of the host:
// fed by the backend (window thread), read by the wrappers (game thread).
#include "dinput_host.h"
#include "user_internal.h"
#include "host_backend.h"
#include "win32_kernel.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

namespace w32 {
namespace {

// Holds keyboard events, unread key presses and joystick state behind one mutex, so that the
// backend can write while the wrappers read. A key event goes two ways: into a bounded queue for
// buffered reads, and into a latch that the next keyboard state read merges and clears. Joysticks
// are found by id, changed in place by the setters, and handed out only as copies. Key codes are
// translated to DirectInput's numbering before they are stored.
struct tdstHostInput {
    std::mutex mutex;
    std::deque<tdstHostKeyEvent> queKeys;
    uint32_t ulKeySequence = 0;
    // Keys pressed since the keyboard state was last read, by DirectInput
    // code: a press let go before the read still reads as down once.
    uint8_t a_ucPressedUnread[256] = {};
    std::vector<tdstHostJoystick> a_stJoysticks;
    int lNextJoystickId = 1;
};

tdstHostInput& fn_stHost()
{
    // Built on the first call, and the language makes that initialisation safe when two threads
    // arrive together.
    static tdstHostInput s_stHost;
    return s_stHost;
}

// The caller must hold st.mutex, and keep it while using the result: attaching or detaching a
// joystick can move or destroy the vector's elements.
tdstHostJoystick* fn_p_stFindJoystick(tdstHostInput& st, int lId)
{
    for (tdstHostJoystick& stJoy : st.a_stJoysticks)
        if (stJoy.lId == lId)
            return &stJoy;
    return nullptr;
}

} // namespace

uint8_t fn_ucDirectInputKeyCode(uint8_t ucScanCode, bool bExtended)
{
    // The one key whose message and DirectInput codes disagree the other
    // way round: Pause arrives without the flag, Num Lock with it.
    if (ucScanCode == 0x45)
        return bExtended ? 0x45 : 0xC5;
    // The extended flag becomes bit 7, replacing whatever that bit held: scan code 0x1D gives 0x1D
    // without the flag and 0x9D with it.
    return static_cast<uint8_t>((ucScanCode & 0x7F) | (bExtended ? 0x80 : 0));
}

void fn_vGetDirectInputKeyboard(uint8_t a_ucState[256])
{
    // The backend keeps keys by scan code plus 0x80 for the extended flag;
    // DirectInput differs only for Pause and Num Lock.
    uint8_t a_ucDown[256];
    fn_vGetHostKeyboard(a_ucDown);
    for (int i = 0; i < 256; ++i)
        a_ucState[i] = a_ucDown[i] ? 0x80 : 0;
    // Must come before the latch is merged, since a_ucPressedUnread is already indexed by
    // DirectInput codes. A key held at backend index 0x45 moves to 0xC5, and the reverse.
    std::swap(a_ucState[0x45], a_ucState[0xC5]);
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    for (int i = 0; i < 256; ++i) {
        // Each read consumes the latch, so a quick tap shows as down in one read and up in the
        // next. The event queue is not touched, so buffered reads still see that tap.
        if (st.a_ucPressedUnread[i]) a_ucState[i] = 0x80;
        st.a_ucPressedUnread[i] = 0;
    }
}

void fn_vQueueDirectInputKey(uint8_t ucScanCode, bool bExtended, bool bDown)
{
    const uint8_t ucCode = fn_ucDirectInputKeyCode(ucScanCode, bExtended);
    const uint32_t ulNow = timeGetTime();
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    // Numbered even if the queue turns out to be full, so dropped events leave a gap in the
    // sequence.
    const uint32_t ulSequence = st.ulKeySequence++;
    if (bDown) st.a_ucPressedUnread[ucCode] = 1;
    // When full, the newest event is discarded and the older ones stay. The latch above has
    // already recorded a press by then.
    if (st.queKeys.size() < k_ulHostKeyBufferSize)
        st.queKeys.push_back({ucCode, bDown, ulNow, ulSequence});
}

size_t fn_ulHostReadKeyBuffer(tdstHostKeyEvent* a_stEvents, size_t ulMax)
{
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    size_t ulCount = 0;
    // Oldest events leave first; those beyond ulMax stay queued for the next call.
    while (ulCount < ulMax && !st.queKeys.empty()) {
        a_stEvents[ulCount++] = st.queKeys.front();
        st.queKeys.pop_front();
    }
    return ulCount;
}

int fn_lHostAttachJoystick(const tdstHostJoystickDesc& stDesc)
{
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    tdstHostJoystick stJoy;
    stJoy.lId = st.lNextJoystickId++;
    stJoy.stDesc = stDesc;
    // Negative counts become zero, because the casts to size_t below would otherwise turn them
    // into enormous sizes.
    stJoy.stDesc.lNbAxes = std::max(0, stDesc.lNbAxes);
    stJoy.stDesc.lNbButtons = std::max(0, stDesc.lNbButtons);
    // Axes start at rest in mid-range: -1000 to 1000 gives 0, and 0 to 65535 gives 32767 as the
    // division truncates.
    const int32_t lCentre = stDesc.lMin + (stDesc.lMax - stDesc.lMin) / 2;
    stJoy.a_lAxes.assign(static_cast<size_t>(stJoy.stDesc.lNbAxes), lCentre);
    stJoy.a_ucButtons.assign(static_cast<size_t>(stJoy.stDesc.lNbButtons), 0);
    st.a_stJoysticks.push_back(std::move(stJoy));
    return st.a_stJoysticks.back().lId;
}

bool fn_bHostDetachJoystick(int lId)
{
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    auto it = std::find_if(st.a_stJoysticks.begin(), st.a_stJoysticks.end(),
                           [&](const tdstHostJoystick& stJoy) { return stJoy.lId == lId; });
    if (it == st.a_stJoysticks.end())
        return false;
    st.a_stJoysticks.erase(it);
    return true;
}

void fn_vHostSetJoystickAxis(int lId, int lAxis, int32_t lValue)
{
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    tdstHostJoystick* p_stJoy = fn_p_stFindJoystick(st, lId);
    // The sign is tested before the cast, so a negative index cannot wrap round. Unknown ids and
    // bad indexes are ignored, and the value is stored without clamping to lMin and lMax.
    if (p_stJoy && lAxis >= 0 && static_cast<size_t>(lAxis) < p_stJoy->a_lAxes.size())
        p_stJoy->a_lAxes[static_cast<size_t>(lAxis)] = lValue;
}

void fn_vHostSetJoystickButton(int lId, int lButton, bool bDown)
{
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    tdstHostJoystick* p_stJoy = fn_p_stFindJoystick(st, lId);
    if (p_stJoy && lButton >= 0 && static_cast<size_t>(lButton) < p_stJoy->a_ucButtons.size())
        p_stJoy->a_ucButtons[static_cast<size_t>(lButton)] = bDown ? 1 : 0;
}

void fn_vHostSetJoystickRumble(int lId, uint16_t uwLow, uint16_t uwHigh)
{
    {
        tdstHostInput& st = fn_stHost();
        std::lock_guard lock(st.mutex);
        tdstHostJoystick* p_stJoy = fn_p_stFindJoystick(st, lId);
        // Leaves the whole function, so the backend gets no rumble call for an unknown id or a
        // device without force feedback.
        if (!p_stJoy || !p_stJoy->stDesc.bForceFeedback)
            return;
        p_stJoy->uwRumbleLow = uwLow;
        p_stJoy->uwRumbleHigh = uwHigh;
    }
    // Outside the lock: the backend's thread reads joysticks too.
    fn_vHostRumble(lId, uwLow, uwHigh);
}

std::vector<tdstHostJoystick> fn_a_stHostListJoysticks()
{
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    // The copy is made before the lock is released, so the caller's list is a snapshot that later
    // changes do not affect.
    return st.a_stJoysticks;
}

bool fn_bHostReadJoystick(int lId, tdstHostJoystick& stJoystick)
{
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    const tdstHostJoystick* p_stJoy = fn_p_stFindJoystick(st, lId);
    // On failure stJoystick keeps its previous contents.
    if (!p_stJoy)
        return false;
    stJoystick = *p_stJoy;
    return true;
}

void fn_vClearDirectInputHost()
{
    tdstHostInput& st = fn_stHost();
    std::lock_guard lock(st.mutex);
    st.queKeys.clear();
    // Sequence numbers restart at zero, but lNextJoystickId carries on, so an id held from before
    // the clear cannot match a joystick attached later.
    st.ulKeySequence = 0;
    std::fill(std::begin(st.a_ucPressedUnread), std::end(st.a_ucPressedUnread), 0);
    st.a_stJoysticks.clear();
}

} // namespace w32
