// platform/win32/win32_dinput.h — DirectInput as far as the game uses it:
// creating the interface to learn which version the system offers. The
// built-in module "DINPUT.DLL" exports DirectInputCreateA.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_types.h"

#define DI_OK 0
#define DIERR_OLDDIRECTINPUT static_cast<HRESULT>(0x8007047EL)
#define DIERR_BETADIRECTINPUTVERSION static_cast<HRESULT>(0x80070481L)
#define DIERR_INVALIDPARAM static_cast<HRESULT>(0x80070057L)
#define DIERR_NOAGGREGATION static_cast<HRESULT>(0x80040110L)

#define DIRECTINPUT_VERSION_3 0x0300
#define DIRECTINPUT_VERSION_5 0x0500

// The interface the probe receives; the caller only releases it.
struct IDirectInputA {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
protected:
    ~IDirectInputA() = default;
};
typedef IDirectInputA* LPDIRECTINPUTA;

// DI_OK with a new interface for a version the system offers (0x300 up to
// the highest the host backend's facts offer, 0x500 by default); versions above
// that give DIERR_OLDDIRECTINPUT, below 0x300 DIERR_BETADIRECTINPUTVERSION.
HRESULT WINAPI DirectInputCreateA(HINSTANCE hinst, DWORD dwVersion, LPDIRECTINPUTA* lplpDirectInput,
                                  void* punkOuter);
typedef HRESULT(WINAPI* tdfn_hDirectInputCreateA)(HINSTANCE, DWORD, LPDIRECTINPUTA*, void*);

#pragma GCC visibility pop
