// race/opponentshop.cpp — the opponents' shopping between championship races.
#include "opponentshop.h"
#include "championship.h"
#include "drivers.h"
#include "shop.h"
#include "upgrades.h"

#include "carcatalogue.h"
#include "fatal.h"
#include "menusettings.h"
#include "options.h"
#include "random.h"
#include "menudll.h"
#include "participants.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The game thread's generator, seeded by the racer set-up before it shops.
int32_t fn_lDraw()
{
    return fn_lRand();
}

// Null for an index outside the racer table; the methods below test for it, so a bad index is
// ignored rather than read.
tdstRacer* fn_p_stRacer(int32_t lRacer)
{
    return lRacer >= 0 && lRacer < k_lMaxRacers ? &Table_Joueurs.a_stRacer[lRacer] : nullptr;
}

// Without menu settings a repair costs 0: damage then takes nothing off a car's value, and
// fn_vRepairOpponentCar mends all of it free.
int32_t fn_lRepairPrice()
{
    return g_p_stMenuSettings ? g_p_stMenuSettings->lRepairPrice : 0;
}

// A catalogue car's sale values: its price (the first of its four values),
// class, first championship race of sale (from 1, the first of its two
// bytes) and the drivers linked to it; null outside the catalogue.
const tdstCarCatalogueEntry* fn_p_stCarForSale(int32_t lCar)
{
    return lCar >= 0 && lCar < g_stCarCatalogue.ucNbCars ? &g_stCarCatalogue.a_stCars[lCar] : nullptr;
}
int32_t fn_lCarPrice(const tdstCarCatalogueEntry& st) { return st.a_lValues[0]; }
uint8_t fn_ucFirstRaceOfSale(const tdstCarCatalogueEntry& st) { return st.a_ucBytes[0]; }

// The catalogue place is the car pointer's distance from the array's start, so p_stCar has to
// point into g_stCarCatalogue. -1 stands for no driver or no car.
int32_t fn_lCarIndexOf(const tdstPilot* p_stPilot)
{
    if (!p_stPilot || !p_stPilot->p_stCar) return -1;
    return int32_t(p_stPilot->p_stCar - g_stCarCatalogue.a_stCars);
}

// A level with no place in the upgrade table is priced at 0.
int32_t fn_lPriceAt(uint8_t ucKind, uint8_t ucLevel)
{
    const int32_t lPlace = fn_lUpgradePlace(ucKind, ucLevel);
    return lPlace < 0 ? 0 : g_a_stUpgrades[lPlace].lPrice;
}

// Counts from 0; callers add 1 where they need a race number from 1. Network games have their own
// counter.
int32_t fn_lRaceIndex()
{
    return g_stGameMode.bNetwork ? g_stChampionship.ucNetworkRaces : g_stChampionship.ucCurrentRace;
}

} // namespace

bool fn_bIsPreferredUpgradeGroup(int32_t lGroup)
{
    return lGroup == UPGRADE_WHEEL || lGroup == UPGRADE_SPECIAL;
}

// The trade-in value: 60% of the car, its parts, nitro bottle and preparation less the cost of its
// damage, then a share for the tyres. A 50000 car with a 5000 part and 10 points of damage at 100
// each gives 54000 x 0.6 = 32400.
int32_t fn_lOpponentCarValue(int32_t lRacer)
{
    const tdstRacer* p_st = fn_p_stRacer(lRacer);
    if (!p_st) return 0;
    const int32_t lCar = fn_lCarIndexOf(p_st->p_stPilot);
    const tdstCarCatalogueEntry* p_stSale = fn_p_stCarForSale(lCar);
    if (!p_stSale) return 0;
    int64_t llValue = fn_lCarPrice(*p_stSale);
    // A special part is priced by its place in the array plus one, whatever non-zero level is
    // stored.
    for (int32_t u = 0; u < k_lNbSpecialParts; ++u)
        if (p_st->a_ucUpgradeLevels[u]) llValue += fn_lPriceAt(UPGRADE_SPECIAL, uint8_t(u + 1));
    if (p_st->ucNitroLevel > 0) llValue += fn_lPriceAt(UPGRADE_NITRO_BOTTLE, p_st->ucNitroLevel);
    if (p_st->ucPreparationLevel > 0) llValue += fn_lPriceAt(UPGRADE_PREPARATION, p_st->ucPreparationLevel);
    int64_t llDamage = 0;
    for (uint8_t uc : p_st->a_ucStoredDamage) llDamage += uc;
    llValue -= llDamage * fn_lRepairPrice();
    // Damage dearer than the car stops at 0. The tyres are added after this floor, so they still
    // count for a badly damaged car.
    int32_t lValue = std::max<int32_t>(int32_t(double(llValue) * 0.6), 0);
    if (g_p_stMenuSettings && g_p_stMenuSettings->ucTyreLevel != 0)
        lValue += int32_t(0.2 * fn_lPriceAt(UPGRADE_WHEEL, uint8_t(p_st->ucTyreLevel + 1)));
    return lValue;
}

// Picks the dearest car the racer can pay for with its money and the trade-in; on a tie the
// earlier one stands. With 20000 and a trade-in of 32400, cars at 45000 and 52000 would leave 7400
// and 400, so the second is chosen.
int32_t fn_lChooseOpponentCar(int32_t lRacer)
{
    const tdstRacer* p_st = fn_p_stRacer(lRacer);
    if (!p_st || !p_st->p_stPilot) return -1;
    const int32_t lValue = fn_lOpponentCarValue(lRacer);
    const tdstCarCatalogueEntry* p_stOwn = fn_p_stCarForSale(fn_lCarIndexOf(p_st->p_stPilot));
    const int32_t lRace = fn_lRaceIndex();
    int32_t lBest = -1;
    int64_t llLeast = 0;
    for (int32_t c = 0; c < g_stCarCatalogue.ucNbCars; ++c) {
        const tdstCarCatalogueEntry& stSale = g_stCarCatalogue.a_stCars[c];
        // A racer whose own car is not in the catalogue has no class to beat.
        if (p_stOwn && fn_ucCarClass(stSale) <= fn_ucCarClass(*p_stOwn)) continue;
        // lRace counts from 0 and the sale race from 1: at lRace 2, cars on sale from race 3 or
        // earlier qualify. Network games skip this test.
        if (!g_stGameMode.bNetwork && fn_ucFirstRaceOfSale(stSale) > lRace + 1) continue;
        // A car that already has three linked drivers is not offered to another.
        if (stSale.ucNbPilots >= 3) continue;
        const int64_t llLeft = int64_t(p_st->p_stPilot->lMoney) + lValue - fn_lCarPrice(stSale);
        if (llLeft < 0 || (lBest >= 0 && llLeft >= llLeast)) continue;
        lBest = c;
        llLeast = llLeft;
    }
    return lBest;
}

// Pays for whole points of damage, as many as the money covers: 5 points at 100 with 250 in hand
// mends 2 and leaves 50.
void fn_vRepairOpponentCar(int32_t lRacer)
{
    tdstRacer* p_st = fn_p_stRacer(lRacer);
    if (!p_st || !p_st->p_stPilot) return;
    const int32_t lPrice = fn_lRepairPrice();
    int32_t n = 0;
    for (uint8_t uc : p_st->a_ucStoredDamage) n += uc;
    // The 64-bit product keeps a large bill from overflowing, and the price test guards the
    // division.
    if (lPrice > 0 && int64_t(n) * lPrice > p_st->p_stPilot->lMoney) n = p_st->p_stPilot->lMoney / lPrice;
    p_st->p_stPilot->lMoney -= n * lPrice;
    // Repairs run from the last damage part to the first until the paid points are used up.
    for (int32_t k = k_lNbDamageParts - 1; k >= 0 && n > 0; --k) {
        const int32_t lTake = std::min<int32_t>(p_st->a_ucStoredDamage[k], n);
        p_st->a_ucStoredDamage[k] = uint8_t(p_st->a_ucStoredDamage[k] - lTake);
        n -= lTake;
    }
}

void fn_vBuyOpponentNitro(int32_t lRacer)
{
    tdstRacer* p_st = fn_p_stRacer(lRacer);
    if (!p_st || !p_st->p_stPilot || !g_p_stMenuSettings) return;
    // Without a bottle the goal is the 40 units that fn_vResetOpponentCar gives; with one it is
    // the capacity.
    const int32_t lTarget = p_st->ucNitroLevel > 0 ? p_st->lNitroCapacity : 40;
    const int32_t lPrice = g_p_stMenuSettings->lNitroPrice;
    // Bought in lots of 10: from 10 units towards 40 at 500 a lot, 1200 pays for two and leaves 30
    // units and 200.
    while (p_st->lNitroAmount < lTarget && p_st->p_stPilot->lMoney >= lPrice) {
        p_st->p_stPilot->lMoney -= lPrice;
        p_st->lNitroAmount += 10;
        if (lPrice <= 0 && p_st->lNitroAmount >= lTarget) break;
    }
}

// Skips lRacer itself, so a racer's present skin does not stand in its own way; letter case makes
// no difference.
bool fn_bSkinUsedByOtherRacer(const char* szSkin, int32_t lRacer)
{
    for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lMaxRacers; ++r)
        if (r != lRacer && strcasecmp(Table_Joueurs.a_stRacer[r].szSkinName, szSkin) == 0) return true;
    return false;
}

// Chooses for the car the driver is linked to now, so a new car has to be linked before this runs.
void fn_vPickNewCarSkin(int32_t lRacer)
{
    tdstRacer* p_st = fn_p_stRacer(lRacer);
    const int32_t lCar = p_st ? fn_lCarIndexOf(p_st->p_stPilot) : -1;
    if (lCar < 0 || lCar >= g_stCarCatalogue.ucNbCars) return;
    const tdstCarCatalogueEntry& stCar = g_stCarCatalogue.a_stCars[lCar];
    if (stCar.ucNbSkins == 0) return;
    // Random draws, at most one pass's worth; when every skin is taken the
    // least used one serves.
    for (int32_t i = 0; i < stCar.ucNbSkins; ++i) {
        const char* szSkin = stCar.a_stSkins[fn_lDraw() % stCar.ucNbSkins].szFile;
        if (!fn_bSkinUsedByOtherRacer(szSkin, lRacer)) {
            std::snprintf(p_st->szSkinName, sizeof p_st->szSkinName, "%s", szSkin);
            return;
        }
    }
    // The draws above can repeat and miss a free skin. This count then finds it with 0 uses; on
    // equal counts the lower index stands.
    int32_t lLeast = -1, lLeastUses = 0;
    for (int32_t s = 0; s < stCar.ucNbSkins; ++s) {
        int32_t lUses = 0;
        for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lMaxRacers; ++r)
            if (r != lRacer && strcasecmp(Table_Joueurs.a_stRacer[r].szSkinName, stCar.a_stSkins[s].szFile) == 0) ++lUses;
        if (lLeast < 0 || lUses < lLeastUses) lLeast = s, lLeastUses = lUses;
    }
    std::snprintf(p_st->szSkinName, sizeof p_st->szSkinName, "%s", stCar.a_stSkins[lLeast].szFile);
}

// Puts the racer in the state of a new car: no damage or upgrades, and 40 units of nitro. The old
// car has to be valued before this, since it wipes the levels that value is built from.
void fn_vResetOpponentCar(int32_t lRacer)
{
    tdstRacer* p_st = fn_p_stRacer(lRacer);
    if (!p_st) return;
    std::memset(p_st->a_ucStoredDamage, 0, sizeof p_st->a_ucStoredDamage);
    p_st->lTyreCondition = 0;
    p_st->ucTyreLevel = p_st->ucPreparationLevel = 0;
    std::memset(p_st->a_ucUpgradeLevels, 0, sizeof p_st->a_ucUpgradeLevels);
    p_st->ucTyresAboveLevel1 = 0;
    p_st->ucNitroLevel = 0;
    p_st->lNitroCapacity = 40;
    p_st->lNitroAmount = 40;
    p_st->ucOptionBits &= uint8_t(~7u);
}

// One racer's shopping: income, then a better car if one is within reach, otherwise repairs and
// nitro, with upgrades last from what is left. True when the car changed; false when it did not or
// the racer has no driver.
bool fn_vAIChampionshipShopping(int32_t lRacer)
{
    tdstRacer* p_st = fn_p_stRacer(lRacer);
    if (!p_st || !p_st->p_stPilot) return false;
    tdstPilot& stPilot = *p_st->p_stPilot;
    const int32_t lRace = fn_lRaceIndex();
    // No income before the first race.
    if (lRace > 0) stPilot.lMoney += 10000;
    // Upgrade order: the groups in random order, the preferred kind first.
    const bool bPreferred = stPilot.ucTuningByte1 >= fn_lDraw() % 100;
    int32_t a_lGroups[7] = {1, 2, 3, 4, 5, 6, 7};
    // Shuffles from the end, each place swapping with itself or an earlier one.
    for (int32_t i = 6; i > 0; --i) std::swap(a_lGroups[i], a_lGroups[fn_lDraw() % (i + 1)]);
    // Moves the groups of the drawn sort to the front: the preferred ones if bPreferred is set,
    // the others if not. A tuning byte of 30 sets it for the remainders 0 to 30, 31 of the 100.
    int32_t lFront = 0;
    for (int32_t i = 0; i < 7; ++i)
        if (fn_bIsPreferredUpgradeGroup(a_lGroups[i]) == bPreferred) std::swap(a_lGroups[i], a_lGroups[lFront++]);
    // Takes the upgrades group by group, in table order within a group; places not filled stay
    // null.
    const tdstUpgrade* a_p_stList[k_lNbUpgrades] = {};
    int32_t n = 0;
    for (int32_t lGroup : a_lGroups)
        for (tdstUpgrade& st : g_a_stUpgrades)
            if (st.ucKind == lGroup && n < k_lNbUpgrades) a_p_stList[n++] = &st;

    const int32_t lCar = fn_lChooseOpponentCar(lRacer);
    if (lCar < 0) {
        fn_vRepairOpponentCar(lRacer);
        fn_vBuyOpponentNitro(lRacer);
        fn_vBuyOpponentUpgrades(p_st, a_p_stList, lRace + 1);
        return false;
    }
    // The value has to be taken while the driver is still linked to the old car and its levels are
    // in place. 32400 + 20000 - 52000 leaves 400; the choice above passed over cars that would go
    // below 0.
    stPilot.lMoney = fn_lOpponentCarValue(lRacer) + stPilot.lMoney - fn_lCarPrice(g_stCarCatalogue.a_stCars[lCar]);
    fn_vLinkPilotToCar(&g_stCarCatalogue.a_stCars[lCar], &stPilot);
    fn_vPickNewCarSkin(lRacer);
    fn_vResetOpponentCar(lRacer);
    fn_vBuyOpponentUpgrades(p_st, a_p_stList, lRace + 1);
    return true;
}

// Traces one line for each racer with a driver, nitro last as amount/capacity(level).
void fn_vDumpOpponents()
{
    for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lMaxRacers; ++r) {
        const tdstRacer& st = Table_Joueurs.a_stRacer[r];
        if (!st.p_stPilot) continue;
        const uint8_t* u = st.a_ucUpgradeLevels;
        char szLine[256];
        std::snprintf(szLine, sizeof szLine, "%d %-10s %-10ld%-10ld%-10ld%i%i%i%i%i %i%i%i %i %i %ld/%ld(%i)",
                      g_stChampionship.a_stStandings[r].lRank, st.p_stPilot->szName,
                      long(g_stChampionship.a_stStandings[r].lPoints), long(st.p_stPilot->lMoney), 0L, u[0], u[1], u[2],
                      u[3], u[4], st.ucOptionBits & 1, (st.ucOptionBits >> 1) & 1, (st.ucOptionBits >> 2) & 1,
                      st.ucTyreLevel, st.ucPreparationLevel, long(st.lNitroAmount), long(st.lNitroCapacity),
                      st.ucNitroLevel);
        fn_p_vDebugTrace(szLine);
    }
}

// The upgrade variants are applied once, after the last racer has shopped, and the trace then
// shows the final state.
void fn_vShopAllOpponents()
{
    for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lMaxRacers; ++r)
        if ((Table_Joueurs.a_stRacer[r].ucKind & k_ucRacerKindMask) == RACER_AI) fn_vAIChampionshipShopping(r);
    fn_vApplyAllUpgradeVariants();
    fn_vDumpOpponents();
}
