// gamebase/menudll/gamememory.cpp — the game's memory on the menu engine's
// memory manager.
#include "gamememory.h"
#include "menudll_internal.h"
#include "sndfile.h"
#include "menudll.h"
#include "win32_kernel.h"

#include <cstring>
#include <initializer_list>

// Puts the game's allocations on the menu engine's memory manager under one module name and one
// channel. fn_vInitMemoryManager comes first, as it registers the module and obtains the channel
// that the mode, allocation and free calls pass on. The mode chosen for that channel decides which
// block, or the general heap, serves fn_p_vAlloc. Errors the manager raises are moved to the
// game's module by a check after the call.
uint8_t g_ucQ7rChannel = 0;

namespace {

constexpr const char* k_szGameModule = "Q7r";
constexpr uint32_t k_ulDefaultBlockScale = 2;

uint32_t s_ulBlockScale = k_ulDefaultBlockScale;
uint8_t s_ucRendererSavedMode = k_ucGameMemoryHeap; // shared by the two renderer callbacks

} // namespace

uint64_t fn_ulGameMemoryBlockSize(uint8_t ucBlock)
{
    uint64_t ulSize = 0;
    switch (ucBlock) {
    case k_ucGameMemoryStartup: ulSize = 1458192; break;
    case k_ucGameMemoryRace: ulSize = 2097168; break;
    case k_ucGameMemoryMenu: ulSize = 5242896; break;
    default: return 0;
    }
    // The menu block at the default scale comes to 5242896 * 2 = 10485792 bytes; the product is
    // 64-bit, so a big scale does not wrap here.
    return ulSize * s_ulBlockScale;
}

void fn_vSetGameMemoryBlockScale(uint32_t ulScale)
{
    // Zero restores the default. The scale is read when a block is created, so a change does not
    // resize blocks that exist.
    s_ulBlockScale = ulScale ? ulScale : k_ulDefaultBlockScale;
}

bool fn_bCheckGameMemoryError(uint16_t uwCode)
{
    if (!Erm_fn_uwCheckErrorForModule("Mmg", 0))
        return false;
    // Cleared before it is recorded anew, so the check after the next memory call does not report
    // this error again.
    Erm_fn_vClearLastErrorForModule(0);
    Erm_fn_vUpdateLastErrorForModule(k_szGameModule, 0, uwCode, -1, 255, 255, nullptr);
    return true;
}

void fn_vInitMemoryManager(HWND hWindow)
{
    Erm_fn_vSetParentWindow(hWindow);
    Mmg_fn_vFirstInitMmgModule(10);
    Erm_fn_vInitErrMsgForModule("Mmg");
    Erm_fn_vInitErrMsgForModule("Mrc");
    Mmg_fn_vInitMmgForModule("Mrc");
    Erm_fn_vInitErrMsgForModule(k_szGameModule);
    Mmg_fn_vInitMmgForModule(k_szGameModule);
    // The channel is taken for the calling thread and has to be stored before any mode or
    // allocation call uses it.
    g_ucQ7rChannel = Mmg_fn_ucGiveChannelId(GetCurrentThreadId(), 1);
    fn_vInitGameMemoryBlock(k_ucGameMemoryStartup, 0);
    TMR_fn_wInitLibrary();
    // The sound drivers live beside the menu engine.
    SND_fn_vSetSoftDirectory("kvx\\dll");
}

void fn_vInitGameMemoryBlock(uint8_t ucBlock, uint32_t ulExtra)
{
    uint64_t ulSize = fn_ulGameMemoryBlockSize(ucBlock);
    if (!ulSize || Mmg_fn_bBlockIsInUseForModule(k_szGameModule, ucBlock))
        return;
    ulSize += ulExtra;
    // The manager takes a 32-bit size, so a larger sum is capped; a plain cast would keep only the
    // low bits and make a far smaller block.
    if (ulSize > UINT32_MAX)
        ulSize = UINT32_MAX;
    Mmg_fn_vInitBlockForModule(k_szGameModule, ucBlock, static_cast<uint32_t>(ulSize));
    fn_bCheckGameMemoryError(GAME_MEMORY_ERROR_BLOCK_CREATE);
}

void fn_vSetGameMemoryMode()
{
    Mmg_fn_vSetModeForModule(k_szGameModule, k_ucGameMemoryStartup, g_ucQ7rChannel);
}

uint8_t fn_ucGetGameMemoryMode()
{
    return Mmg_fn_ucGetModeForModule(k_szGameModule, g_ucQ7rChannel);
}

void fn_vSelectGameMemoryMode(uint8_t ucMode)
{
    Mmg_fn_vSetModeForModule(k_szGameModule, ucMode, g_ucQ7rChannel);
}

void fn_vFreeGameMemoryBlock(uint8_t ucBlock)
{
    Mmg_fn_vFreeBlockForModule(k_szGameModule, ucBlock);
    fn_bCheckGameMemoryError(GAME_MEMORY_ERROR_BLOCK_FREE);
}

void fn_vDeleteGameMemoryBlock(uint8_t ucBlock)
{
    Mmg_fn_vDeleteBlockForModule(k_szGameModule, ucBlock);
    fn_bCheckGameMemoryError(GAME_MEMORY_ERROR_BLOCK_DELETE);
}

void fn_vStopMemoryManager()
{
    // Blocks are deleted while the manager still runs, and only those in use, so an uncreated
    // block raises no error.
    for (uint8_t ucBlock : {k_ucGameMemoryStartup, k_ucGameMemoryRace, k_ucGameMemoryMenu})
        if (Mmg_fn_bBlockIsInUseForModule(k_szGameModule, ucBlock))
            fn_vDeleteGameMemoryBlock(ucBlock);
    Mmg_fn_vStopMmgModule();
}

void* fn_p_vAlloc(uint32_t ulSize)
{
    // Returning before the manager is called means a zero size records no error, unlike exhausted
    // memory.
    if (ulSize == 0)
        return nullptr;
    void* p_vBlock = fn_p_vGenAlloc(ulSize, g_ucQ7rChannel);
    fn_bCheckGameMemoryError(GAME_MEMORY_ERROR_ALLOC);
    if (p_vBlock)
        std::memset(p_vBlock, 0, ulSize);
    return p_vBlock;
}

void* fn_p_vRendererAlloc(uint32_t ulSize)
{
    // The mode is saved, switched to the heap for one allocation and put back, so textures stay
    // out of the race and menu blocks, which can be emptied as a whole.
    s_ucRendererSavedMode = Mmg_fn_ucGetModeForModule(k_szGameModule, g_ucQ7rChannel);
    Mmg_fn_vSetModeForModule(k_szGameModule, k_ucGameMemoryHeap, g_ucQ7rChannel);
    void* p_vBlock = fn_p_vAlloc(ulSize);
    Mmg_fn_vSetModeForModule(k_szGameModule, s_ucRendererSavedMode, g_ucQ7rChannel);
    return p_vBlock;
}

void fn_vRendererFree(void* p_vBlock)
{
    s_ucRendererSavedMode = Mmg_fn_ucGetModeForModule(k_szGameModule, g_ucQ7rChannel);
    Mmg_fn_vSetModeForModule(k_szGameModule, k_ucGameMemoryHeap, g_ucQ7rChannel);
    if (p_vBlock) {
        fn_vGenFree(p_vBlock, g_ucQ7rChannel);
        fn_bCheckGameMemoryError(GAME_MEMORY_ERROR_FREE);
    }
    Mmg_fn_vSetModeForModule(k_szGameModule, s_ucRendererSavedMode, g_ucQ7rChannel);
}

void fn_vClearGameMemory()
{
    // Only this file's variables go back to their start values; deleting the blocks is the work of
    // fn_vStopMemoryManager, which needs nothing from the channel.
    g_ucQ7rChannel = 0;
    s_ulBlockScale = k_ulDefaultBlockScale;
    s_ucRendererSavedMode = k_ucGameMemoryHeap;
}
