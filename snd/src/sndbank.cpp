// snd/src/sndbank.cpp — bank list, passes, reading and resolving banks.
// A bank file is outside input: every offset, count and element table is
// checked against the file before anything is read through it.
#include "sndbank.h"

#include "snddrv.h"
#include "snderr.h"
#include "sndfile.h"
#include "sndmem.h"
#include "sndplay.h"
#include "sndthrd.h"

#include "byteio.h"

#include <cstdio>
#include <cstring>

namespace {

// Doubly linked list of banks in the order they were asked for. Both ends are null when it is
// empty, and g_lBankCount follows each append and unload.
tdstSndBank* g_p_stFirstBank = nullptr;
tdstSndBank* g_p_stLastBank = nullptr;
int32_t g_lBankCount = 0;
// Only the pointer is kept and nothing here frees it, so the table must outlive every remap
// lookup.
const uint8_t* g_p_ucRemapTable = nullptr;
int32_t g_lRemapCount = 0;

// fn_bReadLayout takes nine 32-bit words (36 bytes) from either form and a tenth, the end of the
// ADPCM block, from the 44-byte form only. The last word of the longer header is not read.
constexpr uint32_t C_ulHeaderSize = 44;
constexpr uint32_t C_ulOldHeaderSize = 36;

// Where each composite type keeps its element count, and an element's size.
struct tdstCompositeLayout {
    // ulCountOffset is a byte offset inside the resource description. The offset of the elements
    // is at byte 16 for all the listed types, so it needs no field.
    uint32_t ulType;
    uint32_t ulCountOffset;
    uint32_t ulElementSize;
};
constexpr tdstCompositeLayout k_a_stComposites[] = {
    {4, 40, 16},  // sequence
    {5, 32, 8},   // switch, older form
    {6, 24, 36},  // splits
    {8, 32, 8},   // switch
    {9, 28, 20},  // list
    {10, 24, 12}, // random
};

// Finds a bank in any state, even one not read yet. Callers that need its tables go through
// fn_pFindLoadedBank instead.
tdstSndBank* fn_pFindBank(int32_t lBank)
{
    for (tdstSndBank* p = g_p_stFirstBank; p; p = p->p_stNext)
        if (p->lBank == lBank) return p;
    return nullptr;
}

// Only makes the list entry; nothing is read here. The cleared record leaves p_stNext and all data
// pointers null, which the list walks and fn_vUnloadBank rely on.
tdstSndBank* fn_pAppendBank(int32_t lBank, uint32_t ulMask)
{
    auto* p_stBank = static_cast<tdstSndBank*>(SND_fn_pvMallocSnd(sizeof(tdstSndBank)));
    if (!p_stBank) {
        SND_fn_vDisplayError(E_uwSndDataMemory, nullptr);
        return nullptr;
    }
    *p_stBank = {};
    p_stBank->lBank = lBank;
    p_stBank->ulGroupMask = ulMask;
    p_stBank->ulState = E_ulSndBankNew;
    // Bank 12 becomes bnk_12.BNM; the folder is added when fn_bReadBank resolves the name.
    std::snprintf(p_stBank->szFileName, sizeof p_stBank->szFileName, "bnk_%d.BNM", lBank);
    p_stBank->p_stPrevious = g_p_stLastBank;
    if (g_p_stLastBank) g_p_stLastBank->p_stNext = p_stBank;
    else g_p_stFirstBank = p_stBank;
    g_p_stLastBank = p_stBank;
    g_lBankCount++;
    return p_stBank;
}

// -1 stands for all groups. Otherwise only the low five bits count, so group 33 gives 1 << 1 and
// shares its bit with group 1.
uint32_t fn_ulGroupBits(int32_t lGroup) { return lGroup == -1 ? 0xFFFFFFFFu : (1u << (lGroup & 31)); }

void fn_vFreeBlocks(tdstSndBank* p_stBank)
{
    for (int i = 0; i < E_iSndBlockCount; ++i) {
        // A block that is not owned lies inside p_ucMain and goes with it; freeing it here would
        // pass the allocator a pointer into the middle of an allocation. The pointers are cleared,
        // so a second call does no harm.
        if (p_stBank->a_bOwnBlock[i]) SND_fn_vFreeSnd(p_stBank->a_p_ucBlocks[i]);
        p_stBank->a_p_ucBlocks[i] = nullptr;
        p_stBank->a_bOwnBlock[i] = false;
    }
    p_stBank->p_ucComposite = nullptr;
}

// Takes the bank out of the list and frees it with everything it holds.
void fn_vUnloadBank(tdstSndBank* p_stBank)
{
    // Nothing may go on playing what is about to be freed.
    for (uint32_t i = 0; p_stBank->p_ucMain && p_stBank->a_stResources && i < p_stBank->ulResourceCount; ++i)
        SND_fn_vStopResourceVoices(&p_stBank->a_stResources[i]);
    // Resources are unloaded while their descriptions and data still exist; the tables they live
    // in are freed further down.
    for (uint32_t i = 0; p_stBank->a_stResources && i < p_stBank->ulResourceCount; ++i)
        if (p_stBank->a_stResources[i].ucLoaded) SND_fn_vUnLoadResource(&p_stBank->a_stResources[i]);
    fn_vFreeBlocks(p_stBank);
    SND_fn_vFreeSnd(p_stBank->p_ucMain);
    SND_fn_vFreeSnd(p_stBank->a_stEvents);
    SND_fn_vFreeSnd(p_stBank->a_stResources);
    // Closes the gap in the list. A missing neighbour means the bank was at that end, so the
    // list's first or last pointer moves instead.
    if (p_stBank->p_stPrevious) p_stBank->p_stPrevious->p_stNext = p_stBank->p_stNext;
    else g_p_stFirstBank = p_stBank->p_stNext;
    if (p_stBank->p_stNext) p_stBank->p_stNext->p_stPrevious = p_stBank->p_stPrevious;
    else g_p_stLastBank = p_stBank->p_stPrevious;
    g_lBankCount--;
    SND_fn_vFreeSnd(p_stBank);
}

// Block starts are file offsets. The arrays are filled in file order (MPEG, MIDI, sample, ADPCM),
// so the E_iSndBlock values must run in that same order.
struct tdstLayout {
    uint32_t ulHeaderSize;
    uint32_t ulEventCount;
    uint32_t ulResourceOffset;
    uint32_t ulResourceCount;
    uint32_t ulMainSize;
    uint32_t a_ulBlockStart[E_iSndBlockCount];
    uint32_t a_ulBlockSize[E_iSndBlockCount];
};

// The header against the file: both tables inside the main part, the blocks
// in order and inside the file.
bool fn_bReadLayout(const uint8_t* p_ucHeader, uint32_t ulHeaderRead, uint32_t ulFileSize, tdstLayout& stLayout)
{
    // Enough bytes for the short form are required before any word is read; the longer form is
    // checked again once its size word is known.
    if (ulHeaderRead < C_ulOldHeaderSize) return false;
    ByteReader r(p_ucHeader, ulHeaderRead);
    r.u32(); // reserved
    stLayout.ulHeaderSize = r.u32();
    stLayout.ulEventCount = r.u32();
    stLayout.ulResourceOffset = r.u32();
    stLayout.ulResourceCount = r.u32();
    uint32_t ulMpeg = r.u32();
    uint32_t ulMidi = r.u32();
    uint32_t ulSample = r.u32();
    uint32_t ulAdpcm = r.u32();
    bool bOld = stLayout.ulHeaderSize == C_ulOldHeaderSize;
    if (!bOld && stLayout.ulHeaderSize != C_ulHeaderSize) return false;
    if (!bOld && ulHeaderRead < C_ulHeaderSize) return false;
    // The old header has no end for the ADPCM block. Taking its start as its end makes the block
    // empty, and bytes after it are ignored.
    uint32_t ulAdpcmEnd = bOld ? ulAdpcm : r.u32();
    // Each boundary may equal the one before but not lie below it. This keeps the size
    // subtractions further down from wrapping: 1000, 1200, 1200 gives blocks of 200 and 0 bytes,
    // while 1000, 900 is refused.
    const uint64_t a_ullBounds[] = {stLayout.ulHeaderSize, ulMpeg, ulMidi, ulSample, ulAdpcm, ulAdpcmEnd, ulFileSize};
    for (size_t i = 1; i < sizeof a_ullBounds / sizeof a_ullBounds[0]; ++i)
        if (a_ullBounds[i] < a_ullBounds[i - 1]) return false;
    // Computed in 64 bits because a huge count from the file could wrap a 32-bit product to a
    // small value and pass the test against ulMpeg.
    uint64_t ullEventsEnd = stLayout.ulHeaderSize + uint64_t(C_ulSndEventRecordSize) * stLayout.ulEventCount;
    uint64_t ullResourcesEnd = stLayout.ulResourceOffset + uint64_t(C_ulSndResRecordSize) * stLayout.ulResourceCount;
    if (ullEventsEnd > ulMpeg || stLayout.ulResourceOffset < stLayout.ulHeaderSize || ullResourcesEnd > ulMpeg)
        return false;
    stLayout.ulMainSize = ulMpeg;
    const uint32_t a_ulEdges[] = {ulMpeg, ulMidi, ulSample, ulAdpcm, ulAdpcmEnd};
    for (int i = 0; i < E_iSndBlockCount; ++i) {
        stLayout.a_ulBlockStart[i] = a_ulEdges[i];
        stLayout.a_ulBlockSize[i] = a_ulEdges[i + 1] - a_ulEdges[i];
    }
    return true;
}

// Composite element tables inside the composite area, in-memory sample data
// inside its block.
bool fn_bCheckResource(const tdstSndBank* p_stBank, const tdstSndResource& stResource)
{
    // Offsets in a description are relative to the area the data lives in, not to the file. A list
    // (type 9) with offset 100 and 3 elements ends at 100 + 3 * 20 = 160, so the composite area
    // must hold at least 160 bytes.
    const uint8_t* p_ucDesc = stResource.a_ucDescription;
    uint32_t ulType = fn_ulGetU32(p_ucDesc, 4);
    for (const tdstCompositeLayout& stComposite : k_a_stComposites) {
        if (stComposite.ulType != ulType) continue;
        uint64_t ullEnd = uint64_t(fn_ulGetU32(p_ucDesc, 16)) +
                          uint64_t(fn_ulGetU32(p_ucDesc, stComposite.ulCountOffset)) * stComposite.ulElementSize;
        return ullEnd <= p_stBank->ulCompositeSize;
    }
    // Only sound data held in memory is checked here: a non-zero word at 44 means it is streamed
    // from disk and uses no block. The word at 68 picks the block, 16 is the start in it and 12
    // the length.
    if (ulType == 1 && fn_ulGetU32(p_ucDesc, 44) == 0) {
        int iBlock;
        switch (fn_ulGetU32(p_ucDesc, 68)) {
        case 1: iBlock = E_iSndBlockSample; break;
        case 2: iBlock = E_iSndBlockMpeg; break;
        case 4: iBlock = E_iSndBlockAdpcm; break;
        default: return true; // refused with its own error when resolved
        }
        uint64_t ullEnd = uint64_t(fn_ulGetU32(p_ucDesc, 16)) + fn_ulGetU32(p_ucDesc, 12);
        return ullEnd <= p_stBank->a_ulBlockSizes[iBlock];
    }
    return true;
}

void fn_vParseTables(tdstSndBank* p_stBank, const tdstLayout& stLayout)
{
    // The layout has already been checked against the main part, so the record addresses need no
    // test of their own.
    for (uint32_t i = 0; i < p_stBank->ulEventCount; ++i) {
        ByteReader r(p_stBank->p_ucMain + stLayout.ulHeaderSize + i * C_ulSndEventRecordSize, C_ulSndEventRecordSize);
        tdstSndBinEvent& stEvent = p_stBank->a_stEvents[i];
        stEvent = {};
        stEvent.ulReserved = r.u32();
        stEvent.lKind = r.s32();
        stEvent.lParam8 = r.s32();
        stEvent.lParam12 = r.s32();
        stEvent.lParam16 = r.s32();
        stEvent.lParam20 = r.s32();
        stEvent.lStopOnKill = r.s32();
        stEvent.lFollow = r.s32();
    }
    for (uint32_t i = 0; i < p_stBank->ulResourceCount; ++i) {
        const uint8_t* p_ucRecord = p_stBank->p_ucMain + stLayout.ulResourceOffset + i * C_ulSndResRecordSize;
        tdstSndResource& stResource = p_stBank->a_stResources[i];
        stResource = {};
        // The raw description is kept whole, as the checks and the drivers read it by byte offset.
        // The type is also copied out, so fn_bResolveBank can zero it without touching the
        // description.
        std::memcpy(stResource.a_ucDescription, p_ucRecord, C_ulSndResDescriptionSize);
        stResource.ulType = fn_ulGetU32(p_ucRecord, 4);
    }
}

// An empty range succeeds without touching the file. Otherwise the seek must land exactly on the
// offset and the read must give every byte; a short read counts as failure.
bool fn_bReadExactly(HANDLE hFile, uint32_t ulOffset, uint32_t ulCount, uint8_t* p_ucTo)
{
    if (ulCount == 0) return true;
    if (SND_fn_dwSeekFileSnd(hFile, static_cast<int32_t>(ulOffset), FILE_BEGIN) != ulOffset) return false;
    return SND_fn_dwReadFileSnd(hFile, ulCount, p_ucTo) == ulCount;
}

// State 4 -> 2. False (with its error shown) when the bank cannot be read.
bool fn_bReadBank(tdstSndBank* p_stBank)
{
    // Set before anything has been read, so on failure the bank is left half filled in this state.
    // Both callers then unload it at once.
    p_stBank->ulState = E_ulSndBankRead;
    char szPath[C_iSndPathLength];
    SND_fn_vResolveFileName(p_stBank->szFileName, szPath);
    HANDLE hFile = SND_fn_hOpenFileReadSnd(szPath);
    if (hFile == INVALID_HANDLE_VALUE) {
        SND_fn_vDisplayError(E_uwSndCannotOpenFile, szPath);
        return false;
    }
    uint32_t ulFileSize = SND_fn_dwFileSndLength(hFile);
    uint8_t a_ucHeader[C_ulHeaderSize];
    uint32_t ulHeaderRead = SND_fn_dwReadFileSnd(hFile, C_ulHeaderSize, a_ucHeader);
    tdstLayout stLayout;
    // 0xFFFFFFFF is the failed length query and is tested first, since as a file size it would let
    // nearly any boundary through. Past this test stLayout is completely filled.
    if (ulFileSize == 0xFFFFFFFFu || !fn_bReadLayout(a_ucHeader, ulHeaderRead, ulFileSize, stLayout)) {
        SND_fn_vCloseFileSnd(hFile);
        SND_fn_vDisplayError(E_uwSndReadFile, szPath);
        return false;
    }
    // Same order as the blocks. A block whose driver lets its data be freed gets its own
    // allocation, released after resolving; the others are placed behind the main part and stay
    // until the bank is unloaded.
    const SndBool a_bCanFree[E_iSndBlockCount] = {SND_fn_bCanFreeDataMPEG(), SND_fn_bCanFreeDataMidi(),
                                                  SND_fn_bCanFreeDataSample(), SND_fn_bCanFreeDataADPCM()};
    // With a main part of 1000 bytes, an MPEG block of 200 that must stay and a sample block of
    // 300 that can be freed, this comes to 1200 and the sample block is allocated apart. The sum
    // cannot exceed the file size, so the cast to 32 bits below loses nothing.
    uint64_t ullMainAlloc = stLayout.ulMainSize;
    for (int i = 0; i < E_iSndBlockCount; ++i)
        if (!a_bCanFree[i]) ullMainAlloc += stLayout.a_ulBlockSize[i];
    p_stBank->ulEventCount = stLayout.ulEventCount;
    p_stBank->ulResourceCount = stLayout.ulResourceCount;
    p_stBank->lEventTableOffset = static_cast<int32_t>(stLayout.ulHeaderSize);
    p_stBank->ulMainSize = stLayout.ulMainSize;
    p_stBank->p_ucMain = static_cast<uint8_t*>(SND_fn_pvMallocSnd(static_cast<uint32_t>(ullMainAlloc)));
    // One spare record keeps the request above zero bytes for a bank without events, since a null
    // result is taken as out of memory. The resource table does the same.
    p_stBank->a_stEvents = static_cast<tdstSndBinEvent*>(
        SND_fn_pvMallocSnd(uint32_t(sizeof(tdstSndBinEvent) * (stLayout.ulEventCount + 1))));
    p_stBank->a_stResources = static_cast<tdstSndResource*>(
        SND_fn_pvMallocSnd(uint32_t(sizeof(tdstSndResource) * (stLayout.ulResourceCount + 1))));
    bool bOk = p_stBank->p_ucMain && p_stBank->a_stEvents && p_stBank->a_stResources;
    if (!bOk) SND_fn_vDisplayError(E_uwSndDataMemory, szPath);
    // Read from offset 0, header included, so offsets from the header index p_ucMain directly.
    bool bRead = bOk && fn_bReadExactly(hFile, 0, stLayout.ulMainSize, p_stBank->p_ucMain);
    uint32_t ulPlace = stLayout.ulMainSize;
    for (int i = 0; bRead && i < E_iSndBlockCount; ++i) {
        uint32_t ulSize = stLayout.a_ulBlockSize[i];
        p_stBank->a_ulBlockSizes[i] = ulSize;
        if (ulSize == 0) continue;
        if (a_bCanFree[i]) {
            p_stBank->a_p_ucBlocks[i] = static_cast<uint8_t*>(SND_fn_pvMallocSnd(ulSize));
            p_stBank->a_bOwnBlock[i] = p_stBank->a_p_ucBlocks[i] != nullptr;
            if (!p_stBank->a_p_ucBlocks[i]) {
                SND_fn_vDisplayError(E_uwSndDataMemory, szPath);
                // Clearing bOk as well marks the error as already shown; otherwise the read error
                // would be shown on top of it after the file is closed.
                bOk = bRead = false;
                break;
            }
        } else {
            p_stBank->a_p_ucBlocks[i] = p_stBank->p_ucMain + ulPlace;
            ulPlace += ulSize;
        }
        bRead = fn_bReadExactly(hFile, stLayout.a_ulBlockStart[i], ulSize, p_stBank->a_p_ucBlocks[i]);
    }
    SND_fn_vCloseFileSnd(hFile);
    if (!bRead) {
        if (bOk) SND_fn_vDisplayError(E_uwSndReadFile, szPath);
        return false;
    }
    // Cannot wrap: fn_bReadLayout has checked that this end is not past the main part. What
    // remains of the main part after the resource table is the composite area.
    uint32_t ulResourcesEnd = stLayout.ulResourceOffset + stLayout.ulResourceCount * C_ulSndResRecordSize;
    p_stBank->p_ucComposite = p_stBank->p_ucMain + ulResourcesEnd;
    p_stBank->ulCompositeSize = stLayout.ulMainSize - ulResourcesEnd;
    fn_vParseTables(p_stBank, stLayout);
    // Runs after the reading because the checks need the composite size and the block sizes. The
    // first bad resource refuses the whole bank, before any driver sees its data.
    for (uint32_t i = 0; i < p_stBank->ulResourceCount; ++i) {
        if (!fn_bCheckResource(p_stBank, p_stBank->a_stResources[i])) {
            char szDetail[C_iSndPathLength + 32];
            std::snprintf(szDetail, sizeof szDetail, "%u in %s", i, szPath);
            SND_fn_vDisplayError(E_uwSndInvalidStaticParams, szDetail);
            return false;
        }
    }
    return true;
}

bool fn_bIsEventKind(int32_t lKind) { return lKind >= 1 && lKind <= 11; }

// State 2 -> 1. False when a resource of an unknown type was refused.
bool fn_bResolveBank(tdstSndBank* p_stBank)
{
    bool bResult = true;
    // An unknown event kind is only reported; the event stays in the table and does not make the
    // bank fail.
    for (uint32_t i = 0; i < p_stBank->ulEventCount; ++i)
        if (!fn_bIsEventKind(p_stBank->a_stEvents[i].lKind)) SND_fn_vDisplayError(E_uwSndInvalidEventType, nullptr);
    for (uint32_t i = 0; i < p_stBank->ulResourceCount; ++i) {
        tdstSndResource& stResource = p_stBank->a_stResources[i];
        const uint8_t* p_ucDesc = stResource.a_ucDescription;
        const uint8_t* p_ucBlock = nullptr;
        uint32_t ulBlockSize = 0;
        switch (stResource.ulType) {
        case 1:
            if (fn_ulGetU32(p_ucDesc, 44) != 0) break; // streamed from disk
            switch (fn_ulGetU32(p_ucDesc, 68)) {
            case 1: p_ucBlock = p_stBank->a_p_ucBlocks[E_iSndBlockSample]; ulBlockSize = p_stBank->a_ulBlockSizes[E_iSndBlockSample]; break;
            case 2: p_ucBlock = p_stBank->a_p_ucBlocks[E_iSndBlockMpeg]; ulBlockSize = p_stBank->a_ulBlockSizes[E_iSndBlockMpeg]; break;
            case 4: p_ucBlock = p_stBank->a_p_ucBlocks[E_iSndBlockAdpcm]; ulBlockSize = p_stBank->a_ulBlockSizes[E_iSndBlockAdpcm]; break;
            default: SND_fn_vDisplayError(E_uwSndInvalidStaticParams, nullptr); break;
            }
            break;
        case 2:
            p_ucBlock = p_stBank->a_p_ucBlocks[E_iSndBlockMidi];
            ulBlockSize = p_stBank->a_ulBlockSizes[E_iSndBlockMidi];
            break;
        case 3: case 4: case 5: case 6: case 8: case 9: case 10:
            p_ucBlock = p_stBank->p_ucComposite;
            ulBlockSize = p_stBank->ulCompositeSize;
            break;
        default:
            SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
            // Type 0 marks the refused resource, which is never passed to SND_fn_bLoadResource.
            // The rest of the bank is still resolved and the bank still becomes ready; the caller
            // decides what a false answer means.
            stResource.ulType = 0;
            bResult = false;
            continue;
        }
        stResource.p_ucData = p_ucBlock;
        stResource.ulDataSize = ulBlockSize;
        SND_fn_bLoadResource(p_ucDesc, &stResource, p_ucBlock);
        // The blocks are freed after this loop, so a pointer kept here would dangle. Types above 3
        // keep theirs, because the composite area is part of p_ucMain and lives as long as the
        // bank.
        if (stResource.ulType <= 3) { // the drivers have taken their data
            stResource.p_ucData = nullptr;
            stResource.ulDataSize = 0;
        }
    }
    fn_vFreeBlocks(p_stBank);
    p_stBank->ulState = E_ulSndBankReady;
    return bResult;
}

// A bank waiting to be unloaded still counts, so its events and resources can be found until
// SND_fn_bEndLoadBanks frees it. The p_ucMain test keeps out a bank marked before it was ever
// read.
bool fn_bIsLoaded(const tdstSndBank* p_stBank)
{
    return p_stBank && p_stBank->p_ucMain &&
           (p_stBank->ulState == E_ulSndBankReady || p_stBank->ulState == E_ulSndBankRead ||
            p_stBank->ulState == E_ulSndBankToUnload);
}

// The loaded bank an identifier names, and the index inside it.
tdstSndBank* fn_pFindLoadedBank(int32_t lId, uint32_t& ulIndex)
{
    // The bank number is in the upper 16 bits and the index in the lower 16: 0x00030005 is entry 5
    // of bank 3. The index is not checked here, as events and resources have different counts;
    // callers compare it themselves.
    ulIndex = static_cast<uint32_t>(lId) & 0xFFFF;
    if (lId == -1) return nullptr;
    tdstSndBank* p_stBank = fn_pFindBank(static_cast<int32_t>(static_cast<uint32_t>(lId) >> 16));
    return fn_bIsLoaded(p_stBank) ? p_stBank : nullptr;
}

} // namespace

void SND_fn_vInitBankSnd(int32_t)
{
    SND_fn_vDesInitBankSnd(); // a second start-up must not lose the banks it finds
}

void SND_fn_vDesInitBankSnd()
{
    // Held for the whole loop. Each unload moves g_p_stFirstBank on to the next bank, which is
    // what ends it.
    SND_tdstBankLock stLock("sndbank", __LINE__);
    while (g_p_stFirstBank) fn_vUnloadBank(g_p_stFirstBank);
}

int32_t SND_fn_iGetNumberOfBanks() { return g_lBankCount; }

// Answers 0 for a bank not in the list and also for one listed but not read yet, as the count is
// only set from the file.
int32_t SND_fn_iGetNumberOfEventInBank(int32_t lBank)
{
    tdstSndBank* p_stBank = fn_pFindBank(lBank);
    return p_stBank ? static_cast<int32_t>(p_stBank->ulEventCount) : 0;
}

const tdstSndBank* SND_fn_pGetBank(int32_t lBank) { return fn_pFindBank(lBank); }

// The result points into the bank's own table, so it must not be kept past the unloading of that
// bank.
tdstSndBinEvent* SND_fn_pGetBinEvent(int32_t lId)
{
    uint32_t ulIndex;
    tdstSndBank* p_stBank = fn_pFindLoadedBank(lId, ulIndex);
    return p_stBank && ulIndex < p_stBank->ulEventCount ? &p_stBank->a_stEvents[ulIndex] : nullptr;
}

tdstSndResource* SND_fn_pGetBinRes(int32_t lId)
{
    uint32_t ulIndex;
    tdstSndBank* p_stBank = fn_pFindLoadedBank(lId, ulIndex);
    return p_stBank && ulIndex < p_stBank->ulResourceCount ? &p_stBank->a_stResources[ulIndex] : nullptr;
}

SndBool SND_fn_bStartLoadBanks() { return SND_fn_bStartLoadBanks2(-1); }

// Opens a loading pass: call this, then SND_fn_bInitBank2 for each bank wanted, then
// SND_fn_bEndLoadBanks. Here the group only lets go of its banks; nothing is freed yet, so a bank
// asked for again need not be read a second time.
SndBool SND_fn_bStartLoadBanks2(int32_t lGroup)
{
    SND_tdstBankLock stLock("sndbank", __LINE__);
    for (tdstSndBank* p = g_p_stFirstBank; p; p = p->p_stNext) {
        // A bank held by groups 1 and 2 has mask 0x6; a pass for group 1 leaves 0x4 and the bank
        // stays. Only a mask of 0 marks it for unloading.
        p->ulGroupMask &= ~fn_ulGroupBits(lGroup);
        if (p->ulGroupMask == 0) p->ulState = E_ulSndBankToUnload;
    }
    return 1;
}

SndBool SND_fn_bInitBank(int32_t lBank) { return SND_fn_bInitBank2(lBank, -1); }

SndBool SND_fn_bInitBank2(int32_t lBank, int32_t lGroup)
{
    SND_tdstBankLock stLock("sndbank", __LINE__);
    tdstSndBank* p_stBank = fn_pFindBank(lBank);
    if (!p_stBank) {
        p_stBank = fn_pAppendBank(lBank, fn_ulGroupBits(lGroup));
        if (!p_stBank) return 0;
    } else {
        p_stBank->ulGroupMask |= fn_ulGroupBits(lGroup);
    }
    // Only records what the end of the pass has to do: a new bank is queued for reading, and one
    // marked for unloading is simply kept.
    if (p_stBank->ulState == E_ulSndBankNew) p_stBank->ulState = E_ulSndBankToLoad;
    else if (p_stBank->ulState == E_ulSndBankToUnload) p_stBank->ulState = E_ulSndBankReady;
    return 1;
}

SndBool SND_fn_bEndLoadBanks()
{
    SND_tdstBankLock stLock("sndbank", __LINE__);
    for (tdstSndBank* p = g_p_stFirstBank; p;) {
        // Taken before the bank is handled, since either branch may free p.
        tdstSndBank* p_stNext = p->p_stNext;
        if (p->ulState == E_ulSndBankToLoad) {
            if (!fn_bReadBank(p)) fn_vUnloadBank(p);
        } else if (p->ulState == E_ulSndBankToUnload) {
            fn_vUnloadBank(p);
        }
        p = p_stNext;
    }
    // Resolving starts only when every queued bank has been read and the unwanted ones are gone.
    // The result is not used: a bank with a refused resource stays in the list, and the pass
    // answers 1 even when a bank could not be read.
    for (tdstSndBank* p = g_p_stFirstBank; p; p = p->p_stNext)
        if (p->ulState == E_ulSndBankRead) fn_bResolveBank(p);
    return 1;
}

// Loads at once, outside any pass. A bank it adds belongs to all groups, so a later pass for a
// single group does not drop it, while a pass for -1 does.
SndBool SND_fn_bLoadBinaryBank(int32_t lBank)
{
    SND_tdstBankLock stLock("sndbank", __LINE__);
    tdstSndBank* p_stBank = fn_pFindBank(lBank);
    if (!p_stBank) p_stBank = fn_pAppendBank(lBank, 0xFFFFFFFFu);
    if (!p_stBank) return 0;
    if (p_stBank->ulState == E_ulSndBankReady) return 1;
    if (fn_bReadBank(p_stBank) && fn_bResolveBank(p_stBank)) return 1;
    // Stricter than a pass: one resource of unknown type is enough to drop the whole bank, and its
    // list entry goes too.
    fn_vUnloadBank(p_stBank);
    return 0;
}

// Frees the bank at once, whatever groups still hold it; 0 means there was no such bank.
SndBool SND_fn_bUnLoadBinaryBank(int32_t lBank)
{
    SND_tdstBankLock stLock("sndbank", __LINE__);
    tdstSndBank* p_stBank = fn_pFindBank(lBank);
    if (!p_stBank) return 0;
    fn_vUnloadBank(p_stBank);
    return 1;
}

// The reverse of SND_fn_pGetBinEvent: finds the bank whose event table contains the pointer and
// packs bank and index, so event 5 of bank 3 gives 0x00030005. A pointer outside every loaded
// table gives -1.
int32_t SND_fn_lGetEventIdentifier(const tdstSndBinEvent* p_stEvent)
{
    for (tdstSndBank* p = g_p_stFirstBank; p; p = p->p_stNext) {
        if (!fn_bIsLoaded(p) || p->ulEventCount == 0) continue;
        if (p_stEvent >= p->a_stEvents && p_stEvent < p->a_stEvents + p->ulEventCount)
            return static_cast<int32_t>((static_cast<uint32_t>(p->lBank) << 16) |
                                        static_cast<uint32_t>(p_stEvent - p->a_stEvents));
    }
    return -1;
}

void SND_fn_vSetEventRemapTable(const uint8_t* p_ucTable) { g_p_ucRemapTable = p_ucTable; }
const uint8_t* SND_fn_pGetEventRemapTable() { return g_p_ucRemapTable; }
void SND_fn_vSetEventRemapCount(int32_t lCount) { g_lRemapCount = lCount; }
int32_t SND_fn_lGetEventRemapCount() { return g_lRemapCount; }

// The table starts with 12-byte entries: bank number, number of pairs, and the offset of the pairs
// counted from the entry itself. Each pair is 8 bytes, an event number and the identifier to use
// instead.
int32_t SND_fn_lRemapEvent(int32_t lId)
{
    if (!g_p_ucRemapTable) return -1;
    uint32_t ulBank = static_cast<uint32_t>(lId) >> 16;
    for (int32_t i = 0; i < g_lRemapCount; ++i) {
        const uint8_t* p_ucEntry = g_p_ucRemapTable + 12 * i;
        if (fn_ulGetU32(p_ucEntry, 0) != ulBank) continue;
        const uint8_t* p_ucPairs = p_ucEntry + fn_ulGetU32(p_ucEntry, 8);
        uint32_t ulPairs = fn_ulGetU32(p_ucEntry, 4);
        // Only the low 8 bits of the identifier are compared: 0x00020107 looks in the entry of
        // bank 2 for event 7.
        for (uint32_t j = 0; j < ulPairs; ++j)
            if (fn_ulGetU32(p_ucPairs, 8 * j) == (static_cast<uint32_t>(lId) & 0xFF))
                return fn_lGetS32(p_ucPairs, 8 * j + 4);
        // The first entry for the bank settles it; a later entry with the same bank number is
        // never looked at.
        return -1;
    }
    return -1;
}

// An event without a remapping becomes -1, which fn_pFindLoadedBank refuses, so the answer is null
// and not the original event.
tdstSndBinEvent* SND_fn_pGetRemappedBinEvent(int32_t lId) { return SND_fn_pGetBinEvent(SND_fn_lRemapEvent(lId)); }
