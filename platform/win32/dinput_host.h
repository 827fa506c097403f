// platform/win32/dinput_host.h — the host's keyboard, mouse and joysticks as
// the input wrapper libraries read them. The display backend (or a test)
// feeds events in; the wrappers read snapshots out. Keys are kept in
// DirectInput scan codes: extended keys at 0x80 and above.
#pragma once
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

// A key went down or up (as a key message reports it).
void fn_vHostKeyEvent(uint8_t ucScanCode, bool bExtended, bool bDown);

// 256 entries, 0x80 for a key held now, else 0.
void fn_vHostGetKeyboardState(uint8_t a_ucState[256]);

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

// ---- mouse ----------------------------------------------------------------

void fn_vHostMouseMove(int32_t lDx, int32_t lDy, int32_t lDz);
void fn_vHostMouseButton(int lButton, bool bDown); // buttons 0 to 3

struct tdstHostMouse {
    int32_t lDx, lDy, lDz;   // movement since the previous read
    uint8_t a_ucButtons[4];  // 0x80 held
};
// The movement since the previous read (then cleared) and the buttons.
void fn_vHostReadMouse(tdstHostMouse& stMouse);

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
};

// Returns the new joystick's id (never 0).
int fn_lHostAttachJoystick(const tdstHostJoystickDesc& stDesc);
bool fn_bHostDetachJoystick(int lId);
// Out-of-range axis or button numbers are ignored.
void fn_vHostSetJoystickAxis(int lId, int lAxis, int32_t lValue);
void fn_vHostSetJoystickButton(int lId, int lButton, bool bDown);
// Snapshot of every attached joystick, in attach order.
std::vector<tdstHostJoystick> fn_a_stHostListJoysticks();
// False when no such joystick is attached any more.
bool fn_bHostReadJoystick(int lId, tdstHostJoystick& stJoystick);

// Tests: no key held, empty buffer, mouse still, no joystick.
void fn_vResetHostInputForTests();

} // namespace w32
