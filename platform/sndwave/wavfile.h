// platform/sndwave/wavfile.h — the RIFF WAV header of a 16-bit PCM stream.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t C_ulWavHeaderSize = 44;

// The header for ulDataBytes of PCM data.
std::vector<uint8_t> fn_a_ucWavHeader(uint32_t ulRate, uint16_t uwChannels, uint32_t ulDataBytes);
