// tools/dataset/carparams_writer.h — a car's parameter set in its text form
// (Data\Cars\<car>\: the main .inf, mechanics lists, properties, engine,
// suspension, wheel and grip files) and its binary form (Mecanic.Bin),
// which is made by reading the text files with the game's own reader.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct tdstCarParameters;

// One engine: gear ratios as the file gives them (overall = final / ratio),
// speeds in revolutions per minute, torque in newton metres.
struct tdstEngineSpec {
    std::array<float, 6> a_fGear{0.30f, 0.48f, 0.66f, 0.84f, 1.02f, 1.20f};
    float fReverse = -0.32f;
    float fFinalDrive = 3.5f;
    int32_t lMaxRpm = 6000, lIdleRpm = 900, lThirdRpm = 4000, lUpMargin = 400, lDownMargin = 1500;
    float fTorquePeak = 260.0f;
    int32_t lStartRpm = 600, lEndRpm = 7000;
};

struct tdstMechanicsSpec {
    int32_t lTransmission = 3;
    float fFrontX = 1.4f, fRearX = -1.4f, fHalfTrack = 0.85f, fBodyHeight = 0.3f;
    int32_t lBodyMass = 1100, lFrontPairMass = 30, lRearPairMass = 30;   // kilograms
    float fWheelRadius = 0.3f;
    int32_t lSpringRate = 30000;       // newtons per metre
    tdstEngineSpec stEngine;
    bool bNitro = true;
    tdstEngineSpec stNitro{{0.30f, 0.48f, 0.66f, 0.84f, 1.02f, 1.20f}, -0.32f, 3.5f, 6800, 900, 4000, 400, 1500,
                           340.0f, 600, 7600};
    int32_t lListVersion = 3;
};

struct tdstWheelSpec {
    float fPeakGrip = 1.0f;            // slip curves' peak
    float fWearRate = 0.05f;
};

struct tdstCarParamsSpec {
    std::string szCar;
    std::array<int32_t, 6> a_lRoll{100, 95, 90, 85, 80, 75};
    std::array<int32_t, 6> a_lPitch{100, 95, 90, 85, 80, 75};
    // Entries 0 and 1 (plain, lowered) in centimetres: how far the wheel
    // centres lie below the body's origin in the menus' car view.
    std::array<int32_t, 6> a_lHeight{15, 10, 100, 100, 100, 100};
    std::vector<tdstMechanicsSpec> a_stMechanics;
    std::vector<tdstWheelSpec> a_stWheels;
    // Aerodynamic values the binary record carries beside the text files.
    float fDragCoef = 0.12f, fLiftCoef = 0.05f, fLiftArm = 0.2f;
    float fSlipstreamFactor = 0.6f, fSlipstreamDistance = 20.0f;
};

// The text files of each kind, as text.
std::string fn_szPropertiesText(const tdstMechanicsSpec& stSpec);
std::string fn_szEngineText(const tdstEngineSpec& stSpec);
std::string fn_szSuspensionText(const tdstMechanicsSpec& stSpec);
std::string fn_szWheelText(const tdstWheelSpec& stSpec);
std::string fn_szGripText(const tdstWheelSpec& stSpec);
std::string fn_szMechanicsListText(int32_t lVersion, const std::string& szProperties, const std::string& szEngine,
                                   const std::string& szSuspension, const std::string& szNitro);

// Writes root\Data\Cars\<car>\ and its files.
bool fn_bWriteCarParameterTexts(const std::filesystem::path& root, const tdstCarParamsSpec& stSpec);
// The aerodynamic values the tool adds to a record read from the texts.
void fn_vApplyCarAeroValues(tdstCarParameters* p_stRecord, const tdstCarParamsSpec& stSpec);
// Reads the texts under root with the game's reader (true when they give a
// usable set) and writes root\Databin\Cars\<car>\Mecanic.Bin from them.
bool fn_bMakeCarParameterBinary(const std::filesystem::path& root, const tdstCarParamsSpec& stSpec);

// The default cars' sets: two or three variants each.
std::vector<tdstCarParamsSpec> fn_a_stDefaultCarParams();
bool fn_bWriteDefaultCarParameters(const std::filesystem::path& root);
