// tools/dataset/ambience_writer.h — amb.bin: the seven ambience records of a
// track, field by field, and the default set every generated track gets.
#pragma once
#include "ambience.h"

#include <array>
#include <cstdint>
#include <vector>

class ByteWriter;
using tdstAmbienceTable = std::array<tdstAmbience, k_lAmbienceCount>;

// One 136-byte record; the texture slot is written as -1 (the game looks it
// up by name).
void fn_vPutAmbience(ByteWriter& stOut, const tdstAmbience& stAmbience);
// The whole file: seven records, 952 bytes.
std::vector<uint8_t> fn_a_ucAmbienceFile(const tdstAmbienceTable& a_stAmbiences);

// The default ambiences, in the order of the race's weather numbers:
// daylight, cloudy (grey and misty), night, dusk running to night, rain, a
// fog that comes and goes, wet.
enum eDefaultAmbience : int32_t {
    E_AMBIENCE_DAY,
    E_AMBIENCE_CLOUDY,
    E_AMBIENCE_NIGHT,
    E_AMBIENCE_DUSK,
    E_AMBIENCE_RAIN,
    E_AMBIENCE_PASSING_FOG,
    E_AMBIENCE_WET,
};
tdstAmbienceTable fn_a_stDefaultAmbiences();
