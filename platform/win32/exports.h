// platform/win32/exports.h — a module's export table and version strings.
// Windows names exports like "_TraceLigne@28" or "W?MnuQ7_...$n(lll)v",
// which no ELF symbol can carry, so every module that exports by name
// publishes one table (name as Windows writes it -> address) through a
// single visible symbol; GetProcAddress looks names up there.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include <cstddef>

struct tdstExportEntry {
    const char* szName;      // exactly as Windows decorates it
    void* p_vAddress;
};

struct tdstVersionEntry {
    const char* szName;      // "Comments", "FileVersion", ...
    const char* szValue;
};

// A resource FindResourceA finds: by type (a name like "Image", or a number
// written as "#5") and number.
struct tdstResourceEntry {
    const char* szType;
    unsigned uId;
    const void* p_vData;
    size_t ulSize;
};

// The library's entry point: called with the module's handle and 1 (process
// attach) once it is loaded, with 0 (process detach) before it is unloaded.
typedef int (*tdfn_lModuleEntry)(void* hModule, unsigned long ulReason, void* p_vReserved);

struct tdstModuleExports {
    const tdstExportEntry* a_stExports;
    size_t ulExportCount;
    // Language and code page as VerQueryValueA paths spell it ("040904b0");
    // null for a module without version information.
    const char* szLangCodePage;
    const tdstVersionEntry* a_stVersion;
    size_t ulVersionCount;
    tdfn_lModuleEntry pfnEntry = nullptr;
    const tdstResourceEntry* a_stResources = nullptr;
    size_t ulResourceCount = 0;
};

// The one symbol each such module makes visible.
#define DM_MODULE_EXPORTS_SYMBOL "DM_ModuleExports"
extern "C" typedef const tdstModuleExports* (*tdfn_pGetModuleExports)();

// Declares a module's exports in one place:
//
//   DM_EXPORTS_BEGIN
//       DM_EXPORT("_TraceLigne@28", TraceLigne)
//   DM_EXPORTS_END
//   DM_VERSION_BEGIN("040904b0")
//       DM_VERSION("Comments", "glide3x.dll")
//   DM_VERSION_END
//   DM_DEFINE_MODULE_EXPORTS()          // or DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
#define DM_EXPORTS_BEGIN static const tdstExportEntry s_a_stDmExports[] = {
#define DM_EXPORT(szName, fn) {szName, reinterpret_cast<void*>(&(fn))},
#define DM_EXPORTS_END };

#define DM_VERSION_BEGIN(szLangCodePage)                         \
    static const char* const s_szDmLangCodePage = szLangCodePage; \
    static const tdstVersionEntry s_a_stDmVersion[] = {
#define DM_VERSION(szName, szValue) {szName, szValue},
#define DM_VERSION_END };

#define DM_DEFINE_MODULE_EXPORTS()                                                      \
    extern "C" __attribute__((visibility("default"))) const tdstModuleExports*          \
    DM_ModuleExports()                                                                  \
    {                                                                                   \
        static const tdstModuleExports s_stModule = {                                   \
            s_a_stDmExports, sizeof(s_a_stDmExports) / sizeof(s_a_stDmExports[0]),     \
            s_szDmLangCodePage, s_a_stDmVersion,                                        \
            sizeof(s_a_stDmVersion) / sizeof(s_a_stDmVersion[0])};                      \
        return &s_stModule;                                                             \
    }

// A module with an entry point and resources as well:
//   DM_DEFINE_MODULE_EXPORTS_WITH(DllMain, s_a_stResources)
#define DM_DEFINE_MODULE_EXPORTS_WITH(pfnEntry, a_stResources)                          \
    extern "C" __attribute__((visibility("default"))) const tdstModuleExports*          \
    DM_ModuleExports()                                                                  \
    {                                                                                   \
        static const tdstModuleExports s_stModule = {                                   \
            s_a_stDmExports, sizeof(s_a_stDmExports) / sizeof(s_a_stDmExports[0]),     \
            s_szDmLangCodePage, s_a_stDmVersion,                                        \
            sizeof(s_a_stDmVersion) / sizeof(s_a_stDmVersion[0]), pfnEntry,           \
            a_stResources, sizeof(a_stResources) / sizeof(a_stResources[0])};           \
        return &s_stModule;                                                             \
    }

#define DM_DEFINE_MODULE_EXPORTS_NO_VERSION()                                           \
    extern "C" __attribute__((visibility("default"))) const tdstModuleExports*          \
    DM_ModuleExports()                                                                  \
    {                                                                                   \
        static const tdstModuleExports s_stModule = {                                   \
            s_a_stDmExports, sizeof(s_a_stDmExports) / sizeof(s_a_stDmExports[0]),     \
            nullptr, nullptr, 0};                                                       \
        return &s_stModule;                                                             \
    }

#pragma GCC visibility pop
