// tools/dataset/hudlayout_writer.cpp — the default set's race HUD.
#include "hudlayout_writer.h"

#include "dictionary_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace {

// 5 x 7 shapes, bit 4 the left column; lower-case letters take the
// upper-case shapes.
struct tdstShape {
    // Must be upper case where it is a letter, because Page::Shape raises its argument with
    // toupper before comparing; a lower-case entry would not be found.
    char c;
    // One byte per row from the top, with the low five bits as columns; '1' starts with 0x04, a
    // single dot in the middle column.
    uint8_t a_ucRow[7];
};
// The order here sets the order in which glyphs take their cells on the page. There are 45 shapes
// and none for the space, so a font gets no sprite for it.
constexpr tdstShape k_a_stShapes[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
};

// The picture glyphs of Typo014: id, rectangle on the picture page.
struct tdstPicture {
    // Doubles as the sprite id in Typo014 and, through fn_szGlyphName, as the texture name, so 'a'
    // becomes "pic_97" and 'A' "pic_65".
    char c;
    // Both corners belong to the rectangle: 0 to 127 is 128 pixels wide.
    int32_t x0, y0, x1, y1;
};
// These rectangles only name areas. The drawing calls in fn_stRaceHudHabille repeat the
// coordinates by hand, so a picture moved here must be moved there as well. The rows from 192 to
// 219 are left for the road signs, and the area right of the mask for Typo014's letters.
constexpr tdstPicture k_a_stPictures[] = {
    {'a', 0, 0, 127, 127},     // km/h dial
    {'A', 128, 0, 255, 127},   // mph dial
    {'b', 0, 128, 63, 191},    // rev counter dial
    {'J', 64, 128, 103, 167},  // the player's dot; half its size the speed needle
    {'K', 104, 128, 127, 151}, // another racer's dot; half its size the rev needle
    {'c', 128, 128, 159, 135}, // needle
    {'v', 160, 128, 245, 159}, // nitro bar
    {'0', 128, 160, 191, 191}, // wrong way
    {'r', 0, 220, 99, 243},    // mirror mask
};

// A 256 x 256 canvas of three bytes a pixel, top row first. The drawing methods all end in Set,
// which does the clipping.
class Page {
public:
    // Magenta everywhere nothing is drawn: the colour key.
    Page() : m_a_uc(k_ulTexturePageBytes, 0)
    {
        // Red and blue go to 255 while green keeps the 0 from the constructor. The step of three
        // needs a buffer size that divides by three, or i + 2 would run past the end.
        for (size_t i = 0; i < m_a_uc.size(); i += 3) m_a_uc[i] = 255, m_a_uc[i + 2] = 255;
    }
    void Set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
    {
        // Dots off the page are dropped, so they neither leave the buffer nor wrap round into the
        // next row.
        if (x < 0 || y < 0 || x > 255 || y > 255) return;
        // Pixel (2, 1) lies at (256 + 2) * 3 = 774.
        uint8_t* p = &m_a_uc[(size_t(y) * 256 + size_t(x)) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    }
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b)
    {
        // Both ends are drawn, so x0 equal to x1 gives one column and x1 below x0 gives nothing.
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) Set(x, y, r, g, b);
    }
    // A 5 x 7 shape at (x, y), each dot lScale x lScale.
    void Shape(char c, int32_t x, int32_t y, int32_t lScale, uint8_t r, uint8_t g, uint8_t b)
    {
        // The cast to uint8_t matters: toupper is undefined for negative values, which a signed
        // char can hold.
        const char cUpper = char(std::toupper(uint8_t(c)));
        for (const tdstShape& st : k_a_stShapes) {
            // A character without a shape falls through the whole loop and draws nothing.
            if (st.c != cUpper) continue;
            // Column 0 tests bit 0x10, column 4 bit 0x01. At scale 2 the top dot of '1', column 2,
            // fills x + 4 to x + 5. Clear bits are left untouched, so the background shows between
            // the strokes.
            for (int32_t row = 0; row < 7; ++row)
                for (int32_t col = 0; col < 5; ++col)
                    if (st.a_ucRow[row] & (0x10 >> col))
                        Fill(x + col * lScale, y + row * lScale, x + col * lScale + lScale - 1,
                             y + row * lScale + lScale - 1, r, g, b);
        }
    }
    void Ring(int32_t cx, int32_t cy, double dInner, double dOuter, uint8_t r, uint8_t g, uint8_t b)
    {
        // The box is one pixel wider than the radius on each side because the casts cut off
        // fractions; the distance test below decides what is drawn.
        for (int32_t y = int32_t(cy - dOuter) - 1; y <= cy + dOuter + 1; ++y)
            for (int32_t x = int32_t(cx - dOuter) - 1; x <= cx + dOuter + 1; ++x) {
                // Measured from the pixel (cx, cy) itself, so a radius of 19 covers 39 pixels
                // across. An inner radius of 0 gives a filled disc.
                const double d = std::hypot(x - cx, y - cy);
                if (d >= dInner && d <= dOuter) Set(x, y, r, g, b);
            }
    }
    // Leaves the page without its buffer. Nothing may be drawn afterwards, since Set checks the
    // coordinates and not the buffer's size.
    std::vector<uint8_t> Take() { return std::move(m_a_uc); }

private:
    std::vector<uint8_t> m_a_uc;
};

// Describes one named rectangle of a page, corners included; it draws nothing itself. The sprite
// sets refer to the same name without the ".tga" added here.
tdstTextureSpec fn_stArea(const std::string& szName, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    tdstTextureSpec st;
    st.szName = szName + ".tga";
    st.szSecondName = szName + ".tga";
    st.x0 = x0, st.y0 = y0, st.x1 = x1, st.y1 = y1;
    st.ulFlags = 1;                // a colour texture
    st.ulColorKey = 0x01FF00FFu;   // magenta shows what lies behind
    return st;
}

// The character's code stands in for the character, so ':' or '/' never gets into a texture name
// and upper and lower case stay distinct without regard to case. "Typo010" and 'A' give
// "Typo010_65".
std::string fn_szGlyphName(const char* szFont, char c)
{
    return std::string(szFont) + "_" + std::to_string(int(uint8_t(c)));
}

// The dial: a ring, ticks every tenth of its 270 degrees from the lower left.
void fn_vDrawDial(Page& stPage, int32_t x0, int32_t y0, int32_t lSize, uint8_t r, uint8_t g, uint8_t b)
{
    // For a size of 128 the centre is 64 pixels in and the outer radius 62, which leaves a small
    // margin inside the texture's rectangle.
    const int32_t cx = x0 + lSize / 2, cy = y0 + lSize / 2;
    const double dOuter = lSize / 2.0 - 2;
    stPage.Ring(cx, cy, dOuter - 3, dOuter, r, g, b);
    // Eleven ticks bound ten steps of 27 degrees: i = 0 is at 225 degrees, i = 5 at 90, straight
    // up, and i = 10 at -45, the lower right. The sine is subtracted because page rows count
    // downwards.
    for (int32_t i = 0; i <= 10; ++i) {
        const double dAngle = (225.0 - 27.0 * i) * M_PI / 180.0;
        // Half-pixel steps keep slanted ticks free of gaps. They stop where the ring begins, so
        // its colour is not overwritten.
        for (double d = dOuter - 10; d < dOuter - 3; d += 0.5)
            stPage.Set(cx + int32_t(std::lround(d * std::cos(dAngle))), cy - int32_t(std::lround(d * std::sin(dAngle))),
                       255, 255, 255);
    }
}

// Wraps one page and the textures on it into a project. The rectangles must belong to these very
// pixels, as nothing here checks them against each other.
tdstTextureProjectSpec fn_stProject(const std::string& szName, std::vector<tdstTextureSpec> a_stTextures,
                                    std::vector<uint8_t> a_ucPixels)
{
    tdstTextureProjectSpec st;
    st.szName = szName;
    tdstPageSpec stPage;
    stPage.a_stTextures = std::move(a_stTextures);
    stPage.a_ucPixels = std::move(a_ucPixels);
    st.a_stPages.push_back(std::move(stPage));
    return st;
}

// One HUD element of the layout, as the script writes it.
struct tdstCoord {
    // A distance, written without a sign: the direction is in bFromEnd. {36, true} is 36 pixels in
    // from the far edge.
    int32_t lPixels;
    bool bFromEnd;             // from the right or bottom edge
};
struct tdstTextElement {
    // Bare pointers throughout this struct, so the strings must outlive it; the literals used here
    // do.
    const char* szName;
    tdstCoord stX, stY;
    // Also the index into fn_szRaceHudScript's table of alignment words, which has no entry above
    // 3.
    int32_t lAlign;            // 1 left, 2 right, 3 middle
    const char* szFont;
    const char* szText;        // "[nostring]", a langage name or the text
    const char* szFade;        // "[nofade]" or a fade name
};
struct tdstFadeElement {
    const char* szName;
    // The script prints these five as they stand, while the binary table stores the times as 16.16
    // fixed point and the alpha scaled to 255.
    float a_f[5];              // end, delay, fade-in, fade-out (s), maximum alpha (0-1)
};
struct tdstFrameElement {
    const char* szName;
    // Left, top, right, bottom. Frm_MenuPause_Box spans 220 to 420, so it is centred on 320, where
    // the pause menu's middle-aligned texts stand.
    tdstCoord a_st[4];
};
struct tdstLangageElement {
    const char* szName;
    // French, English, Italian, Spanish, German; each entry must keep this order.
    const char* a_sz[5];
};

// A text record stores its fade as an index into this table, looked up by name when the tables are
// built, so entries may be moved but a renamed one must be renamed in the texts too.
const tdstFadeElement k_a_stFades[] = {
    {"Fad_TempsFirst_Fade", {10.0f, 0.0f, 0.25f, 0.5f, 1.0f}},
    {"Fad_TempsNext_Fade", {10.0f, 0.0f, 0.25f, 0.5f, 1.0f}},
    {"Fad_TempsPrev_Fade", {10.0f, 0.0f, 0.25f, 0.5f, 1.0f}},
    {"Fad_DistanceInfos_Fade", {5.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
    {"Fad_Standard_Fade", {5.0f, 0.0f, 0.5f, 0.5f, 1.0f}},
};
const tdstFrameElement k_a_stFrames[] = {
    {"Frm_MenuPause_Box", {{220, false}, {160, false}, {420, false}, {300, false}}},
    // Dark behind the driving keys under the entries, readable over any car.
    {"Frm_MenuPause_Keys", {{120, false}, {322, false}, {520, false}, {384, false}}},
};
// A text element uses one of these by giving the entry's name as its text.
const tdstLangageElement k_a_stLangages[] = {
    {"Lng_Commun_Lap", {"TOUR", "LAP", "GIRO", "VUELTA", "RUNDE"}},
    {"Lng_Commun_Pos", {"POS", "POS", "POS", "POS", "POS"}},
    {"Lng_Commun_Mirror", {"RETRO", "MIRROR", "SPECCHIO", "ESPEJO", "SPIEGEL"}},
};

// Both the binary tables and the script are built from this list, so a change here reaches both,
// in the same order.
std::vector<tdstTextElement> fn_a_stTexts()
{
    const tdstCoord L12{12, false};
    std::vector<tdstTextElement> a = {
        {"Xst_ModeArcade_PosBox", L12, {20, false}, 1, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_MapBox", L12, {36, true}, 1, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_Pos", L12, {20, false}, 1, "Typo010", "Lng_Commun_Pos", "[nofade]"},
        {"Xst_ModeArcade_Position", L12, {42, false}, 1, "Typo018", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_Lap", L12, {62, false}, 1, "Typo010", "Lng_Commun_Lap", "[nofade]"},
        {"Xst_ModeArcade_Tour", L12, {84, false}, 1, "Typo018", "[nostring]", "[nofade]"},
        {"Xst_ModeChampionship_Position", L12, {106, false}, 1, "Typo018", "[nostring]", "[nofade]"},
        {"Xst_ModeChampionship_PosTotal", {60, false}, {106, false}, 1, "Typo018", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_CheckPointBox", {4, false}, {24, false}, 1, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_RadarBox", {200, false}, {20, false}, 1, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_RadarBox2", {320, false}, {120, false}, 3, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_RadarBoxMph", {200, false}, {20, false}, 1, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_RadarBoxMph2", {200, false}, {40, false}, 1, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_RadarBox2Mph", {320, false}, {120, false}, 3, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_RadarBoxMin", {200, false}, {60, false}, 1, "Typo010", "MIN", "[nofade]"},
        {"Xst_ModeArcade_LastRadar", {200, false}, {20, false}, 1, "Typo010", "LAST", "[nofade]"},
        {"Xst_ModeArcade_LastRadarSpeed", {250, false}, {22, false}, 1, "Typo018", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_LastRadarKmh", {300, false}, {20, false}, 1, "Typo010", "KMH", "[nofade]"},
        {"Xst_ModeArcade_NextRadar", {200, false}, {40, false}, 1, "Typo010", "NEXT", "[nofade]"},
        {"Xst_ModeArcade_NextRadarSpeed", {250, false}, {42, false}, 1, "Typo018", "[nostring]", "[nofade]"},
        {"Xst_ModeArcade_NextRadarKmh", {300, false}, {40, false}, 1, "Typo010", "KMH", "[nofade]"},
        {"Xst_ModeArcade_ThisRadarSpeed", {320, false}, {140, false}, 3, "Typo018", "[nostring]", "[nofade]"},
        {"Xst_Commun_TempsFirst", {320, false}, {150, false}, 3, "Typo018", "[nostring]", "Fad_TempsFirst_Fade"},
        {"Xst_Commun_TempsNext", {320, false}, {172, false}, 3, "Typo018", "[nostring]", "Fad_TempsNext_Fade"},
        {"Xst_Commun_TempsPrev", {320, false}, {194, false}, 3, "Typo018", "[nostring]", "Fad_TempsPrev_Fade"},
        {"Xst_Commun_Speedometre", {70, true}, {8, true}, 3, "Typo014", "a", "[nofade]"},
        {"Xst_Commun_RPMometre", {200, true}, {40, true}, 3, "Typo014", "b", "[nofade]"},
        {"Xst_Commun_Gear", {200, true}, {8, true}, 3, "Typo018", "[nostring]", "[nofade]"},
        {"Xst_Commun_Lap", {12, true}, {8, false}, 2, "Typo010", "[nostring]", "[nofade]"},
        {"Xst_Commun_Mirror", {320, false}, {20, false}, 3, "Typo010", "Lng_Commun_Mirror", "[nofade]"},
        {"Xst_Commun_Mask", {370, false}, {34, false}, 1, "Typo014", "r", "[nofade]"},
        {"Xst_MenuPause_Pause", {320, false}, {190, false}, 3, "Typo018", "[nostring]", "[nofade]"},
    };
    static const char* const k_a_szLapBoxes[9] = {"Xst_ModeArcade_LapBox1", "Xst_ModeArcade_LapBox2", "Xst_ModeArcade_LapBox3",
                                                 "Xst_ModeArcade_LapBox4", "Xst_ModeArcade_LapBox5", "Xst_ModeArcade_LapBox6",
                                                 "Xst_ModeArcade_LapBox7", "Xst_ModeArcade_LapBox8", "Xst_ModeArcade_LapBox9"};
    static const char* const k_a_szLapTimes[9] = {"Xst_ModeGhost_LapTime1", "Xst_ModeGhost_LapTime2", "Xst_ModeGhost_LapTime3",
                                                 "Xst_ModeGhost_LapTime4", "Xst_ModeGhost_LapTime5", "Xst_ModeGhost_LapTime6",
                                                 "Xst_ModeGhost_LapTime7", "Xst_ModeGhost_LapTime8", "Xst_ModeGhost_LapTime9"};
    static const char* const k_a_szEntries[4] = {"Xst_MenuPause_00", "Xst_MenuPause_01", "Xst_MenuPause_02",
                                                "Xst_MenuPause_03"};
    // Nine rows 14 pixels apart, from 20 down to 132. A lap's box and its ghost time share the
    // same position at the right edge.
    for (int32_t i = 0; i < 9; ++i) {
        a.push_back({k_a_szLapBoxes[i], {12, true}, {20 + 14 * i, false}, 2, "Typo010", "[nostring]", "[nofade]"});
        a.push_back({k_a_szLapTimes[i], {12, true}, {20 + 14 * i, false}, 2, "Typo010", "[nostring]", "[nofade]"});
    }
    // Entries at 222, 242, 262 and 282, below the title at 190 and above the lower edge of
    // Frm_MenuPause_Box at 300.
    for (int32_t i = 0; i < 4; ++i)
        a.push_back({k_a_szEntries[i], {320, false}, {222 + 20 * i, false}, 3, "Typo018", "[nostring]", "[nofade]"});
    // The driving keys, under the entries.
    static const char* const k_a_szKeyLines[4] = {"Xst_MenuPause_Keys0", "Xst_MenuPause_Keys1", "Xst_MenuPause_Keys2",
                                                  "Xst_MenuPause_Keys3"};
    // Lines at 330, 344, 358 and 372, within the 322 to 384 of Frm_MenuPause_Keys; a fifth line at
    // 386 would fall outside that frame.
    for (int32_t i = 0; i < 4; ++i)
        a.push_back({k_a_szKeyLines[i], {320, false}, {330 + 14 * i, false}, 3, "Typo010", "[nostring]", "[nofade]"});
    return a;
}

// {12, false} gives "+12" and {36, true} "-36". The sign names the edge, so lPixels itself must
// not be negative.
std::string fn_szCoord(const tdstCoord& st)
{
    return (st.bFromEnd ? "-" : "+") + std::to_string(st.lPixels);
}

// Returns the float's bit pattern, not its rounded value, since the tables hold floats in 32-bit
// integer words: 1.0f becomes 0x3F800000. memcpy does this without breaking the aliasing rules.
int32_t fn_lRealBits(float f)
{
    int32_t l;
    std::memcpy(&l, &f, 4);
    return l;
}

// The edge shows up twice, in the sign of the float and in the last word: {36, true} gives 0, the
// bits of -36.0f, 1 and -1.
std::array<int32_t, 4> fn_a_lCoordWords(const tdstCoord& st)
{
    return {0, fn_lRealBits(float(st.bFromEnd ? -st.lPixels : st.lPixels)), 1, st.bFromEnd ? -1 : 1};
}

// Finds the first entry with exactly this name and returns -1 if there is none, the same value the
// records use for "no reference". It takes the array itself, as std::size cannot measure a plain
// pointer.
template <typename T>
int32_t fn_lIndexOf(const T& a_st, const char* szName)
{
    for (size_t i = 0; i < std::size(a_st); ++i)
        if (std::strcmp(a_st[i].szName, szName) == 0) return int32_t(i);
    return -1;
}

// "%g" drops trailing zeros, so 10.0f is written as "10" and 0.25f as "0.25".
std::string fn_szFloat(float f)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", double(f));
    return sz;
}

} // namespace

// Works in three stages: the glyphs of each font, the pictures, then the layout tables. Pixels and
// texture rectangles are gathered side by side and joined into the two projects once both pages
// are finished.
tdstHabilleSpec fn_stRaceHudHabille()
{
    tdstHabilleSpec st;
    // The text glyphs: each font a 5 x 7 shape in its cell, white.
    // Typo014's letters share the picture page (a set draws from one project).
    struct Font {
        const char* szName;
        // x0 and y0 are the top left corner of the font's grid on its page, and lWidth the width
        // its rows may fill.
        int32_t lCellW, lCellH, lScale, x0, y0, lWidth;
        bool bPictures;
    };
    // The grids must not overlap. Typo010 puts 32 cells in a row, so its 45 glyphs end at row 19,
    // above Typo018's start at 24. Typo014 has 19 cells in a row and 34 glyphs, which take rows
    // 220 to 243 to the right of the mirror mask.
    const Font k_a_stFonts[] = {{"Typo010", 8, 10, 1, 0, 0, 256, false},
                                {"Typo018", 12, 18, 2, 0, 24, 252, false},
                                {"Typo014", 8, 12, 1, 100, 220, 156, true}};
    // The shapes' own characters first, then a to z, so the upper-case cells are mostly placed
    // before a lower-case letter asks for them.
    std::string szChars;
    for (const tdstShape& s : k_a_stShapes) szChars += s.c;
    for (char c = 'a'; c <= 'z'; ++c) szChars += c;
    Page stText, stPictures;
    std::vector<tdstTextureSpec> a_stTextTextures, a_stPictureTextures;
    for (const Font& f : k_a_stFonts) {
        const bool bPictures = f.bPictures;
        tdstSpriteSetSpec stSet{f.szName, bPictures ? "hudpics" : "hudtext", {}};
        Page& stPage = bPictures ? stPictures : stText;
        std::vector<tdstTextureSpec>& a_stTextures = bPictures ? a_stPictureTextures : a_stTextTextures;
        // Counts the cells used, not the characters, so letters that share a shape leave no holes
        // in the grid.
        int32_t lSlot = 0;
        const int32_t lPerRow = f.lWidth / f.lCellW;
        std::set<std::string> a_szDrawn;
        for (char c : szChars) {
            // In Typo014 a character with a picture or a road sign gets no text glyph; otherwise
            // the set would hold its id twice. '0' is found in the picture table, '1' to '9' by
            // the range.
            const bool bPicture = bPictures && (std::any_of(std::begin(k_a_stPictures), std::end(k_a_stPictures),
                                                            [c](const tdstPicture& p) { return p.c == c; }) ||
                                                (c >= '1' && c <= '9'));
            if (bPicture) continue;
            // Lower-case letters take the upper-case shape.
            const char cShape = char(std::toupper(uint8_t(c)));
            // Named after the shape, not the character, so 'a' and 'A' both refer to "Typo010_65".
            const std::string szTexture = fn_szGlyphName(f.szName, cShape);
            // insert reports true the first time a name comes up. Testing the name rather than the
            // case matters for Typo014: 'J' is a picture there, so the shape J is first drawn for
            // 'j'.
            if (a_szDrawn.insert(szTexture).second) {
                // In Typo010 'A' has slot 10 and lands at (80, 0); 'W' has slot 32 and starts the
                // second row at (0, 10).
                const int32_t x = f.x0 + (lSlot % lPerRow) * f.lCellW, y = f.y0 + (lSlot / lPerRow) * f.lCellH;
                ++lSlot;
                // One pixel is left free at the left, and the shape's height is centred: (18 - 14)
                // / 2 = 2 rows above a Typo018 glyph.
                stPage.Shape(cShape, x + 1, y + (f.lCellH - 7 * f.lScale) / 2, f.lScale, 255, 255, 255);
                a_stTextures.push_back(fn_stArea(szTexture, x, y, x + f.lCellW - 1, y + f.lCellH - 1));
            }
            // Done for each character even when its texture already exists, since the sprite id is
            // the character code.
            stSet.a_stSprites.emplace_back(uint8_t(c), szTexture);
        }
        if (bPictures) {
            tdstSpriteSetSpec stPictureSet{f.szName, "hudpics", {}};
            for (const tdstPicture& p : k_a_stPictures)
                stPictureSet.a_stSprites.emplace_back(uint8_t(p.c), fn_szGlyphName("pic", p.c));
            for (char c = '1'; c <= '9'; ++c) stPictureSet.a_stSprites.emplace_back(uint8_t(c), fn_szGlyphName("sign", c));
            // One set per font: the text glyphs and the pictures together.
            stSet.a_stSprites.insert(stSet.a_stSprites.end(), stPictureSet.a_stSprites.begin(),
                                     stPictureSet.a_stSprites.end());
        }
        st.a_stSets.push_back(stSet);
    }
    // The pictures.
    fn_vDrawDial(stPictures, 0, 0, 128, 40, 200, 255);
    stPictures.Shape('K', 52, 90, 2, 255, 255, 255);
    fn_vDrawDial(stPictures, 128, 0, 128, 255, 200, 40);
    // The mph dial's letter sits at 128 + 52, the same place within its dial as the K in the
    // first.
    stPictures.Shape('M', 180, 90, 2, 255, 255, 255);
    fn_vDrawDial(stPictures, 0, 128, 64, 255, 80, 80);
    // Radius 19 around (83, 147) covers 64 to 102 by 128 to 166, inside the rectangle of 'J'; the
    // next disc fits that of 'K' in the same way.
    stPictures.Ring(83, 147, 0, 19, 255, 255, 0);
    stPictures.Ring(115, 139, 0, 11, 255, 60, 60);
    stPictures.Fill(128, 128, 159, 135, 255, 255, 255);
    // Red rises by 2 a column, from 40 to 210 at x 245, so the cast to a byte loses nothing.
    for (int32_t x = 160; x <= 245; ++x) stPictures.Fill(x, 128, x, 159, uint8_t(40 + (x - 160) * 2), 120, 255);
    stPictures.Fill(128, 160, 191, 191, 200, 0, 0);
    // At scale 4 the shape is 20 x 28 pixels, which centres it on the 64 x 32 sign.
    stPictures.Shape('!', 150, 162, 4, 255, 255, 255);
    stPictures.Fill(0, 220, 99, 243, 30, 30, 30);
    // Must use the same "pic" names as the sprites added above, or those sprites would name
    // textures that do not exist.
    for (const tdstPicture& p : k_a_stPictures) a_stPictureTextures.push_back(fn_stArea(fn_szGlyphName("pic", p.c), p.x0, p.y0, p.x1, p.y1));
    for (char c = '1'; c <= '9'; ++c) {
        // Nine signs of 28 pixels: '9' starts at 224 and ends at 251. They end at row 219, just
        // above the mirror mask and Typo014's glyphs.
        const int32_t x = (c - '1') * 28, y = 192;
        stPictures.Fill(x, y, x + 27, y + 27, 20, 90, 200);
        // The digit is 10 x 14 at scale 2, so offsets of 9 and 7 centre it in the 28 x 28 sign.
        stPictures.Shape(c, x + 9, y + 7, 2, 255, 255, 255);
        a_stPictureTextures.push_back(fn_stArea(fn_szGlyphName("sign", c), x, y, x + 27, y + 27));
    }
    // Has to come after the last drawing call, because Take empties the pages. The project names
    // are the ones the sprite sets were given.
    st.a_stProjects = {fn_stProject("hudtext", a_stTextTextures, stText.Take()),
                       fn_stProject("hudpics", a_stPictureTextures, stPictures.Take())};

    // The tables, from the one layout description.
    tdstHudTablesSpec& T = st.stTables;
    // Times times 65536 are 16.16 fixed point: 0.25 s becomes 16384 and 10 s 655360. The alpha is
    // stored differently, as the bits of a float from 0 to 255.
    for (const tdstFadeElement& f : k_a_stFades)
        T.a_stFades.push_back({f.szName, {int32_t(f.a_f[0] * 65536), int32_t(f.a_f[1] * 65536), int32_t(f.a_f[2] * 65536),
                                          int32_t(f.a_f[3] * 65536), fn_lRealBits(f.a_f[4] * 255.0f)}});
    for (const tdstFrameElement& f : k_a_stFrames) {
        // Four coordinates of four words fill the first 16; the last two stay 0.
        std::array<int32_t, 18> a_l{};
        for (size_t i = 0; i < 4; ++i) {
            const std::array<int32_t, 4> a_lWords = fn_a_lCoordWords(f.a_st[i]);
            std::copy(a_lWords.begin(), a_lWords.end(), a_l.begin() + long(i * 4));
        }
        T.a_stFrames.push_back({f.szName, a_l});
    }
    for (const tdstLangageElement& l : k_a_stLangages)
        T.a_stLangages.push_back({l.szName, {l.a_sz[0], l.a_sz[1], l.a_sz[2], l.a_sz[3], l.a_sz[4]}});
    for (const tdstTextElement& e : fn_a_stTexts()) {
        tdstHudTablesSpec::Text stText;
        stText.szName = e.szName;
        const std::array<int32_t, 4> x = fn_a_lCoordWords(e.stX), y = fn_a_lCoordWords(e.stY);
        // Words 0 to 3 are the x coordinate, 4 to 7 the y coordinate.
        std::copy(x.begin(), x.end(), stText.a_lPoints.begin());
        std::copy(y.begin(), y.end(), stText.a_lPoints.begin() + 4);
        stText.lAlign = e.lAlign;
        stText.szFont = e.szFont;
        // Plain texts such as "KMH" match no entry and give -1. "Lng_Commun_Lap" gives 0, and the
        // line below still stores the name as the text.
        stText.lLangage = fn_lIndexOf(k_a_stLangages, e.szText);
        stText.szText = std::strcmp(e.szText, "[nostring]") == 0 ? "" : e.szText;
        // A fade name that is missing from k_a_stFades also ends up as -1, the same as no fade, so
        // a misspelling raises no error.
        stText.lFade = std::strcmp(e.szFade, "[nofade]") == 0 ? -1 : fn_lIndexOf(k_a_stFades, e.szFade);
        stText.lFrame = -1;
        T.a_stTexts.push_back(stText);
    }
    return st;
}

// Prints the same elements fn_stRaceHudHabille turns into tables, one line each, in the order
// fades, frames, langages, texts.
std::string fn_szRaceHudScript()
{
    std::string szBody;
    // Values stay in seconds and 0 to 1 here: "fade Fad_Standard_Fade 5 0 0.5 0.5 1".
    for (const tdstFadeElement& f : k_a_stFades) {
        szBody += std::string("fade ") + f.szName;
        for (float v : f.a_f) szBody += " " + fn_szFloat(v);
        szBody += "\n";
    }
    for (const tdstFrameElement& f : k_a_stFrames) {
        szBody += std::string("frame ") + f.szName;
        for (const tdstCoord& c : f.a_st) szBody += " " + fn_szCoord(c);
        szBody += "\n";
    }
    for (const tdstLangageElement& l : k_a_stLangages) {
        szBody += std::string("langage ") + l.szName;
        // The words are quoted but not escaped, so none of them may contain a double quote.
        for (const char* sz : l.a_sz) szBody += std::string(" \"") + sz + "\"";
        szBody += "\n";
    }
    // Entry 0 is a filler, since alignments count from 1.
    static const char* const k_a_szAlign[4] = {"", "left", "right", "middle"};
    // Gives lines such as: xstring Xst_ModeArcade_MapBox +12 -36 left Typo010 "[nostring]"
    // [nofade] [noframe]
    for (const tdstTextElement& e : fn_a_stTexts())
        szBody += std::string("xstring ") + e.szName + " " + fn_szCoord(e.stX) + " " + fn_szCoord(e.stY) + " " +
                  k_a_szAlign[e.lAlign] + " " + e.szFont + " \"" + e.szText + "\" " + e.szFade + " [noframe]\n";
    return "; The race HUD of the default data set (habille.bin holds the same tables).\n"
           "[EUROPE_FULL]\n" + szBody + "[stop]\n\n[EUROPE_SPLIT]\n" + szBody + "[stop]\n";
}

bool fn_bWriteRaceHudScript(const std::filesystem::path& root)
{
    const std::filesystem::path file = root / "Data" / "Scripts" / "habille.rst";
    // Throws if the folders cannot be made, so that failure does not come back as false.
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps the line ends as single "\n" on Windows too; an existing script is
    // replaced.
    std::ofstream stOut(file, std::ios::binary | std::ios::trunc);
    stOut << fn_szRaceHudScript();
    return bool(stOut);
}

tdstDicFixtureSection fn_stHabilDictionarySection()
{
    // The longest line, KEYS2, has 40 characters: 320 pixels at Typo010's 8 a cell, within the 400
    // of Frm_MenuPause_Keys. New words should keep to characters that have a shape in
    // k_a_stShapes.
    return {"HABIL", "?", {{"PAUSE", "PAUSE"}, {"CONTI", "CONTINUE"}, {"RESTR", "RESTART"}, {"ERACE", "END RACE"},
                           {"REPLY", "REPLAY"}, {"RETRY", "RETRY"}, {"NEXTR", "NEXT RACE"}, {"QUITR", "QUIT RACE"},
                           {"CREPL", "CONTINUE"}, {"RREPL", "RESTART REPLAY"}, {"EREPL", "END REPLAY"},
                           // Short enough for the smallest screen, 512 wide.
                           {"KEYS0", "ARROWS: DRIVE  SPACE: NITRO  H: HORN"},
                           {"KEYS1", "A/Z: GEARS  BACKSPACE: GEARBOX"},
                           {"KEYS2", "S: HANDBRAKE  R: REVERSE  PGUP/DN: WATCH"},
                           {"KEYS3", "F2: CAMERA  F4: HUD  F5: MIRROR"}}};
}

tdstTextureSpec fn_stDummyMapTexture()
{
    // A 128 x 64 area at the lower right of the page. It gets the same magenta colour key as the
    // HUD textures, and the page it is used with must keep this area for it.
    return fn_stArea("dummymap", 128, 192, 255, 255);
}
