// Modules: LoadLibraryA and friends over dlopen, with each module's export
// table standing in for the export directory Windows would read.
#include "module_internal.h"
#include "paths.h"
#include "win32_file.h"
#include "win32_loaderror.h"
#include "win32_module.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace w32 {

namespace {

// Where the classic Win32 image base sits; libraries get 64 KB-aligned
// values above it that are never reused in a run, so a stale handle names
// nothing rather than the wrong module.
constexpr uintptr_t c_ulProgramHandle = 0x00400000;
// Handles count up from here in steps of c_ulHandleStep: the first module gets 0x10000000, the
// second 0x10010000. All of them lie above c_ulProgramHandle, so none can be mistaken for the
// program.
constexpr uintptr_t c_ulFirstLibraryHandle = 0x10000000;
constexpr uintptr_t c_ulHandleStep = 0x10000;

// An entry is either a built-in, with szBuiltinKey set, no path and a null p_vDl, or a library,
// with szHostPath and p_vDl set. The lookups and the unloading tell the two apart by these fields.
struct tdstLoadedModule {
    std::string szHostPath;       // resolved file; empty for a built-in
    std::string szBuiltinKey;     // normalised name for a built-in
    std::string szBuiltinName;    // as registered
    void* p_vDl = nullptr;        // dlopen handle of a library
    // Null when a library brings no table; GetProcAddress then asks the dynamic linker instead.
    const tdstModuleExports* p_stExports = nullptr;
    // Successful LoadLibraryA calls not yet matched by FreeLibrary. It is separate from the
    // linker's own count, of which an entry holds just one reference.
    long lRefCount = 0;
};

// The table is borrowed. LoadLibraryA copies the pointer into the module's entry, so the table
// must outlive both the registration and any module loaded from it.
struct tdstBuiltin {
    std::string szName;
    const tdstModuleExports* p_stExports;
};

struct tdstModuleState {
    std::recursive_mutex mutex;   // library constructors may load libraries
    std::map<uintptr_t, tdstLoadedModule> mapModules;
    std::map<std::string, tdstBuiltin> mapBuiltins;
    // Unloading everything leaves this counter alone, so handles from before an unload stay
    // unknown afterwards.
    uintptr_t ulNextHandle = c_ulFirstLibraryHandle;
    // Tells "not looked yet" from "looked and found no table", so that a null result is remembered
    // too.
    bool bProgramLooked = false;
    const tdstModuleExports* p_stProgramExports = nullptr;
};

// Built on first use: built-in modules may register during static
// initialisation of other files.
tdstModuleState& fn_stState()
{
    // Never deleted, so code that runs during static destruction can still reach the state.
    static tdstModuleState* p_stState = new tdstModuleState;
    return *p_stState;
}

std::string fn_szLower(std::string sz)
{
    // std::tolower is undefined for negative values, which a plain char above 127 can be; hence
    // the cast.
    for (char& c : sz) c = char(std::tolower(static_cast<unsigned char>(c)));
    return sz;
}

size_t fn_ulLastSeparator(const std::string& sz)
{
    return sz.find_last_of("\\/");
}

bool fn_bHasFolder(const std::string& sz) { return fn_ulLastSeparator(sz) != std::string::npos; }

// "C:\Windows\System\WSOCK32.DLL" and "wsock32" name the same system library.
std::string fn_szBuiltinKey(const char* szName)
{
    // Traced for the path above: the folder goes, leaving "WSOCK32.DLL", then "wsock32.dll", then
    // "wsock32". Another extension stays part of the key.
    std::string sz(szName);
    size_t ulSep = fn_ulLastSeparator(sz);
    if (ulSep != std::string::npos) sz.erase(0, ulSep + 1);
    sz = fn_szLower(sz);
    if (sz.size() > 4 && sz.compare(sz.size() - 4, 4, ".dll") == 0) sz.resize(sz.size() - 4);
    return sz;
}

// Windows adds ".dll" to a name without an extension; a trailing dot means
// "no extension, add none".
std::string fn_szWithDefaultExtension(const std::string& szName)
{
    // Only the last component decides, so a dot in a folder name does not count: "mods.d\foo"
    // becomes "mods.d\foo.dll", while "foo." becomes "foo".
    size_t ulSep = fn_ulLastSeparator(szName);
    std::string szLeaf = ulSep == std::string::npos ? szName : szName.substr(ulSep + 1);
    if (!szLeaf.empty() && szLeaf.back() == '.') return szName.substr(0, szName.size() - 1);
    if (szLeaf.find('.') == std::string::npos) return szName + ".dll";
    return szName;
}

void fn_vDebugLog(const std::string& szText)
{
    std::string sz = szText + "\n";
    OutputDebugStringA(sz.c_str());
}

// The link-map entry of the object a symbol lives in.
const link_map* fn_pGetOwner(const void* p_vSymbol)
{
    Dl_info stInfo;
    link_map* p_stMap = nullptr;
    if (!dladdr1(p_vSymbol, &stInfo, reinterpret_cast<void**>(&p_stMap), RTLD_DL_LINKMAP)) return nullptr;
    return p_stMap;
}

const link_map* fn_pGetMap(void* p_vDl)
{
    link_map* p_stMap = nullptr;
    if (dlinfo(p_vDl, RTLD_DI_LINKMAP, &p_stMap) != 0) return nullptr;
    return p_stMap;
}

// A symbol of this very object, not of one of its dependencies (dlsym on a
// handle searches those too, and on the program the whole global scope).
void* fn_pOwnSymbol(void* p_vDl, const char* szName)
{
    dlerror();
    void* p_vSymbol = dlsym(p_vDl, szName);
    if (!p_vSymbol) return nullptr;
    // The linker keeps one link-map entry for a loaded object, so comparing the two pointers is
    // enough to tell whose symbol this is.
    const link_map* p_stMap = fn_pGetMap(p_vDl);
    if (!p_stMap || fn_pGetOwner(p_vSymbol) != p_stMap) return nullptr;
    return p_vSymbol;
}

// Calls the library's own getter for its table. The ownership test in fn_pOwnSymbol matters here:
// without it, a library lacking a table could be given that of one of its dependencies.
const tdstModuleExports* fn_pFindExportTable(void* p_vDl)
{
    void* p_vSymbol = fn_pOwnSymbol(p_vDl, DM_MODULE_EXPORTS_SYMBOL);
    if (!p_vSymbol) return nullptr;
    auto fn_pGet = reinterpret_cast<tdfn_pGetModuleExports>(p_vSymbol);
    return fn_pGet();
}

// Call with st.mutex held, since the first call fills the cached fields.
const tdstModuleExports* fn_pProgramExports(tdstModuleState& st)
{
    if (!st.bProgramLooked) {
        st.bProgramLooked = true;
        if (void* p_vSelf = dlopen(nullptr, RTLD_NOW)) {
            st.p_stProgramExports = fn_pFindExportTable(p_vSelf);
            // Closing at once does not invalidate the table just found: the main program stays
            // mapped for the whole run.
            dlclose(p_vSelf);
        }
    }
    return st.p_stProgramExports;
}

// Returns "" for a path that does not exist, which callers use as their existence test. Links are
// resolved, so two names of one file compare equal.
std::string fn_szRealPath(const std::string& szPath)
{
    char* szReal = realpath(szPath.c_str(), nullptr);
    if (!szReal) return {};
    std::string sz(szReal);
    free(szReal);
    return sz;
}

std::string fn_szFolderOf(const std::string& szPath)
{
    // "/opt/game/bin" gives "/opt/game", "/bin" gives "/", and a name without a slash gives ".".
    size_t ul = szPath.rfind('/');
    if (ul == std::string::npos) return ".";
    return ul == 0 ? "/" : szPath.substr(0, ul);
}

// The host file a module name stands for, or "" when none exists. Folders
// searched for a bare name: the program's, the current one, then the
// Windows directory.
std::string fn_szResolveFile(const std::string& szName)
{
    // The extension is settled before the search: "foo" looks for "foo.dll" in each folder, and
    // only "foo." looks for a file without one.
    std::string szWindows = fn_szWithDefaultExtension(szName);
    std::vector<std::string> a_szCandidates;
    if (fn_bHasFolder(szWindows)) {
        a_szCandidates.push_back(szWindows);
    } else {
        std::string szProgram = fn_szProgramPath();
        if (!szProgram.empty()) a_szCandidates.push_back(fn_szFolderOf(szProgram) + "/" + szWindows);
        a_szCandidates.push_back(szWindows);
        a_szCandidates.push_back(fn_szGetMachineFolder() + "/" + szWindows);
    }
    for (const std::string& szCandidate : a_szCandidates) {
        std::string szHost;
        // Program files come from the install tree, never the player's folder.
        if (!fn_bMapInstallPath(szCandidate.c_str(), szHost)) continue;
        // Mapping also succeeds for files that do not exist, so the real path decides whether this
        // candidate counts or the next one is tried.
        std::string szReal = fn_szRealPath(szHost);
        if (!szReal.empty()) return szReal;
    }
    return {};
}

// A handle is a number to look up, not an address; it must not be dereferenced.
HMODULE fn_hFromValue(uintptr_t ul) { return reinterpret_cast<HMODULE>(ul); }

// Returns null for an unknown or stale handle, and for the program's, which has no entry; callers
// test for that one first. The pointer holds until the entry is erased, and the caller must hold
// the mutex.
tdstLoadedModule* fn_pFindModule(tdstModuleState& st, HMODULE hModule)
{
    auto it = st.mapModules.find(reinterpret_cast<uintptr_t>(hModule));
    return it == st.mapModules.end() ? nullptr : &it->second;
}

// Takes over the entry and its dlopen reference. The count starts at 1 for the load that created
// it.
HMODULE fn_hAddModule(tdstModuleState& st, tdstLoadedModule stModule)
{
    uintptr_t ul = st.ulNextHandle;
    st.ulNextHandle += c_ulHandleStep;
    stModule.lRefCount = 1;
    st.mapModules.emplace(ul, std::move(stModule));
    return fn_hFromValue(ul);
}

// Walks the map in handle order, so when several entries match, the one loaded first wins.
template <class Match>
HMODULE fn_hFindLoaded(tdstModuleState& st, Match fn_bMatch)
{
    for (auto& [ul, stModule] : st.mapModules) {
        if (fn_bMatch(stModule)) return fn_hFromValue(ul);
    }
    return nullptr;
}

HMODULE fn_hFindBuiltin(tdstModuleState& st, const std::string& szKey)
{
    return fn_hFindLoaded(st, [&](const tdstLoadedModule& stModule) { return stModule.szBuiltinKey == szKey; });
}

HMODULE fn_hFindPath(tdstModuleState& st, const std::string& szPath)
{
    // Built-ins have an empty szHostPath, so searching for "" would return one of them.
    if (szPath.empty()) return nullptr;
    return fn_hFindLoaded(st, [&](const tdstLoadedModule& stModule) { return stModule.szHostPath == szPath; });
}

} // namespace

std::string fn_szProgramPath()
{
    char a_cPath[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t l = readlink("/proc/self/exe", a_cPath, sizeof(a_cPath) - 1);
    if (l <= 0) return {};
    return std::string(a_cPath, size_t(l));
}

// Returns true whenever the name stands for something, even if the file would not open
// (bLoadFailed) or has no table (null p_stExports). It adds no entry to mapModules and does not
// call pfnEntry.
bool fn_bResolveModuleTable(const char* szName, tdstModuleTableRef& stRef)
{
    stRef = {};
    if (!szName || !*szName) return false;
    tdstModuleState& st = fn_stState();
    {
        // The lock covers only the registry lookup; the file search and the dlopen below use no
        // shared module state.
        std::lock_guard lock(st.mutex);
        auto it = st.mapBuiltins.find(fn_szBuiltinKey(szName));
        if (it != st.mapBuiltins.end()) {
            stRef.bFound = true;
            stRef.p_stExports = it->second.p_stExports;
            return true;
        }
    }
    std::string szPath = fn_szResolveFile(szName);
    if (szPath.empty()) return false;
    stRef.bFound = true;
    // Real paths are compared, so a link to the program is recognised too. p_vDl stays null here,
    // and the release then has nothing to close.
    if (szPath == fn_szRealPath(fn_szProgramPath())) {
        std::lock_guard lock(st.mutex);
        stRef.p_stExports = fn_pProgramExports(st);
        return true;
    }
    // Read without binding: lazy, and closed again by the caller.
    stRef.p_vDl = dlopen(szPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!stRef.p_vDl) {
        fn_vDebugLog(std::string("dlopen failed: ") + dlerror());
        stRef.bLoadFailed = true;
        return true;
    }
    stRef.p_stExports = fn_pFindExportTable(stRef.p_vDl);
    return true;
}

// Finish reading the tables first: closing may unmap the library that holds them. The reset makes
// a second call harmless.
void fn_vReleaseModuleTable(tdstModuleTableRef& stRef)
{
    if (stRef.p_vDl) dlclose(stRef.p_vDl);
    stRef = {};
}

// A null table removes the registration, and a repeated name replaces the earlier one. Modules
// already loaded keep the table pointer they were given.
void fn_vRegisterBuiltinModule(const char* szName, const tdstModuleExports* p_stExports)
{
    if (!szName || !*szName) return;
    tdstModuleState& st = fn_stState();
    std::lock_guard lock(st.mutex);
    std::string szKey = fn_szBuiltinKey(szName);
    if (p_stExports) {
        st.mapBuiltins[szKey] = {szName, p_stExports};
    } else {
        st.mapBuiltins.erase(szKey);
    }
}

bool fn_bIsSystemBuiltin(const char* szPath)
{
    if (!szPath || !*szPath) return false;
    std::string sz(szPath);
    const size_t ulSep = fn_ulLastSeparator(sz);
    // A bare name is refused, because this asks about a place in the system directory and not just
    // about a known name.
    if (ulSep == std::string::npos) return false;
    char szSystem[MAX_PATH];
    const UINT ulLen = GetSystemDirectoryA(szSystem, sizeof szSystem);
    // When the buffer is too small, the call returns the size it needs, so a result that does not
    // fit counts as failure.
    if (ulLen == 0 || ulLen >= sizeof szSystem) return false;
    std::string szFolder = sz.substr(0, ulSep);
    for (char& c : szFolder) if (c == '/') c = '\\';
    std::string szSys(szSystem);
    for (char& c : szSys) if (c == '/') c = '\\';
    while (!szSys.empty() && szSys.back() == '\\') szSys.pop_back();
    if (strcasecmp(szFolder.c_str(), szSys.c_str()) != 0) return false;
    tdstModuleState& st = fn_stState();
    std::lock_guard lock(st.mutex);
    return st.mapBuiltins.count(fn_szBuiltinKey(szPath)) != 0;
}

namespace {

// Empties the table under the lock, then closes each library once, whatever its lRefCount, since
// an entry holds a single dlopen reference. Closing happens outside the lock because destructors
// may call back in; they then find no modules.
void fn_vUnloadAllModules()
{
    tdstModuleState& st = fn_stState();
    std::map<uintptr_t, tdstLoadedModule> mapOld;
    {
        std::lock_guard lock(st.mutex);
        mapOld.swap(st.mapModules);
    }
    for (auto& [ul, stModule] : mapOld) {
        if (stModule.p_vDl) dlclose(stModule.p_vDl);
    }
}

} // namespace

} // namespace w32

// Drops modules left from an earlier run. Built-in registrations and the handle counter are kept.
void DM_InitModules()
{
    w32::fn_vUnloadAllModules();
}

void DM_ShutdownModules()
{
    w32::fn_vUnloadAllModules();
}

using namespace w32;

namespace w32 {
namespace {
// Kept per thread, so a failed load elsewhere cannot replace the reason before the caller reads
// it.
thread_local std::string t_szLastLoadFailure;
} // namespace

// The text belongs to the calling thread and lasts until its next LoadLibraryA, which clears it.
// It is empty after a success and after a null or empty name.
const char* fn_szLastLoadFailure()
{
    return t_szLastLoadFailure.c_str();
}
} // namespace w32

using w32::t_szLastLoadFailure;

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    t_szLastLoadFailure.clear();
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    tdstModuleState& st = fn_stState();
    // Held through dlopen and pfnEntry. The mutex is recursive, so a library that loads another
    // one from its constructor on this thread does not deadlock.
    std::lock_guard lock(st.mutex);

    std::string szKey = fn_szBuiltinKey(lpLibFileName);
    // Built-ins are tried before files, and the key ignores the folder, so "C:\Game\wsock32.dll"
    // also yields the built-in once "wsock32" is registered.
    if (auto it = st.mapBuiltins.find(szKey); it != st.mapBuiltins.end()) {
        if (HMODULE h = fn_hFindBuiltin(st, szKey)) {
            ++fn_pFindModule(st, h)->lRefCount;
            return h;
        }
        tdstLoadedModule stModule;
        stModule.szBuiltinKey = szKey;
        stModule.szBuiltinName = it->second.szName;
        stModule.p_stExports = it->second.p_stExports;
        return fn_hAddModule(st, std::move(stModule));
    }

    std::string szPath = fn_szResolveFile(lpLibFileName);
    if (szPath.empty()) {
        fn_vDebugLog(std::string("LoadLibraryA: no file for ") + lpLibFileName);
        t_szLastLoadFailure = "no such file";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The program has no entry and no count; FreeLibrary accepts its handle and does nothing.
    if (szPath == fn_szRealPath(fn_szProgramPath())) return fn_hFromValue(c_ulProgramHandle);
    if (HMODULE h = fn_hFindPath(st, szPath)) {
        ++fn_pFindModule(st, h)->lRefCount;
        return h;
    }
    // RTLD_NOW makes a missing symbol fail here, where it can be reported, and not at some later
    // call. RTLD_LOCAL keeps the library's symbols from resolving those of others.
    void* p_vDl = dlopen(szPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p_vDl) {
        // The loader names the file first; the caller names it already.
        const char* szWhy = dlerror();
        // The log gets the whole message. The stored reason loses the leading path and the two
        // characters ": ", so "/g/a.dll: bad header" becomes "bad header".
        t_szLastLoadFailure = szWhy ? szWhy : "cannot be loaded";
        fn_vDebugLog("LoadLibraryA: " + t_szLastLoadFailure);
        if (t_szLastLoadFailure.rfind(szPath + ": ", 0) == 0) t_szLastLoadFailure.erase(0, szPath.size() + 2);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Another name (a link) for a library already loaded: one module.
    if (HMODULE h = fn_hFindLoaded(st, [&](const tdstLoadedModule& stModule) { return stModule.p_vDl == p_vDl; })) {
        // dlopen returned the known handle with its count raised; giving that back leaves the
        // entry with its one reference.
        dlclose(p_vDl);
        ++fn_pFindModule(st, h)->lRefCount;
        return h;
    }
    tdstLoadedModule stModule;
    stModule.szHostPath = szPath;
    stModule.p_vDl = p_vDl;
    stModule.p_stExports = fn_pFindExportTable(p_vDl);
    // Read before the move below, which hands stModule's contents to the map.
    const tdfn_lModuleEntry pfnEntry = stModule.p_stExports ? stModule.p_stExports->pfnEntry : nullptr;
    // The entry must exist before pfnEntry runs, so that the library can already use its handle,
    // for instance with GetProcAddress.
    HMODULE hModule = fn_hAddModule(st, std::move(stModule));
    // As Windows does, under the loader's lock: the library learns its handle.
    if (pfnEntry) pfnEntry(hModule, 1, nullptr);
    return hModule;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    tdstModuleState& st = fn_stState();
    void* p_vClose = nullptr;
    {
        std::lock_guard lock(st.mutex);
        if (reinterpret_cast<uintptr_t>(hLibModule) == c_ulProgramHandle) return TRUE;
        tdstLoadedModule* p_stModule = fn_pFindModule(st, hLibModule);
        if (!p_stModule) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Only the last release goes further. The entry stays in the map during the pfnEntry call
        // below, so the handle still works there.
        if (--p_stModule->lRefCount > 0) return TRUE;
        if (p_stModule->p_stExports && p_stModule->p_stExports->pfnEntry && p_stModule->p_vDl)
            p_stModule->p_stExports->pfnEntry(hLibModule, 0, nullptr);
        // Saved first, because erasing the entry leaves p_stModule dangling.
        p_vClose = p_stModule->p_vDl;
        st.mapModules.erase(reinterpret_cast<uintptr_t>(hLibModule));
    }
    // Outside the lock: the library's destructors may free libraries too.
    if (p_vClose) dlclose(p_vClose);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    // Values below 64 K are ordinals, which no module here numbers.
    if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    tdstModuleState& st = fn_stState();
    std::lock_guard lock(st.mutex);
    const tdstModuleExports* p_stExports = nullptr;
    void* p_vDl = nullptr;
    if (reinterpret_cast<uintptr_t>(hModule) == c_ulProgramHandle) {
        p_stExports = fn_pProgramExports(st);
    } else if (tdstLoadedModule* p_stModule = fn_pFindModule(st, hModule)) {
        p_stExports = p_stModule->p_stExports;
        p_vDl = p_stModule->p_vDl;
    } else {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* p_vAddress = nullptr;
    // A table, when present, is the full list of exports: a name missing from it is not looked up
    // with dlsym. That fallback serves only libraries without a table.
    if (p_stExports) {
        for (size_t i = 0; i < p_stExports->ulExportCount; ++i) {
            const tdstExportEntry& stEntry = p_stExports->a_stExports[i];
            // Names are compared with regard to case and the first match ends the search, even if
            // its address is null, which then counts as not found.
            if (stEntry.szName && std::strcmp(stEntry.szName, lpProcName) == 0) {
                p_vAddress = stEntry.p_vAddress;
                break;
            }
        }
    } else if (p_vDl) {
        p_vAddress = fn_pOwnSymbol(p_vDl, lpProcName);
    }
    if (!p_vAddress) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(p_vAddress);
}

// Adds no reference, so the handle lasts only as long as somebody else's load does.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    if (!lpModuleName) return fn_hFromValue(c_ulProgramHandle);
    tdstModuleState& st = fn_stState();
    std::lock_guard lock(st.mutex);
    std::string szKey = fn_szBuiltinKey(lpModuleName);
    // A registered name refers to the built-in alone: if that is not loaded the call fails,
    // without looking for a file of the same name.
    if (st.mapBuiltins.count(szKey)) {
        if (HMODULE h = fn_hFindBuiltin(st, szKey)) return h;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string szName = fn_szWithDefaultExtension(lpModuleName);
    std::string szProgram = fn_szRealPath(fn_szProgramPath());
    if (!fn_bHasFolder(szName)) {
        // A bare name matches a loaded module's file name, whatever folder.
        std::string szLeaf = fn_szLower(szName);
        auto fn_szLeafOf = [](const std::string& szPath) {
            // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole string is
            // taken. "/g/lib/Foo.DLL" gives "foo.dll".
            return fn_szLower(szPath.substr(szPath.rfind('/') + 1));
        };
        if (!szProgram.empty() && fn_szLeafOf(szProgram) == szLeaf) return fn_hFromValue(c_ulProgramHandle);
        if (HMODULE h = fn_hFindLoaded(st, [&](const tdstLoadedModule& stModule) {
                return !stModule.szHostPath.empty() && fn_szLeafOf(stModule.szHostPath) == szLeaf;
            }))
            return h;
    } else {
        std::string szHost;
        if (fn_bMapInstallPath(szName.c_str(), szHost)) {
            std::string szReal = fn_szRealPath(szHost);
            if (!szReal.empty() && szReal == szProgram) return fn_hFromValue(c_ulProgramHandle);
            if (HMODULE h = fn_hFindPath(st, szReal)) return h;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    std::string szName;
    if (!hModule || reinterpret_cast<uintptr_t>(hModule) == c_ulProgramHandle) {
        szName = fn_szToWindowsPath(fn_szProgramPath());
    } else {
        tdstModuleState& st = fn_stState();
        std::lock_guard lock(st.mutex);
        tdstLoadedModule* p_stModule = fn_pFindModule(st, hModule);
        if (!p_stModule) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // A built-in has no file, so the name it was registered under is returned.
        szName = p_stModule->szHostPath.empty() ? p_stModule->szBuiltinName
                                                : fn_szToWindowsPath(p_stModule->szHostPath);
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminator needs room too. A 10-character name fits when nSize is 11; with 10, nine
    // characters and a NUL are written and 10 is returned with the error set.
    if (szName.size() < nSize) {
        std::memcpy(lpFilename, szName.c_str(), szName.size() + 1);
        return DWORD(szName.size());
    }
    std::memcpy(lpFilename, szName.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

// The result points straight at the entry in the module's table, so it is valid only while that
// module stays loaded.
HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType)
{
    tdstModuleState& st = fn_stState();
    std::lock_guard lock(st.mutex);
    const tdstModuleExports* p_stExports = nullptr;
    if (!hModule || reinterpret_cast<uintptr_t>(hModule) == c_ulProgramHandle) {
        p_stExports = fn_pProgramExports(st);
    } else if (tdstLoadedModule* p_stModule = fn_pFindModule(st, hModule)) {
        p_stExports = p_stModule->p_stExports;
    }
    // Only numbered resources; a type is a name or a number ("#n").
    const uintptr_t ulName = reinterpret_cast<uintptr_t>(lpName);
    if (p_stExports && lpType && ulName < 0x10000) {
        // A numeric type is turned into text to match the table's form: 10 becomes "#10".
        std::string szType = reinterpret_cast<uintptr_t>(lpType) < 0x10000
                                 ? "#" + std::to_string(reinterpret_cast<uintptr_t>(lpType))
                                 : std::string(lpType);
        for (size_t i = 0; i < p_stExports->ulResourceCount; ++i) {
            const tdstResourceEntry& stEntry = p_stExports->a_stResources[i];
            if (stEntry.uId == ulName && strcasecmp(stEntry.szType, szType.c_str()) == 0)
                return reinterpret_cast<HRSRC>(const_cast<tdstResourceEntry*>(&stEntry));
        }
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// Hands out the data's own address. Nothing is allocated, so LockResource can return the same
// pointer unchanged.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo)
{
    if (!hResInfo) return nullptr;
    return const_cast<void*>(reinterpret_cast<const tdstResourceEntry*>(hResInfo)->p_vData);
}

LPVOID WINAPI LockResource(HGLOBAL hResData)
{
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo)
{
    return hResInfo ? DWORD(reinterpret_cast<const tdstResourceEntry*>(hResInfo)->ulSize) : 0;
}
