// tools/dataset/snd_bank_writer.h — writes sound bank files
// ("bnk_%d.BNM"): header, events, resources, composite data and the four
// raw blocks, little-endian, field by field.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct tdstBankEventSpec {
    int32_t lKind = 1;
    int32_t lParam8 = -1;
    int32_t lParam12 = 0;
    int32_t lParam16 = 0;
    int32_t lParam20 = 0;
    int32_t lStopOnKill = 0;
    int32_t lFollow = 0;
};

typedef std::array<uint8_t, 88> tdaResourceDescription;

class BankWriter {
public:
    bool bOldHeader = false; // the 36-byte header form: no ADPCM block
    std::vector<tdstBankEventSpec> a_stEvents;
    std::vector<tdaResourceDescription> a_aResources;
    std::vector<uint8_t> a_ucComposite;
    std::vector<uint8_t> a_ucMpeg, a_ucMidi, a_ucSample, a_ucAdpcm;

    // A 16-bit PCM sample kept in the sample block (storage 1); its index.
    int addPcmSample(const std::vector<int16_t>& a_wFrames, uint32_t ulRate = 22050, uint16_t uwChannels = 1,
                     bool bLoop = false);
    // A resource of any type with its element table appended to the
    // composite area (offset written at 16); its index.
    int addComposite(uint32_t ulType, uint32_t ulCountOffset, uint32_t ulCount, const std::vector<uint8_t>& a_ucTable);
    int addResource(const tdaResourceDescription& aDescription);
    int addEvent(const tdstBankEventSpec& stEvent);

    std::vector<uint8_t> build() const;
    std::string buildString() const;
};

// Header field offsets, for tests that damage a bank on purpose.
constexpr size_t C_ulBankEventCount = 8;
constexpr size_t C_ulBankResourceOffset = 12;
constexpr size_t C_ulBankResourceCount = 16;
constexpr size_t C_ulBankMpegOffset = 20;
constexpr size_t C_ulBankSampleOffset = 28;

void fn_vPutDescriptionU32(tdaResourceDescription& aDescription, size_t ulOffset, uint32_t ulValue);
