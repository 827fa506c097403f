// snd/src/sndbank.h — numbered sound banks ("bnk_%d.BNM"): events and
// resources addressed by (bank << 16) | index, loaded in passes.
#pragma once
#include <cstdint>

#include "sndtypes.h"

enum : uint32_t {
    E_ulSndBankNew = 0,
    E_ulSndBankReady = 1,
    E_ulSndBankRead = 2,
    E_ulSndBankToUnload = 3,
    E_ulSndBankToLoad = 4,
};

enum { E_iSndBlockMpeg, E_iSndBlockMidi, E_iSndBlockSample, E_iSndBlockAdpcm, E_iSndBlockCount };

struct tdstSndBank {
    int32_t lBank;
    uint32_t ulGroupMask;              // one bit per group; all set: every group
    char szFileName[13];
    int32_t lEventTableOffset;
    uint32_t ulState;
    uint8_t* p_ucMain;                 // the file's main part, and the blocks kept with it
    uint32_t ulMainSize;
    // Side tables: the stored records as this build uses them.
    tdstSndBinEvent* a_stEvents;
    uint32_t ulEventCount;
    tdstSndResource* a_stResources;
    uint32_t ulResourceCount;
    const uint8_t* p_ucComposite;      // composite data area, inside the main part
    uint32_t ulCompositeSize;
    uint8_t* a_p_ucBlocks[E_iSndBlockCount];   // while loading only
    uint32_t a_ulBlockSizes[E_iSndBlockCount];
    bool a_bOwnBlock[E_iSndBlockCount];
    tdstSndBank* p_stNext;
    tdstSndBank* p_stPrevious;
};

void SND_fn_vInitBankSnd(int32_t lIgnored);
void SND_fn_vDesInitBankSnd();
int32_t SND_fn_iGetNumberOfBanks();
int32_t SND_fn_iGetNumberOfEventInBank(int32_t lBank);
// Null for -1, a bank not listed or not loaded, or an index past the end.
tdstSndBinEvent* SND_fn_pGetBinEvent(int32_t lId);
tdstSndResource* SND_fn_pGetBinRes(int32_t lId);
// The routines that change the bank list take the engine lock while the
// library runs: a driver thread's sequence step plays from these banks.
SndBool SND_fn_bStartLoadBanks();
SndBool SND_fn_bStartLoadBanks2(int32_t lGroup);
SndBool SND_fn_bInitBank(int32_t lBank);
SndBool SND_fn_bInitBank2(int32_t lBank, int32_t lGroup);
SndBool SND_fn_bEndLoadBanks();
SndBool SND_fn_bLoadBinaryBank(int32_t lBank);
SndBool SND_fn_bUnLoadBinaryBank(int32_t lBank);
int32_t SND_fn_lGetEventIdentifier(const tdstSndBinEvent* p_stEvent);

const tdstSndBank* SND_fn_pGetBank(int32_t lBank); // null when not listed

// Event remap: entries {bank, pair count, offset of the pairs from the entry}
// of 12 bytes, pairs {event index, new identifier} of 8 bytes.
void SND_fn_vSetEventRemapTable(const uint8_t* p_ucTable);
const uint8_t* SND_fn_pGetEventRemapTable();
void SND_fn_vSetEventRemapCount(int32_t lCount);
int32_t SND_fn_lGetEventRemapCount();
int32_t SND_fn_lRemapEvent(int32_t lId);
tdstSndBinEvent* SND_fn_pGetRemappedBinEvent(int32_t lId);
