// platform/softraster/softraster_internal.h — probes for the rasteriser's own
// tests only.
#pragma once
#include "softraster.h"

// Off: every state takes the general span routine, so a test can compare it
// with the whole-value routines of the common states.
void fn_vSrUseWholeValueSpans(tdstSrRaster* p_stRaster, bool bOn);
