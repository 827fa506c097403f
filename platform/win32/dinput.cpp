// platform/win32/dinput.cpp — DirectInputCreateA, and "DINPUT.DLL" as a
// built-in module so probes by LoadLibraryA find it.
#include "dinput_internal.h"
#include "host_backend.h"
#include "win32_dinput.h"
#include "win32_module.h"

#include <atomic>

namespace {

// Creates the DirectInput root object once its arguments pass a fixed order of checks, and offers
// the creator through a one-entry export table registered during static initialisation. An object
// starts with one reference; this counter rises on creation and falls on the final release, so
// fn_lLiveDirectInputObjects can report how many remain.
std::atomic<long> s_lLiveObjects{0};

class tdstDirectInput final : public IDirectInputA {
public:
    ULONG AddRef() override { return ++m_ulRefs; }
    ULONG Release() override
    {
        // Kept in a local because delete this destroys m_ulRefs before the return.
        const ULONG ulLeft = --m_ulRefs;
        if (ulLeft == 0) {
            --s_lLiveObjects;
            delete this;
        }
        return ulLeft;
    }

private:
    std::atomic<ULONG> m_ulRefs{1};
};

} // namespace

HRESULT WINAPI DirectInputCreateA(HINSTANCE, DWORD dwVersion, LPDIRECTINPUTA* lplpDirectInput, void* punkOuter)
{
    if (!lplpDirectInput)
        return DIERR_INVALIDPARAM;
    *lplpDirectInput = nullptr;
    if (punkOuter)
        return DIERR_NOAGGREGATION;
    const DWORD ulHighest = w32::fn_stGetHostFacts().ulDirectInputVersion;
    // Zero refuses every request. With a host version of 0x0500, asking for 0x0600 fails here,
    // while 0x0500 goes on to the lower bound.
    if (ulHighest == 0 || dwVersion > ulHighest)
        return DIERR_OLDDIRECTINPUT;
    if (dwVersion < DIRECTINPUT_VERSION_3)
        return DIERR_BETADIRECTINPUTVERSION;
    ++s_lLiveObjects;
    *lplpDirectInput = new tdstDirectInput;
    return DI_OK;
}

namespace w32 {

long fn_lLiveDirectInputObjects()
{
    return s_lLiveObjects.load();
}

} // namespace w32

namespace {

const tdstExportEntry s_a_stDInputExports[] = {
    {"DirectInputCreateA", reinterpret_cast<void*>(&DirectInputCreateA)},
};
const tdstModuleExports s_stDInputModule = {s_a_stDInputExports, 1, nullptr, nullptr, 0};

struct tdstRegisterDInput {
    tdstRegisterDInput() { w32::fn_vRegisterBuiltinModule("DINPUT.DLL", &s_stDInputModule); }
} s_stRegisterDInput;

} // namespace
