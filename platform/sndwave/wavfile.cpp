// platform/sndwave/wavfile.cpp
#include "wavfile.h"

#include "byteio.h"

// Lays out the 44-byte header field by field in file order, with both size fields derived from
// ulDataBytes, so the data length must be known first.
std::vector<uint8_t> fn_a_ucWavHeader(uint32_t ulRate, uint16_t uwChannels, uint32_t ulDataBytes)
{
    const uint16_t uwBits = 16;
    ByteWriter w;
    w.bytes("RIFF", 4);
    // Counts what follows this field: the 44-byte header less 8, plus the data, so 1000 data bytes
    // give 1036.
    w.u32(36 + ulDataBytes);
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32(16);                                 // format chunk size
    w.u16(1);                                  // PCM
    w.u16(uwChannels);
    w.u32(ulRate);
    // Stereo at 48000 gives 48000 * 2 * 2 = 192000.
    w.u32(ulRate * uwChannels * (uwBits / 8)); // bytes per second
    w.u16(uint16_t(uwChannels * (uwBits / 8))); // block align
    w.u16(uwBits);
    w.bytes("data", 4);
    w.u32(ulDataBytes);
    return w.take_buffer();
}
