// race/cheats.cpp — the typed-key history and the codes' effects.
#include "laps.h"
#include "damagemodel.h"
#include "cheats.h"
#include "cheatcodes.h"
#include "championship.h"
#include "drivers.h"
#include "upgrades.h"

#include "car.h"
#include "framestate.h"
#include "options.h"
#include "menusettings.h"
#include "menudll.h"
#include "eventactions.h"
#include "records.h"
#include "racenetnews.h"
#include "racestart.h"

#include <atomic>

// Matches typed keys against a table of cheat codes and flips the flags, bit words or settings
// that the matching code stands for. fn_vInitCheatCodes has to run first: until then the table's
// lengths are zero and nothing matches. The window thread feeds the scrambled history through
// fn_vCheatKeyTyped and raises s_bKeyTyped. The game thread takes that flag down in
// fn_vCheckCheatCodes and hands the index of the first match to the race or the menu handler,
// depending on the game state.
uint8_t g_ucCheatFullThrottle = 0, g_ucCheatInfiniteNitro = 0, g_ucCheatNoTimeOut = 0;
uint8_t g_ucCheatHudDisplay = 0;
uint8_t g_ucCheatCollisionReturn = 0;
uint8_t g_ucCheatReducedForces = 0;
bool g_bSlipperyRoads = false;
uint8_t g_ucCheatDemoKey = 0;
uint8_t g_ucCheatRearViewMirror = 0;
uint32_t g_ulCheatViewportFlags = 0;
uint32_t g_a_ulCheatDisplayOptions[2] = {};
bool g_bDebugDisplay = false;

void fn_vSetDebugDisplay(bool bOn) { g_bDebugDisplay = bOn; }

namespace {

// Written by the window thread, read by the game thread; no lock: a key
// typed while the game thread compares is compared on the next frame.
std::atomic<uint8_t> s_a_ucHistory[k_lCheatHistorySize];
// Raised with release order after the history is written and taken with acquire order, so the game
// thread that sees it also sees the new key.
std::atomic<bool> s_bKeyTyped{false};

// Newest key first, scrambled as the history.
struct tdstCheatCode {
    uint8_t ucLength;
    uint8_t a_ucKeys[k_lMaxCheatCodeLength];
};
tdstCheatCode s_a_stCodes[k_lNbCheatCodes];

void fn_vToggle(uint8_t& uc)
{
    uc = uc ? 0 : 1;
}

// A two-bit value kept in bit lBit of the low and the high display words.
void fn_vStepDisplayValue(int32_t lBit)
{
    // The value cycles 0, 1, 2, 3, 0. With lBit 3 the mask is 8: value 1 has the bit in the low
    // word only, and the next step clears it there and sets it in the high word, giving 2.
    const uint32_t ulMask = 1u << lBit;
    uint32_t ulValue = ((g_a_ulCheatDisplayOptions[0] & ulMask) ? 1u : 0u) | ((g_a_ulCheatDisplayOptions[1] & ulMask) ? 2u : 0u);
    ulValue = (ulValue + 1) & 3u;
    g_a_ulCheatDisplayOptions[0] = (g_a_ulCheatDisplayOptions[0] & ~ulMask) | ((ulValue & 1u) ? ulMask : 0u);
    g_a_ulCheatDisplayOptions[1] = (g_a_ulCheatDisplayOptions[1] & ~ulMask) | ((ulValue & 2u) ? ulMask : 0u);
}

bool fn_bCodeMatches(const tdstCheatCode& st)
{
    for (int32_t i = 0; i < st.ucLength; ++i)
        if (s_a_ucHistory[i].load(std::memory_order_relaxed) != st.a_ucKeys[i]) return false;
    // An entry of length zero passes the loop without a comparison, so it is refused here.
    return st.ucLength > 0;
}

// lCode is the index in k_a_stCheatSequences, so moving a code there means moving its case here.
// In a network race the time-out, nitro and repair codes match but change nothing.
void fn_vApplyRaceCode(int32_t lCode)
{
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    switch (lCode) {
    case 0: g_bDebugDisplay = !g_bDebugDisplay; break;
    case 1: fn_vToggle(g_ucCheatHudDisplay); break;
    case 2: if (!bNetwork) fn_vToggle(g_ucCheatNoTimeOut); break;
    case 3: fn_vToggle(g_ucCheatCollisionReturn); break;
    case 4: if (!bNetwork) fn_vToggle(g_ucCheatInfiniteNitro); break;
    case 5: g_ulCheatViewportFlags ^= 1u << 10; break;
    case 6: g_ulCheatViewportFlags ^= 1u << 0; break;
    case 7: fn_vToggle(g_ucCheatRearViewMirror); break;
    case 8: g_a_ulCheatDisplayOptions[0] ^= 1u << 9; break;
    case 9: fn_vStepDisplayValue(3); break;
    case 10: fn_vStepDisplayValue(5); break;
    case 11: g_a_ulCheatDisplayOptions[0] ^= 1u << 5; break;
    case 12: fn_vToggle(g_ucCheatReducedForces); break;
    case 13: fn_vToggle(g_ucCheatFullThrottle); break;
    case 14: fn_vToggle(g_ucCheatDemoKey); break;
    case 15: if (!bNetwork) fn_vRepairAllCars(); break;
    case 16:
    case 17:
    case 18:
        // How every remote car is driven: samples, the simplified simulation, or switching.
        fn_vPostNetMoment(RACE_NET_REMOTE_CONTROL_MODE, lCode - 15);
        break;
    default: break;
    }
}

void fn_vApplyMenuCode(int32_t lCode)
{
    // Index 19 is the first menu code, the money; the other one is the progress code.
    if (lCode == k_lNbRaceCheatCodes) {
        if (g_p_stMenuSettings) g_p_stMenuSettings->lMoney += 50000;
    } else {
        // The progress code also opens every race.
        if (g_p_stMenuSettings) {
            g_p_stMenuSettings->lHighestCup = 7;
            g_p_stMenuSettings->lEveryRaceOpen = 1;
        }
        // Set even when there are no menu settings to change.
        g_bCheatAllRacesOpen = true;
    }
}

} // namespace

void fn_vCopyCodeBytes(uint8_t* p_ucDestination, const uint8_t* p_ucSource, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; ++i) p_ucDestination[i] = p_ucSource[i];
}

void fn_vInitCheatCodes()
{
    fn_vClearCheats();
    for (int32_t c = 0; c < k_lNbCheatCodes; ++c) {
        const tdstCheatSequence& stSequence = k_a_stCheatSequences[c];
        tdstCheatCode& st = s_a_stCodes[c];
        st.ucLength = stSequence.ucLength;
        // Typing order in the data, newest first in the table.
        uint8_t a_uc[k_lMaxCheatCodeLength];
        // F R A M E S is stored as S E M A R F, so entry 0 lines up with the newest key of the
        // history. The keys stay scrambled, as both sides carry the same XOR.
        for (int32_t i = 0; i < st.ucLength; ++i) a_uc[i] = stSequence.a_ucKeys[st.ucLength - 1 - i];
        fn_vCopyCodeBytes(st.a_ucKeys, a_uc, st.ucLength);
    }
}

void fn_vCheatKeyTyped(uint8_t ucScanCode)
{
    if (ucScanCode & 0x80) return;   // a release
    const uint8_t ucKey = uint8_t(ucScanCode ^ k_ucCheatHistoryKey);
    if (s_a_ucHistory[0].load(std::memory_order_relaxed) == ucKey) return;   // held or repeated
    // Runs from the old end down, so each entry is read before it is overwritten; the oldest key
    // drops out.
    for (int32_t i = k_lCheatHistorySize - 2; i >= 0; --i)
        s_a_ucHistory[i + 1].store(s_a_ucHistory[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    s_a_ucHistory[0].store(ucKey, std::memory_order_relaxed);
    s_bKeyTyped.store(true, std::memory_order_release);
}

void fn_vCheckCheatCodes()
{
    // Taking the flag down limits the check to frames with a new key. Otherwise a finished code,
    // still in the history, would toggle again on every frame.
    if (!s_bKeyTyped.exchange(false, std::memory_order_acquire)) return;
    const bool bRace = g_ucGameState.load() == GAME_STATE_RACE;
    const int32_t lFirst = bRace ? 0 : k_lNbRaceCheatCodes;
    const int32_t lEnd = bRace ? k_lNbRaceCheatCodes : k_lNbCheatCodes;
    for (int32_t c = lFirst; c < lEnd; ++c) {
        if (!fn_bCodeMatches(s_a_stCodes[c])) continue;
        if (bRace) fn_vApplyRaceCode(c);
        else fn_vApplyMenuCode(c);
        return;
    }
}

void fn_vRepairAllCars()
{
    for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lMaxCars; ++r) {
        fn_vResetCarDamage(&g_a_stJoueurs[r]);
        fn_vClearPlayerDamageState(&g_a_stJoueurs[r]);
        // A wrecked car taken out of the race races again; a finished one stays finished.
        fn_vReadmitRacer(r);
    }
}

void fn_vToggleAllUpgrades()
{
    for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lMaxRacers; ++r) {
        tdstRacer& st = Table_Joueurs.a_stRacer[r];
        // Flips only the lowest bit: level 0 becomes 1, level 2 becomes 3, and a second call
        // restores them.
        for (uint8_t& uc : st.a_ucUpgradeLevels) uc ^= 1u;
        st.ucTyresAboveLevel1 ^= 1u;
    }
    fn_vApplyAllUpgradeVariants();
}

void fn_vClearCheats()
{
    // A stored 0 stands for scan code 0x5A, which is in no code, so a cleared history matches
    // nothing.
    for (auto& uc : s_a_ucHistory) uc.store(0, std::memory_order_relaxed);
    s_bKeyTyped.store(false);
    g_ucCheatFullThrottle = g_ucCheatInfiniteNitro = g_ucCheatNoTimeOut = 0;
    g_ucCheatHudDisplay = g_ucCheatCollisionReturn = g_ucCheatReducedForces = g_ucCheatDemoKey = 0;
    g_ucCheatRearViewMirror = 0;
    g_ulCheatViewportFlags = 0;
    g_a_ulCheatDisplayOptions[0] = g_a_ulCheatDisplayOptions[1] = 0;
    g_bSlipperyRoads = false;
    g_bCheatAllRacesOpen = false;
}

// Drops the pending check but keeps the history, so keys typed earlier still count towards a code
// finished later.
void fn_vClearKeyTyped()
{
    s_bKeyTyped.store(false);
}

void fn_vClearRaceCheats()
{
    g_ucCheatInfiniteNitro = 0;
    g_ucCheatNoTimeOut = 0;
}

bool fn_bCheatFullThrottle() { return g_ucCheatFullThrottle != 0; }
bool fn_bCheatInfiniteNitro() { return g_ucCheatInfiniteNitro != 0; }
bool fn_bCheatNoTimeOut() { return g_ucCheatNoTimeOut != 0; }
