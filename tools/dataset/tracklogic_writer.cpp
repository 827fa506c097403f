// tools/dataset/tracklogic_writer.cpp — a default track's radars, time
// gates, sound beacon, wrong-way stretch, tunnel and shortcut events, and
// the launch of the start line's crate.
#include "tracklogic_writer.h"

#include "byteio.h"
#include "eventactions.h"

namespace {

std::vector<uint8_t> fn_a_ucInts(const std::vector<int32_t>& a_l)
{
    std::vector<uint8_t> a_uc(a_l.size() * 4, 0);
    for (size_t i = 0; i < a_l.size(); ++i) fn_vPutS32(a_uc.data(), i * 4, a_l[i]);
    return a_uc;
}

} // namespace

void fn_vAddTrackEvents(std::vector<tdstEventDefinitionSpec>& a_stDefinitions, std::vector<tdstEventNodeSpec>& a_stNodes,
                        std::vector<tdstBeaconSpec>& a_stBeacons, size_t ulPathPoints, size_t ulShortcutFrom,
                        size_t ulShortcutCount, const tdfnPathGate& fnGate)
{
    if (ulPathPoints == 0) return;
    // Radar 0: 90 km/h, 1000 and 50 a km/h above it.
    a_stDefinitions.push_back({"Radar", {fn_a_ucInts({0, 90, 1000, 50})}});
    // Time gates 1 and 2: 30 s falling by 5 to 20 (class 0), 25 s by 5 to 15 (class 1).
    std::vector<int32_t> a_lGate1 = {1}, a_lGate2 = {2};
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t d = 0; d < 3; ++d) {
            for (int32_t l : {30 - 5 * k - 2 * d, 20 - 5 * k, 5}) a_lGate1.push_back(l);
            for (int32_t l : {25 - 5 * k - 2 * d, 15 - 5 * k, 5}) a_lGate2.push_back(l);
        }
    a_stDefinitions.push_back({"Checkpoint", {fn_a_ucInts(a_lGate1), fn_a_ucInts(a_lGate2)}});
    a_stDefinitions.push_back({"Reverb On", {fn_a_ucInts({0})}});
    a_stDefinitions.push_back({"Reverb Off", {fn_a_ucInts({0})}});
    a_stDefinitions.push_back({"Shortcut", {fn_a_ucInts({20, 1, 1}), fn_a_ucInts({20, 0, 0})}});
    // The start gantry's launcher throws its crate up at 4.0 a second.
    a_stDefinitions.push_back({"Create Obj", {fn_a_ucInts({0, 0, 4 * 0x10000})}});

    auto Node = [&](const char* szAction, int32_t lSet) {
        a_stNodes.push_back({fn_lEventActionNumber(szAction), lSet, -1});
        return int32_t(a_stNodes.size() - 1);
    };
    auto Gate = [&](double dFraction, int32_t lNode) {
        a_stBeacons.push_back(fnGate(size_t(double(ulPathPoints) * dFraction) % ulPathPoints, lNode));
    };
    Gate(0.10, Node("Pre-Radar", 0));
    Gate(0.15, Node("Radar", 0));
    Gate(0.30, Node("Checkpoint", 0));
    Gate(0.40, Node("Sound", 0));
    Gate(0.55, Node("Wrong-Way OFF", 0));
    Gate(0.60, Node("Wrong-Way ON", 0));
    Gate(0.65, Node("Reverb On", 0));
    Gate(0.70, Node("Reverb Off", 0));
    Gate(0.80, Node("Checkpoint", 1));
    a_stBeacons.push_back(fnGate(ulShortcutFrom % ulPathPoints, Node("Shortcut", 0)));
    a_stBeacons.push_back(fnGate((ulShortcutFrom + ulShortcutCount) % ulPathPoints, Node("Shortcut", 1)));
}
