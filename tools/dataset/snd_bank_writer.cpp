// tools/dataset/snd_bank_writer.cpp
#include "snd_bank_writer.h"

#include "byteio.h"

// Gathers events, resources and raw sound data in growing vectors, then lays them out as one bank
// file in memory. Each add call appends an entry and returns its index, and a resource's data
// offset is the size of its block just before its own bytes go in. build() first works out where
// each block starts from the sizes, then writes the blocks in that same order, so the two halves
// must change together.
void fn_vPutDescriptionU32(tdaResourceDescription& aDescription, size_t ulOffset, uint32_t ulValue)
{
    fn_vPutU32(aDescription.data(), ulOffset, ulValue);
}

int BankWriter::addPcmSample(const std::vector<int16_t>& a_wFrames, uint32_t ulRate, uint16_t uwChannels, bool bLoop)
{
    tdaResourceDescription aDesc{};
    uint32_t ulBytes = static_cast<uint32_t>(a_wFrames.size() * 2);
    fn_vPutDescriptionU32(aDesc, 4, 1);                                    // sample
    fn_vPutDescriptionU32(aDesc, 12, ulBytes);                             // data size
    // Must be read before the loop below appends: after a first sample of 100 values, the next one
    // gets offset 200.
    fn_vPutDescriptionU32(aDesc, 16, static_cast<uint32_t>(a_ucSample.size())); // offset in the sample block
    fn_vPutU8(aDesc.data(), 20, 127);                                      // volume
    fn_vPutDescriptionU32(aDesc, 44, 0);                                   // in memory
    fn_vPutDescriptionU32(aDesc, 48, bLoop ? 1 : 0);
    // The values of all channels count in a_wFrames, so 200 of them in stereo are 100 frames but
    // 400 bytes; uwChannels must not be zero.
    fn_vPutDescriptionU32(aDesc, 56, static_cast<uint32_t>(a_wFrames.size() / uwChannels));
    fn_vPutDescriptionU32(aDesc, 60, ulRate);
    fn_vPutU16(aDesc.data(), 64, 16);
    fn_vPutU16(aDesc.data(), 66, uwChannels);
    fn_vPutDescriptionU32(aDesc, 68, 1);                                   // PCM in the sample block
    for (int16_t w : a_wFrames) {
        a_ucSample.push_back(uint8_t(w));
        a_ucSample.push_back(uint8_t(uint16_t(w) >> 8));
    }
    return addResource(aDesc);
}

int BankWriter::addComposite(uint32_t ulType, uint32_t ulCountOffset, uint32_t ulCount,
                             const std::vector<uint8_t>& a_ucTable)
{
    tdaResourceDescription aDesc{};
    fn_vPutDescriptionU32(aDesc, 4, ulType);
    // Counted from the start of the composite area, not of the file, so events and resources added
    // later do not move it.
    fn_vPutDescriptionU32(aDesc, 16, static_cast<uint32_t>(a_ucComposite.size()));
    fn_vPutDescriptionU32(aDesc, ulCountOffset, ulCount);
    a_ucComposite.insert(a_ucComposite.end(), a_ucTable.begin(), a_ucTable.end());
    return addResource(aDesc);
}

int BankWriter::addResource(const tdaResourceDescription& aDescription)
{
    a_aResources.push_back(aDescription);
    return static_cast<int>(a_aResources.size() - 1);
}

int BankWriter::addEvent(const tdstBankEventSpec& stEvent)
{
    a_stEvents.push_back(stEvent);
    return static_cast<int>(a_stEvents.size() - 1);
}

std::vector<uint8_t> BankWriter::build() const
{
    uint32_t ulHeader = bOldHeader ? 36 : 44;
    uint32_t ulResources = ulHeader + 32 * static_cast<uint32_t>(a_stEvents.size());
    // The composite data has no header field: it sits between the resource table and the MPEG
    // block. With the 44-byte header, two events, one resource and no composite data, resources
    // start at 108 and MPEG at 200.
    uint32_t ulMpeg = ulResources + 92 * static_cast<uint32_t>(a_aResources.size()) +
                      static_cast<uint32_t>(a_ucComposite.size());
    uint32_t ulMidi = ulMpeg + static_cast<uint32_t>(a_ucMpeg.size());
    uint32_t ulSample = ulMidi + static_cast<uint32_t>(a_ucMidi.size());
    uint32_t ulAdpcm = ulSample + static_cast<uint32_t>(a_ucSample.size());
    // In the old form a_ucAdpcm counts as empty here and is left out below, whatever it holds.
    uint32_t ulAdpcmEnd = ulAdpcm + (bOldHeader ? 0 : static_cast<uint32_t>(a_ucAdpcm.size()));

    ByteWriter w;
    w.u32(0);                                          // reserved
    w.u32(ulHeader);                                   // event table, header size
    w.u32(static_cast<uint32_t>(a_stEvents.size()));
    w.u32(ulResources);
    w.u32(static_cast<uint32_t>(a_aResources.size()));
    w.u32(ulMpeg);
    w.u32(ulMidi);
    w.u32(ulSample);
    w.u32(ulAdpcm);
    if (!bOldHeader) {
        w.u32(ulAdpcmEnd);
        w.u32(ulAdpcmEnd);                             // end of a further, empty block
    }
    for (const tdstBankEventSpec& e : a_stEvents) {
        w.u32(0);
        w.s32(e.lKind);
        w.s32(e.lParam8);
        w.s32(e.lParam12);
        w.s32(e.lParam16);
        w.s32(e.lParam20);
        w.s32(e.lStopOnKill);
        w.s32(e.lFollow);
    }
    for (const tdaResourceDescription& aDesc : a_aResources) {
        w.bytes(aDesc.data(), aDesc.size());
        // Brings the 88-byte description to the 92 bytes a resource counted for in the offsets.
        w.u32(0);                                      // room for the loaded form
    }
    w.bytes(a_ucComposite.data(), a_ucComposite.size());
    w.bytes(a_ucMpeg.data(), a_ucMpeg.size());
    w.bytes(a_ucMidi.data(), a_ucMidi.size());
    w.bytes(a_ucSample.data(), a_ucSample.size());
    if (!bOldHeader) w.bytes(a_ucAdpcm.data(), a_ucAdpcm.size());
    return w.take_buffer();
}

std::string BankWriter::buildString() const
{
    std::vector<uint8_t> a_ucBytes = build();
    // Built from a range, so zero bytes do not cut the string short.
    return std::string(a_ucBytes.begin(), a_ucBytes.end());
}
