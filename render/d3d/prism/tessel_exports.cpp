// render/d3d/prism/tessel_exports.cpp — TesselPrism.dll's export table,
// version information, image resource and entry point: the only way in from
// the game (the rest of the library is tessel_prism_core).
#include <type_traits>

#include "d3d_internal.h"
#include "exports.h"

namespace {

// Image 121: a 128 x 64 picture of 4 bytes a texel, made once.
struct tdstImage {
    // Rows are stored one after another with no padding, so the array is 128 * 64 * 4 = 32768
    // bytes; the resource table below takes its length from this declaration.
    uint8_t a_uc[128 * 64 * 4];
    // Fills the picture while the namespace-scope object s_stImage is being constructed. The
    // object is const afterwards, so its bytes do not change once the constructor has returned.
    tdstImage()
    {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) {
                // First byte of texel (x, y). For x = 3 and y = 2 the offset is (2 * 128 + 3) * 4
                // = 1036.
                uint8_t* p = &a_uc[(y * 128 + x) * 4];
                // Bit 3 of a coordinate flips every 8 texels, which gives 8 x 8 squares. At (8, 0)
                // the shifted values are 1 and 0, so the texel is in a checked square; at (8, 8)
                // both are 1 and cancel out.
                const bool bCheck = ((x >> 3) ^ (y >> 3)) & 1;
                // Checked squares have one fixed colour and the others a gradient. The gradient
                // stays within a byte, since x * 2 reaches 254 at most and y * 4 reaches 252.
                p[0] = uint8_t(bCheck ? 255 : x * 2), p[1] = uint8_t(bCheck ? 200 : y * 4), p[2] = uint8_t(bCheck ? 0 : 128);
                p[3] = 0;
            }
    }
} const s_stImage;

// sizeof works here because a_uc is a true array member. If it became a pointer, the entry would
// report the pointer's size instead of 32768.
const tdstResourceEntry s_a_stResources[] = {{"Image", 121, s_stImage.a_uc, sizeof s_stImage.a_uc}};

// Called by the Windows loader with the reason for the call; the third argument is not used. It
// has internal linkage and is handed over by name to the macro on the last line.
int DllMain(void* hModule, unsigned long ulReason, void*)
{
    // Reason 1 is the process attach, which comes once when the library is loaded into a process.
    // Thread and detach notices fall through and do nothing.
    if (ulReason == 1) {
        // The instance is recorded first, so it is already set while the registration on the next
        // line runs.
        fn_vSetPrismInstance(static_cast<HINSTANCE>(hModule));
        // This runs while the loader holds its lock, so nothing reached from here may load another
        // library or wait for another thread.
        fn_vRegisterReminderDialog();
    }
    // During the attach a zero would make the load fail; for the other reasons Windows ignores the
    // value.
    return 1;
}

} // namespace

// The interface's entries this library builds.
#define DM_PRISM_EXPORTS(X)                                                   \
    X(GetAvailableAdaptersDLL, "_GetAvailableAdaptersDLL@0")                  \
    X(GetBufferX3D, "_GetBufferX3D@0")                                        \
    X(GetBufferY3D, "_GetBufferY3D@0")                                        \
    X(GetBufferZ3D, "_GetBufferZ3D@0")                                        \
    X(GetBufferX2D, "_GetBufferX2D@0")                                        \
    X(GetBufferY2D, "_GetBufferY2D@0")                                        \
    X(TraceLigne, "_TraceLigne@28")                                           \
    X(TraceRectangle, "_TraceRectangle@20")                                   \
    X(Trace_Cercle, "_Trace_Cercle@16")                                       \
    X(AffichePageEcran, "_AffichePageEcran@32")                               \
    X(Affichage3D, "_Affichage3D@28")                                         \
    X(InitTxtPrjctDll, "_InitTxtPrjctDll@8")                                  \
    X(InitDesSpriteDll, "_InitDesSpriteDll@24")                               \
    X(InitFaceDll, "_InitFaceDll@20")                                         \
    X(RescaleTexCoordsDll, "_RescaleTexCoordsDll@16")                         \
    X(fn_vGetTexCoords, "_fn_vGetTexCoords@16")                               \
    X(Material2IdTextureDll, "_Material2IdTextureDll@8")                      \
    X(IdTexture2AttrMapDll, "_IdTexture2AttrMapDll@4")                        \
    X(fn_lReplaceTexture, "_fn_lReplaceTexture@16")                           \
    X(fn_vFreeTextureProject, "_fn_vFreeTextureProject@4")                    \
    X(Init3DEngine, "_Init3DEngine@24")                                       \
    X(ShutDown3DEngine, "_ShutDown3DEngine@0")                                \
    X(Start3DEngine, "_Start3DEngine@4")                                      \
    X(Close3DEngine, "_Close3DEngine@0")                                      \
    X(fn_WMSYSKEYUP, "_fn_WMSYSKEYUP@8")                                      \
    X(fn_WMMOVE, "_fn_WMMOVE@8")                                              \
    X(fn_WMACTIVATE, "_fn_WMACTIVATE@8")                                      \
    X(fn_WMFOCUS, "_fn_WMFOCUS@12")                                           \
    X(fn_vSetFogSettings, "_fn_vSetFogSettings@12")                           \
    X(fn_vFogSetColor, "_fn_vFogSetColor@4")                                  \
    X(fn_vEnableFog, "_fn_vEnableFog@4")                                      \
    X(fn_vScreenCapture, "_fn_vScreenCapture@4")                              \
    X(fn_vDisplayForGrndPolice, "_fn_vDisplayForGrndPolice@28")               \
    X(fn_vDisplayForGrndPoliceRot, "_fn_vDisplayForGrndPoliceRot@36")         \
    X(fn_vDisplayPoliceQuadrilatere, "_fn_vDisplayPoliceQuadrilatere@4")      \
    X(ComputeProjections, "_ComputeProjections@60")                           \
    X(fn_vCalculNormalesPyramideVisionDll, "_fn_vCalculNormalesPyramideVisionDll@8") \
    X(DisplayQuadrilateres, "_DisplayQuadrilateres@8")                        \
    X(DisplayQuadrilateresCar, "_DisplayQuadrilateresCar@8")                  \
    X(DisplayTriangles, "_DisplayTriangles@8")                                \
    X(DisplayTrianglesCar, "_DisplayTrianglesCar@8")                          \
    X(fn_vDisplaySprites3D, "_fn_vDisplaySprites3D@12")

// Every entry has the signature the interface declares.
#define DM_PRISM_CHECK(name, szDecorated) static_assert(std::is_same_v<decltype(&name), tdfn_##name>, #name);
// Expands to one static_assert a row, so a mismatch stops the build with the function's name as
// the message. The number after the @ in the string is not checked: it must be kept equal to the
// bytes of arguments, as with TraceLigne, whose 7 arguments of 4 bytes give 28. The same list
// fills the export table below, so a new row is both checked and exported.
DM_PRISM_EXPORTS(DM_PRISM_CHECK)

#define DM_PRISM_EXPORT(name, szDecorated) DM_EXPORT(szDecorated, name)
DM_EXPORTS_BEGIN
DM_PRISM_EXPORTS(DM_PRISM_EXPORT)
DM_EXPORTS_END

// No prerequisite: DirectDraw is part of the system.
DM_VERSION_BEGIN("04090000")
DM_VERSION("Comments", "0")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS_WITH(DllMain, s_a_stResources)
