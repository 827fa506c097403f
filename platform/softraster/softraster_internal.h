// platform/softraster/softraster_internal.h — probes for the rasteriser's own
// tests only.
#pragma once
#include "softraster.h"

// Off: every state takes the general span routine, so a test can compare it
// with the whole-value routines of the common states.
void fn_vSrUseWholeValueSpans(tdstSrRaster* p_stRaster, bool bOn);

// The register width of the fast spans a raster made with
// DASHMOOR_RASTER_SPANS=szSpans draws with on this machine: 512, 256 or 128
// (the baseline every x86-64 has).
int32_t fn_lSrSpanBits(const char* szSpans);
