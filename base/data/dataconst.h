// base/data/dataconst.h — the values our data files are made with: scramble
// tables, every data set's key, block-file constants. The game and every tool
// that writes data use these, so writer and reader always agree.
#pragma once
#include <array>
#include <cstdint>

// One draw of the shared generator: state * 1103515245 + 12345, bits 16 to 30.
constexpr uint32_t fn_ulDataRandomDraw(uint32_t& ulState)
{
    ulState = ulState * 1103515245u + 12345u;
    return (ulState >> 16) & 0x7FFFu;
}

constexpr uint32_t k_ulScrambleSeed = 0x44534D52u;
constexpr int k_iScrambleTableSize = 1024;

// A scramble table: the low bytes of the first 1024 draws from a seed.
// TableA is this for k_ulScrambleSeed; TableB is this for the file's key.
constexpr std::array<uint8_t, k_iScrambleTableSize> fn_a_ucMakeScrambleTable(uint32_t ulSeed)
{
    std::array<uint8_t, k_iScrambleTableSize> a_ucTable{};
    uint32_t ulState = ulSeed;
    for (auto& uc : a_ucTable) uc = uint8_t(fn_ulDataRandomDraw(ulState));
    return a_ucTable;
}
inline constexpr std::array<uint8_t, k_iScrambleTableSize> g_a_ucScrambleTableA =
    fn_a_ucMakeScrambleTable(k_ulScrambleSeed);

// Keys. Sets addressed by file kind use their kind's key; sets opened by name
// have a number in eNamedDataSet; dictionaries, car skins and ghosts use 0.
constexpr uint32_t fn_ulDataKindKey(long lKind) { return 0xD5A50000u + uint32_t(lKind); }
constexpr uint32_t fn_ulNamedDataSetKey(long lIndex) { return 0xD5A51000u + uint32_t(lIndex); }

enum eNamedDataSet : long {
    E_NAMED_TRANSITION_SCRIPT = 0,   // Databin\Scripts\<group>.btr
    E_NAMED_PLAYER_RECORD = 1,       // playerdata\records\<track>\<player>.rcd
    // New by-name sets are added at the end so existing keys never move.
};

constexpr uint32_t k_ulDictionaryKey = 0;
constexpr uint32_t k_ulSkinKey = 0;
constexpr uint32_t k_ulGhostKey = 0;
constexpr uint32_t k_ulTransitionScriptKey = fn_ulNamedDataSetKey(E_NAMED_TRANSITION_SCRIPT);

// Block files: the four chain constants, the string pair's starting byte and
// the championship savegame's key.
constexpr std::array<uint32_t, 4> k_a_ulBlockChainConst = {0x1357u, 0x2468u, 0x369Cu, 0x48D0u};
constexpr uint8_t k_ucBlockStringStart = 0x5A;
constexpr uint32_t k_ulSavegameKey = 0x53415645u;
