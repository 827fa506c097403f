// render/glide/glide_fog.cpp — the fog exports and their re-apply.
#include "glide_fog.h"

#include "glide_device.h"
#include "glide_internal.h"

tdstFalconFog g_stFalconFog;

namespace {

// The fog calls come from the game thread outside the frame too, so they
// take the device lock against a release on the window thread.
struct tdstSemDllHold {
    tdstSemDllHold() { fn_vTakeSemDll(); }
    ~tdstSemDllHold() { fn_vReleaseSemDll(); }
};

void fn_vSendFogColor(const tdstFogColor* p_stColor)
{
    if (p_stColor == nullptr) return;
    g_stFalconFog.ulColor =
        uint32_t(p_stColor->lRed) * 65536u + uint32_t(p_stColor->lGreen) * 256u + uint32_t(p_stColor->lBlue);
    grFogColorValue(g_stFalconFog.ulColor);
}

} // namespace

void fn_vEnableFog(int32_t lOn)
{
    tdstSemDllHold hold;
    if (g_stFalconDevice.hContext == 0) return;
    fn_vCacheFogMode(lOn == 1 ? GR_FOG_WITH_TABLE_ON_Q : GR_FOG_DISABLE);
    g_stFalconFog.ucOn = uint8_t(lOn & 0xFF);
}

void fn_vFogSetColor(const tdstFogColor* p_stColor)
{
    tdstSemDllHold hold;
    if (g_stFalconDevice.hContext == 0) return;
    fn_vSendFogColor(p_stColor);
}

void fn_vSetFogSettings(int32_t lNear, int32_t lFar, const tdstFogColor* p_stColor)
{
    tdstSemDllHold hold;
    if (g_stFalconDevice.hContext == 0) return;
    // An empty or inverted range has no linear ramp: the fog stays as it was.
    if (lNear >= lFar) return;
    guFogGenerateLinear(g_stFalconFog.a_ucTable, float(lNear) * 0.02f, float(lFar) * 0.02f);
    grFogTable(g_stFalconFog.a_ucTable);
    fn_vSendFogColor(p_stColor);
}

void fn_vReapplyFog()
{
    if (g_stFalconDevice.hContext == 0) return;
    // Table and colour go back even with fog off: the game may switch it on
    // later without setting them again.
    fn_vCacheFogMode(g_stFalconFog.ucOn ? GR_FOG_WITH_TABLE_ON_Q : GR_FOG_DISABLE);
    grFogTable(g_stFalconFog.a_ucTable);
    grFogColorValue(g_stFalconFog.ulColor);
}

void fn_vClearFog()
{
    g_stFalconFog = {};
}
