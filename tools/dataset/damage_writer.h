// tools/dataset/damage_writer.h — what the default cars get for the damage
// model: three levels in every part's damage table entry with each wheel's
// own object at every level, the lights thrown off when the body reaches its
// first damage level (a couple of hard hits: the shards show), and catalogue
// resistances a few hard hits use up.
#pragma once
#include <cstdint>
#include <vector>

// The damage table of a car model's data block; a_lWheelParts names the
// model part of wheels 0-3.
void fn_vWriteDefaultCarDamageTable(std::vector<uint8_t>& a_ucData, const int32_t a_lWheelParts[4]);
// The 1,728-byte resistance block of a catalogue entry.
void fn_vWriteDefaultCarResistances(std::vector<uint8_t>& a_ucDescription);

#include <filesystem>
// simuparam.ini in the install folder: every key with its default and a
// DELTA_T section (gap 1 to 5 speeds up from 1.0 to 1.1, 5 to 40 up to 1.3).
bool fn_bWriteDefaultSimuParams(const std::filesystem::path& root);
