// tools/dataset/hud_writer.cpp — HUD, menu, shop and driver data files.
#include "hud_writer.h"
#include "records_writer.h"
#include "hudlayout_writer.h"

#include "byteio.h"
#include "car_names.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "dataconst.h"
#include "dictionary_writer.h"
#include "object3d.h"
#include "track_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns in-memory specs into the byte layouts of the HUD, map, shop, track info, competitor and
// driver files, and supplies default contents for them. Lists go out as a 32-bit count and then
// the records; fixed-size records are first filled in a zeroed buffer at set byte offsets. At the
// end, fn_vAppendHudTrackFiles gathers a track's files in memory as kind and bytes, while
// fn_bWriteHudCommonFiles writes the files that depend on no track. Upgrade keys and transition
// titles have their texts in the dictionary sections built here, so both sides must change
// together.
constexpr long k_lKindHabille = 26, k_lKindTrackInfo = 41, k_lKindCompetitors = 45, k_lKindPilots = 46;
constexpr long k_lKindUpgrades = 53, k_lKindUpgradeProject = 57, k_lKindMap3D = 58;
// One unit in 16.16 fixed point: half a unit is 32768, and a whole number is converted by
// multiplying by this or shifting left by 16.
constexpr int32_t k_lOne = 65536;

// The transition scripts' names by group, as the game's table has them.
constexpr const char* k_a_szTransitionGroups[] = {
    "None",   "End",        "ranking", "rankingchmp", "newlaprecord", "newracerecord",
    "endchmp", "netsynchro", "records", "countdown",   "playerleft",   "gameover",
    "damage", "win1",       "win2",    "win3",        "win4",         "debug",
};

// Copies at most ulSize - 1 characters and writes no terminator itself, so the field must already
// be zeroed. A 12-byte field holds 11 characters. ulSize must not be 0, as the subtraction would
// wrap.
void fn_vPutText(uint8_t* p_uc, size_t ulSize, const std::string& szText)
{
    std::memcpy(p_uc, szText.data(), std::min(szText.size(), ulSize - 1));
}

// The zeros serve as text terminators, as padding between fields and as the value of list slots
// left unused.
std::vector<uint8_t> fn_a_ucBlank(size_t ulSize)
{
    return std::vector<uint8_t>(ulSize, 0);
}

// The callers here pass the last pixel, not one past it: a 16-pixel glyph at x = 32 runs from 32
// to 47.
tdstTextureSpec fn_stTexture(const std::string& szName, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    tdstTextureSpec st;
    st.szName = szName + ".tga";
    st.szSecondName = szName + ".tga";
    st.x0 = x0, st.y0 = y0, st.x1 = x1, st.y1 = y1;
    return st;
}

tdstTextureProjectSpec fn_stOnePageProject(const std::string& szName, std::vector<tdstTextureSpec> a_stTextures)
{
    tdstTextureProjectSpec st;
    st.szName = szName;
    tdstPageSpec stPage;
    stPage.a_stTextures = std::move(a_stTextures);
    // The page is filled without regard to the texture rectangles, so the textures differ in place
    // and size but not in colour.
    stPage.a_ucPixels.assign(k_ulTexturePageBytes, 0);
    // A pixel takes three bytes, so a step of 3 touches just the first of each.
    for (size_t i = 0; i < stPage.a_ucPixels.size(); i += 3) stPage.a_ucPixels[i] = 200;   // a red-ish page
    st.a_stPages.push_back(stPage);
    return st;
}

// A flat square of the given colour, lHalf metres from its centre.
tdstObjectSpec fn_stSquare(const std::string& szName, int32_t lHalf, const std::string& szColour)
{
    tdstObjectSpec st;
    st.szName = szName;
    // Metres become 16.16 here. The radius below multiplies by 3 in 32 bits before it halves,
    // which holds for lHalf up to 21845.
    const int32_t h = lHalf * k_lOne;
    st.a_a_lVertices = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    tdstFaceSpec stFace;
    stFace.szText = szColour;
    stFace.lKind = 4;
    stFace.a_lVertex = {0, 1, 2, 3};
    stFace.ulFlags = k_ulShadeFlat | k_ulFaceDrawn;
    st.a_stFaces = {stFace};
    // One and a half times the half side reaches past the corners, which lie about 1.414 times as
    // far out. For lHalf = 2 the radius is 3 m and the corners are at 2.83 m.
    st.ulRadius = uint32_t(h) * 3 / 2;
    return st;
}

} // namespace

tdstObjectSpec fn_stTrackMapObject(const tdstTrackDescription& stTrack)
{
    // The centre line is treated as a closed loop: neighbours wrap round at both ends, and the
    // last segment joins back to the first sample.
    const std::vector<tdstCentreSample> a_stCentre = fn_a_stCentreLine(stTrack);
    tdstObjectSpec st;
    st.szName = "map_" + stTrack.szName;
    const size_t n = a_stCentre.size();
    // Fewer than three samples cannot enclose a loop, so the object comes back with its name but
    // no vertices or faces.
    if (n < 3) return st;
    // Centred on the middle of the loop's box and scaled so the road's
    // widest reach fits the radius, whatever the track's size in metres.
    int64_t x0 = a_stCentre[0].x, x1 = x0, y0 = a_stCentre[0].y, y1 = y0;
    for (const tdstCentreSample& s : a_stCentre)
        x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
    // Doubles carry the sums and products from here on; rounding to 32 bits happens once, when a
    // vertex is stored.
    const double dMidX = double(x0 + x1) / 2, dMidY = double(y0 + y1) / 2;
    const double dHalf = double(stTrack.lRoadHalfWidth) * k_lOne;
    // Half the longer side of the box plus half the road. A box of 400 by 200 m with a 5 m half
    // width reaches 205 m, and that distance is what maps onto k_lTrackMapRadius.
    const double dReach = std::max(double(x1 - x0), double(y1 - y0)) / 2 + dHalf;
    const double dScale = double(k_lTrackMapRadius) * k_lOne / dReach;
    // Each sample gives the road's two edges across the direction from the
    // sample before to the one after, so the ribbon turns smoothly.
    for (size_t i = 0; i < n; ++i) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0, where the
        // neighbour before is sample n - 1.
        const tdstCentreSample &p = a_stCentre[(i + n - 1) % n], &q = a_stCentre[(i + 1) % n];
        double dX = double(q.x - p.x), dY = double(q.y - p.y);
        const double dLength = std::sqrt(dX * dX + dY * dY);
        // When both neighbours coincide the direction stays zero and the two edges fall on the
        // centre point, instead of a division by zero spoiling the vertex.
        if (dLength > 0) dX /= dLength, dY /= dLength;
        const double dCx = double(a_stCentre[i].x) - dMidX, dCy = double(a_stCentre[i].y) - dMidY;
        // Side -1 is stored first, so sample i owns vertices 2i and 2i + 1, which the faces below
        // rely on. Heading along +x, side -1 lies at y minus the half width and side 1 at y plus
        // it.
        for (int32_t lSide : {-1, 1})
            st.a_a_lVertices.push_back({int32_t(std::lround((dCx - lSide * dY * dHalf) * dScale)),
                                        int32_t(std::lround((dCy + lSide * dX * dHalf) * dScale)), 0});
    }
    // The road a light grey, the start segment red; both sides drawn, so the
    // map shows from above or below however it is turned.
    const size_t ulStart = fn_ulStartSegment(a_stCentre);
    // Segment i runs from sample i to the next one. With 4 samples the last segment has a = 6 and
    // b = 0, which closes the ring.
    for (size_t i = 0; i < n; ++i) {
        const int32_t a = int32_t(2 * i), b = int32_t(2 * ((i + 1) % n));
        // The second quad lists the same corners in reverse order, so it faces the other way.
        for (const std::array<int32_t, 4>& a_lVertex : {std::array<int32_t, 4>{a, a + 1, b + 1, b}, {b, b + 1, a + 1, a}}) {
            tdstFaceSpec stFace;
            stFace.szText = i == ulStart ? "e02020" : "c8c8c8";
            stFace.lKind = 4;
            stFace.a_lVertex = a_lVertex;
            stFace.ulFlags = k_ulShadeFlat | k_ulFaceDrawn;
            st.a_stFaces.push_back(stFace);
        }
    }
    st.ulRadius = uint32_t(k_lTrackMapRadius * k_lOne);
    return st;
}

// The count precedes the sprites, and each sprite is a one-byte id and the name of its texture.
// The fonts built below use character codes as ids.
void fn_vPutSpriteSet(ByteWriter& stOut, const tdstSpriteSetSpec& stSet)
{
    fn_vPutDataString(stOut, stSet.szName);
    fn_vPutDataString(stOut, stSet.szTextureSet);
    stOut.u32(uint32_t(stSet.a_stSprites.size()));
    for (const auto& [ucId, szTexture] : stSet.a_stSprites) {
        stOut.u8(ucId);
        fn_vPutDataString(stOut, szTexture);
    }
}

std::vector<uint8_t> fn_a_ucHabilleFile(const tdstHabilleSpec& stHabille)
{
    ByteWriter stOut;
    // Both counts come first, before the projects and sets they measure; the tables that follow
    // each carry their own count right before their records.
    stOut.u32(uint32_t(stHabille.a_stProjects.size()));
    stOut.u32(uint32_t(stHabille.a_stSets.size()));
    for (const tdstTextureProjectSpec& st : stHabille.a_stProjects) fn_vPutTextureProject(stOut, st);
    for (const tdstSpriteSetSpec& st : stHabille.a_stSets) fn_vPutSpriteSet(stOut, st);
    const tdstHudTablesSpec& T = stHabille.stTables;
    // Writes a table whose records are a name and a run of words. The run has no count in the
    // file, so a reader must know how many words belong to each table, and the order of the four
    // calls is what tells the tables apart.
    auto Words = [&](const auto& a_stRecords) {
        stOut.u32(uint32_t(a_stRecords.size()));
        for (const auto& [szName, a_lWords] : a_stRecords) {
            fn_vPutDataString(stOut, szName);
            for (int32_t l : a_lWords) stOut.s32(l);
        }
    };
    Words(T.a_stFades);
    Words(T.a_stFrames);
    Words(T.a_stFocaboxes);
    Words(T.a_stWinclips);
    stOut.u32(uint32_t(T.a_stLangages.size()));
    for (const auto& [szName, a_szTexts] : T.a_stLangages) {
        fn_vPutDataString(stOut, szName);
        // As with the words above, the number of texts per record is not written.
        for (const std::string& sz : a_szTexts) fn_vPutDataString(stOut, sz);
    }
    stOut.u32(uint32_t(T.a_stTexts.size()));
    for (const tdstHudTablesSpec::Text& st : T.a_stTexts) {
        fn_vPutDataString(stOut, st.szName);
        for (int32_t l : st.a_lPoints) stOut.s32(l);
        stOut.s32(st.lAlign);
        fn_vPutDataString(stOut, st.szFont);
        stOut.s32(st.lLangage);
        fn_vPutDataString(stOut, st.szText);
        stOut.s32(st.lFade);
        stOut.s32(st.lFrame);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucTransitionScript(const std::vector<tdstTransitionSpec>& a_stElements)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stElements.size()));
    for (const tdstTransitionSpec& st : a_stElements) {
        for (int32_t l : st.a_lHead) stOut.s32(l);
        // The first head word decides the element's shape: 0 is a text, with 11 body words and two
        // strings; other values give 8 body words and no strings. A reader has to test it before
        // it can find the next element.
        const bool bText = st.a_lHead[0] == 0;
        for (size_t i = 0; i < (bText ? 11u : 8u); ++i) stOut.s32(st.a_lBody[i]);
        if (bText) {
            fn_vPutDataString(stOut, st.szFont);
            fn_vPutDataString(stOut, st.szKey);
        }
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucMap3DFile(const tdstTextureProjectSpec& stProject, const tdstObjectSpec& stObject)
{
    ByteWriter stOut;
    // One project and then one object, with no counts, so the order alone separates them.
    fn_vPutTextureProject(stOut, stProject);
    fn_vPutObject3D(stOut, stObject);
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucUpgradeFile(const std::vector<tdstUpgradeSpec>& a_stItems)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stItems.size()));
    for (const tdstUpgradeSpec& st : a_stItems) {
        fn_vPutDataString(stOut, st.szKey);
        // A 44-byte record: the four floats at 28 end exactly at 44. Bytes 1 to 3, 22 and 23 are
        // not set and stay zero, which keeps the 32-bit fields on multiples of 4.
        std::vector<uint8_t> a_uc = fn_a_ucBlank(44);
        a_uc[0] = st.ucKind;
        fn_vPutU32(a_uc.data(), 4, uint32_t(st.lPrice));
        a_uc[8] = st.ucAvailability;
        fn_vPutText(a_uc.data() + 9, 12, st.szDecoration);
        a_uc[21] = st.ucLevel;
        fn_vPutU32(a_uc.data(), 24, uint32_t(st.lValue));
        for (size_t i = 0; i < 4; ++i) fn_vPutF32(a_uc.data(), 28 + 4 * i, st.a_fValues[i]);
        stOut.bytes(a_uc.data(), a_uc.size());
        // Only these kinds are followed by an object. For the others a spec's object is left out,
        // so this list must match what the reader expects or it loses its place at the next item.
        if (st.ucKind == 1 || st.ucKind == 2 || st.ucKind == 3 || st.ucKind == 5) fn_vPutObject3D(stOut, st.stObject);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucTrackInfoFile(const tdstTrackInfoSpec& stInfo)
{
    // A single record with no count before it; the six values at 144 fill it up to 168.
    std::vector<uint8_t> a_uc = fn_a_ucBlank(168);
    fn_vPutText(a_uc.data(), 64, stInfo.szFullName);
    fn_vPutU32(a_uc.data(), 64, uint32_t(stInfo.lFlags));
    fn_vPutText(a_uc.data() + 68, 64, stInfo.szCountry);
    fn_vPutU32(a_uc.data(), 132, uint32_t(stInfo.lInfoValue));
    fn_vPutU32(a_uc.data(), 136, uint32_t(stInfo.lId));
    fn_vPutU32(a_uc.data(), 140, uint32_t(stInfo.lLaps));
    for (size_t i = 0; i < 6; ++i) fn_vPutU32(a_uc.data(), 144 + 4 * i, uint32_t(stInfo.a_lValues[i]));
    return a_uc;
}

std::vector<uint8_t> fn_a_ucCompetitorFile(const std::vector<tdstCompetitorSpec>& a_stRecords)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stRecords.size()));
    for (const tdstCompetitorSpec& st : a_stRecords) {
        // The three texts take 32, 32 and 512 bytes, which puts the first byte value at 576.
        // Longer texts are cut to fit.
        std::vector<uint8_t> a_uc = fn_a_ucBlank(588);
        fn_vPutText(a_uc.data(), 32, st.szCarName);
        fn_vPutText(a_uc.data() + 32, 32, st.szFirstText);
        fn_vPutText(a_uc.data() + 64, 512, st.szSecondText);
        a_uc[576] = st.ucByte576;
        a_uc[577] = st.ucByte577;
        fn_vPutU32(a_uc.data(), 580, uint32_t(st.lValue580));
        a_uc[584] = st.ucFlags;
        stOut.bytes(a_uc.data(), a_uc.size());
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucPilotFile(const std::vector<tdstPilotSpec>& a_stPilots)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stPilots.size()));
    for (const tdstPilotSpec& st : a_stPilots) {
        std::vector<uint8_t> a_uc = fn_a_ucBlank(364);
        fn_vPutText(a_uc.data(), 32, st.szName);
        fn_vPutText(a_uc.data() + 32, 256, st.szSecondName);
        fn_vPutU32(a_uc.data(), 288, uint32_t(st.lId));
        for (size_t i = 0; i < 3; ++i) a_uc[292 + i] = st.a_ucLevels[i];
        fn_vPutU32(a_uc.data(), 296, uint32_t(st.lWord296));
        a_uc[300] = st.ucByte300;
        a_uc[301] = st.ucByte301;
        fn_vPutU32(a_uc.data(), 304, uint32_t(st.lWord304));
        // The list has three slots, at 312 to 323, right before the second list's count at 324.
        // The cap drops extra values that would otherwise overwrite that count and what follows
        // it.
        a_uc[308] = uint8_t(std::min<size_t>(st.a_lListA.size(), 3));
        for (size_t i = 0; i < a_uc[308]; ++i) fn_vPutU32(a_uc.data(), 312 + 4 * i, uint32_t(st.a_lListA[i]));
        // The same scheme again: slots 328 to 339 end where the six vector words begin.
        a_uc[324] = uint8_t(std::min<size_t>(st.a_lListB.size(), 3));
        for (size_t i = 0; i < a_uc[324]; ++i) fn_vPutU32(a_uc.data(), 328 + 4 * i, uint32_t(st.a_lListB[i]));
        for (size_t i = 0; i < 6; ++i) fn_vPutU32(a_uc.data(), 340 + 4 * i, uint32_t(st.a_lVectors[i]));
        stOut.bytes(a_uc.data(), a_uc.size());
    }
    return stOut.take_buffer();
}

tdstHabilleSpec fn_stDefaultHabille()
{
    tdstHabilleSpec st;
    // Glyphs of 16 x 16 for the digits and a few letters; the font
    // "Typo018" the transitions use and the small "typo010" of the debug
    // texts draw from the same page.
    std::vector<tdstTextureSpec> a_stTextures;
    const std::string szChars = "0123456789ABCDEGIMNOPRSTV";
    tdstSpriteSetSpec stLarge{"Typo018", "hud", {}}, stSmall{"typo010", "hud", {}};
    for (size_t i = 0; i < szChars.size(); ++i) {
        // Sixteen glyphs fill a row. 'A' is character 10 and lands at (160, 0); 'M' is character
        // 17 and lands at (16, 16).
        const int32_t x = int32_t(i % 16) * 16, y = int32_t(i / 16) * 16;
        const std::string szName = std::string("g_") + szChars[i];
        a_stTextures.push_back(fn_stTexture(szName, x, y, x + 15, y + 15));
        stLarge.a_stSprites.emplace_back(uint8_t(szChars[i]), szName);
        // Letters have higher codes than '9', so the small font receives the digits only. Both
        // fonts name the same textures, and no glyph is stored twice.
        if (szChars[i] <= '9') stSmall.a_stSprites.emplace_back(uint8_t(szChars[i]), szName);
    }
    // The 25 glyphs end at y = 31, so the needle at y = 64 overlaps none of them.
    a_stTextures.push_back(fn_stTexture("needle", 0, 64, 63, 67));
    // A lower-case 'c' is not among the glyph characters, so this id cannot clash with one.
    stSmall.a_stSprites.emplace_back(uint8_t('c'), "needle");
    st.a_stProjects = {fn_stOnePageProject("hud", a_stTextures)};
    st.a_stSets = {stLarge, stSmall};
    tdstHudTablesSpec& T = st.stTables;
    T.a_stFades = {{"Fad_Race_Start", {3 * k_lOne, 0, k_lOne / 2, k_lOne / 2, 255}}};
    T.a_stFrames = {{"Frm_Race_Laps", {10, 0, 1, 1, 10, 0, 1, 1, 100, 0, 1, 1, 40, 0, 1, 1, 0, 0}}};
    T.a_stFocaboxes = {{"Box_Race_Laps", {0, 0}}};
    T.a_stWinclips = {{"Win_Race_Map", {0, 0}}};
    // The texts run French, English, Italian, Spanish, German. Their position is what identifies
    // them, as the file stores no language with them.
    T.a_stLangages = {{"Lng_Race_Lap", {"Tour", "Lap", "Giro", "Vuelta", "Runde"}}};
    tdstHudTablesSpec::Text stText;
    stText.szName = "Xst_Race_Lap";
    stText.a_lPoints = {4, 0, 1, 1, 4, 0, 1, 1};
    stText.szFont = "Typo018";
    stText.lLangage = 0;
    stText.szText = "Lng_Race_Lap";
    stText.lFade = 0;
    stText.lFrame = 0;
    T.a_stTexts = {stText};
    return st;
}

std::vector<tdstUpgradeSpec> fn_a_stDefaultUpgrades()
{
    struct Row {
        const char* szKey;
        uint8_t ucKind, ucLevel;
        int32_t lPrice, lValue;
        const char* szWords;
    };
    // Wheels and bottles carry a value; the refill's is dropped by the game.
    const Row k_a_stRows[] = {
        {"WHEEL1", 1, 1, 500, 10, "Sport tyres"},     {"WHEEL2", 1, 2, 1500, 20, "Racing tyres"},
        {"WHEEL3", 1, 3, 4000, 30, "Slick tyres"},    {"PREP1", 2, 1, 2000, 0, "Street tuning"},
        {"PREP2", 2, 2, 6000, 0, "Race tuning"},      {"LOWTRNK", 4, 1, 3000, 0, "Low trunk"},
        {"BIGTRNK", 4, 2, 3500, 0, "Big trunk"},      {"BLOWER", 4, 3, 5000, 0, "Blower"},
        {"WING", 4, 4, 2500, 0, "Back wing"},         {"EXHAUST", 4, 5, 2000, 0, "Side exhausts"},
        {"ROADMAP", 3, 1, 300, 0, "Road map"},        {"RADAR", 3, 2, 800, 0, "Radar detector"},
        {"INSURE", 3, 3, 1200, 0, "Insurance"},       {"BOTTLE1", 5, 1, 1000, 40, "Nitro 40"},
        {"BOTTLE2", 5, 2, 2000, 60, "Nitro 60"},      {"BOTTLE3", 5, 3, 3500, 80, "Nitro 80"},
        {"BOTTLE4", 5, 4, 5000, 100, "Nitro 100"},    {"REFILL", 6, 0, 200, 25, "Nitro refill"},
        {"REPAIRS", 7, 0, 1000, 0, "Repairs"},
    };
    std::vector<tdstUpgradeSpec> a_st;
    for (const Row& r : k_a_stRows) {
        tdstUpgradeSpec st;
        st.szKey = r.szKey;
        // The words do not go into the upgrade file. They reach the INV dictionary section under
        // the same key, and keys are cut to 7 characters there: BOTTLE1 to BOTTLE4 differ just in
        // the seventh, so a longer key could merge with another.
        st.szWords = r.szWords;
        st.ucKind = r.ucKind;
        st.ucLevel = r.ucLevel;
        st.lPrice = r.lPrice;
        st.lValue = r.lValue;
        // Integer division makes this rise every second level: levels 0 and 1 give 1, levels 2 and
        // 3 give 2, levels 4 and 5 give 3.
        st.ucAvailability = uint8_t(1 + r.ucLevel / 2);
        // Three of the values grow with the level and the fourth is fixed: level 3 gives about
        // 0.3, 0.15, 0.06 and 0.1.
        st.a_fValues = {0.1f * r.ucLevel, 0.05f * r.ucLevel, 0.02f * r.ucLevel, 0.1f};
        // The square also grows with the level, from a half side of 1 m at level 0 to 6 m at level
        // 5. It is made for every row, though fn_a_ucUpgradeFile writes it for some kinds only.
        st.stObject = fn_stSquare(st.szKey, 1 + r.ucLevel, "808080");
        a_st.push_back(st);
    }
    return a_st;
}

// Names are taken by index from k_a_szDefaultCarNames, so a change of order or name there carries
// over to these records.
std::vector<tdstCompetitorSpec> fn_a_stDefaultCompetitors()
{
    // One record per default car, named as its folder.
    return {{k_a_szDefaultCarNames[0], "Red", "A light two-seater", 3, 4, 120, 0x05},
            {k_a_szDefaultCarNames[1], "Blue", "A heavy grand tourer", 2, 5, 140, 0x12},
            {k_a_szDefaultCarNames[2], "Green", "A tall truck", 1, 2, 90, 0x21},
            {k_a_szDefaultCarNames[3], "Yellow", "A short-geared rally car", 4, 3, 110, 0x3F}};
}

std::vector<tdstPilotSpec> fn_a_stDefaultPilots(long lKind)
{
    static const char* const k_a_szNames[4][5] = {
        {"Ada", "Bruno", "Clara", "Dmitri", "Elsa"},
        {"Finn", "Greta", "Hugo", "Ines", "Jonas"},
        {"Karla", "Leon", "Mira", "Nils", "Olga"},
        {"Paul", "Quinn", "Rosa", "Sven", "Tara"},
    };
    // Kinds 46 to 49 pick name rows 0 to 3. The clamp keeps other kinds inside the table: a lower
    // one reads the first row, a higher one the last.
    const size_t ulFile = size_t(std::clamp<long>(lKind - k_lKindPilots, 0, 3));
    std::vector<tdstPilotSpec> a_st;
    for (int32_t i = 0; i < 5; ++i) {
        tdstPilotSpec st;
        st.szName = k_a_szNames[ulFile][i];
        st.szSecondName = st.szName + " of the default set";
        // The first driver of each file gets -1 in place of an index, so ids in a file run -1, 1,
        // 2, 3, 4.
        st.lId = i == 0 ? -1 : i;
        st.a_ucLevels = {uint8_t(10 + i), uint8_t(1 + ulFile), uint8_t(12 - i)};
        st.lWord296 = 40 + i;
        st.ucByte300 = uint8_t(i);
        st.ucByte301 = uint8_t(45 + i);
        st.lWord304 = 1500 + 100 * i;
        // Main trajectories by driver pick, as the trajectory files give them.
        st.a_lListA = {i % 3, (i + 1) % 3, (i + 2) % 3};
        // Two values for three slots: the file holds a count of 2 and leaves the last slot zero.
        st.a_lListB = {i % 2, (i + 1) % 2};
        st.a_lVectors = {i, i + 1, i + 2, -i, -i - 1, -i - 2};
        a_st.push_back(st);
    }
    return a_st;
}

tdstTrackInfoSpec fn_stDefaultTrackInfo(const std::string& szTrack)
{
    // Any name other than "Oval" gets the hills texts and values, but the id below is still looked
    // up from the name itself.
    const bool bOval = szTrack == "Oval";
    tdstTrackInfoSpec st;
    st.szFullName = bOval ? "Oval Speedway" : "Hills Circuit";
    st.szCountry = bOval ? "Flatland" : "Highland";
    st.lFlags = 1;
    st.lInfoValue = bOval ? 7 : 9;
    st.lId = fn_lDefaultTrackId(szTrack);
    st.lLaps = bOval ? 3 : 4;
    st.a_lValues = {1, 2, 3, 4, 5, bOval ? 6 : 7};
    return st;
}

std::vector<tdstTransitionSpec> fn_a_stDefaultTransitions(int32_t lGroup)
{
    // Group 0, "None", has no script, and numbers outside the table give an empty list rather than
    // a read past its end.
    if (lGroup <= 0 || lGroup >= int32_t(std::size(k_a_szTransitionGroups))) return {};
    // A dark band that slides in, and the group's title over it.
    tdstTransitionSpec stBand;
    stBand.a_lHead = {1, k_lOne / 2, 3 * k_lOne, 0, 0, 160 << 16, 0, 0, 32 << 16, 0, 0, 32 << 16};
    stBand.a_lBody = {0, 0, 200 << 16, 200 << 16, 640 << 16, 640 << 16, 260 << 16, 260 << 16};
    tdstTransitionSpec stTitle;
    stTitle.a_lHead = {0, k_lOne, 3 * k_lOne, k_lOne / 4, 0, 255 << 16, 255 << 16, 255 << 16, 255 << 16,
                       255 << 16, 200 << 16, 0};
    // Words 1 and 2 are one point and words 3 and 4 another: the title has x = 700, beyond the
    // band's 640, and then x = 320 at the same height.
    stTitle.a_lBody = {0, 700 << 16, 240 << 16, 320 << 16, 240 << 16, -1, -1, k_lOne, k_lOne, 0, 0};
    stTitle.szFont = "Typo018";
    // This is the full group name, while the dictionary holds keys of at most 7 characters, as
    // "newrace" for "newracerecord".
    stTitle.szKey = k_a_szTransitionGroups[lGroup];
    // The band must stay at index 0 and the title at index 1, as the record groups below adjust
    // them by position.
    std::vector<tdstTransitionSpec> a_st = {stBand, stTitle};
    // A text the race fills in: HUD variable lVariable, centred at (x, y),
    // in white, shown from when it is set until its group is reset.
    auto fn_vVariable = [&](int32_t lVariable, int32_t x, int32_t y) {
        // The element is a text because its first head word is 0. It gives the same point twice,
        // so it has no second position, and its key stays unset because the variable supplies the
        // content.
        tdstTransitionSpec st;
        st.a_lHead = {0, k_lOne / 4, -1, 0, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 255 << 16};
        st.a_lBody = {lVariable, x << 16, y << 16, x << 16, y << 16, -1, -1, k_lOne, k_lOne, 0, 0};
        st.szFont = "Typo010";
        a_st.push_back(st);
    };
    if (lGroup == 2) {
        // The results list on a band of its own below the title: a row per
        // place, its number and driver, then its time, gap or status.
        tdstTransitionSpec stRows = stBand;
        // The copied band would end with the title; -1 in place of its 3 units keeps it up as long
        // as the rows drawn on it.
        stRows.a_lHead[2] = -1;
        stRows.a_lBody = {0, 0, 270 << 16, 270 << 16, 640 << 16, 640 << 16, 386 << 16, 386 << 16};
        a_st.push_back(stRows);
        // Six rows 18 apart run from y = 284 to 374, inside the band's 270 to 386. Numbers and
        // drivers use variables 8 to 13 and the second column 14 to 19, so a seventh row would
        // make the two ranges collide.
        for (int32_t lRow = 0; lRow < 6; ++lRow) {
            fn_vVariable(8 + lRow, 220, 284 + 18 * lRow);
            fn_vVariable(14 + lRow, 440, 284 + 18 * lRow);
        }
    } else if (lGroup == 1 || lGroup == 6) {
        // A results page, above the title: its racer, place and race time.
        fn_vVariable(2, 320, 150);
        fn_vVariable(4, 220, 172);
        fn_vVariable(5, 420, 172);
    } else if (lGroup == 4 || lGroup == 5) {
        // A new record, at the top, clear of the results page and list (a
        // last lap can bring both records): the lap's above the race's, the
        // message (driver and time) below the title, gone with the band.
        const int32_t y = lGroup == 4 ? 12 : 68;
        // The lap band covers y = 12 to 62 and the race band 68 to 118, so they do not touch each
        // other or the results page's first line at 150.
        a_st[0].a_lBody = {0, 0, y << 16, y << 16, 640 << 16, 640 << 16, (y + 50) << 16, (y + 50) << 16};
        // Both points of the title need the new height, or it would keep one of them at 240. For
        // the lap record the title is at 30 and the message at 50.
        a_st[1].a_lBody[2] = a_st[1].a_lBody[4] = (y + 18) << 16;
        fn_vVariable(lGroup == 4 ? 20 : 21, 320, y + 38);
        // Must follow the fn_vVariable call, since back() is the message just added. Taking the
        // title's head replaces the endless duration with the title's own.
        a_st.back().a_lHead = a_st[1].a_lHead;
    }
    return a_st;
}

std::vector<tdstDicFixtureSection> fn_a_stHudDictionarySections()
{
    tdstDicFixtureSection stTransit{"TRANSIT", "NONE", {{"countdo", "GO"}, {"gameove", "GAME OVER"},
                                                        {"ranking", "RANKING"}, {"endchmp", "RESULTS"},
                                                        {"newrace", "NEW RACE RECORD"}, {"WPLYRS", "WAITING"},
                                                        {"SYNC", "SYNCHRONISING"}, {"SYNCF", "SYNC FAILED"}}};
    // Adds further entries to the same section, so it has to run before the section is copied into
    // the result.
    fn_vAddRaceEndTransitTexts(stTransit);
    tdstDicFixtureSection stInv{"INV", "Upgrade", {}};
    // Taking the entries from the upgrade table itself gives each shop item its text under the key
    // the upgrade file uses.
    for (const tdstUpgradeSpec& st : fn_a_stDefaultUpgrades()) stInv.a_stEntries.push_back({st.szKey, st.szWords});
    return {stTransit, stInv};
}

void fn_vAppendHudTrackFiles(const tdstTrackDescription& stTrack,
                             std::vector<std::pair<long, std::vector<uint8_t>>>& a_stFiles)
{
    // Files are appended after whatever the caller has already collected, and nothing is written
    // to disk here.
    a_stFiles.emplace_back(k_lKindHabille, fn_a_ucHabilleFile(fn_stRaceHudHabille()));
    a_stFiles.emplace_back(k_lKindMap3D, fn_a_ucMap3DFile(fn_stOnePageProject("map3d", {fn_stTexture("map", 0, 0, 127, 127)}),
                                                          fn_stTrackMapObject(stTrack)));
    a_stFiles.emplace_back(k_lKindTrackInfo, fn_a_ucTrackInfoFile(fn_stDefaultTrackInfo(stTrack.szName)));
    a_stFiles.emplace_back(k_lKindCompetitors, fn_a_ucCompetitorFile(fn_a_stDefaultCompetitors()));
    // Driver files take four kinds in a row, 46 to 49, and the kind selects the names in
    // fn_a_stDefaultPilots.
    for (long lKind = k_lKindPilots; lKind < k_lKindPilots + 4; ++lKind)
        a_stFiles.emplace_back(lKind, fn_a_ucPilotFile(fn_a_stDefaultPilots(lKind)));
}

bool fn_bWriteHudCommonFiles(const std::filesystem::path& root)
{
    const std::filesystem::path scripts = root / "Databin" / "Scripts";
    bool bOk = fn_bWriteDataFileFixture(scripts, k_lKindUpgradeProject, fn_ulDataKindKey(k_lKindUpgradeProject),
                                        fn_a_ucTextureProject(fn_stOnePageProject("3dobj", {fn_stTexture("shop", 0, 0, 63, 63)})));
    // The write stands before bOk in the condition, so it still runs after an earlier failure. The
    // result is true only if no write failed.
    bOk = fn_bWriteDataFileFixture(scripts, k_lKindUpgrades, fn_ulDataKindKey(k_lKindUpgrades),
                                   fn_a_ucUpgradeFile(fn_a_stDefaultUpgrades())) && bOk;
    // Starts at 1 because group 0 has no script. Each of the other 17 groups gets a file named
    // after it, including those that hold just the band and title.
    for (int32_t lGroup = 1; lGroup < int32_t(std::size(k_a_szTransitionGroups)); ++lGroup)
        bOk = fn_bWriteDataFileFixture(scripts, std::string(k_a_szTransitionGroups[lGroup]) + ".btr",
                                       k_ulTransitionScriptKey, fn_a_ucTransitionScript(fn_a_stDefaultTransitions(lGroup))) &&
              bOk;
    return bOk;
}
