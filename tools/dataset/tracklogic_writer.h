// tools/dataset/tracklogic_writer.h — the track events of a default track
// beyond its start line and checkpoints: a pre-radar and a radar, two time
// gates, a sound beacon, a stretch where driving backwards is allowed, a
// reverb tunnel, the shortcut's way in and out, and the velocity the start
// gantry's launcher gives its crate.
#pragma once
#include "race_writer.h"

#include <functional>

// A gate across the path at a path point, running a chain when crossed along
// the driving direction.
using tdfnPathGate = std::function<tdstBeaconSpec(size_t ulPoint, int32_t lPositive)>;
// Appends the definitions, nodes and beacons to one direction's lists; the
// shortcut runs over path points ulShortcutFrom.. ulShortcutFrom + ulShortcutCount.
void fn_vAddTrackEvents(std::vector<tdstEventDefinitionSpec>& a_stDefinitions, std::vector<tdstEventNodeSpec>& a_stNodes,
                        std::vector<tdstBeaconSpec>& a_stBeacons, size_t ulPathPoints, size_t ulShortcutFrom,
                        size_t ulShortcutCount, const tdfnPathGate& fnGate);
