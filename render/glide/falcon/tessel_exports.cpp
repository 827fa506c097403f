// render/glide/falcon/tessel_exports.cpp — TesselFalcon.dll's export table
// and version information: the only way in from the game (the rest of the
// library is tessel_falcon_core).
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
#define DM_FALCON_CHECK(lSlot, name, szDecorated, tdResult, params) \
    static_assert(std::is_same_v<decltype(&name), tdfn_##name>, #name);
DM_RENDERER_EXPORTS(DM_FALCON_CHECK)
DM_RENDERER_EXTRA_EXPORTS(DM_FALCON_CHECK)

#define DM_FALCON_EXPORT(lSlot, name, szDecorated, tdResult, params) DM_EXPORT(szDecorated, name)
DM_EXPORTS_BEGIN
DM_RENDERER_EXPORTS(DM_FALCON_EXPORT)
DM_RENDERER_EXTRA_EXPORTS(DM_FALCON_EXPORT)
DM_EXPORTS_END

DM_VERSION_BEGIN("04090000")
DM_VERSION("Comments", "glide3x.dll")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS()
