// platform/softraster/softraster_internal.h — probes for the rasteriser's own
// tests only.
#pragma once
#include "softraster.h"

#include <vector>

// Off: every state takes the general span routine, so a test can compare it
// with the whole-value routines of the common states.
void fn_vSrUseWholeValueSpans(tdstSrRaster* p_stRaster, bool bOn);

// The register width of the fast spans a raster made with
// DASHMOOR_RASTER_SPANS=szSpans draws with on this machine: 512, 256 or 128
// (the baseline every x86-64 has).
int32_t fn_lSrSpanBits(const char* szSpans);

// The rows a triangle drawn with stState hands its span routine: row y,
// pixels [x0, x1) and the values at x0 (colour, alpha, q, fog, then unit 0's
// and unit 1's s/w, t/w and q; those no span reads 0); none where nothing is
// drawn.
struct tdstSrRow {
    int32_t y, x0, x1;
    double a_dValue[12];
};
std::vector<tdstSrRow> fn_a_stSrRows(tdstSrRaster* p_stRaster, const tdstSrState& stState, const tdstSrVertex& a,
                                     const tdstSrVertex& b, const tdstSrVertex& c);
