// race/upgrades.cpp — opponents' wishes and purchases, the buying walk, the
// upgrade variants of the cars' damage parts and the shop's text form.
#include "upgrades.h"
#include "championship.h"
#include "drivers.h"
#include "shop.h"

#include "car.h"
#include "datapath.h"
#include "fatal.h"
#include "folders.h"
#include "damagemodel.h"
#include "win32_file.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The option bit of an assistance level: 1 road map, 2 radar detector, 3 insurance.
uint8_t fn_ucAssistanceBit(uint8_t ucLevel)
{
    // The bits do not follow the order of the levels: level 2 gives 4 and level 3 gives 2. An
    // unknown level gives 0, which tests as not owned.
    switch (ucLevel) {
    case 1: return 1u << 0;
    case 2: return 1u << 2;
    case 3: return 1u << 1;
    default: return 0;
    }
}

// Both name tables are read at level - 1, so their order has to match the levels, and
// fn_vBuyUpgrade checks the range before it reads them.
const char* const k_a_szAssistanceNames[] = {"Road map", "Radar Detector", "Insurance"};
const char* const k_a_szSpecialNames[] = {"Low Trunk", "Enlarged trunk", "Blower", "Back Wing", "Side Exhausts"};

void fn_vShopTrace(const tdstRacer* p_stRacer, const tdstUpgrade* p_stItem, const char* szWhat)
{
    char szLine[512];
    std::snprintf(szLine, sizeof szLine, "%-16s %-10ld$ %s", p_stRacer->p_stPilot ? p_stRacer->p_stPilot->szName : "",
                  long(p_stItem->lPrice), szWhat);
    fn_p_vDebugTrace(szLine);
}

// Without bRefresh only the variant number changes. With it the part is also refreshed from its
// model entry, or from a null entry when there is no model.
void fn_vSetPart(tdstCarDamage* p_stDamage, const tdstDamageEntry* a_stModel, int32_t lPart, int16_t wVariant,
                 bool bRefresh)
{
    tdstDamagePart& st = p_stDamage->a_stPart[lPart];
    st.wVariant = wVariant;
    if (bRefresh) fn_lRefreshDamagePart(a_stModel ? a_stModel[lPart] : tdstDamageEntry{nullptr}, &st);
}

} // namespace

uint8_t fn_bUpgradeNotWanted(const tdstRacer* p_stRacer, const tdstUpgrade* p_stItem)
{
    if (!p_stRacer || !p_stItem) return 1;
    const int32_t c = g_stChampionship.ucCurrentRace;
    // The current race counts from 0 here: in race 0 an availability of 1 passes and 2 is still
    // too early.
    if (p_stItem->ucAvailability > c + 1) return 1;
    const uint8_t ucLevel = p_stItem->ucLevel;
    switch (p_stItem->ucKind) {
    // ucTyreLevel holds the bought level less one. A racer with level 2 stores 1, so level 2 is
    // refused (1 + 1 >= 2) and level 3 is still wanted.
    case UPGRADE_WHEEL: return p_stRacer->ucTyreLevel + 1 >= ucLevel;
    case UPGRADE_PREPARATION: return p_stRacer->ucPreparationLevel >= ucLevel;
    case UPGRADE_ASSISTANCE: return (p_stRacer->ucOptionBits & fn_ucAssistanceBit(ucLevel)) != 0;
    case UPGRADE_SPECIAL:
        // Special parts are either owned or not, so the level serves as the part's number; one out
        // of range is refused instead of being used as an index.
        return ucLevel >= 1 && ucLevel <= k_lNbSpecialParts ? p_stRacer->a_ucUpgradeLevels[ucLevel - 1] != 0 : 1;
    // Bottles are compared by capacity, not by level.
    case UPGRADE_NITRO_BOTTLE: return p_stRacer->lNitroCapacity >= p_stItem->lValue;
    case UPGRADE_NITRO_REFILL: return 1;
    case UPGRADE_REPAIRS: return 0;
    default: return 0;
    }
}

// Checks funds, kind and level before it changes anything, and takes the money last, so every
// early return leaves the racer and the pilot's money as they were. It does not ask whether the
// racer already has something better: the value is overwritten, so a caller should ask
// fn_bUpgradeNotWanted first, as fn_vBuyOpponentUpgrades does.
void fn_vBuyUpgrade(tdstRacer* p_stRacer, const tdstUpgrade* p_stItem)
{
    if (!p_stRacer || !p_stItem || !p_stRacer->p_stPilot) return;
    tdstPilot& stPilot = *p_stRacer->p_stPilot;
    char szText[320];
    if (stPilot.lMoney < p_stItem->lPrice) {
        std::snprintf(szText, sizeof szText, "Not enough funds to purchase (%s)", p_stItem->szName);
        fn_p_vDebugTrace(szText);
        return;
    }
    if (p_stItem->ucKind < UPGRADE_WHEEL || p_stItem->ucKind > UPGRADE_NITRO_REFILL) {
        std::snprintf(szText, sizeof szText, "Error : Unknown upgrade type (%d) Purchase cancelled...", p_stItem->ucKind);
        fn_p_vDebugTrace(szText);
        return;
    }
    const uint8_t ucLevel = p_stItem->ucLevel;
    switch (p_stItem->ucKind) {
    case UPGRADE_WHEEL:
        if (ucLevel < 1) return;
        p_stRacer->ucTyreLevel = uint8_t(ucLevel - 1);
        // The flag is set from level 2 up and not cleared here for level 1.
        // fn_vApplyAllUpgradeVariants later uses it to choose the wheel parts.
        if (ucLevel >= 2) p_stRacer->ucTyresAboveLevel1 = 1;
        std::snprintf(szText, sizeof szText, "Wheel (mechanic) Level %d", ucLevel);
        break;
    case UPGRADE_PREPARATION:
        p_stRacer->ucPreparationLevel = ucLevel;
        std::snprintf(szText, sizeof szText, "Preparation level %d", ucLevel);
        break;
    case UPGRADE_ASSISTANCE:
        if (ucLevel < 1 || ucLevel > 3) return;
        p_stRacer->ucOptionBits |= fn_ucAssistanceBit(ucLevel);
        std::snprintf(szText, sizeof szText, "%s", k_a_szAssistanceNames[ucLevel - 1]);
        break;
    case UPGRADE_SPECIAL:
        if (ucLevel < 1 || ucLevel > k_lNbSpecialParts) return;
        p_stRacer->a_ucUpgradeLevels[ucLevel - 1] = 1;
        std::snprintf(szText, sizeof szText, "%s", k_a_szSpecialNames[ucLevel - 1]);
        break;
    case UPGRADE_NITRO_BOTTLE:
        p_stRacer->lNitroCapacity = p_stItem->lValue;
        p_stRacer->ucNitroLevel = ucLevel;
        std::snprintf(szText, sizeof szText, "Nitro Bottle level %d Capacity %ld", ucLevel, long(p_stItem->lValue));
        break;
    default:
        // A refill adds to the amount, whereas a bottle replaces the capacity.
        p_stRacer->lNitroAmount += p_stItem->lValue;
        std::snprintf(szText, sizeof szText, "Nitro Refill %ld litres", long(p_stItem->lValue));
        break;
    }
    stPilot.lMoney -= p_stItem->lPrice;
    fn_vShopTrace(p_stRacer, p_stItem, szText);
}

// Walks the wish list in its order, so earlier entries get the money first. The list ends at a
// null pointer or after k_lNbUpgrades entries.
void fn_vBuyOpponentUpgrades(tdstRacer* p_stRacer, const tdstUpgrade* const* a_p_stList, int32_t lRace)
{
    if (!p_stRacer || !a_p_stList || !p_stRacer->p_stPilot) return;
    const tdstPilot& stPilot = *p_stRacer->p_stPilot;
    for (int32_t i = 0; i < k_lNbUpgrades && a_p_stList[i]; ++i) {
        // The money is read again on each pass, since every purchase lowers it. lTuningWord1 is
        // the level at which buying stops, not a reserve: with 1000 in hand and a level of 800, an
        // item for 900 is still bought, and the next pass ends with 100 left.
        if (stPilot.lMoney <= stPilot.lTuningWord1) return;
        const tdstUpgrade* p_stItem = a_p_stList[i];
        // Availability is tested twice, against the championship's current race inside
        // fn_bUpgradeNotWanted and against lRace here, so the stricter of the two decides.
        if (p_stItem->lPrice > stPilot.lMoney || fn_bUpgradeNotWanted(p_stRacer, p_stItem) ||
            p_stItem->ucAvailability > lRace)
            continue;
        fn_vBuyUpgrade(p_stRacer, p_stItem);
    }
}

// Sets the parts' basic variants first and applies the enlarged trunk last, because the final loop
// shifts whatever variants it finds. Parts set without a refresh get only their number.
void fn_vSetUpgradeVariants(const tdstUpgradeBytes& stBytes, const tdstDamageEntry* a_stModel,
                            tdstCarDamage* p_stDamage)
{
    if (!p_stDamage) return;
    const int16_t u3 = stBytes.a_ucSpecial[2], u4 = stBytes.a_ucSpecial[3], u5 = stBytes.a_ucSpecial[4];
    fn_vSetPart(p_stDamage, a_stModel, 8, 0, true);
    p_stDamage->ucHasLightParts = stBytes.a_ucSpecial[0] != 0;
    for (int32_t lPart : {3, 2}) fn_vSetPart(p_stDamage, a_stModel, lPart, u5, true);
    for (int32_t lPart : {1, 0}) fn_vSetPart(p_stDamage, a_stModel, lPart, u3, true);
    for (int32_t lPart : {9, 10}) fn_vSetPart(p_stDamage, a_stModel, lPart, u3, false);
    for (int32_t lPart : {5, 4}) fn_vSetPart(p_stDamage, a_stModel, lPart, u4, true);
    for (int32_t lPart : {12, 11, 13}) fn_vSetPart(p_stDamage, a_stModel, lPart, u4, false);
    // The flag itself is the wheels' variant: 0 for level 1 tyres, 1 for better ones.
    for (int32_t w = 0; w < k_lDamageWheels; ++w)
        fn_vSetPart(p_stDamage, a_stModel, k_lFirstWheelDamagePart + w, stBytes.ucTyresAboveLevel1, true);
    p_stDamage->ucEnlargedTrunk = stBytes.a_ucSpecial[1] != 0;
    // Variants 0 to 2 have their enlarged-trunk counterparts at 3 to 5, so a wheel at 1 becomes 4.
    // The test for less than 3 keeps a part that is already shifted from being shifted again.
    // Without the trunk, a part still at 4 from an earlier call goes back to 1.
    for (int32_t k = 0; k < k_lDamageParts; ++k) {
        const int16_t wVariant = p_stDamage->a_stPart[k].wVariant;
        if (stBytes.a_ucSpecial[1]) {
            if (wVariant < 3) fn_vSetPart(p_stDamage, a_stModel, k, int16_t(wVariant + 3), true);
        } else if (wVariant >= 3) {
            fn_vSetPart(p_stDamage, a_stModel, k, int16_t(wVariant - 3), false);
        }
    }
}

// The same index r picks the racer, its model entries and its damage record, so the racer table
// and the cars must be in the same order.
void fn_vApplyAllUpgradeVariants()
{
    for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lMaxCars; ++r) {
        const tdstRacer& stRacer = Table_Joueurs.a_stRacer[r];
        tdstUpgradeBytes stBytes{};
        // The size is that of the destination, so the racer's level array must be at least as
        // long.
        std::memcpy(stBytes.a_ucSpecial, stRacer.a_ucUpgradeLevels, sizeof stBytes.a_ucSpecial);
        stBytes.ucTyresAboveLevel1 = stRacer.ucTyresAboveLevel1;
        tdstDamageEntry a_stModel[k_lDamageParts];
        for (int32_t k = 0; k < k_lDamageParts; ++k) a_stModel[k] = fn_stDamageEntry(r, k);
        fn_vSetUpgradeVariants(stBytes, a_stModel, &g_a_stCarDamage[r]);
    }
}

// Fills g_a_stUpgrades from an ini file with one section per upgrade. The table is cleared first,
// so a file that cannot be read leaves it empty, and a faulty section is traced and skipped
// without stopping the rest.
void fn_vReadInventoryFile()
{
    char szFile[1024];
    std::snprintf(szFile, sizeof szFile, "%s%s%s", g_szInstallDir, "Data\\Scripts\\", "Inventory.inf");
    char szTrace[2400];
    std::snprintf(szTrace, sizeof szTrace, "Reading upgrades in %s", szFile);
    fn_p_vDebugTrace(szTrace);
    fn_vClearUpgrades();
    char a_cSections[1024] = {};
    // A null section name asks for the names of all sections, each ended by a zero byte and the
    // list by an empty name. Names that do not fit the buffer are cut off, and their upgrades are
    // not read.
    GetPrivateProfileStringA(nullptr, nullptr, "", a_cSections, sizeof a_cSections, szFile);
    static const struct {
        const char* szKeyword;
        uint8_t ucKind;
    } k_a_stKinds[] = {
        {"WHEEL", UPGRADE_WHEEL},           {"PREPARATION", UPGRADE_PREPARATION},
        {"SPECIAL", UPGRADE_SPECIAL},       {"NITRO_BOTTLE", UPGRADE_NITRO_BOTTLE},
        {"NITRO_REFILL", UPGRADE_NITRO_REFILL}, {"REPAIRS", UPGRADE_REPAIRS},
        {"ASSISTANCE", UPGRADE_ASSISTANCE},
    };
    for (const char* szSection = a_cSections; *szSection && szSection < a_cSections + sizeof a_cSections;
         szSection += std::strlen(szSection) + 1) {
        char szType[256] = {};
        fn_lReadIniValue(szSection, "Type", "NULL", "%255s", szType, szFile);
        // 0 marks a type that matched no keyword, so no upgrade kind may have that value. Letter
        // case is ignored in the comparison.
        uint8_t ucKind = 0;
        for (const auto& st : k_a_stKinds)
            if (strcasecmp(szType, st.szKeyword) == 0) ucKind = st.ucKind;
        if (ucKind == 0) {
            std::snprintf(szTrace, sizeof szTrace, "Error : Unknown upgrade type (%s:%s) Skipping...", szSection, szType);
            fn_p_vDebugTrace(szTrace);
            continue;
        }
        long lLevel = 0;
        fn_lReadIniValue(szSection, "Level", "0", "%ld", &lLevel, szFile);
        const bool bLevelless = ucKind == UPGRADE_NITRO_REFILL || ucKind == UPGRADE_REPAIRS;
        // A level outside its kind's block has no place: skipped like a missing one.
        const int32_t lPlace = lLevel < 0 || lLevel > 255 ? -1 : fn_lUpgradePlace(ucKind, uint8_t(lLevel));
        // Refills and repairs may leave the level out; for the other kinds 0 means it is missing.
        if ((lLevel == 0 && !bLevelless) || lPlace < 0) {
            std::snprintf(szTrace, sizeof szTrace, "Error : Incorrect or missing upgrade level (%s:%s) Skipping...",
                          szSection, szType);
            fn_p_vDebugTrace(szTrace);
            continue;
        }
        tdstUpgrade& stItem = g_a_stUpgrades[lPlace];
        // The entry is reset before it is filled, so when two sections lead to the same place the
        // later one replaces the earlier completely.
        stItem = tdstUpgrade{};
        if (!bLevelless) stItem.ucLevel = uint8_t(lLevel);
        // lValue depends on the kind: Traces for wheels, Capacity for bottles and 0 for the rest.
        // It is read into a long because %ld writes one, and narrowed afterwards.
        long lValue = 0;
        if (ucKind == UPGRADE_WHEEL) fn_lReadIniValue(szSection, "Traces", "0", "%ld", &lValue, szFile);
        if (ucKind == UPGRADE_NITRO_BOTTLE) fn_lReadIniValue(szSection, "Capacity", "0", "%ld", &lValue, szFile);
        stItem.lValue = int32_t(lValue);
        stItem.ucKind = ucKind;
        long lAvailability = 1, lPrice = 0;
        fn_lReadIniValue(szSection, "Availability", "1", "%ld", &lAvailability, szFile);
        stItem.ucAvailability = uint8_t(lAvailability);
        // The section's name doubles as the upgrade's name in the shop's messages.
        std::snprintf(stItem.szName, sizeof stItem.szName, "%.255s", szSection);
        fn_lReadIniValue(szSection, "Price", "0", "%ld", &lPrice, szFile);
        stItem.lPrice = int32_t(lPrice);
        // %11s writes up to 11 characters and a zero byte, so szDecoration needs room for at least
        // 12.
        fn_lReadIniValue(szSection, "DEC", "NONE", "%11s", stItem.szDecoration, szFile);
        fn_lReadIniValue(szSection, "Speed", "0", "%f", &stItem.fSpeed, szFile);
        fn_lReadIniValue(szSection, "Brake", "0", "%f", &stItem.fBrake, szFile);
        fn_lReadIniValue(szSection, "Grip", "0", "%f", &stItem.fGrip, szFile);
        fn_lReadIniValue(szSection, "Accel", "0", "%f", &stItem.fAcceleration, szFile);
    }
}
