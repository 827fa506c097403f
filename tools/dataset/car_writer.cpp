// tools/dataset/car_writer.cpp — car files and the default cars.
#include "car_writer.h"

#include "byteio.h"
#include "car3d.h"
#include "car_names.h"
#include "dataconst.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "damage_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace {

constexpr int32_t k_lOne = 0x10000;
constexpr long k_lKindGraphic = 0, k_lKindSound = 2, k_lKindCommonSound = 3, k_lKindCarInfo = 50,
               k_lKindMemStats = 56, k_lKindMenuEvents = 61, k_lKindSmoothNormals = 27,
               k_lKindGhostSkin = 60;

tdstObjectSpec fn_stBoxPart(const char* szName, const char* szColour, std::array<int32_t, 3> a_lMin,
                            std::array<int32_t, 3> a_lMax, uint32_t ulShade = k_ulShadeFlat)
{
    tdstObjectSpec st;
    st.szName = szName;
    for (int32_t z : {a_lMin[2], a_lMax[2]})
        for (auto [x, y] : {std::pair{a_lMin[0], a_lMin[1]}, {a_lMax[0], a_lMin[1]}, {a_lMax[0], a_lMax[1]},
                            {a_lMin[0], a_lMax[1]}})
            st.a_a_lVertices.push_back({x, y, z});
    auto fn_vQuad = [&](std::array<int32_t, 4> a_l) {
        tdstFaceSpec stFace;
        stFace.szText = szColour;
        stFace.a_lVertex = a_l;
        stFace.ulFlags = ulShade | k_ulFaceDrawn;
        if (ulShade == k_ulShadeTextured) stFace.a_a_lUV = {{{0, 0}, {k_lOne, 0}, {k_lOne, k_lOne}, {0, k_lOne}}};
        st.a_stFaces.push_back(stFace);
    };
    for (int32_t i = 0; i < 4; ++i) fn_vQuad({i, (i + 1) % 4, 4 + (i + 1) % 4, 4 + i});
    fn_vQuad({4, 5, 6, 7});
    fn_vQuad({3, 2, 1, 0});
    st.ulRadius = uint32_t(2 * k_lOne);
    return st;
}

} // namespace

std::vector<uint8_t> fn_a_ucCarModelFile(const tdstCarModelSpec& stModel)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(stModel.a_stParts.size()));
    for (const tdstObjectSpec& st : stModel.a_stParts) fn_vPutObject3D(stOut, st);
    stOut.s32(stModel.lDataValue);
    std::vector<uint8_t> a_uc = stModel.a_ucData;
    a_uc.resize(k_lCarDataBlockSize, 0);
    stOut.bytes(a_uc.data(), a_uc.size());
    stOut.s32(stModel.lFrameValue);
    for (const auto& a_l : stModel.a_a_lFrames)
        for (int32_t l : a_l) stOut.s32(l);
    for (int32_t l : stModel.a_lValues) stOut.s32(l);
    stOut.u8(stModel.ucByte);
    for (int32_t l : stModel.a_lMoreValues) stOut.s32(l);
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucCarInfoFile(const tdstCarInfoSpec& st)
{
    ByteWriter stOut;
    fn_vPutDataString(stOut, st.szTextA);
    stOut.u32(st.ulCarId);
    fn_vPutDataString(stOut, st.szFinalText);
    stOut.bytes(st.a_ucBlock.data(), st.a_ucBlock.size());
    fn_vPutDataString(stOut, st.szTextB);
    stOut.s32(st.lValueBeforeBytes);
    stOut.s32(st.lValueAfterTextB);
    for (int32_t l : st.a_lFileValues) stOut.s32(l);
    for (int32_t l : st.a_lBytes) stOut.s32(l);
    for (const auto& a_uc : st.a_a_ucBlocks) stOut.bytes(a_uc.data(), a_uc.size());
    for (int32_t l : st.a_lPerformance) stOut.s32(l);
    std::vector<uint8_t> a_uc = st.a_ucDescription;
    a_uc.resize(1728, 0);
    stOut.bytes(a_uc.data(), a_uc.size());
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucCarSkinFile(int32_t lSecond, int32_t lFirst, uint8_t ucByte, const std::string& szName,
                                        const tdstTextureProjectSpec& stProject)
{
    ByteWriter stOut;
    stOut.s32(lSecond), stOut.s32(lFirst), stOut.u8(ucByte);
    fn_vPutDataString(stOut, szName);
    fn_vPutTextureProject(stOut, stProject);
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucSoundEventsFile(int32_t lBank, const std::vector<int32_t>& a_lEvents)
{
    ByteWriter stOut;
    stOut.s32(lBank);
    for (int32_t l : a_lEvents) stOut.s32(l);
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucMenuEventsFile(const std::vector<int32_t>& a_lIds)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_lIds.size()));
    for (int32_t l : a_lIds) stOut.s32(l);
    return stOut.take_buffer();
}

std::vector<tdstDefaultCar> fn_a_stDefaultCars()
{
    return {{k_a_szDefaultCarNames[0], 0x41525257, {"red", "silver"}, 10},
            {k_a_szDefaultCarNames[1], 0x424F4C54, {"blue", "white"}, 11},
            {k_a_szDefaultCarNames[2], 0x434F4D45, {"green", "black"}, 12},
            {k_a_szDefaultCarNames[3], 0x44524946, {"orange", "yellow"}, 13}};
}

constexpr int32_t k_lDamagedBodyPart = 9;

tdstCarModelSpec fn_stDefaultCarModel(const tdstDefaultCar& stCar)
{
    tdstCarModelSpec st;
    const int32_t h = k_lOne / 2;
    // The body takes its paint from the skin's texture set, which the model
    // is read with: one model, as many looks as the car has skins.
    st.a_stParts = {fn_stBoxPart("body", "body", {-2 * k_lOne, -k_lOne, h / 2}, {2 * k_lOne, k_lOne, k_lOne}, k_ulShadeTextured),
                    fn_stBoxPart("cabin", "404060", {-k_lOne, -k_lOne + h / 2, k_lOne}, {k_lOne / 2, k_lOne - h / 2, 3 * h})};
    // Wheels are modelled about their own centre: the display puts each
    // where the car's data says.
    for (int32_t lWheel = 1; lWheel <= 4; ++lWheel) {
        const std::string szName = "roue" + std::to_string(lWheel);
        st.a_stParts.push_back(fn_stBoxPart(szName.c_str(), "101010", {-h / 2, -h / 4, -h / 2}, {h / 2, h / 4, h / 2}));
    }
    // The lamps piece is textured: when a crash throws it off, its shards
    // take their look from its faces.
    st.a_stParts.push_back(fn_stBoxPart("lights", "lamp", {2 * k_lOne - h / 4, -k_lOne + h / 4, h}, {2 * k_lOne, k_lOne - h / 4, 3 * h / 2},
                                        k_ulShadeTextured));
    st.a_stParts.push_back(fn_stBoxPart("int", "302010", {-k_lOne, -k_lOne + h, k_lOne}, {0, k_lOne - h, 5 * h / 2}));
    st.a_stParts.push_back(fn_stBoxPart("shadow", "000000", {-2 * k_lOne, -k_lOne, 0}, {2 * k_lOne, k_lOne, 1}));
    // The body's damaged look: darker, its nose pushed in, lower.
    st.a_stParts.push_back(fn_stBoxPart("body_hit", "body_hit", {-2 * k_lOne, -k_lOne, h / 2}, {3 * h, k_lOne, 7 * h / 4},
                                        k_ulShadeTextured));
    // The lamps: one triangle each, never drawn, that place the light halos
    // (head lamps at the nose, red tail lamps at the back) on the body.
    const int32_t lLampFirst = int32_t(st.a_stParts.size());
    for (const auto& [szName, szColour, lX] : {std::tuple{"lamp_fl", "ffffc0", 2 * k_lOne}, {"lamp_fr", "ffffc0", 2 * k_lOne},
                                               {"lamp_rl", "ff2020", -2 * k_lOne}, {"lamp_rr", "ff2020", -2 * k_lOne}}) {
        const int32_t lY = (szName[6] == 'l' ? 1 : -1) * (k_lOne - h / 2);
        tdstObjectSpec stLamp;
        stLamp.szName = szName;
        stLamp.a_a_lVertices = {{lX, lY - h / 8, 3 * h / 2}, {lX, lY + h / 8, 3 * h / 2}, {lX, lY, 3 * h / 2 + h / 4}};
        tdstFaceSpec stFace;
        stFace.szText = szColour;
        stFace.lKind = 3;
        stFace.a_lVertex = {0, 1, 2, 0};
        stFace.ulFlags = k_ulShadeFlat | k_ulFaceDrawn;
        stLamp.a_stFaces.push_back(stFace);
        stLamp.ulRadius = uint32_t(k_lOne);
        st.a_stParts.push_back(std::move(stLamp));
    }

    // Detail blocks: every level lists the nine parts in their slots (the
    // wheels' slots empty: they are drawn as wheels), the same object for
    // each damage level and variant but the body's, damaged from its second
    // level on, and has four wheels;
    // the damage table counts eight body parts and four wheels.
    st.a_ucData.assign(k_lCarDataBlockSize, 0);
    uint8_t* p_ucData = st.a_ucData.data();
    for (int32_t l = 0; l < k_lCarDetailLevels; ++l) {
        uint8_t* p_ucBlock = p_ucData + size_t(l) * k_lCarDetailBlockSize;
        for (int32_t k = 0; k < k_lCarPartSlots; ++k)
            for (int32_t v = 0; v < 6; ++v)
                for (int32_t d = 0; d < 4; ++d)
                    fn_vPutS16(p_ucBlock, size_t(k * k_lCarPartSlotSize + fn_lCarSlotEntryOffset(d, v)),
                               int16_t(k == 0 && d > 0 ? k_lDamagedBodyPart : k >= 2 && k <= 5 ? -1 : k));
        fn_vPutS32(p_ucData, size_t(fn_lCarLodRecordOffset(l)), int32_t(4 << 16 | int32_t(st.a_stParts.size())));
    }
    // The light table (slots 9 to 13 of detail blocks 2 to 4; block 1's are
    // the damage table's): every entry none but detail block 2's first
    // entries of the head lamp kind (11) and the tail lamp kind (12), each
    // naming a lamp and the body that carries its halo.
    for (int32_t l = 2; l < k_lCarDetailLevels; ++l)
        for (int32_t k = 9; k <= 13; ++k)
            for (int32_t v = 0; v < 6; ++v)
                for (int32_t d = 0; d < 4; ++d) {
                    const size_t ulEntry = size_t(l * k_lCarDetailBlockSize + k * k_lCarPartSlotSize + fn_lCarSlotEntryOffset(d, v));
                    const bool bLamp = l == 2 && (k == 11 || k == 12) && v == 0 && d < 2;
                    fn_vPutS16(p_ucData, ulEntry, int16_t(bLamp ? lLampFirst + 2 * (k - 11) + d : -1));
                    fn_vPutS16(p_ucData, ulEntry + 2, int16_t(bLamp ? 0 : -1));
                }
    fn_vPutS16(p_ucData, k_lCarDamageBodyCount, 8);
    fn_vPutS16(p_ucData, k_lCarDamageWheelCount, 4);
    // Wheels front left, rear left, front right, rear right: roue1, roue3,
    // roue2, roue4 (parts 2 to 5).
    const int32_t a_lWheelParts[k_lCarPartTableWheels] = {2, 4, 3, 5};
    for (int32_t w = 0; w < k_lCarPartTableWheels; ++w)
        fn_vPutS32(p_ucData, size_t(fn_lCarWheelObjectValueOffset(w)), a_lWheelParts[w] << 16);
    fn_vWriteDefaultCarDamageTable(st.a_ucData, a_lWheelParts);
    // The body points' box: the body part's box, 2.5 deep. A face is tested
    // against the body only while the box centre lies less than the depth in
    // front of it and no more than 2.29 less the depth behind it: deeper than
    // the half length, so that a car nosing into a wall meets it, and deeper
    // than 2.29, so that one sliding along it at speed does not pass through.
    const int32_t a_lBodyBox[k_lCarBodyBoxValues] = {2 * k_lOne, k_lOne, 3 * h / 4, 5 * h, 0, 0, 5 * h / 4};
    for (int32_t i = 0; i < k_lCarBodyBoxValues; ++i)
        fn_vPutS32(p_ucData, size_t(k_lCarBodyBoxOffset + 4 * i), a_lBodyBox[i]);
    st.lDataValue = int32_t(stCar.ulCarId & 0xFF);
    st.lFrameValue = 2;
    for (int32_t f = 0; f < 2; ++f)
        st.a_a_lFrames[size_t(f)] = {0, 0, (f + 1) * k_lOne, k_lOne, 0, 0, 0, k_lOne, 0, 0, 0, k_lOne};
    // Pitch lengths: L0 the front axle's distance ahead, L1 a tenth.
    st.a_lValues = {3 * h, 2, 3, 4, k_lOne / 10};
    st.ucByte = 1;
    st.a_lMoreValues = {6, 7, 8};
    return st;
}

tdstCarInfoSpec fn_stDefaultCarInfo(const tdstDefaultCar& stCar)
{
    tdstCarInfoSpec st;
    st.szTextA = stCar.szFolder;
    st.szTextB = stCar.szFolder.substr(0, 3);
    st.szFinalText = stCar.szFolder + " GT";
    st.ulCarId = stCar.ulCarId;
    for (size_t i = 0; i < st.a_ucBlock.size(); ++i) st.a_ucBlock[i] = uint8_t(i);
    st.lValueBeforeBytes = 100, st.lValueAfterTextB = 200;
    st.a_lFileValues = {3, 1, 2, 4};
    st.a_lBytes = {0x101, 0x202};
    st.a_a_ucBlocks[0].fill(0x11), st.a_a_ucBlocks[1].fill(0x22);
    for (size_t i = 0; i < st.a_lPerformance.size(); ++i) st.a_lPerformance[i] = int32_t(50 + 10 * i);
    // The damage resistances: 18 parts x 4 levels x 6 variants of floats.
    fn_vWriteDefaultCarResistances(st.a_ucDescription);
    return st;
}

uint32_t fn_ulSkinPaint(const std::string& szSkin)
{
    static const std::pair<const char*, uint32_t> k_a_stPaints[] = {
        {"red", 0xC02020},   {"silver", 0xA8A8B4}, {"blue", 0x2040C8},   {"white", 0xE4E4E4},  {"green", 0x20A030},
        {"black", 0x282828}, {"orange", 0xE07018}, {"yellow", 0xE0C820}, {"ghost", 0x6080E0},
    };
    for (const auto& [szName, ulPaint] : k_a_stPaints)
        if (szSkin == szName) return ulPaint;
    return 0xC02020;
}

namespace {

// A skin's project: the chrome and flare textures on one page whose pixels
// ramp in one colour channel (0 red, 1 green, 2 blue), the lamps' pale
// glass, and the body's paint in the skin's colour, with its darker
// damaged look.
tdstTextureProjectSpec fn_stSkinProject(const std::string& szName, int32_t lChannel)
{
    tdstTextureProjectSpec st;
    st.szName = szName;
    tdstPageSpec stPage;
    tdstTextureSpec stChrome;
    stChrome.szName = "mapchrome.tga", stChrome.szSecondName = "mapchrome.bmp";
    stChrome.x0 = 0, stChrome.y0 = 0, stChrome.x1 = 127, stChrome.y1 = 127, stChrome.wIndex16 = 0;
    tdstTextureSpec stFlare;
    stFlare.szName = "flare.tga", stFlare.szSecondName = "flare.bmp";
    stFlare.x0 = 128, stFlare.y0 = 0, stFlare.x1 = 159, stFlare.y1 = 31, stFlare.wIndex16 = 1;
    tdstTextureSpec stBody;
    stBody.szName = "body.tga", stBody.szSecondName = "body.bmp";
    stBody.x0 = k_lSkinBodyX, stBody.y0 = 0, stBody.x1 = k_lSkinBodyX + k_lSkinBodySize - 1, stBody.y1 = k_lSkinBodySize - 1;
    stBody.wIndex16 = 2;
    stBody.ulFlags = 1;   // a colour texture, drawn as the renderer loads it
    tdstTextureSpec stHit = stBody;
    stHit.szName = "body_hit.tga", stHit.szSecondName = "body_hit.bmp";
    stHit.y0 = k_lSkinBodySize, stHit.y1 = 2 * k_lSkinBodySize - 1;
    stHit.wIndex16 = 3;
    tdstTextureSpec stLamp;
    stLamp.szName = "lamp.tga", stLamp.szSecondName = "lamp.bmp";
    stLamp.x0 = k_lSkinLampX, stLamp.y0 = k_lSkinLampY, stLamp.x1 = k_lSkinLampX + 31, stLamp.y1 = k_lSkinLampY + 31;
    stLamp.wIndex16 = 4;
    stLamp.ulFlags = 1;
    stPage.a_stTextures = {stChrome, stFlare, stBody, stHit, stLamp};
    stPage.a_ucPixels.assign(k_ulTexturePageBytes, 0);
    for (size_t i = 0; i < stPage.a_ucPixels.size(); i += 3)
        stPage.a_ucPixels[i + size_t(lChannel)] = uint8_t(0x80 + (i / 3) % 64);
    const uint32_t ulPaint = fn_ulSkinPaint(szName);
    for (int32_t y = 0; y < 2 * k_lSkinBodySize; ++y)
        for (int32_t x = k_lSkinBodyX; x < k_lSkinBodyX + k_lSkinBodySize; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t ulChannel = ulPaint >> (16 - 8 * c) & 0xFF;
                stPage.a_ucPixels[size_t(y * 256 + x) * 3 + size_t(c)] =
                    uint8_t(y < k_lSkinBodySize ? ulChannel : ulChannel * 7 / 12);
            }
    // Pale yellow glass, a shade darker at its rim.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const bool bRim = x < 2 || y < 2 || x > 29 || y > 29;
            const uint8_t a_uc[3] = {uint8_t(bRim ? 0xC0 : 0xFF), uint8_t(bRim ? 0xC0 : 0xFF), uint8_t(bRim ? 0x80 : 0xC0)};
            std::memcpy(&stPage.a_ucPixels[size_t((k_lSkinLampY + y) * 256 + k_lSkinLampX + x) * 3], a_uc, 3);
        }
    st.a_stPages.push_back(std::move(stPage));
    return st;
}

}  // namespace

tdstTextureProjectSpec fn_stDefaultSkinProject(const tdstDefaultCar& stCar, int32_t lSkin)
{
    return fn_stSkinProject(stCar.a_szSkins[size_t(lSkin)], lSkin);
}

std::vector<uint8_t> fn_a_ucDefaultSkinFile(const tdstDefaultCar& stCar, int32_t lSkin, const tdstTextureProjectSpec& stProject)
{
    return fn_a_ucCarSkinFile(lSkin + 1, 10 * (lSkin + 1), uint8_t(lSkin), stCar.szFolder + " " + stCar.a_szSkins[size_t(lSkin)],
                              stProject);
}

std::vector<int32_t> fn_a_lDefaultCarEvents(const tdstDefaultCar& stCar)
{
    std::vector<int32_t> a_l;
    for (int32_t i = 0; i < k_lOwnCarSounds; ++i) a_l.push_back(stCar.lBank * 100 + i);
    return a_l;
}

std::vector<int32_t> fn_a_lCommonCarEvents()
{
    return {0, 1, 2, 3, 4, 5, 6};
}

std::vector<int32_t> fn_a_lDefaultMenuEvents()
{
    // Every sound the menus name (the volume and speaker tests use entries up
    // to 61) is an event of the menus' bank 17, which the menu sound load
    // brings in: its 32 events in turn.
    std::vector<int32_t> a_l;
    for (int32_t i = 0; i < 64; ++i) a_l.push_back((17 << 16) | (i % 32));
    return a_l;
}

std::vector<uint8_t> fn_a_ucSmoothNormalsFile(const std::vector<tdstPartNormals>& a_stParts, int32_t lHeader0,
                                              int32_t lHeader1)
{
    ByteWriter stOut;
    stOut.s32(lHeader0);
    stOut.s32(lHeader1);
    for (const tdstPartNormals& a_stNormals : a_stParts)
        for (const std::array<int32_t, 3>& a_l : a_stNormals)
            for (int32_t l : a_l) stOut.s32(l);
    return stOut.take_buffer();
}

std::vector<tdstPartNormals> fn_a_stSmoothNormals(const tdstCarModelSpec& stModel)
{
    std::vector<tdstPartNormals> a_stParts;
    for (const tdstObjectSpec& stPart : stModel.a_stParts) {
        std::array<double, 3> a_dMin = {1e30, 1e30, 1e30}, a_dMax = {-1e30, -1e30, -1e30};
        for (const auto& a_l : stPart.a_a_lVertices)
            for (size_t i = 0; i < 3; ++i) {
                a_dMin[i] = std::min(a_dMin[i], double(a_l[i]));
                a_dMax[i] = std::max(a_dMax[i], double(a_l[i]));
            }
        tdstPartNormals a_stNormals;
        for (const auto& a_l : stPart.a_a_lVertices) {
            std::array<double, 3> a_d;
            double dLength = 0;
            for (size_t i = 0; i < 3; ++i) {
                a_d[i] = a_l[i] - (a_dMin[i] + a_dMax[i]) / 2;
                dLength += a_d[i] * a_d[i];
            }
            dLength = std::sqrt(dLength);
            if (dLength == 0) {
                a_stNormals.push_back({k_lOne, 0, 0});
                continue;
            }
            a_stNormals.push_back({int32_t(std::lround(a_d[0] / dLength * k_lOne)),
                                   int32_t(std::lround(a_d[1] / dLength * k_lOne)),
                                   int32_t(std::lround(a_d[2] / dLength * k_lOne))});
        }
        a_stParts.push_back(std::move(a_stNormals));
    }
    return a_stParts;
}

bool fn_bWriteDefaultCars(const std::filesystem::path& root)
{
    bool bOk = true;
    for (const tdstDefaultCar& stCar : fn_a_stDefaultCars()) {
        const std::filesystem::path folder = root / "Databin" / "Cars" / stCar.szFolder;
        const std::vector<std::pair<long, std::vector<uint8_t>>> a_stFiles = {
            {k_lKindGraphic, fn_a_ucCarModelFile(fn_stDefaultCarModel(stCar))},
            {k_lKindCarInfo, fn_a_ucCarInfoFile(fn_stDefaultCarInfo(stCar))},
            {k_lKindSound, fn_a_ucSoundEventsFile(stCar.lBank, fn_a_lDefaultCarEvents(stCar))},
            {k_lKindSmoothNormals, fn_a_ucSmoothNormalsFile(fn_a_stSmoothNormals(fn_stDefaultCarModel(stCar)))},
        };
        std::vector<std::pair<std::string, uint32_t>> a_stSizes;
        for (const auto& [lKind, a_uc] : a_stFiles) {
            bOk = fn_bWriteDataFileFixture(folder, lKind, fn_ulDataKindKey(lKind), a_uc) && bOk;
            a_stSizes.emplace_back(g_a_szDataFileNames[lKind], uint32_t(a_uc.size()));
        }
        for (int32_t s = 0; s < 2; ++s) {
            const std::string& szSkin = stCar.a_szSkins[size_t(s)];
            const std::vector<uint8_t> a_uc = fn_a_ucDefaultSkinFile(stCar, s, fn_stDefaultSkinProject(stCar, s));
            bOk = fn_bWriteDataFileFixture(folder, szSkin + ".skn", k_ulSkinKey, a_uc) && bOk;
            a_stSizes.emplace_back(szSkin + ".skn", uint32_t(a_uc.size()));
        }
        // The time-attack ghost's own skin, in blue, sealed as the ghosts are.
        const std::vector<uint8_t> a_ucGhost =
            fn_a_ucCarSkinFile(3, 30, 2, stCar.szFolder + " ghost", fn_stSkinProject("ghost", 2));
        bOk = fn_bWriteDataFileFixture(folder, k_lKindGhostSkin, k_ulGhostKey, a_ucGhost) && bOk;
        a_stSizes.emplace_back(g_a_szDataFileNames[k_lKindGhostSkin], uint32_t(a_ucGhost.size()));
        bOk = fn_bWriteDataFileFixture(folder, k_lKindMemStats, fn_ulDataKindKey(k_lKindMemStats),
                                       fn_a_ucMemStatsFile(a_stSizes)) && bOk;
    }
    const std::filesystem::path resson = root / "Databin" / "Resson";
    bOk = fn_bWriteDataFileFixture(resson, k_lKindCommonSound, fn_ulDataKindKey(k_lKindCommonSound),
                                   fn_a_ucSoundEventsFile(k_lCommonCarBank, fn_a_lCommonCarEvents())) && bOk;
    bOk = fn_bWriteDataFileFixture(resson, k_lKindMenuEvents, fn_ulDataKindKey(k_lKindMenuEvents),
                                   fn_a_ucMenuEventsFile(fn_a_lDefaultMenuEvents())) && bOk;
    return bOk;
}
