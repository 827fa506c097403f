// tools/dataset/damage_writer.cpp — the default cars' damage levels, pieces
// and resistances.
#include "damage_writer.h"

#include "byteio.h"
#include "car3d.h"

namespace {

// Fills two byte blocks for the default cars' damage and writes a simulation settings file. The
// first function patches entries inside an existing car data block, while the second builds its
// block from nothing. Both walk 18 parts, 6 variants and 4 steps, but the table nests steps inside
// variants and the resistances nest variants inside steps.
constexpr int32_t k_lLevels = 3;
constexpr int32_t k_lLightsPart = 6;   // the "lights" part of the default model
constexpr int32_t k_lShadowPart = 8;
// Per level, in units: every part breaks after about 55.0 of damage.
constexpr float k_a_fResistance[4] = {20.0f, 20.0f, 15.0f, 15.0f};

} // namespace

void fn_vWriteDefaultCarDamageTable(std::vector<uint8_t>& a_ucData, const int32_t a_lWheelParts[4])
{
    // A block that is too short is left as it was, and the caller is not told.
    if (a_ucData.size() < size_t(k_lCarDataBlockSize)) return;
    uint8_t* p = a_ucData.data();
    for (int32_t e = 0; e < 18; ++e) {
        const bool bWheel = e >= 14;
        // Entries 0 to 13 lie in the body area and 14 to 17 in the wheel area, where e - 14 gives
        // wheel 0 to 3.
        const size_t ulEntry = size_t(bWheel ? k_lCarDamageWheelEntries + (e - 14) * k_lCarPartSlotSize
                                             : k_lCarDamageBodyEntries + e * k_lCarPartSlotSize);
        fn_vPutS32(p, ulEntry + 8, 6);
        for (int32_t v = 0; v < 6; ++v) {
            // The count is 3 although four records follow: record 0 comes before the levels, so
            // the first level is L == 1. The 4-byte count and four 12-byte records make the
            // 52-byte stride; v = 1, L = 2 lands at 16 + 52 + 24 = 92.
            fn_vPutS32(p, ulEntry + 12 + size_t(52 * v), k_lLevels);
            for (int32_t L = 0; L < 4; ++L) {
                const size_t ulRecord = ulEntry + 16 + size_t(52 * v + 12 * L);
                if (bWheel) fn_vPutS16(p, ulRecord, int16_t(a_lWheelParts[e - 14]));
                // The body casts the model's shadow part; no other part has one.
                fn_vPutS16(p, ulRecord + 4, int16_t(e == 0 ? k_lShadowPart : -1));
                // The body's first damage level throws the lamps off.
                const bool bLightsOff = e == 0 && L == 1;
                fn_vPutS16(p, ulRecord + 8, int16_t(bLightsOff ? k_lLightsPart : -1));
            }
        }
    }
}

void fn_vWriteDefaultCarResistances(std::vector<uint8_t>& a_ucDescription)
{
    // 18 parts x 4 steps x 6 variants x 4 bytes is 1728, and earlier content is dropped. For k =
    // 1, L = 2, v = 3 the offset is ((4 + 2) * 6 + 3) * 4 = 156.
    a_ucDescription.assign(1728, 0);
    for (int32_t k = 0; k < 18; ++k)
        for (int32_t L = 0; L < 4; ++L)
            for (int32_t v = 0; v < 6; ++v)
                fn_vPutF32(a_ucDescription.data(), size_t(((k * 4 + L) * 6 + v) * 4), k_a_fResistance[L]);
}

#include "ini_writer.h"

bool fn_bWriteDefaultSimuParams(const std::filesystem::path& root)
{
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    // The DELTA_T value holds two groups of four: gap from and to, then factor from and to. The
    // second starts at 5 and 1.1, where the first ends, so the factor does not jump.
    fn_vWriteIniFixture(root / "simuparam.ini",
                        {{"CARSIMU",
                          {{"LateralStep", "16384"},
                           {"LateralGranularity", "81920"},
                           {"MinimumCurveType", "1"},
                           {"OverTimedTrigger", "196608"},
                           {"OverTimedCounter", "229376"},
                           {"DummyAccel", "13107"},
                           {"MaxLatMarginPdst", "262144"},
                           {"MaxDistForLatTarget", "20"},
                           {"TypeOfSimu", "3"},
                           {"BrakeTime", "5599"},
                           {"TakeShortcut", "0"},
                           {"ShortcutDistTest1", "983040"},
                           {"ShortcutDistTest2", "655360"},
                           {"ShortcutDotProdTest", "0"},
                           {"ForceDynamicDecision", "0"}}},
                         {"MecaToPlaq",
                          {{"DistanceTest", "63302"},
                           {"DotProdTest", "63302"},
                           {"MecaToPlaqStabCounter", "65536"},
                           {"TakeDirToTargetLoose", "196608"},
                           {"MsgPeriodTolerance", "300"},
                           {"PdstTimeHack", "655360"}}},
                         {"PlaqToMeca", {{"MsgPeriodTolerance", "300"}, {"Plaq2MecaExtrapolTolerance", "100"}}},
                         {"PlaqSimu", {{"CoherenceAdjustLimit", "50"}, {"SimuDynamicDecision", "0"}}},
                         {"MecaSimu", {{"MaxAdjustedDelatT", "85196"}, {"EndOfRaceCorrection", "0"}}},
                         {"DELTA_T", {{"Functions", "1 5 1.0 1.1 5 40 1.1 1.3"}}}});
    return std::filesystem::exists(root / "simuparam.ini");
}
