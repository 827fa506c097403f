// platform/menu/erm.cpp — the error manager.
#include "erm.h"
#include "menulib.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps a table of modules, found by name, each with its latest error code, and the index of the
// module recorded last. Recording goes through one locked helper that adds the module on first
// use, sets its code and moves that index; the general check, clear and print calls then work
// through the index, while the per-module queries look the name up. One mutex guards all of this
// state, and the helpers in the unnamed namespace expect the caller to hold it.
struct tdstErmModule {
    std::string szName;
    bool bInitialized = false;
    uint16_t uwLastError = 0;
    int32_t lDebugInfo = 0;
};

std::mutex s_stLock;
std::vector<tdstErmModule> s_a_stModules;
int s_lLastRecorded = -1; // the module whose error was recorded last
void* s_hParentWindow = nullptr;

// Matches names by exact content, not by address. A null name gives null even with bCreate set.
// The pointer holds only until the next module is added or the table is cleared, since the vector
// may move its elements, so use it under the same lock.
tdstErmModule* fn_p_stFind(const char* szModule, bool bCreate)
{
    if (!szModule)
        return nullptr;
    for (tdstErmModule& stModule : s_a_stModules)
        if (stModule.szName == szModule)
            return &stModule;
    if (!bCreate)
        return nullptr;
    s_a_stModules.push_back(tdstErmModule{szModule});
    return &s_a_stModules.back();
}

void fn_vRecordLocked(const char* szModule, uint16_t uwCode, int32_t lDebugInfo)
{
    tdstErmModule* p_stModule = fn_p_stFind(szModule, true);
    if (!p_stModule)
        return;
    p_stModule->uwLastError = uwCode;
    p_stModule->lDebugInfo = lDebugInfo;
    // An index is kept because it survives the vector growing, where a pointer would not: the
    // third module added gives 2.
    s_lLastRecorded = static_cast<int>(p_stModule - s_a_stModules.data());
}

// Clears the error recorded last, whichever module it belongs to.
void fn_vClearLastLocked()
{
    if (s_lLastRecorded >= 0 && s_lLastRecorded < static_cast<int>(s_a_stModules.size()))
        s_a_stModules[s_lLastRecorded].uwLastError = 0;
    // With no last error left, a second clear in a row changes nothing, and older errors of other
    // modules stay pending.
    s_lLastRecorded = -1;
}

} // namespace

void fn_vErmRecord(const char* szModule, uint16_t uwCode)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    // -1 fills the debug value, as this entry point receives none.
    fn_vRecordLocked(szModule, uwCode, -1);
}

void fn_vErmReset()
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    s_a_stModules.clear();
    s_lLastRecorded = -1;
    s_hParentWindow = nullptr;
}

void Erm_fn_vSetParentWindow(void* hWindow)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    s_hParentWindow = hWindow;
}

void Erm_fn_vInitErrMsgForModule(const char* szModule)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    if (tdstErmModule* p_stModule = fn_p_stFind(szModule, true))
        p_stModule->bInitialized = true;
}

int32_t Erm_fn_bIsModuleInitialized(const char* szModule)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    // A query must not add the module, so an unknown name reads as not initialized.
    tdstErmModule* p_stModule = fn_p_stFind(szModule, false);
    return p_stModule && p_stModule->bInitialized ? 1 : 0;
}

uint16_t Erm_fn_uwCheckErrorForModule(const char* szModule, uint8_t)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    tdstErmModule* p_stModule = fn_p_stFind(szModule, false);
    return p_stModule ? p_stModule->uwLastError : 0;
}

void Erm_fn_vClearLastErrorForModule(uint8_t)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    fn_vClearLastLocked();
}

void Erm_fn_ClearLastError(uint8_t)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    fn_vClearLastLocked();
}

void Erm_fn_vUpdateLastErrorForModule(const char* szModule, uint8_t, uint16_t uwCode, int32_t lDebugInfo, uint8_t,
                                      uint8_t, void*)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    fn_vRecordLocked(szModule, uwCode, lDebugInfo);
}

uint8_t Erm_fn_ucInitErrMsg()
{
    return 1;
}

void Erm_fn_v_ClearLogFile() {}

intptr_t Erm_fn_uwCheckError(intptr_t, intptr_t)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    if (s_lLastRecorded >= 0 && s_lLastRecorded < static_cast<int>(s_a_stModules.size()))
        return s_a_stModules[s_lLastRecorded].uwLastError;
    return 0;
}

intptr_t Erm_fn_p_stFindstMyLastErrorInfo(intptr_t) { return 0; }

// No error boxes or log files here: messages go to standard error.
intptr_t Erm_fn_v_PrintErrMsg(intptr_t, intptr_t)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    if (s_lLastRecorded >= 0 && s_lLastRecorded < static_cast<int>(s_a_stModules.size()))
        std::fprintf(stderr, "error %u in module %s\n", s_a_stModules[s_lLastRecorded].uwLastError,
                     s_a_stModules[s_lLastRecorded].szName.c_str());
    return 0;
}

intptr_t Erm_fn_v_PrintErrMsgWithPersonalMsg(intptr_t a1, intptr_t a2, intptr_t)
{
    // The lock is left to the called function: std::mutex is not recursive, so taking it here too
    // would deadlock.
    return Erm_fn_v_PrintErrMsg(a1, a2);
}

intptr_t Erm_fn_v_Printsz(intptr_t) { return 0; }
