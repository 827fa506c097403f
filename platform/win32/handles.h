// platform/win32/handles.h — the process's table of kernel handles. Every
// object a HANDLE names (threads, events, files, find searches, ...) lives
// here, so CloseHandle and the waits find it whatever area created it.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_types.h"

#include <memory>

namespace w32 {

// Base of every object behind a HANDLE. Areas derive their own kinds.
struct tdstKernelObject {
    virtual ~tdstKernelObject() = default;
    // Called once when the last handle to the object is closed.
    virtual void fn_vOnClose() {}
};

// Inserts an object and returns a new handle naming it (never null, never
// INVALID_HANDLE_VALUE).
HANDLE fn_hInsertObject(std::shared_ptr<tdstKernelObject> p_stObject);
// The object a handle names, or null for an unknown or closed handle.
std::shared_ptr<tdstKernelObject> fn_pFindObject(HANDLE hObject);
template <class T>
std::shared_ptr<T> fn_pFindObjectAs(HANDLE hObject)
{
    return std::dynamic_pointer_cast<T>(fn_pFindObject(hObject));
}
// Removes a handle; false (ERROR_INVALID_HANDLE set) when it names nothing.
// The object lives on while other handles or holders keep it.
bool fn_bRemoveObject(HANDLE hObject);
// Another handle to the same object (DuplicateHandle and named opens).
HANDLE fn_hAddHandle(const std::shared_ptr<tdstKernelObject>& p_stObject);

} // namespace w32

#pragma GCC visibility pop
