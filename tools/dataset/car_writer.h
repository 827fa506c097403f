// tools/dataset/car_writer.h — a car's files: its model (Graphic.Bin), its
// catalogue information (carinfo.bin), skins, sound events and memory sizes;
// the sound events common to all cars and the menu's; the default cars.
#pragma once
#include "world_writer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct tdstCarModelSpec {
    std::vector<tdstObjectSpec> a_stParts;
    int32_t lDataValue = 0;
    std::vector<uint8_t> a_ucData;           // the 29,180-byte block; shorter is padded with 0
    int32_t lFrameValue = 0;
    std::array<std::array<int32_t, 12>, 2> a_a_lFrames{};   // position, then the 3 x 3 rows
    std::array<int32_t, 5> a_lValues{};
    uint8_t ucByte = 0;
    std::array<int32_t, 3> a_lMoreValues{};
};
std::vector<uint8_t> fn_a_ucCarModelFile(const tdstCarModelSpec& stModel);

struct tdstCarInfoSpec {
    std::string szTextA, szFinalText, szTextB;
    uint32_t ulCarId = 0;
    std::array<uint8_t, 32> a_ucBlock{};
    int32_t lValueBeforeBytes = 0, lValueAfterTextB = 0;
    std::array<int32_t, 4> a_lFileValues{};       // the entry's third, first, second, fourth
    std::array<int32_t, 2> a_lBytes{};
    std::array<std::array<uint8_t, 20>, 2> a_a_ucBlocks{};
    std::array<int32_t, 12> a_lPerformance{};     // hundredths
    std::vector<uint8_t> a_ucDescription;         // 1,728 bytes; shorter is padded with 0
};
std::vector<uint8_t> fn_a_ucCarInfoFile(const tdstCarInfoSpec& stInfo);

// <skin>.skn with its header values.
std::vector<uint8_t> fn_a_ucCarSkinFile(int32_t lSecond, int32_t lFirst, uint8_t ucByte, const std::string& szName,
                                        const tdstTextureProjectSpec& stProject);
// Sound.Bin (ten events) and ComonCfx.Bin (seven): a bank, then the events.
std::vector<uint8_t> fn_a_ucSoundEventsFile(int32_t lBank, const std::vector<int32_t>& a_lEvents);
// MenuEvt.bin: a count, then bank << 16 | event per menu sound.
std::vector<uint8_t> fn_a_ucMenuEventsFile(const std::vector<int32_t>& a_lIds);

// SmoothAng.bin: two header words, then each part's vertex normals (16.16
// x, y, z) in part order.
using tdstPartNormals = std::vector<std::array<int32_t, 3>>;
std::vector<uint8_t> fn_a_ucSmoothNormalsFile(const std::vector<tdstPartNormals>& a_stParts, int32_t lHeader0 = 0,
                                              int32_t lHeader1 = 0);
// Rounded normals of a model: each vertex's direction from its part's
// centre, so a box-built part shades like a rounded one.
std::vector<tdstPartNormals> fn_a_stSmoothNormals(const tdstCarModelSpec& stModel);

// One box-built car: body, cabin, four wheels, lights, interior, shadow.
struct tdstDefaultCar {
    std::string szFolder;
    uint32_t ulCarId;
    std::array<std::string, 2> a_szSkins;
    int32_t lBank;
};
std::vector<tdstDefaultCar> fn_a_stDefaultCars();
tdstCarModelSpec fn_stDefaultCarModel(const tdstDefaultCar& stCar);
tdstCarInfoSpec fn_stDefaultCarInfo(const tdstDefaultCar& stCar);
tdstTextureProjectSpec fn_stDefaultSkinProject(const tdstDefaultCar& stCar, int32_t lSkin);
// A skin's paint, 0xRRGGBB, by its name (red for a name the data set does
// not paint); its project holds it as the texture "body" (and a darker
// "body_hit"), a square of k_lSkinBodySize from x = k_lSkinBodyX.
uint32_t fn_ulSkinPaint(const std::string& szSkin);
// A default car's skin file with its header values around the project.
std::vector<uint8_t> fn_a_ucDefaultSkinFile(const tdstDefaultCar& stCar, int32_t lSkin, const tdstTextureProjectSpec& stProject);
constexpr int32_t k_lSkinBodyX = 192, k_lSkinBodySize = 64;
// The lamps' glass: a 32 x 32 square under the flare.
constexpr int32_t k_lSkinLampX = 128, k_lSkinLampY = 32;
std::vector<int32_t> fn_a_lDefaultCarEvents(const tdstDefaultCar& stCar);
constexpr int32_t k_lCommonCarBank = 1;
std::vector<int32_t> fn_a_lCommonCarEvents();
// The menu sounds of MenuEvt.bin, as identifiers.
std::vector<int32_t> fn_a_lDefaultMenuEvents();

// Databin\Cars\<car>\ for every default car, and Databin\Resson\'s
// ComonCfx.Bin and MenuEvt.bin.
bool fn_bWriteDefaultCars(const std::filesystem::path& root);
