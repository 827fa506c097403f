// platform/win32/dinput_host.h — what the input wrapper libraries read
// besides the host backend's keyboard and mouse: the keyboard in DirectInput
// scan codes (extended keys at 0x80 and above), buffered key changes, and
// joysticks (none on the headless host; tests attach simulated ones).
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace w32 {

// ---- keyboard -------------------------------------------------------------

// The DirectInput code of a key message's scan code (lParam bits 16 to 23)
// and extended flag (bit 24): 0x80 added for an extended key, except that
// 0x45 is Pause without the flag and Num Lock with it.
uint8_t fn_ucDirectInputKeyCode(uint8_t ucScanCode, bool bExtended);

// The host's key state (host_backend.h) by DirectInput code: 0x80 for a key
// held now or pressed since the last call (a tap between two reads is read
// once as down), else 0.
void fn_vGetDirectInputKeyboard(uint8_t a_ucState[256]);

// The backend queues every change of a key's state here as it arrives.
void fn_vQueueDirectInputKey(uint8_t ucScanCode, bool bExtended, bool bDown);

struct tdstHostKeyEvent {
    uint8_t ucCode;      // DirectInput scan code
    bool bDown;
    uint32_t ulTimeMs;   // timeGetTime when the event arrived
    uint32_t ulSequence;
};
// Events not yet taken, oldest first; at most ulMax are taken. The buffer
// holds k_ulHostKeyBufferSize events: later ones are dropped until read.
constexpr size_t k_ulHostKeyBufferSize = 64;
size_t fn_ulHostReadKeyBuffer(tdstHostKeyEvent* a_stEvents, size_t ulMax);

// The mouse is the host backend's cursor and buttons (host_backend.h).

// ---- joysticks ------------------------------------------------------------
// None on the headless host; tests attach simulated ones.

struct tdstHostJoystickDesc {
    std::string szName = "Joystick";
    int lNbAxes = 2;
    int lNbButtons = 4;
    int lCategory = 1;          // 1 joystick, 2 pad, 3 wheel, 4 other
    bool bForceFeedback = false;
    int lForceFeedbackKind = 1;
    bool bAnalogAxes = true;
    int32_t lMin = 0;
    int32_t lMax = 65535;
};

struct tdstHostJoystick {
    int lId = 0;
    tdstHostJoystickDesc stDesc;
    std::vector<int32_t> a_lAxes;    // current values, all centred at attach
    std::vector<uint8_t> a_ucButtons; // non-zero held
    uint16_t uwRumbleLow = 0;         // what the rumble motors were last set to
    uint16_t uwRumbleHigh = 0;
};

// Returns the new joystick's id (never 0).
int fn_lHostAttachJoystick(const tdstHostJoystickDesc& stDesc);
bool fn_bHostDetachJoystick(int lId);
// Out-of-range axis or button numbers are ignored.
void fn_vHostSetJoystickAxis(int lId, int lAxis, int32_t lValue);
void fn_vHostSetJoystickButton(int lId, int lButton, bool bDown);
// Sets a force-feedback joystick's rumble motors (0 to 65535 each, both 0
// stop); the host backend drives the device. Ignored for other joysticks.
void fn_vHostSetJoystickRumble(int lId, uint16_t uwLow, uint16_t uwHigh);
// Snapshot of every attached joystick, in attach order.
std::vector<tdstHostJoystick> fn_a_stHostListJoysticks();
// False when no such joystick is attached any more.
bool fn_bHostReadJoystick(int lId, tdstHostJoystick& stJoystick);

} // namespace w32

#pragma GCC visibility pop
