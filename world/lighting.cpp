// world/lighting.cpp — the lighting switches.
#include "lighting.h"

#include <strings.h>

// Names the current lighting, "night" for any nonzero g_lNightSwitch, and swaps either lighting
// name, in whatever letter case, for the current one; other set names, null included, pass through
// unchanged.
int32_t g_lNightSwitch = 0;
int32_t g_lVertexLightSet = 0;
tdstVector3D g_stLightDirection{};

void fn_vSetLightDirection(const tdstVector3D& stDirection) { g_stLightDirection = stDirection; }

const char* fn_szLightingName()
{
    return g_lNightSwitch == 0 ? "day" : "night";
}

const char* fn_szLightingSetName(const char* szSetName)
{
    if (szSetName && (strcasecmp(szSetName, "day") == 0 || strcasecmp(szSetName, "night") == 0))
        return fn_szLightingName();
    return szSetName;
}
