// tests/e2e/picture_areas.h — what the end-to-end tests read of a captured
// picture: its pixels as colours, and counts over areas given in fractions
// of the picture.
#pragma once
#include "tga_reader.h"

#include <cstdint>

struct tdstRgb {
    int32_t r, g, b;
};
inline tdstRgb fn_stRgb(uint32_t ul)
{
    return {int32_t((ul >> 16) & 0xFF), int32_t((ul >> 8) & 0xFF), int32_t(ul & 0xFF)};
}

// The night sky of the default data set: dark, and blue rather than grey or
// black; dusk's is warm, the cloudy and rainy ones grey and lighter.
inline bool fn_bNightSky(const tdstRgb& c)
{
    return c.r + c.g + c.b < 200 && c.b > c.r + 15 && c.b > 30;
}

// A rectangle in fractions of the picture, right and bottom excluded.
struct tdstArea {
    double dX0, dY0, dX1, dY1;
};

// The pixels of the area for which fnPick says so (or the sum it gives).
template <typename tdPick>
int32_t fn_lCount(const tdstTgaPicture& st, const tdstArea& a, tdPick fnPick)
{
    int32_t n = 0;
    for (int32_t y = int32_t(a.dY0 * st.lHeight); y < int32_t(a.dY1 * st.lHeight); ++y)
        for (int32_t x = int32_t(a.dX0 * st.lWidth); x < int32_t(a.dX1 * st.lWidth); ++x) n += fnPick(fn_stRgb(st.Pixel(x, y)));
    return n;
}
template <typename tdPicture>
int32_t fn_lPixels(const tdPicture& st, const tdstArea& a)
{
    return (int32_t(a.dX1 * st.lWidth) - int32_t(a.dX0 * st.lWidth)) * (int32_t(a.dY1 * st.lHeight) - int32_t(a.dY0 * st.lHeight));
}
