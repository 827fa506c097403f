// ui/menudata.cpp — the menu data fill. The arrays are allocated once; the
// skin arrays are the fill's own, freed before every refill so the settings
// block never points at memory a later menu car load empties.
#include "menudata.h"

#include "racecars.h"
#include "racemenu.h"
#include "racescreen.h"
#include "racetables.h"
#include "datapath.h"
#include "gamememory.h"
#include "menudll.h"
#include "menusettings.h"
#include "options.h"
#include "win32_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds what the menus show of the game: cars with skins and pictures, shop items, tracks with
// their best times, opponents, saved cars and the local car's damage. fn_vAllocMenuCatalogues has
// to run first, as it sets the counts and arrays that the fills rely on; a fill skips an array
// that is null. fn_vFillMenuData then does the complete fill at a menu start, while
// fn_vRefreshMenuCatalogueData brings only prices and skin marks up to date. The shared state is
// the block behind g_p_stMenuSettings, and the entry points that use it leave it alone while the
// pointer is null.
bool fn_bShopStocked()
{
    for (const tdstUpgrade& st : g_a_stUpgrades)
        if (st.ucKind != 0 || st.lPrice != 0 || st.lValue != 0) return true;
    return false;
}

// While both numbers are 0, fn_vFillMenuData sets the start money and fills in no opponents;
// either one being set makes it carry over the last race instead.
bool fn_bChampionshipUnderWay()
{
    return fn_ucGetChampionshipRace() != 0 || g_stChampionship.ucNetworkRaces != 0;
}

// Formats into a fixed field; a text that does not fit leaves it empty.
template <size_t N, typename... Args>
void fn_vFormatField(char (&szField)[N], const char* szFormat, Args... args)
{
    // snprintf returns the length the text would need, so N or more means it was cut. The picture
    // fills test the first character and leave an empty path out, where a cut one would name a
    // wrong file.
    const int lLength = std::snprintf(szField, N, szFormat, args...);
    if (lLength < 0 || size_t(lLength) >= N) szField[0] = '\0';
}

template <size_t N>
void fn_vCopyUpper(char (&szField)[N], const char* szText)
{
    size_t i = 0;
    for (; szText && szText[i] && i + 1 < N; ++i)
        szField[i] = char(std::toupper(static_cast<unsigned char>(szText[i])));
    szField[i] = '\0';
}

// Releases what fn_vFillCars allocated with calloc; the car array itself stays. Pointer and count
// are cleared, so a second call finds nothing left to free.
void fn_vFreeSkinArrays(tdstMenuSettings* p_stMenu)
{
    auto* a_stCars = static_cast<tdstMenuCar*>(p_stMenu->p_stMenuCars);
    for (int32_t i = 0; a_stCars && i < p_stMenu->lNbCars; ++i) {
        std::free(a_stCars[i].p_stSkins);
        a_stCars[i].p_stSkins = nullptr;
        a_stCars[i].lNbSkins = 0;
    }
}

// Overwrites p_stSkins without freeing it, so fn_vFreeSkinArrays has to run first, as it does in
// fn_vFillMenuData.
void fn_vFillCars(tdstMenuSettings* p_stMenu)
{
    auto* a_stCars = static_cast<tdstMenuCar*>(p_stMenu->p_stMenuCars);
    // The array was sized when it was allocated, so the smaller of that count and the catalogue's
    // present one keeps the loop inside both.
    const int32_t lCount = std::min<int32_t>(p_stMenu->lNbCars, g_stCarCatalogue.ucNbCars);
    for (int32_t i = 0; a_stCars && i < lCount; ++i) {
        const tdstCarCatalogueEntry& stEntry = g_stCarCatalogue.a_stCars[i];
        tdstMenuCar& stCar = a_stCars[i];
        stCar.lCarId = int32_t(stEntry.ulCarId);
        fn_vCopyUpper(stCar.szName, stEntry.szTextA);
        stCar.lPrice = stEntry.a_lValues[0];
        stCar.fPerformance0 = stEntry.a_fPerformance[0] * 0.01f;
        stCar.fPerformance2 = stEntry.a_fPerformance[2] * 0.01f;
        stCar.fPerformance3 = stEntry.a_fPerformance[3] * 0.01f;
        stCar.fPerformance1 = stEntry.a_fPerformance[1] * 0.01f;
        stCar.lValue64 = 40;
        fn_vFormatField(stCar.szPictureC, "%s%s\\%s_CImg.MBM", "Data\\Cars\\", stEntry.szFolder, stEntry.szFolder);
        fn_vFormatField(stCar.szPictureCS, "%s%s\\%s_CSImg.MBM", "Data\\Cars\\", stEntry.szFolder, stEntry.szFolder);
        fn_vFormatField(stCar.szPictureA, "%s%s\\%s_AImg.MBM", "Data\\Cars\\", stEntry.szFolder, stEntry.szFolder);
        for (const char* szPath : {stCar.szPictureC, stCar.szPictureCS, stCar.szPictureA})
            if (szPath[0]) Menu_fn_lIncludeRunTimeBitmap(szPath);
        std::memcpy(stCar.a_ucDescription, stEntry.a_ucDescription,
                    std::min(sizeof stCar.a_ucDescription, sizeof stEntry.a_ucDescription));
        stCar.lValue1988 = 5;
        stCar.lClass = stEntry.a_ucBytes[0];
        const int32_t lSkins = std::min<int32_t>(stEntry.ucNbSkins, k_lMaxCarSkins);
        stCar.lNbSkins = lSkins;
        // calloc clears the skins, so lCleared starts at 0. If the allocation fails the count
        // still stands, which is why the loops over skins test the pointer as well.
        stCar.p_stSkins = lSkins > 0 ? static_cast<tdstMenuSkin*>(std::calloc(size_t(lSkins), sizeof(tdstMenuSkin))) : nullptr;
        for (int32_t s = 0; stCar.p_stSkins && s < lSkins; ++s)
            std::snprintf(stCar.p_stSkins[s].szName, sizeof stCar.p_stSkins[s].szName, "%s", stEntry.a_stSkins[s].szFile);
    }
}

const tdstUpgrade* fn_p_stUpgrade(uint8_t ucKind, int32_t lLevel)
{
    const int32_t lPlace = fn_lUpgradePlace(ucKind, uint8_t(lLevel));
    return lPlace >= 0 && lPlace < k_lNbUpgrades ? &g_a_stUpgrades[lPlace] : nullptr;
}

// Entry i takes level i + 1, as levels count from 1. An entry is cleared first and stays zero when
// the shop has no such item.
void fn_vFillParts(tdstMenuPart* a_stParts, int32_t lCount, uint8_t ucKind)
{
    for (int32_t i = 0; a_stParts && i < lCount; ++i) {
        tdstMenuPart& stPart = a_stParts[i];
        stPart = {};
        if (const tdstUpgrade* p_stUpgrade = fn_p_stUpgrade(ucKind, i + 1)) {
            std::snprintf(stPart.szName, sizeof stPart.szName, "%.*s", int(sizeof stPart.szName - 1), p_stUpgrade->szName);
            stPart.lLevel = p_stUpgrade->ucLevel;
            stPart.a_lValues[0] = p_stUpgrade->lPrice;
            stPart.a_lValues[1] = p_stUpgrade->lValue;
        }
    }
}

// The shop kind, item type and level of each of the nine upgrade items.
struct tdstUpgradeSlot {
    uint8_t ucKind;
    int32_t lType;
    int32_t lLevel;
};
// Items 0 and 1 are preparation levels 1 and 2, items 2 to 4 wheel levels 1 to 3, items 5 to 8
// nitro levels 1 to 4; item 6, for example, gives level 6 - 4 = 2. The group starts 2 and 5 must
// agree with the pointers set in fn_vAllocMenuCatalogues.
tdstUpgradeSlot fn_stUpgradeSlot(int32_t lItem)
{
    if (lItem < 2) return {UPGRADE_PREPARATION, 2, lItem + 1};
    if (lItem < 5) return {UPGRADE_WHEEL, 1, lItem - 1};
    return {UPGRADE_NITRO_BOTTLE, 5, lItem - 4};
}

void fn_vFillUpgrades(tdstMenuSettings* p_stMenu)
{
    auto* a_stItems = static_cast<tdstMenuUpgradeItem*>(p_stMenu->p_stUpgradeItems);
    if (!a_stItems) return;
    // Nine items in three groups: two preparation levels (type 2), three
    // tyre levels (type 1) and four nitro bottles (type 5).
    for (int32_t i = 0; i < k_lMenuUpgradeItems; ++i) {
        const tdstUpgradeSlot stSlot = fn_stUpgradeSlot(i);
        const int32_t n = stSlot.lLevel - 1;
        tdstMenuUpgradeItem& stItem = a_stItems[i];
        stItem = {};
        stItem.lType = stSlot.lType;
        stItem.lLevel = stSlot.lLevel;
        // Without a shop record the price, the name and the four values stay zero, but the fixed
        // values of types 1 and 2 below are still set.
        if (const tdstUpgrade* p_stUpgrade = fn_p_stUpgrade(stSlot.ucKind, stSlot.lLevel)) {
            const tdstUpgrade& stUpgrade = *p_stUpgrade;
            stItem.lPrice = stUpgrade.lPrice;
            std::snprintf(stItem.szName, sizeof stItem.szName, "%.*s", int(sizeof stItem.szName - 1), stUpgrade.szName);
            stItem.a_fValues[0] = stUpgrade.fGrip;
            stItem.a_fValues[1] = stUpgrade.fAcceleration;
            stItem.a_fValues[2] = stUpgrade.fSpeed;
            stItem.a_fValues[3] = stUpgrade.fBrake;
            if (stItem.lType == 5) stItem.fValue = float(stUpgrade.lValue);
        }
        // Levels 1, 2 and 3 give 0.50, 0.55 and 0.60.
        if (stItem.lType == 1) stItem.fValue = 0.5f + float(n) * 0.05f;
        if (stItem.lType == 2) {
            // Level 1 gives 0.10 and level 2 gives 0.15; the second of the type 2 values goes from
            // 1.00 to 0.96.
            stItem.fValue = n == 0 ? 10 * 0.01f : 15 * 0.01f;
            stItem.a_fType2Values[0] = 100 * 0.01f;
            stItem.a_fType2Values[1] = float(100 - 4 * n) * 0.01f;
            stItem.a_fType2Values[2] = stItem.fValue;
        }
    }
    // The optional parts (the five specials) and the further items (the
    // assistance levels).
    fn_vFillParts(static_cast<tdstMenuPart*>(p_stMenu->p_stCarParts), k_lMenuCarParts, UPGRADE_SPECIAL);
    fn_vFillParts(static_cast<tdstMenuPart*>(p_stMenu->p_stUpgradeOther), k_lMenuUpgradeOthers, UPGRADE_ASSISTANCE);
}

// One record per computer-driven racer slot, in slot order; the settings
// hold five, so later opponents are left out.
void fn_vFillOpponents(tdstMenuSettings* p_stMenu)
{
    int32_t lRecord = 0;
    const int32_t lTotal = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxRacers);
    for (int32_t i = 0; i < lTotal && lRecord < k_lMenuOpponentsMax; ++i) {
        const tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
        if ((stRacer.ucKind & k_ucRacerKindMask) != RACER_AI) continue;
        tdstMenuOpponent& stOpponent = p_stMenu->a_stOpponents[lRecord++];
        stOpponent = {};
        if (const tdstPilot* p_stPilot = stRacer.p_stPilot) {
            stOpponent.lMoney = p_stPilot->lMoney;
            std::snprintf(stOpponent.szName, sizeof stOpponent.szName, "%s", p_stPilot->szName);
            if (p_stPilot->p_stCar) stOpponent.lCarId = int32_t(p_stPilot->p_stCar->ulCarId);
        }
        // The damage its car took in the race; the stored one when it has no car.
        std::memcpy(stOpponent.a_ucDamageLevels, stRacer.a_ucStoredDamage, sizeof stOpponent.a_ucDamageLevels);
        stOpponent.lDamageValue = stRacer.lTyreCondition;
        // The racer slot doubles as the index into g_a_stJoueurs, so it is checked against
        // k_lMaxCars as well.
        if (i < k_lMaxCars && g_a_stJoueurs[i].p_stCar) {
            uint8_t a_ucReport[k_lDamageViewBytes];
            fn_vGetCarDamageLevels(&g_a_stJoueurs[i], a_ucReport);
            std::memcpy(stOpponent.a_ucDamageLevels, a_ucReport, sizeof stOpponent.a_ucDamageLevels);
            stOpponent.lDamageValue = fn_lCarDamageValue(g_a_stJoueurs[i]);
        }
        stOpponent.lNitroReserve = stRacer.lNitroAmount;
        std::memcpy(stOpponent.a_ucFittedParts, stRacer.a_ucUpgradeLevels, sizeof stOpponent.a_ucFittedParts);
        // Unpacks bits 0, 2 and 1 into separate flags: option bits of 5 (binary 101) give
        // ucOption0 1, ucOption2 1 and ucOption1 0.
        stOpponent.ucOption0 = stRacer.ucOptionBits & 1;
        stOpponent.ucOption2 = (stRacer.ucOptionBits >> 2) & 1;
        stOpponent.ucOption1 = (stRacer.ucOptionBits >> 1) & 1;
        stOpponent.ucTyreLevel = stRacer.ucTyreLevel;
        stOpponent.ucPreparationLevel = stRacer.ucPreparationLevel;
        stOpponent.ucNitroLevel = stRacer.ucNitroLevel;
    }
}

// The first entry of one of the track's record tables; 0 when it is empty.
int32_t fn_lBestRecord(const tdstTrack& stTrack, int32_t lKind)
{
    // Copied out with memcpy because the tables are raw bytes, with no promise of alignment for a
    // tdstRecordEntry.
    tdstRecordEntry stFirst;
    std::memcpy(&stFirst, stTrack.a_ucRecordTables + fn_lRecordTableOffset(lKind), sizeof stFirst);
    return std::max(stFirst.lValue, 0);
}

void fn_vFillTracks(tdstMenuSettings* p_stMenu)
{
    auto* a_stTracks = static_cast<tdstMenuTrack*>(p_stMenu->p_stMenuTracks);
    for (int32_t i = 0; a_stTracks && i < p_stMenu->lNbTracks && i < fn_lMenuTrackCount(); ++i) {
        tdstMenuTrack& stTrack = a_stTracks[i];
        const char* szFolder = fn_szMenuTrackFolder(i);
        // The index serves as the track number for folder, records and ghost files alike, so the
        // menu's order must stay that of g_a_stTracks.
        stTrack.lTrackId = i;
        fn_vCopyUpper(stTrack.szName, szFolder);
        // The track's own records, as the races wrote them to its
        // records.bin: the first of the lap table and of the race table.
        const tdstTrack& stRecords = g_a_stTracks.a_stTracks[i];
        fn_vFormatMenuTime(fn_lBestRecord(stRecords, 0), stTrack.szBestLap, sizeof stTrack.szBestLap);
        fn_vFormatMenuTime(fn_lBestRecord(stRecords, 1), stTrack.szBestRace, sizeof stTrack.szBestRace);
        fn_vFormatField(stTrack.szPicture, "%s%s\\%s_AImg.MBM", "Databin\\Tracks\\", szFolder, szFolder);
        if (stTrack.szPicture[0]) Menu_fn_lIncludeRunTimeBitmap(stTrack.szPicture);
        fn_vListGhostFiles(reinterpret_cast<uint8_t*>(&stTrack), i);
    }
}

// Between championship races the menus' money is the player's own: the
// race set-up starts the local driver from the starting sum every race, so
// only the last race's prize moves over, once (a menu start that does not
// follow a race must not pay it again).
void fn_vTakeLastRacePrize(tdstMenuSettings* p_stMenu)
{
    const tdstRacer* p_stRacer = Table_Joueurs.p_stCurrentRacer;
    // The slot number comes from the racer's position in its array; without a current racer it is
    // -1 and nothing is changed.
    const int32_t lSlot = p_stRacer ? int32_t(p_stRacer - Table_Joueurs.a_stRacer) : -1;
    if (lSlot < 0 || lSlot >= k_lChampionshipSlots) return;
    if (tdstPilot* p_stPilot = p_stRacer->p_stPilot) {
        p_stMenu->lLastPrize = p_stPilot->lRaceEarnings;
        // Summed in 64 bits and clamped: 2147483000 + 1000 would overflow an int32_t and is held
        // at 2147483647.
        p_stMenu->lMoney = int32_t(std::clamp<int64_t>(int64_t(p_stMenu->lMoney) + p_stPilot->lRaceEarnings, INT32_MIN, INT32_MAX));
        // Clearing the earnings is what makes the payment happen once; a repeated call adds 0 and
        // sets lLastPrize to 0.
        p_stPilot->lRaceEarnings = 0;
    }
    if (const tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lSlot))
        p_stMenu->lChampionshipRaceValue = p_stResult->lPoints;
    p_stMenu->lChampionshipStanding = g_stChampionship.a_stStandings[lSlot].lPoints;
    p_stMenu->lNitroReserve = p_stRacer->lNitroAmount;
}

} // namespace

// A car's damage value: the wear its tyres took (16.16, 100.0 worn out), as
// the next championship race gives it back to every wheel.
int32_t fn_lCarDamageValue(const tdstJoueur& stPlayer)
{
    // The mean over the wheels, rounded toward zero and summed in 64 bits against overflow. The
    // car pointer is used untested, so callers have to make sure there is a car, as both callers
    // here do.
    int64_t llSum = 0;
    for (int32_t w = 0; w < k_lWheels; ++w) llSum += stPlayer.p_stCar->stDynamics.a_stWheel[w].lTyreWear;
    return int32_t(llSum / k_lWheels);
}

void fn_vFormatMenuTime(int32_t lTime, char* szOut, size_t ulSize)
{
    // As the race shows the same time, rounded alike.
    fn_vFormatTime(szOut, ulSize, "%u:%02u:%03u", "%u:%03u", lTime);
}

// Sizes come from the car catalogue and the track list, so both must be loaded before this runs.
void fn_vAllocMenuCatalogues()
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    if (!p_stMenu) return;
    // The allocation mode outlasts this call, so it is noted here and put back at the end; in
    // between, the blocks are allocated in startup mode.
    const uint8_t ucMode = Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel);
    Mmg_fn_vSetModeForModule("Q7r", k_ucGameMemoryStartup, g_ucQ7rChannel);
    if (p_stMenu->lLobbyLaunched == 0) p_stMenu->ucConnectionKind = 0;
    p_stMenu->lNbUpgradeType1 = 3;
    p_stMenu->lNbUpgradeNitro = 4;
    p_stMenu->lNbUpgradeItems = 9;
    p_stMenu->lNbUpgradeOther = 3;
    p_stMenu->lNbTracks = fn_lMenuTrackCount();
    p_stMenu->lNbCarParts = k_lMenuCarParts;
    p_stMenu->lNbCars = g_stCarCatalogue.ucNbCars;
    // Gives zeroed memory, or null for a size of 0 or a failed allocation; the fill functions test
    // for null.
    auto fn_p_vZeroed = [](size_t ulSize) -> void* {
        if (!ulSize) return nullptr;
        void* p_v = fn_p_vAlloc(uint32_t(ulSize));
        if (p_v) std::memset(p_v, 0, ulSize);
        return p_v;
    };
    p_stMenu->p_stMenuCars = fn_p_vZeroed(size_t(p_stMenu->lNbCars) * sizeof(tdstMenuCar));
    auto* a_stItems = static_cast<tdstMenuUpgradeItem*>(fn_p_vZeroed(k_lMenuUpgradeItems * sizeof(tdstMenuUpgradeItem)));
    p_stMenu->p_stUpgradeItems = a_stItems;
    // Three views into one block: preparation at item 0, tyres at 2, nitro at 5, the order
    // fn_stUpgradeSlot assumes.
    p_stMenu->p_stUpgradeType2 = a_stItems;
    p_stMenu->p_stUpgradeType1 = a_stItems ? a_stItems + 2 : nullptr;
    p_stMenu->p_stUpgradeNitro = a_stItems ? a_stItems + 5 : nullptr;
    p_stMenu->p_stUpgradeOther = fn_p_vZeroed(k_lMenuUpgradeOthers * sizeof(tdstMenuPart));
    p_stMenu->p_stMenuTracks = fn_p_vZeroed(size_t(p_stMenu->lNbTracks) * sizeof(tdstMenuTrack));
    p_stMenu->p_stCarParts = fn_p_vZeroed(k_lMenuCarParts * sizeof(tdstMenuPart));
    p_stMenu->ucLocalCarRecord = 0;
    Mmg_fn_vSetModeForModule("Q7r", ucMode, g_ucQ7rChannel);
}

// With connection kind 5 the championship track and money, the repair and refill prices and the
// car records are left as they are; cars, upgrades, tracks and damage are filled in either case.
void fn_vFillMenuData()
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    if (!p_stMenu) return;
    // The shop's items, their prices and pictures, on the general heap, which
    // outlives the menus' own block. The file does not change while the game
    // runs and nothing empties the table until the loaders close: read once,
    // so a later menu start neither leaks the items' pictures nor drops them.
    if (!fn_bShopStocked()) {
        // fn_bShopStocked takes a table whose kinds, prices and values are all 0 as not yet read.
        // The heap mode holds for this read alone and the former mode comes back after it.
        const uint8_t ucMode = Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel);
        Mmg_fn_vSetModeForModule("Q7r", k_ucGameMemoryHeap, g_ucQ7rChannel);
        fn_bReadUpgradeBin();
        Mmg_fn_vSetModeForModule("Q7r", ucMode, g_ucQ7rChannel);
    }
    const bool bOnline = p_stMenu->ucConnectionKind == 5;
    const int32_t lRace = fn_ucGetChampionshipRace();
    if (!bOnline) {
        // Race number 7 is mapped to 0, so the first race's track is looked up again; other
        // numbers go through as they are.
        p_stMenu->lChampionshipTrack = fn_lChampionshipTrack(lRace == 7 ? 0 : lRace);
        if (fn_bChampionshipUnderWay()) fn_vTakeLastRacePrize(p_stMenu);
        else p_stMenu->lChampionshipStartMoney = 36000;
    }
    fn_vCopyCarDamageToMenu();
    // Only rises: a new championship starting at 0 leaves the highest number reached before.
    p_stMenu->lHighestCup = std::max(p_stMenu->lHighestCup, lRace);
    // The mirror choice comes from the game options once, then is cleared.
    p_stMenu->lMirrored = g_stGameMode.bMirror;
    g_stGameMode.bMirror = 0;
    p_stMenu->lMenuSelection0 = p_stMenu->lMenuSelection1 = p_stMenu->lMenuSelection2 = -1;
    p_stMenu->lChosenTrack = 0;
    p_stMenu->lMenuValue0 = 0;
    p_stMenu->lMenuValue1 = p_stMenu->lMenuValue2 = 100;
    p_stMenu->lWeather = 0;
    p_stMenu->lNbOpponents = 5;
    p_stMenu->lDamageOn = 1;
    p_stMenu->lChampionshipFirstTrack = fn_lChampionshipTrack(0);

    // The old pictures go and a new list is set up before the cars and tracks are filled, because
    // both fills register their pictures.
    Menu_fn_vDeleteRunTimeIncludedBitmaps();
    Menu_fn_bAllocRunTimeIncludedBitmaps(50);
    fn_vFreeSkinArrays(p_stMenu);
    fn_vFillCars(p_stMenu);
    if (fn_bChampionshipUnderWay()) fn_vFillOpponents(p_stMenu);
    fn_vFillUpgrades(p_stMenu);
    // Follows the upgrade fill because it rewrites prices in the same records; it also sets the
    // repair and refill prices, which no other function here does.
    if (!bOnline) fn_vRefreshMenuCatalogueData();
    fn_vFillTracks(p_stMenu);
    if (!bOnline) {
        p_stMenu->ucLocalCarRecord = 0;
        std::memset(p_stMenu->a_ucKQCarRecords, 0, sizeof p_stMenu->a_ucKQCarRecords);
    }
    p_stMenu->lLobbyRefresh = 0;
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && !bOnline)
        p_stMenu->ucCarOption1 = lRace == p_stMenu->lCarOption1Race ? 1 : 0;
    fn_vListSavedCars();
    p_stMenu->ucMenuDataFilled = 1;
    p_stMenu->lEveryRaceOpen = 0;
}

// Rewrites prices from the catalogue and the shop and clears the skins' marks, without touching
// names, pictures or allocations. It can therefore run again on its own once the arrays are
// filled.
void fn_vRefreshMenuCatalogueData()
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    if (!p_stMenu) return;
    auto* a_stCars = static_cast<tdstMenuCar*>(p_stMenu->p_stMenuCars);
    for (int32_t i = 0; a_stCars && i < p_stMenu->lNbCars && i < g_stCarCatalogue.ucNbCars; ++i) {
        a_stCars[i].lPrice = g_stCarCatalogue.a_stCars[i].a_lValues[0];
        for (int32_t s = 0; a_stCars[i].p_stSkins && s < a_stCars[i].lNbSkins; ++s)
            a_stCars[i].p_stSkins[s].lCleared = 0;
    }
    // The shop's prices: the three groups, the optional and further parts,
    // a nitro refill and a repair.
    auto* a_stItems = static_cast<tdstMenuUpgradeItem*>(p_stMenu->p_stUpgradeItems);
    for (int32_t i = 0; a_stItems && i < k_lMenuUpgradeItems; ++i)
        if (const tdstUpgrade* p_stUpgrade = fn_p_stUpgrade(fn_stUpgradeSlot(i).ucKind, fn_stUpgradeSlot(i).lLevel))
            a_stItems[i].lPrice = p_stUpgrade->lPrice;
    // a_lValues[0] is the slot where fn_vFillParts put the price, and levels again count from 1.
    auto fn_vPrices = [](void* p_vParts, int32_t lCount, uint8_t ucKind) {
        auto* a_stParts = static_cast<tdstMenuPart*>(p_vParts);
        for (int32_t i = 0; a_stParts && i < lCount; ++i)
            if (const tdstUpgrade* p_stUpgrade = fn_p_stUpgrade(ucKind, i + 1))
                a_stParts[i].a_lValues[0] = p_stUpgrade->lPrice;
    };
    fn_vPrices(p_stMenu->p_stCarParts, k_lMenuCarParts, UPGRADE_SPECIAL);
    fn_vPrices(p_stMenu->p_stUpgradeOther, k_lMenuUpgradeOthers, UPGRADE_ASSISTANCE);
    const tdstUpgrade* p_stRepair = fn_p_stUpgrade(UPGRADE_REPAIRS, 1);
    const tdstUpgrade* p_stRefill = fn_p_stUpgrade(UPGRADE_NITRO_REFILL, 1);
    // A missing record gives 0 here, unlike the item prices, which then stay as they were.
    p_stMenu->lRepairPrice = p_stRepair ? p_stRepair->lPrice : 0;
    p_stMenu->lNitroPrice = p_stRefill ? p_stRefill->lPrice : 0;
    p_stMenu->lCatalogueValue = 0;
}

// Only the skins come from calloc and are given back here; the other arrays came from fn_p_vAlloc
// and keep their pointers.
void fn_vFreeMenuCatalogues()
{
    if (g_p_stMenuSettings) fn_vFreeSkinArrays(g_p_stMenuSettings);
}

void fn_vListSavedCars()
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    if (!p_stMenu) return;
    p_stMenu->lNbSavedCars = 0;
    char szPattern[600];
    std::snprintf(szPattern, sizeof szPattern, "%s%s*.saved car", g_szInstallDir, "PlayerData\\Cars\\");
    WIN32_FIND_DATAA stFound{};
    HANDLE hFind = FindFirstFileA(szPattern, &stFound);
    if (hFind == INVALID_HANDLE_VALUE) return;
    do {
        // Skips folders and names that begin with a dot. In a do loop, continue goes on to the
        // condition, so the next file is still fetched.
        if ((stFound.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || stFound.cFileName[0] == '.') continue;
        if (p_stMenu->lNbSavedCars >= k_lMenuSavedCarsMax) break;
        fn_vFormatField(p_stMenu->a_szSavedCars[p_stMenu->lNbSavedCars], "%s", stFound.cFileName);
        ++p_stMenu->lNbSavedCars;
    } while (FindNextFileA(hFind, &stFound));
    FindClose(hFind);
}

// Brings the local car's damage into the settings. Without settings, a current racer in a valid
// car slot or a car, it returns before writing anything, and the values of the last call stay.
void fn_vCopyCarDamageToMenu()
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    tdstRacer* p_stRacer = Table_Joueurs.p_stCurrentRacer;
    const int32_t lSlot = p_stRacer ? int32_t(p_stRacer - Table_Joueurs.a_stRacer) : -1;
    if (!p_stMenu || lSlot < 0 || lSlot >= k_lMaxCars) return;
    const tdstJoueur& stPlayer = g_a_stJoueurs[lSlot];
    if (!stPlayer.p_stCar) return;
    uint8_t a_ucReport[k_lDamageViewBytes];
    fn_vGetCarDamageLevels(&stPlayer, a_ucReport);
    // The settings keep the levels as ints and the remaining resistances'
    // integer parts in their own words; the race start reads both back.
    for (int32_t i = 0; i < k_lDamageLevelBytes; ++i) {
        p_stMenu->a_lDamageLevels[i] = a_ucReport[i];
        int16_t w;
        // The resistances lie behind two blocks of k_lDamageLevelBytes bytes, two bytes each, so
        // number 3 starts 6 bytes into them. memcpy reads them without relying on alignment.
        std::memcpy(&w, a_ucReport + 2 * k_lDamageLevelBytes + 2 * i, sizeof w);
        // Negative values are raised to 0 first, as -1 would otherwise turn into 65535 in the
        // unsigned field.
        p_stMenu->a_uwResistance[i] = uint16_t(std::max<int16_t>(w, 0));
    }
    p_stMenu->lDamageValue = fn_lCarDamageValue(stPlayer);
    p_stRacer->lTyreCondition = p_stMenu->lDamageValue;
}

// Replaces the menu's money with the pilot's sum, whereas fn_vTakeLastRacePrize adds the prize to
// it. The damage is copied first and does not depend on a pilot being there.
void fn_vStoreLocalPilotMoney()
{
    fn_vCopyCarDamageToMenu();
    if (g_p_stMenuSettings && g_p_stLocalPilot) g_p_stMenuSettings->lMoney = g_p_stLocalPilot->lMoney;
}
