// render/glide/glide_exports.h — the export table of a Glide renderer
// library, included by the one file of each library (falcon/, heron/) that
// then adds its version strings and DM_DEFINE_MODULE_EXPORTS(). The game
// reaches the library through this table only.
#pragma once
#include <type_traits>

#include "exports.h"
#include "glide_2d.h"
#include "glide_device.h"
#include "glide_fog.h"
#include "glide_font.h"
#include "glide_frame.h"
#include "glide_poly.h"
#include "glide_sprite.h"
#include "glide_texture.h"

// Every entry has the signature the interface declares.
#define DM_GLIDE_CHECK(lSlot, name, szDecorated, tdResult, params) \
    static_assert(std::is_same_v<decltype(&name), tdfn_##name>, #name);
DM_RENDERER_EXPORTS(DM_GLIDE_CHECK)
#undef DM_GLIDE_CHECK

#ifdef DM_TESSEL_HERON
// After a fatal error the Glide 2 renderer is dead: every entry returns at
// once (null, 0 or nothing) while the game ends on WM_DESTROY.
template <auto pfn> struct tdstDeadGuard;
template <typename tdResult, typename... tdArgs, tdResult (*pfn)(tdArgs...)> struct tdstDeadGuard<pfn> {
    static tdResult Call(tdArgs... args)
    {
        if (fn_bRendererDead()) return tdResult();
        return pfn(args...);
    }
};
#define DM_GLIDE_EXPORT(lSlot, name, szDecorated, tdResult, params) \
    DM_EXPORT(szDecorated, tdstDeadGuard<&name>::Call)
DM_EXPORTS_BEGIN
DM_RENDERER_EXPORTS(DM_GLIDE_EXPORT)
DM_EXPORTS_END
#else
#define DM_GLIDE_EXTRA_CHECK(lSlot, name, szDecorated, tdResult, params) \
    static_assert(std::is_same_v<decltype(&name), tdfn_##name>, #name);
DM_RENDERER_EXTRA_EXPORTS(DM_GLIDE_EXTRA_CHECK)
#undef DM_GLIDE_EXTRA_CHECK
#define DM_GLIDE_EXPORT(lSlot, name, szDecorated, tdResult, params) DM_EXPORT(szDecorated, name)
DM_EXPORTS_BEGIN
DM_RENDERER_EXPORTS(DM_GLIDE_EXPORT)
DM_RENDERER_EXTRA_EXPORTS(DM_GLIDE_EXPORT)
DM_EXPORTS_END
#endif
#undef DM_GLIDE_EXPORT
