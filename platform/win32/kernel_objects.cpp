// Events, semaphores, mutexes, named objects and
// CloseHandle. A named mutex also shows across processes through a lock file
// in the machine folder, so a second copy of the game sees the first.
#include "kernel_internal.h"
#include "paths.h"
#include "win32_file.h"
#include "waits.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w32 {
namespace {

struct tdstNamedObject : tdstWaitable {
    std::string szName;   // empty: unnamed
    void fn_vOnClose() override;
};

struct tdstEvent : tdstNamedObject {
    bool bManualReset = false;
    bool bSignalled = false;
    bool fn_bIsSignalledFor(const tdstThread&) const override { return bSignalled; }
    bool fn_bAcquireFor(tdstThread&) override
    {
        if (!bManualReset) bSignalled = false;
        return false;
    }
};

struct tdstSemaphore : tdstNamedObject {
    LONG lCount = 0;
    LONG lMaximum = 1;
    bool fn_bIsSignalledFor(const tdstThread&) const override { return lCount > 0; }
    bool fn_bAcquireFor(tdstThread&) override
    {
        --lCount;
        return false;
    }
};

} // namespace

struct tdstMutex : tdstNamedObject, std::enable_shared_from_this<tdstMutex> {
    DWORD ulOwner = 0;
    LONG lRecursion = 0;
    bool bAbandoned = false;
    int iLockFd = -1;   // the machine-wide presence of a named mutex

    bool fn_bIsSignalledFor(const tdstThread& rThread) const override
    {
        return ulOwner == 0 || ulOwner == rThread.ulId;
    }
    bool fn_bAcquireFor(tdstThread& rThread) override
    {
        if (ulOwner == 0) {
            ulOwner = rThread.ulId;
            lRecursion = 0;
            rThread.a_pOwnedMutexes.push_back(weak_from_this());
        }
        ++lRecursion;
        bool bWasAbandoned = bAbandoned;
        bAbandoned = false;
        return bWasAbandoned;
    }
    void fn_vOnClose() override
    {
        tdstNamedObject::fn_vOnClose();
        if (iLockFd >= 0) close(iLockFd);   // the lock drops with it
        iLockFd = -1;
    }
    ~tdstMutex() override
    {
        if (iLockFd >= 0) close(iLockFd);
    }
};

void fn_vAbandonMutexes(tdstThread& rThread)
{
    for (auto& pWeak : rThread.a_pOwnedMutexes) {
        auto p = pWeak.lock();
        if (!p || p->ulOwner != rThread.ulId) continue;
        p->ulOwner = 0;
        p->lRecursion = 0;
        p->bAbandoned = true;
    }
    rThread.a_pOwnedMutexes.clear();
    fn_vWakeWaiters();
}

namespace {

// Names of the process's objects; its own lock, since opening a lock file
// must not hold up every wait of the process.
struct tdstNames {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<tdstNamedObject>> mObjects;
};

tdstNames& fn_stNames()
{
    static tdstNames* s_p = new tdstNames;
    return *s_p;
}

} // namespace

void tdstNamedObject::fn_vOnClose()
{
    if (szName.empty()) return;
    auto& n = fn_stNames();
    std::lock_guard lock(n.mutex);
    auto it = n.mObjects.find(szName);
    if (it != n.mObjects.end() && it->second.lock().get() == this) n.mObjects.erase(it);
}

void fn_vForgetKernelNames()
{
    auto& n = fn_stNames();
    std::lock_guard lock(n.mutex);
    n.mObjects.clear();
}

namespace {

// Lock file names keep letters, digits, '-' and '_'; every other byte is
// written as %XX, so no name can reach outside the lock folder.
std::string fn_szLockFileName(const std::string& szName)
{
    static const char k_szHex[] = "0123456789ABCDEF";
    std::string sz;
    for (unsigned char c : szName) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            sz += static_cast<char>(c);
        } else {
            sz += '%';
            sz += k_szHex[c >> 4];
            sz += k_szHex[c & 15];
        }
    }
    return sz + ".lock";
}

// Holders keep a shared lock on the mutex's file; a newcomer, under the
// folder's guard lock, tries an exclusive one: refused means another process
// holds the name. The returned descriptor keeps this process's shared lock;
// -1 (errno set) when the lock file cannot be made or locked: then nobody
// can tell whether another process holds the name.
int fn_iTakeMachineName(const std::string& szName, bool& bExistsElsewhere)
{
    bExistsElsewhere = false;
    std::string szDir = fn_szGetMachineFolder() + "/.mutex";
    mkdir(szDir.c_str(), 0755);
    int iGuard = open((szDir + "/guard.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (iGuard < 0) return -1;
    int iFd = -1;
    int iError = 0;
    if (flock(iGuard, LOCK_EX) == 0) {
        iFd = open((szDir + "/" + fn_szLockFileName(szName)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (iFd >= 0) {
            bExistsElsewhere = flock(iFd, LOCK_EX | LOCK_NB) != 0;
            if (flock(iFd, LOCK_SH) != 0) {
                iError = errno;
                close(iFd);
                iFd = -1;
            }
        } else {
            iError = errno;
        }
    } else {
        iError = errno;
    }
    close(iGuard);   // drops the guard
    if (iFd < 0) errno = iError;
    return iFd;
}

template <class T>
std::shared_ptr<T> fn_pFindKind(HANDLE hObject)
{
    auto p = fn_pFindObjectAs<T>(hObject);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// Creates a new object, or with a name in use answers another handle to the
// object already there (ERROR_ALREADY_EXISTS; a different kind under that
// name fails with ERROR_INVALID_HANDLE). fn_bMake sets up a new object and
// may report that the name is in use in another process; when it fails (the
// last error set) nothing is made.
template <class T, class Make>
HANDLE fn_hCreateNamed(LPCSTR szName, Make fn_bMake)
{
    if (!szName || !*szName) {
        auto p = std::make_shared<T>();
        bool bElsewhere = false;
        if (!fn_bMake(*p, bElsewhere)) return nullptr;
        SetLastError(ERROR_SUCCESS);
        return fn_hInsertObject(p);
    }
    auto& n = fn_stNames();
    std::lock_guard lock(n.mutex);
    auto it = n.mObjects.find(szName);
    if (it != n.mObjects.end()) {
        if (auto pExisting = it->second.lock()) {
            auto p = std::dynamic_pointer_cast<T>(pExisting);
            if (!p) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            HANDLE h = fn_hAddHandle(p);
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
    }
    auto p = std::make_shared<T>();
    p->szName = szName;
    bool bElsewhere = false;
    if (!fn_bMake(*p, bElsewhere)) return nullptr;
    n.mObjects[szName] = p;
    HANDLE h = fn_hInsertObject(p);
    SetLastError(bElsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

template <class T>
HANDLE fn_hOpenNamed(LPCSTR szName)
{
    if (!szName || !*szName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& n = fn_stNames();
    std::lock_guard lock(n.mutex);
    auto it = n.mObjects.find(szName);
    auto pExisting = it == n.mObjects.end() ? nullptr : it->second.lock();
    if (!pExisting) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto p = std::dynamic_pointer_cast<T>(pExisting);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return fn_hAddHandle(p);
}

bool fn_bPseudoHandle(HANDLE h)
{
    return h == GetCurrentThread() || h == GetCurrentProcess();
}

} // namespace
} // namespace w32

using w32::tdstEvent;
using w32::tdstMutex;
using w32::tdstSemaphore;

BOOL WINAPI CloseHandle(HANDLE hObject)
{
    if (w32::fn_bPseudoHandle(hObject)) return TRUE;
    return w32::fn_bRemoveObject(hObject) ? TRUE : FALSE;
}

// ---- events ----

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
    return w32::fn_hCreateNamed<tdstEvent>(lpName, [&](tdstEvent& st, bool&) {
        st.bManualReset = bManualReset != FALSE;
        st.bSignalled = bInitialState != FALSE;
        return true;
    });
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName)
{
    return w32::fn_hOpenNamed<tdstEvent>(lpName);
}

static BOOL fn_bSetEventState(HANDLE hEvent, bool bSignalled)
{
    auto p = w32::fn_pFindKind<tdstEvent>(hEvent);
    if (!p) return FALSE;
    auto lock = w32::fn_stLockWaits();
    p->bSignalled = bSignalled;
    if (bSignalled) w32::fn_vWakeWaiters();
    return TRUE;
}

BOOL WINAPI SetEvent(HANDLE hEvent)
{
    return fn_bSetEventState(hEvent, true);
}

BOOL WINAPI ResetEvent(HANDLE hEvent)
{
    return fn_bSetEventState(hEvent, false);
}

// ---- semaphores ----

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName)
{
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w32::fn_hCreateNamed<tdstSemaphore>(lpName, [&](tdstSemaphore& st, bool&) {
        st.lCount = lInitialCount;
        st.lMaximum = lMaximumCount;
        return true;
    });
}

HANDLE WINAPI OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName)
{
    return w32::fn_hOpenNamed<tdstSemaphore>(lpName);
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount)
{
    auto p = w32::fn_pFindKind<tdstSemaphore>(hSemaphore);
    if (!p) return FALSE;
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = w32::fn_stLockWaits();
    if (lReleaseCount > p->lMaximum - p->lCount) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (lpPreviousCount) *lpPreviousCount = p->lCount;
    p->lCount += lReleaseCount;
    w32::fn_vWakeWaiters();
    lock.unlock();
    w32::fn_vServeHandOff();
    return TRUE;
}

// ---- mutexes ----

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName)
{
    w32::tdstThread& rSelf = w32::fn_rCurrentThread();
    std::shared_ptr<tdstMutex> p_stNew;
    HANDLE h = w32::fn_hCreateNamed<tdstMutex>(lpName, [&](tdstMutex& st, bool& bElsewhere) {
        if (!st.szName.empty()) {
            // Without its lock file a named mutex cannot tell whether another
            // process holds the name: it fails rather than answer "free".
            st.iLockFd = w32::fn_iTakeMachineName(st.szName, bElsewhere);
            if (st.iLockFd < 0) {
                const int iError = errno;
                SetLastError(w32::fn_ulErrorFromErrno(iError, w32::fn_szGetMachineFolder()));
                return false;
            }
        }
        // As on Windows, a name already in use is opened, not taken.
        if (bInitialOwner && !bElsewhere) {
            auto lock = w32::fn_stLockWaits();
            st.fn_bAcquireFor(rSelf);
        }
        return true;
    });
    return h;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName)
{
    return w32::fn_hOpenNamed<tdstMutex>(lpName);
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex)
{
    auto p = w32::fn_pFindKind<tdstMutex>(hMutex);
    if (!p) return FALSE;
    w32::tdstThread& rSelf = w32::fn_rCurrentThread();
    auto lock = w32::fn_stLockWaits();
    if (p->ulOwner != rSelf.ulId) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--p->lRecursion == 0) {
        p->ulOwner = 0;
        auto& a_p = rSelf.a_pOwnedMutexes;
        a_p.erase(std::remove_if(a_p.begin(), a_p.end(),
                                 [&](const std::weak_ptr<tdstMutex>& pWeak) { return pWeak.lock() == p; }),
                  a_p.end());
        w32::fn_vWakeWaiters();
        lock.unlock();
        w32::fn_vServeHandOff();
    }
    return TRUE;
}
