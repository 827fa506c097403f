// A renderer library for the game's binding and discovery tests: every
// entry of the renderer interface answers neutrally and counts its calls.
// Compile definitions shape each variant: its adapters, its "Comments"
// value (or none, or no version information) and an entry it leaves out.
#include "exports.h"
#include "render_interface.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#ifndef TEST_RENDERER_OMIT_SLOT
#define TEST_RENDERER_OMIT_SLOT (-1)
#endif
#ifndef TEST_RENDERER_ADAPTERS
#define TEST_RENDERER_ADAPTERS 0
#endif
#ifndef TEST_RENDERER_PREFIX
#define TEST_RENDERER_PREFIX "Adapter"
#endif

namespace {

int32_t s_a_lCalls[k_lRendererSlotCount];

#define DM_TEST_ENTRY(lSlot, name, szDecorated, tdResult, params) \
    tdResult name params                                          \
    {                                                             \
        ++s_a_lCalls[lSlot];                                      \
        return std::type_identity_t<tdResult>();                                     \
    }
DM_RENDERER_EXPORTS(DM_TEST_ENTRY)
#undef DM_TEST_ENTRY

tdstAvailableAdapters s_stAdapters;

tdstAvailableAdapters* fn_p_stGetAdapters()
{
    ++s_a_lCalls[0];
    std::memset(&s_stAdapters, 0, sizeof s_stAdapters);
#ifdef TEST_RENDERER_LONG_NAMES
    // Every name fills its 256 bytes without an end, and the count byte
    // claims more names than the record holds.
    std::memset(s_stAdapters.a_szName, 'x', sizeof s_stAdapters.a_szName);
    s_stAdapters.ucCount = 255;
#else
    s_stAdapters.ucCount = TEST_RENDERER_ADAPTERS;
    for (int i = 0; i < TEST_RENDERER_ADAPTERS && i < NB_MAX_ADAPTERS; ++i)
        std::snprintf(s_stAdapters.a_szName[i], sizeof s_stAdapters.a_szName[i], "%s %d", TEST_RENDERER_PREFIX, i);
#endif
    return &s_stAdapters;
}

int32_t fn_lCallCount(int32_t lSlot)
{
    return (lSlot >= 0 && lSlot < k_lRendererSlotCount) ? s_a_lCalls[lSlot] : -1;
}

// A left-out entry keeps its place in the table under a name nobody asks for.
constexpr const char* fn_szExportName(int lSlot, const char* szDecorated)
{
    return lSlot == TEST_RENDERER_OMIT_SLOT ? "_LeftOut@0" : szDecorated;
}

} // namespace

static const tdstExportEntry s_a_stDmExports[] = {
#define DM_TEST_EXPORT(lSlot, name, szDecorated, tdResult, params) \
    {fn_szExportName(lSlot, szDecorated),                          \
     lSlot == 0 ? reinterpret_cast<void*>(&fn_p_stGetAdapters) : reinterpret_cast<void*>(&name)},
    DM_RENDERER_EXPORTS(DM_TEST_EXPORT)
#undef DM_TEST_EXPORT
    {"_TestCallCount@4", reinterpret_cast<void*>(&fn_lCallCount)},
};

#if defined(TEST_RENDERER_NO_VERSION)
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
#else
DM_VERSION_BEGIN("04090000")
#ifdef TEST_RENDERER_COMMENTS
DM_VERSION("Comments", TEST_RENDERER_COMMENTS)
#endif
DM_VERSION("FileDescription", "Test renderer")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS()
#endif
