// platform/menu/mmg.cpp — the memory manager. Every allocation is its own
// heap allocation (so memory checkers see each one); a block is a budget of
// bytes that its allocations draw from, released whole by a block free.
#include "mmg.h"
#include "erm.h"
#include "menulib.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint64_t k_ulGranule = 16; // what one allocation costs at least

// Holds no memory, only the account. ulUsed is the sum of the rounded costs of the live
// allocations charged to the block and stays at or below ulCapacity.
struct tdstMmgBlock {
    bool bInUse = false;
    uint64_t ulCapacity = 0;
    uint64_t ulUsed = 0;
};

struct tdstMmgModule {
    std::string szName;
    tdstMmgBlock a_stBlocks[255];
};

// A channel's number is its index in s_a_stChannels; thread id and flag together identify it.
struct tdstMmgChannel {
    uint32_t ulThreadId;
    uint8_t ucFlag;
    int lModule; // the module the channel allocates for; -1 none yet
};

// Remembers where an allocation was charged, so a free or resize settles with the right block even
// if the channel's mode has changed since.
struct tdstMmgAllocation {
    int lModule;
    uint8_t ucBlock; // k_ucMmgHeapMode for the general heap
    uint64_t ulCost;
};

// Guards all the records below. It is not recursive: the helpers in the unnamed namespace expect
// it to be held, except fn_vEmptyBlock, which takes it, and an exported function must not call
// another one while holding it.
std::mutex s_stLock;
bool s_bStarted = false;
int s_lMaxModules = 0;
std::vector<tdstMmgModule> s_a_stModules;
std::vector<tdstMmgChannel> s_a_stChannels;
std::map<std::pair<int, uint8_t>, uint8_t> s_mModes; // (module, channel) -> mode
std::unordered_map<void*, tdstMmgAllocation> s_mAllocations;

// Rounds up to whole granules: 1 and 16 cost 16, 17 costs 32. Done in 64 bits, so sizes near the
// 32-bit limit do not wrap to a small cost.
uint64_t fn_ulCost(uint64_t ulSize)
{
    return (ulSize + k_ulGranule - 1) / k_ulGranule * k_ulGranule;
}

void fn_vFail(eMmgError eError)
{
    fn_vErmRecord("Mmg", eError);
}

// Gives -1 for a null or unknown name without recording an error; fn_lModuleOrFail is the variant
// that records one.
int fn_lFindModule(const char* szModule)
{
    if (!szModule)
        return -1;
    for (size_t i = 0; i < s_a_stModules.size(); ++i)
        if (s_a_stModules[i].szName == szModule)
            return static_cast<int>(i);
    return -1;
}

int fn_lModuleOrFail(const char* szModule)
{
    int lModule = fn_lFindModule(szModule);
    if (lModule < 0)
        fn_vFail(MMG_ERROR_UNKNOWN_MODULE);
    return lModule;
}

tdstMmgChannel* fn_p_stChannel(uint8_t ucChannel)
{
    return ucChannel < s_a_stChannels.size() ? &s_a_stChannels[ucChannel] : nullptr;
}

// Naming a module with a channel makes it the module that channel
// allocates for.
void fn_vSetModeLocked(const char* szModule, uint8_t ucMode, uint8_t ucChannel)
{
    int lModule = fn_lModuleOrFail(szModule);
    // Module and channel are both checked before anything is written, so a failed call changes
    // nothing.
    if (lModule < 0)
        return;
    tdstMmgChannel* p_stChannel = fn_p_stChannel(ucChannel);
    if (!p_stChannel) {
        fn_vFail(MMG_ERROR_UNKNOWN_CHANNEL);
        return;
    }
    p_stChannel->lModule = lModule;
    s_mModes[{lModule, ucChannel}] = ucMode;
}

// A pair of module and channel that was never given a mode uses the general heap.
uint8_t fn_ucModeLocked(int lModule, uint8_t ucChannel)
{
    auto it = s_mModes.find({lModule, ucChannel});
    return it == s_mModes.end() ? k_ucMmgHeapMode : it->second;
}

// Gives back every allocation of one block (or of a whole module when
// ucBlock is -1).
void fn_vReleaseAllocations(int lModule, int lBlock)
{
    for (auto it = s_mAllocations.begin(); it != s_mAllocations.end();) {
        if (it->second.lModule == lModule && (lBlock < 0 || it->second.ucBlock == lBlock)) {
            std::free(it->first);
            // erase returns the next entry; the old iterator is no longer valid after it.
            it = s_mAllocations.erase(it);
        } else {
            ++it;
        }
    }
}

// Frees every live allocation before the tables go, so all pointers handed out become invalid.
void fn_vStopLocked()
{
    for (auto& stEntry : s_mAllocations)
        std::free(stEntry.first);
    s_mAllocations.clear();
    s_a_stModules.clear();
    s_a_stChannels.clear();
    s_mModes.clear();
    s_bStarted = false;
    s_lMaxModules = 0;
}

// Checks the name and block number for the block functions. The result points into s_a_stModules,
// which may move when a module is added, so it is good only while the lock is held.
tdstMmgBlock* fn_p_stBlockOrFail(const char* szModule, uint8_t ucBlock, int* p_lModule)
{
    int lModule = fn_lModuleOrFail(szModule);
    if (lModule < 0)
        return nullptr;
    if (ucBlock == k_ucMmgHeapMode) {
        fn_vFail(MMG_ERROR_BAD_ARGUMENT);
        return nullptr;
    }
    if (p_lModule)
        *p_lModule = lModule;
    return &s_a_stModules[lModule].a_stBlocks[ucBlock];
}

} // namespace

void fn_vMmgReset()
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    fn_vStopLocked();
}

// Drops everything from an earlier start first, then sets how many modules may be registered.
void Mmg_fn_vFirstInitMmgModule(uint8_t ucNbModules)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    fn_vStopLocked();
    s_bStarted = true;
    s_lMaxModules = ucNbModules;
}

void Mmg_fn_vStopMmgModule()
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    fn_vStopLocked();
}

void Mmg_fn_vInitMmgForModule(const char* szModule)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    if (!szModule || !*szModule) {
        fn_vFail(MMG_ERROR_BAD_ARGUMENT);
        return;
    }
    // Registering a known module again is no error and keeps its blocks.
    if (fn_lFindModule(szModule) >= 0)
        return;
    // After a start with 2 modules, a third new name fails here with the same error as a call
    // before the start.
    if (!s_bStarted || static_cast<int>(s_a_stModules.size()) >= s_lMaxModules) {
        fn_vFail(MMG_ERROR_NOT_STARTED);
        return;
    }
    s_a_stModules.push_back(tdstMmgModule{szModule, {}});
}

// Asking again with the same thread and flag gives the same channel number, with no second entry.
uint8_t Mmg_fn_ucGiveChannelId(uint32_t ulThreadId, uint8_t ucFlag)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    for (size_t i = 0; i < s_a_stChannels.size(); ++i)
        if (s_a_stChannels[i].ulThreadId == ulThreadId && s_a_stChannels[i].ucFlag == ucFlag)
            return static_cast<uint8_t>(i);
    if (!s_bStarted || s_a_stChannels.size() >= k_ucMmgHeapMode) {
        fn_vFail(MMG_ERROR_NOT_STARTED);
        return 0;
    }
    // A new channel allocates for the module initialised last.
    int lModule = static_cast<int>(s_a_stModules.size()) - 1;
    // With no module registered yet lModule is -1, and fn_p_vGenAlloc refuses the channel until a
    // mode call names a module for it.
    s_a_stChannels.push_back(tdstMmgChannel{ulThreadId, ucFlag, lModule});
    return static_cast<uint8_t>(s_a_stChannels.size() - 1);
}

void Mmg_fn_vSetModeForModule(const char* szModule, uint8_t ucMode, uint8_t ucChannel)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    fn_vSetModeLocked(szModule, ucMode, ucChannel);
}

// Takes the channel before the mode, the other way round from Mmg_fn_vSetModeForModule. Both are
// uint8_t, so the compiler does not notice a swap.
void Mmg_fn_vSetModeAlloc4ChForModule(const char* szModule, uint8_t ucChannel, uint8_t ucMode)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    fn_vSetModeLocked(szModule, ucMode, ucChannel);
}

uint8_t Mmg_fn_ucGetModeForModule(const char* szModule, uint8_t ucChannel)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    int lModule = fn_lModuleOrFail(szModule);
    return lModule < 0 ? k_ucMmgHeapMode : fn_ucModeLocked(lModule, ucChannel);
}

void Mmg_fn_vInitBlockForModule(const char* szModule, uint8_t ucBlock, uint32_t ulSize)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    tdstMmgBlock* p_stBlock = fn_p_stBlockOrFail(szModule, ucBlock, nullptr);
    if (!p_stBlock)
        return;
    // A block keeps its size while in use. Freeing it leaves it in use, so it has to be deleted
    // before it can be given another size.
    if (p_stBlock->bInUse) {
        fn_vFail(MMG_ERROR_BLOCK_IN_USE);
        return;
    }
    if (ulSize == 0) {
        fn_vFail(MMG_ERROR_BAD_ARGUMENT);
        return;
    }
    *p_stBlock = tdstMmgBlock{true, ulSize, 0};
}

namespace {

// Gives back everything allocated in a block; deleting also forgets the
// block itself, freeing keeps it for reuse.
void fn_vEmptyBlock(const char* szModule, uint8_t ucBlock, bool bDelete)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    int lModule = -1;
    tdstMmgBlock* p_stBlock = fn_p_stBlockOrFail(szModule, ucBlock, &lModule);
    if (!p_stBlock)
        return;
    if (!p_stBlock->bInUse) {
        fn_vFail(MMG_ERROR_NO_BLOCK);
        return;
    }
    // Every pointer taken from the block is invalid from here on. After a free, new allocations
    // can draw on the full capacity again; after a delete they fail until the block is set up
    // anew.
    fn_vReleaseAllocations(lModule, ucBlock);
    if (bDelete)
        *p_stBlock = tdstMmgBlock{};
    else
        p_stBlock->ulUsed = 0;
}

} // namespace

void Mmg_fn_vFreeBlockForModule(const char* szModule, uint8_t ucBlock)
{
    fn_vEmptyBlock(szModule, ucBlock, false);
}

void Mmg_fn_vDeleteBlockForModule(const char* szModule, uint8_t ucBlock)
{
    fn_vEmptyBlock(szModule, ucBlock, true);
}

// Only a question, so an unknown module gives 0 and no error is recorded.
int32_t Mmg_fn_bBlockIsInUseForModule(const char* szModule, uint8_t ucBlock)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    int lModule = fn_lFindModule(szModule);
    if (lModule < 0 || ucBlock == k_ucMmgHeapMode)
        return 0;
    return s_a_stModules[lModule].a_stBlocks[ucBlock].bInUse ? 1 : 0;
}

// The channel decides the module, and module and channel decide the mode: either the general heap
// or the number of the block to charge.
void* fn_p_vGenAlloc(uint32_t ulSize, uint8_t ucChannel)
{
    std::lock_guard<std::mutex> stGuard(s_stLock);
    tdstMmgChannel* p_stChannel = fn_p_stChannel(ucChannel);
    if (!p_stChannel || p_stChannel->lModule < 0) {
        fn_vFail(MMG_ERROR_UNKNOWN_CHANNEL);
        return nullptr;
    }
    if (ulSize == 0)
        return nullptr;
    int lModule = p_stChannel->lModule;
    uint8_t ucMode = fn_ucModeLocked(lModule, ucChannel);
    uint64_t ulCost = fn_ulCost(ulSize);
    tdstMmgBlock* p_stBlock = nullptr;
    if (ucMode != k_ucMmgHeapMode) {
        p_stBlock = &s_a_stModules[lModule].a_stBlocks[ucMode];
        if (!p_stBlock->bInUse) {
            fn_vFail(MMG_ERROR_NO_BLOCK);
            return nullptr;
        }
        // With 48 of 64 bytes used, a request for 20 costs 32 and fails, as 80 is over 64; a
        // request for 16 fits exactly.
        if (p_stBlock->ulUsed + ulCost > p_stBlock->ulCapacity) {
            fn_vFail(MMG_ERROR_BLOCK_FULL);
            return nullptr;
        }
    }
    void* p_vBlock = std::malloc(ulSize);
    if (!p_vBlock) {
        fn_vFail(MMG_ERROR_NO_MEMORY);
        return nullptr;
    }
    // Charged only once malloc has succeeded, so a failed allocation costs the block nothing.
    if (p_stBlock)
        p_stBlock->ulUsed += ulCost;
    s_mAllocations[p_vBlock] = tdstMmgAllocation{lModule, ucMode, ulCost};
    return p_vBlock;
}

// The channel is not used; the allocation's own record says which block gets its cost back.
void fn_vGenFree(void* p_vBlock, uint8_t)
{
    if (!p_vBlock)
        return;
    std::lock_guard<std::mutex> stGuard(s_stLock);
    auto it = s_mAllocations.find(p_vBlock);
    if (it == s_mAllocations.end()) {
        fn_vFail(MMG_ERROR_UNKNOWN_ADDRESS); // not ours, or freed already: left alone
        return;
    }
    if (it->second.ucBlock != k_ucMmgHeapMode)
        s_a_stModules[it->second.lModule].a_stBlocks[it->second.ucBlock].ulUsed -= it->second.ulCost;
    std::free(p_vBlock);
    s_mAllocations.erase(it);
}

// A resized block stays in the block (or heap) it came from.
void* fn_p_vGenRealloc(void* p_vBlock, uint32_t ulSize, uint8_t ucChannel)
{
    // This case and the one for size 0 are passed on before the lock is taken, because the
    // functions they call take it themselves.
    if (!p_vBlock)
        return fn_p_vGenAlloc(ulSize, ucChannel);
    if (ulSize == 0) {
        fn_vGenFree(p_vBlock, ucChannel);
        return nullptr;
    }
    std::lock_guard<std::mutex> stGuard(s_stLock);
    auto it = s_mAllocations.find(p_vBlock);
    if (it == s_mAllocations.end()) {
        fn_vFail(MMG_ERROR_UNKNOWN_ADDRESS);
        return nullptr;
    }
    tdstMmgAllocation stAllocation = it->second;
    uint64_t ulCost = fn_ulCost(ulSize);
    tdstMmgBlock* p_stBlock = nullptr;
    if (stAllocation.ucBlock != k_ucMmgHeapMode) {
        p_stBlock = &s_a_stModules[stAllocation.lModule].a_stBlocks[stAllocation.ucBlock];
        // The old cost is taken off first. With 64 of 64 used, growing a 32-byte allocation to 40
        // bytes costs 48 and fails at 80, while shrinking always fits. On failure the old
        // allocation stays as it was.
        if (p_stBlock->ulUsed - stAllocation.ulCost + ulCost > p_stBlock->ulCapacity) {
            fn_vFail(MMG_ERROR_BLOCK_FULL);
            return nullptr;
        }
    }
    void* p_vNew = std::realloc(p_vBlock, ulSize);
    // A failed realloc leaves the old memory valid, and its record and the block's account are
    // still untouched here.
    if (!p_vNew) {
        fn_vFail(MMG_ERROR_NO_MEMORY);
        return nullptr;
    }
    if (p_stBlock)
        p_stBlock->ulUsed = p_stBlock->ulUsed - stAllocation.ulCost + ulCost;
    // The record is keyed by address, which realloc may have changed, so it is removed and entered
    // again under the new one.
    s_mAllocations.erase(it);
    stAllocation.ulCost = ulCost;
    s_mAllocations[p_vNew] = stAllocation;
    return p_vNew;
}

// Entries the game binds but never calls.
int8_t Mmg_fn_cCheckAlignmentValidity() { return 1; }
void Mmg_fn_vTestMalloc() {}
intptr_t Mmg_fn_vTestMallocIntegrityAt(intptr_t) { return 0; }
intptr_t Mmg_fn_vPrintUsedStaticMemory(intptr_t, intptr_t, intptr_t) { return 0; }
intptr_t Mmg_fn_vInitBlock(intptr_t, intptr_t) { return 0; }
intptr_t Mmg_fn_vFreeBlock(intptr_t) { return 0; }
intptr_t Mmg_fn_vDeleteBlock(intptr_t) { return 0; }
intptr_t Mmg_fn_vBlockGarbageCollector4Ch(intptr_t, intptr_t, intptr_t) { return 0; }
intptr_t Mmg_fn_vWhereIs(intptr_t, intptr_t, intptr_t) { return 0; }
intptr_t Mmg_fn_p_vGiveTheBeginingAddress(intptr_t) { return 0; }
intptr_t Mmg_fn_vPrintUsedStaticMemoryInModule(intptr_t) { return 0; }
intptr_t Mmg_fn_pstGetBlockInfoForModule(intptr_t) { return 0; }
