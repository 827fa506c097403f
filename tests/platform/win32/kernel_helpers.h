// tests/platform/win32/kernel_helpers.h — starting layer threads from lambdas.
#pragma once
#include "tempdir.h"
#include "win32.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <string>

namespace kernel_helpers {

using tdfn_ulBody = std::function<DWORD()>;

inline DWORD WINAPI fn_ulRunBody(LPVOID p_vBody)
{
    return (*static_cast<tdfn_ulBody*>(p_vBody))();
}

// A thread of the layer running fnBody; its result is the exit code. The
// bodies are kept for the whole run: a thread terminated before it started
// never gets to free its own.
inline HANDLE fn_hStartThread(tdfn_ulBody fnBody, DWORD ulFlags = 0, DWORD* p_ulId = nullptr)
{
    static auto* s_p_aBodies = new std::vector<std::unique_ptr<tdfn_ulBody>>;
    static std::mutex s_mutex;
    tdfn_ulBody* p_fnBody;
    {
        std::lock_guard lock(s_mutex);
        s_p_aBodies->push_back(std::make_unique<tdfn_ulBody>(std::move(fnBody)));
        p_fnBody = s_p_aBodies->back().get();
    }
    return CreateThread(nullptr, 0, fn_ulRunBody, p_fnBody, ulFlags, p_ulId);
}

// The thread's exit code once it has ended (waits up to 10 s).
inline DWORD fn_ulJoin(HANDLE hThread)
{
    DWORD ulCode = 0xDEADu;
    if (WaitForSingleObject(hThread, 10000) == WAIT_OBJECT_0) GetExitCodeThread(hThread, &ulCode);
    CloseHandle(hThread);
    return ulCode;
}

// Points the machine folder at a temporary one while it lives, so named
// mutexes leave their lock files there.
struct tdstTempMachineFolder {
    TempDir stDir{"machine"};
    std::optional<std::string> szSaved;
    tdstTempMachineFolder()
    {
        if (const char* sz = std::getenv("DASHMOOR_WINDOWS_DIR")) szSaved = sz;
        setenv("DASHMOOR_WINDOWS_DIR", stDir.path().c_str(), 1);
    }
    ~tdstTempMachineFolder()
    {
        if (szSaved) setenv("DASHMOOR_WINDOWS_DIR", szSaved->c_str(), 1);
        else unsetenv("DASHMOOR_WINDOWS_DIR");
    }
};

} // namespace kernel_helpers
