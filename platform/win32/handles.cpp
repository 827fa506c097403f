/*
 * Maps handle values to shared kernel objects for the whole process and keeps a last-error code
 * for each thread. Adding a handle stores a reference and raises the object's handle count;
 * removing one undoes both, and the last removal runs the object's close hook. One mutex guards
 * both maps and the next handle value.
 */
#include "handles.h"

#include <mutex>
#include <unordered_map>

namespace w32 {
namespace {

struct tdstHandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<tdstKernelObject>> mObjects;
    // Kept apart from the shared_ptr's own count, which also includes holders that are not
    // handles.
    std::unordered_map<const tdstKernelObject*, int> mHandleCount;
    uintptr_t ulNext = 0x100;
};

tdstHandleTable& fn_stTable()
{
    static tdstHandleTable* s_p = new tdstHandleTable;  // outlives static destructors
    return *s_p;
}

thread_local DWORD g_ulLastError = 0;

} // namespace

HANDLE fn_hAddHandle(const std::shared_ptr<tdstKernelObject>& p_stObject)
{
    auto& t = fn_stTable();
    std::lock_guard lock(t.mutex);
    // Multiples of 4, as Windows hands them out; never reused while the
    // process runs, so a stale handle cannot name a newer object.
    uintptr_t ul = t.ulNext;
    t.ulNext += 4;
    t.mObjects.emplace(ul, p_stObject);
    ++t.mHandleCount[p_stObject.get()];
    return reinterpret_cast<HANDLE>(ul);
}

HANDLE fn_hInsertObject(std::shared_ptr<tdstKernelObject> p_stObject)
{
    return fn_hAddHandle(p_stObject);
}

std::shared_ptr<tdstKernelObject> fn_pFindObject(HANDLE hObject)
{
    auto& t = fn_stTable();
    std::lock_guard lock(t.mutex);
    auto it = t.mObjects.find(reinterpret_cast<uintptr_t>(hObject));
    // The returned reference keeps the object alive even if another thread closes the handle
    // meanwhile.
    return it == t.mObjects.end() ? nullptr : it->second;
}

bool fn_bRemoveObject(HANDLE hObject)
{
    std::shared_ptr<tdstKernelObject> p_stClosed;
    {
        auto& t = fn_stTable();
        std::lock_guard lock(t.mutex);
        auto it = t.mObjects.find(reinterpret_cast<uintptr_t>(hObject));
        if (it == t.mObjects.end()) {
            g_ulLastError = ERROR_INVALID_HANDLE;
            return false;
        }
        auto p_stObject = it->second;
        t.mObjects.erase(it);
        // With two handles, the first close takes the count to 1 and skips the hook; the second
        // reaches 0. The entry must then go, since a later object may get the same address.
        if (--t.mHandleCount[p_stObject.get()] == 0) {
            t.mHandleCount.erase(p_stObject.get());
            p_stClosed = p_stObject;
        }
    }
    if (p_stClosed) p_stClosed->fn_vOnClose();  // outside the lock: it may call back in
    return true;
}

} // namespace w32

DWORD WINAPI GetLastError()
{
    return w32::g_ulLastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    w32::g_ulLastError = dwErrCode;
}
