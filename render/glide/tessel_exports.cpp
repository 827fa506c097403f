// render/glide/tessel_exports.cpp — the library's export table, the
// projection entry points and the window messages that need nothing here.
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

namespace {

// -- projection --------------------------------------------------------------

int32_t* GetBufferX3D() { return g_stFalconArrays.a_lX3D; }
// These getters hand out the arrays inside g_stFalconArrays themselves, not copies, so what the
// caller writes through them is what ComputeProjections passes on.
int32_t* GetBufferY3D() { return g_stFalconArrays.a_lY3D; }
int32_t* GetBufferZ3D() { return g_stFalconArrays.a_lZ3D; }
float* GetBufferX2D() { return g_stFalconArrays.a_fX2D; }
float* GetBufferY2D() { return g_stFalconArrays.a_fY2D; }

// Works on the shared frame projection and vertex arrays; fn_vCalculNormalesPyramideVisionDll is
// given that same stProjection.
void ComputeProjections(tdstProjectionParams stParams)
{
    fn_vComputeProjections(stParams, g_stFalconFrame.stProjection, g_stFalconArrays);
}

void fn_vCalculNormalesPyramideVisionDll(const tdstCameraFrame* p_stFrame, tdstViewPyramid* p_stPyramid)
{
    // A null frame or pyramid leaves everything untouched. The size comes from the resolution row
    // the device currently uses, so lCurrentRow must be a valid index into g_a_stResolutions.
    if (p_stFrame == nullptr || p_stPyramid == nullptr) return;
    const tdstResolutionRow& stRow = g_a_stResolutions[g_stFalconDevice.lCurrentRow];
    fn_vCalculNormalesPyramideVision(*p_stFrame, g_stFalconFrame.stProjection, stRow.fWidth, stRow.fHeight,
                                     *p_stPyramid);
}

// -- window messages ---------------------------------------------------------

int32_t fn_WMSYSKEYUP(WPARAM, LPARAM) { return 1; }
// These handlers ignore their arguments and answer 1; they exist because the export table needs an
// entry for each.
int32_t fn_WMMOVE(WPARAM, LPARAM) { return 1; }
int32_t fn_WMFOCUS(UINT, WPARAM, LPARAM) { return 1; }
int32_t fn_WMDISPLAYCHANGE(WPARAM, LPARAM) { return 1; }
int32_t fn_WMRESIZE(WPARAM, LPARAM) { return 1; }
void Trace_Cercle(int32_t, int32_t, int32_t, int32_t) {}


} // namespace

// Every entry has the signature the interface declares.
#define DM_FALCON_CHECK(lSlot, name, szDecorated, tdResult, params) \
    static_assert(std::is_same_v<decltype(&name), tdfn_##name>, #name);
// Expands to one static_assert for each entry: a function whose type differs from its tdfn_ type
// stops the build, instead of being called with the wrong arguments at run time.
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
