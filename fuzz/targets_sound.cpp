// fuzz/targets_sound.cpp — the sound library's readers: its options file
// (which drivers, roll-off distances) and the numbered sound banks.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "sndbank.h"
#include "sndfile.h"
#include "sndlib.h"
#include "win32_module.h"

#include <string>

int FuzzSoundIni(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    // The driver folder holds the options file and no driver: every name
    // the file gives fails to load, with its error.
    fn_vFuzzWriteFile("snd\\SND_KVX.INI", p_ucData, ulSize);
    SND_fn_vSetSoftDirectory("snd");
    tdstSndInitParams stParams{};
    SND_fn_iInitSoundLibrary(&stParams);
    SND_fn_vDesInitSoundLibrary();
    return 0;
}

int FuzzSoundBank(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    // The library starts once, as the game starts it, with the staged
    // drivers taking the banks' resources; each input is a bank.
    static const bool s_bStarted = [] {
        // A reference to each driver for the whole run: the start-up frees
        // the one it only probed, and a library unloaded would take the
        // fuzzer's counters of its code with it.
        for (const char* szDriver : {"Nullbvr.dll", "Sdlbvr.dll"})
            LoadLibraryA((std::string(DM_FUZZ_GAME_DIR "/kvx/dll/") + szDriver).c_str());
        SND_fn_vSetSoftDirectory(DM_FUZZ_GAME_DIR "/kvx/dll");
        tdstSndInitParams stParams{};
        SND_fn_iInitSoundLibrary(&stParams);
        SND_fn_vAddDataDirectory("banks\\");
        return true;
    }();
    (void)s_bStarted;
    fn_vFuzzWriteFile("banks\\bnk_1.BNM", p_ucData, ulSize);
    // One pass as a race loads its banks, then a bank loaded on its own.
    SND_fn_bStartLoadBanks();
    SND_fn_bInitBank(1);
    SND_fn_bEndLoadBanks();
    for (int32_t i = 0; i < SND_fn_iGetNumberOfEventInBank(1) && i < 64; ++i) {
        SND_fn_pGetBinEvent((1 << 16) | i);
        SND_fn_pGetBinRes((1 << 16) | i);
    }
    SND_fn_bUnLoadBinaryBank(1);
    SND_fn_bLoadBinaryBank(1);
    SND_fn_bUnLoadBinaryBank(1);
    return 0;
}
