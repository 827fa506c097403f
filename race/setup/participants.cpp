// race/setup/participants.cpp — the choice of participants.
#include "carbhv.h"
#include "participants.h"

#include "carcatalogue.h"
#include "championship.h"
#include "opponentshop.h"
#include "options.h"
#include "racefiles.h"
#include "records.h"
#include "menudll.h"
#include "menusettings.h"
#include "racenet.h"
#include "random.h"
#include "renderchoice.h"
#include "win32_kernel.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

// Fills the driver table, then gives the racer slots their driver records and cars. fn_vLoadPilots
// must run first, because fn_vSetupRacers places the player in the record after the loaded drivers
// and deals the others out to the opponents. A driver and a car point at each other through the
// link and unlink functions, and the length of a car's driver list is what fn_vPickOpponent uses
// to spread opponents over the catalogue. The nitro amounts noted at the end of the set-up are
// what fn_bLocalNitroOverdrawn later compares against.
long fn_lPilotFileKind()
{
    if (g_stGameMode.eGameMode != GAMEMODE_ARCADE) return k_lKindPilots;
    switch (g_stGameMode.ucDifficulty) {
    case 0: return k_lKindPilots + 1;   // piloteasy.bin
    case 1: return k_lKindPilots + 2;   // pilotmedium.bin
    case 2: return k_lKindPilots + 3;   // pilothard.bin
    // Any other difficulty means no file: fn_vLoadPilots then keeps zero drivers, and the
    // opponents fall back to the default driver.
    default: return 0;
    }
}

void fn_vLoadPilots()
{
    // Clearing the whole table leaves empty names past the loaded count, which
    // fn_vCopyDriverNamesToMenu relies on, since it copies without looking at the count.
    g_a_stPilots = tdstPilotTable{};
    const long lKind = fn_lPilotFileKind();
    int32_t lCount = lKind ? fn_lReadPilotBin(lKind) : 0;
    if (lCount < 0) lCount = 0;
    if (lCount > k_lMaxPilots) lCount = k_lMaxPilots;
    g_a_stPilots.ucCount = uint8_t(lCount);
    for (int32_t i = 0; i < lCount; ++i) {
        fn_vGetPilotRecord(i, &g_a_stPilots.a_stPilots[i]);
        g_a_stPilots.a_stPilots[i].p_stCar = nullptr;
    }
    fn_vCopyDriverNamesToMenu();
}

void fn_vCopyDriverNamesToMenu()
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    if (!p_stMenu) return;
    for (int32_t n = 0; n < k_lMenuOpponentsMax; ++n) {
        const char* szName = g_a_stPilots.a_stPilots[n].szName;
        char(&szField)[sizeof(tdstMenuOpponent::szSecondName)] = p_stMenu->a_stOpponents[n].szSecondName;
        // A name filling its whole record is cut to the field, never run past it.
        const size_t ulLength = std::min(strnlen(szName, sizeof g_a_stPilots.a_stPilots[n].szName), sizeof szField - 1);
        std::memcpy(szField, szName, ulLength);
        szField[ulLength] = '\0';
    }
}

// Ties both directions: the driver enters the car's list and points back at the car. It does not
// take the driver off a previous car's list, so a driver who already has a car goes through
// fn_vUnlinkPilotFromCar first. With either pointer null nothing changes.
void fn_vLinkPilotToCar(tdstCarCatalogueEntry* p_stCar, tdstPilot* p_stPilot)
{
    if (!p_stCar || !p_stPilot) return;
    // The list holds every driver record at most once per race; a full list
    // keeps its entries and the driver still gets the car.
    if (p_stCar->ucNbPilots < k_lMaxPilots) p_stCar->a_p_stPilots[p_stCar->ucNbPilots++] = p_stPilot;
    p_stPilot->p_stCar = p_stCar;
}

// Removes the driver by moving the list's last entry into its place, so the list's order is not
// kept: removing A from A, B, C leaves C, B with a count of 2. A driver missing from the list,
// because it was full or its count was reset, still loses its car pointer.
void fn_vUnlinkPilotFromCar(tdstPilot* p_stPilot)
{
    if (!p_stPilot || !p_stPilot->p_stCar) return;
    tdstCarCatalogueEntry& stCar = *p_stPilot->p_stCar;
    for (int32_t i = 0; i < stCar.ucNbPilots; ++i) {
        if (stCar.a_p_stPilots[i] != p_stPilot) continue;
        stCar.a_p_stPilots[i] = stCar.a_p_stPilots[stCar.ucNbPilots - 1];
        stCar.a_p_stPilots[--stCar.ucNbPilots] = nullptr;
        break;
    }
    p_stPilot->p_stCar = nullptr;
}

void fn_vCheckRacerSkin(tdstRacer* p_stRacer)
{
    if (!p_stRacer || !p_stRacer->p_stPilot || !p_stRacer->p_stPilot->p_stCar) return;
    const tdstCarCatalogueEntry& stCar = *p_stRacer->p_stPilot->p_stCar;
    if (stCar.ucNbSkins == 0) return;
    for (int32_t s = 0; s < stCar.ucNbSkins; ++s)
        if (std::strcmp(stCar.a_stSkins[s].szFile, p_stRacer->szSkinName) == 0) return;
    std::snprintf(p_stRacer->szSkinName, sizeof p_stRacer->szSkinName, "%s", stCar.a_stSkins[0].szFile);
}

bool fn_bLocalNitroOverdrawn()
{
    const tdstRacer* p_stRacer = Table_Joueurs.p_stCurrentRacer;
    if (!p_stRacer) return false;
    // The slot number comes from the distance between pointers, so p_stCurrentRacer must point
    // into a_stRacer; the same number indexes g_a_stJoueurs.
    const int32_t lSlot = int32_t(p_stRacer - Table_Joueurs.a_stRacer);
    const tdstCarBehaviour* p_stBehaviour = g_a_stJoueurs[lSlot].p_stCarBehaviour;
    const tdstCarDriveState* p_stDrive =
        p_stBehaviour && p_stBehaviour->p_stLink ? p_stBehaviour->p_stLink->p_stDriveState : nullptr;
    // The car's amount is 16.16 fixed point while lNitroAtStart is in whole units, so fractions
    // are dropped first. Starting with 60, a car holding 40 with 25 used gives 65 and counts as
    // overdrawn; 40 and 20 gives 60 and does not. Without a drive state the car's share is 0.
    const int32_t lCarUnits = p_stDrive ? p_stDrive->lNitroAmount >> 16 : 0;
    const int32_t lUsedUnits = p_stRacer->p_stPilot ? p_stRacer->p_stPilot->lNitroUsed / 65536 : 0;
    return lCarUnits > p_stRacer->lNitroAtStart || int64_t(lCarUnits) + lUsedUnits > p_stRacer->lNitroAtStart;
}


namespace {

constexpr int32_t k_lStartMoney = 36000;
constexpr int32_t k_lOpponentNitro = 60;

} // namespace

bool fn_bRandomSequence(uint8_t* p_ucBuffer, int32_t lCount, int32_t lLow, int32_t lHigh, int32_t lExcluded)
{
    if (!p_ucBuffer || lCount < 0) return false;
    if (int64_t(lHigh) - lLow + 1 < lCount) return false;
    if (lHigh < lLow) std::swap(lLow, lHigh);
    // Values are bytes; the excluded value, compared as the byte it would
    // be stored as, must leave enough values to draw or the loop never ends.
    const int32_t lRange = lHigh - lLow + 1;
    // Counted as bytes because the draws are compared that way: with 0 to 4 and 2 excluded, one of
    // five values falls out, so at most four can be asked for. An excluded -1 becomes 255 and
    // takes nothing from such a range.
    int32_t lExcludedInRange = 0;
    for (int32_t v = lLow; v <= lHigh; ++v)
        if (int32_t(uint8_t(v)) == int32_t(uint8_t(lExcluded))) ++lExcludedInRange;
    if (lRange - lExcludedInRange < lCount) return false;
    fn_vSRand(timeGetTime() / 1000);   // the time of day in seconds, through the game's clock
    std::memset(p_ucBuffer, 0xFF, size_t(lCount));
    for (int32_t i = 0; i < lCount; ++i) {
        for (;;) {
            // Draws again on the excluded value or a repeat, so the number of draws varies; for
            // ranges within a byte the check above keeps a free value left at each position.
            const uint8_t ucValue = uint8_t(lLow + fn_lRand() % lRange);
            if (ucValue == uint8_t(lExcluded)) continue;
            bool bTaken = false;
            for (int32_t j = 0; j < i && !bTaken; ++j) bTaken = p_ucBuffer[j] == ucValue;
            if (bTaken) continue;
            p_ucBuffer[i] = ucValue;
            break;
        }
    }
    return true;
}

// Null stands for no menu settings or an index outside the catalogue. The callers here cope with
// it: fn_vLinkPilotToCar ignores a null car and fn_vPickOpponent keeps its default class.
tdstCarCatalogueEntry* fn_p_stPlayerChosenCar()
{
    if (!g_p_stMenuSettings) return nullptr;
    const int32_t lCar = g_p_stMenuSettings->lChosenCar;
    if (lCar < 0 || lCar >= g_stCarCatalogue.ucNbCars) return nullptr;
    return &g_stCarCatalogue.a_stCars[lCar];
}

void fn_vPickOpponent(int32_t lSlot)
{
    if (lSlot < 0 || lSlot >= k_lMaxRacers) return;
    tdstRacer& stRacer = Table_Joueurs.a_stRacer[lSlot];
    if (!stRacer.p_stPilot) return;
    // 1. The class to stay within.
    int32_t lClass = 2;
    const tdstRacer* p_stLocal = Table_Joueurs.p_stCurrentRacer;
    if (p_stLocal && p_stLocal->p_stPilot && p_stLocal->p_stPilot->p_stCar)
        lClass = fn_ucCarClass(*p_stLocal->p_stPilot->p_stCar);
    else if (const tdstCarCatalogueEntry* p_stChosen = fn_p_stPlayerChosenCar())
        lClass = fn_ucCarClass(*p_stChosen);
    // 2. The car: the least driven within one class, in random order.
    const int32_t lNbCars = std::min<int32_t>(g_stCarCatalogue.ucNbCars, k_lMaxCatalogueCars);
    uint8_t a_ucOrder[k_lMaxCatalogueCars];
    tdstCarCatalogueEntry* p_stCar = nullptr;
    if (lNbCars > 0 && fn_bRandomSequence(a_ucOrder, lNbCars, 0, lNbCars - 1, -1)) {
        for (int32_t i = 0; i < lNbCars; ++i) {
            tdstCarCatalogueEntry& stCandidate = g_stCarCatalogue.a_stCars[a_ucOrder[i]];
            const int32_t lCandidateClass = fn_ucCarClass(stCandidate);
            // With the local car in class 2, classes 1 to 3 qualify.
            if (lCandidateClass < lClass - 1 || lCandidateClass > lClass + 1) continue;
            // The strict comparison keeps the first of equals, and since the order is shuffled,
            // ties do not favour the catalogue's first cars: driver counts 1, 0, 0 along the order
            // choose the second car visited.
            if (!p_stCar || stCandidate.ucNbPilots < p_stCar->ucNbPilots) p_stCar = &stCandidate;
        }
    }
    // With no car within one class of the target, the first entry is used whatever its class.
    if (!p_stCar) p_stCar = &g_stCarCatalogue.a_stCars[0];
    // 3. The skin: the least used by the slots before this one, in random order.
    const int32_t lNbSkins = std::min<int32_t>(p_stCar->ucNbSkins, k_lMaxCarSkins);
    uint8_t a_ucSkins[k_lMaxCarSkins];
    const char* szSkin = nullptr;
    if (lNbSkins > 0 && fn_bRandomSequence(a_ucSkins, lNbSkins, 0, lNbSkins - 1, -1)) {
        int32_t lBest = 0;
        for (int32_t i = 0; i < lNbSkins; ++i) {
            const char* szCandidate = p_stCar->a_stSkins[a_ucSkins[i]].szFile;
            int32_t lUses = 0;
            // Only earlier slots are counted, so slots must be filled in rising order; the same
            // skin name on another car does not count.
            for (int32_t s = 0; s < lSlot; ++s) {
                const tdstRacer& stOther = Table_Joueurs.a_stRacer[s];
                if (stOther.p_stPilot && stOther.p_stPilot->p_stCar == p_stCar &&
                    std::strcmp(stOther.szSkinName, szCandidate) == 0)
                    ++lUses;
            }
            if (!szSkin || lUses < lBest) szSkin = szCandidate, lBest = lUses;
        }
    }
    // 4. Linked, and the skin taken (a car without skins leaves the name).
    fn_vLinkPilotToCar(p_stCar, stRacer.p_stPilot);
    if (szSkin) std::snprintf(stRacer.szSkinName, sizeof stRacer.szSkinName, "%s", szSkin);
}

namespace {

// Later championship races: the opponent as the menus kept it.
void fn_vRestoreChampionshipOpponent(tdstRacer& stRacer, const tdstMenuOpponent& stRecord)
{
    tdstPilot& stPilot = *stRacer.p_stPilot;
    stPilot.lMoney = stRecord.lMoney;
    // A car id the catalogue lacks gives its first car.
    tdstCarCatalogueEntry* p_stCar = fn_p_stFindCarById(uint32_t(stRecord.lCarId));
    fn_vLinkPilotToCar(p_stCar ? p_stCar : &g_stCarCatalogue.a_stCars[0], &stPilot);
    std::snprintf(stRacer.szSkinName, sizeof stRacer.szSkinName, "%.*s", int(sizeof stRecord.szSecondName),
                  stRecord.szSecondName);
    std::memcpy(stRacer.a_ucStoredDamage, stRecord.a_ucDamageLevels, sizeof stRacer.a_ucStoredDamage);
    stRacer.lNitroAmount = stRecord.lNitroReserve;
    stRacer.lTyreCondition = stRecord.lDamageValue;
    std::memcpy(stRacer.a_ucUpgradeLevels, stRecord.a_ucFittedParts, sizeof stRacer.a_ucUpgradeLevels);
    // Each option gives its lowest bit: options 1, 0, 1 pack to 1 + 0 + 4 = 5.
    stRacer.ucOptionBits = uint8_t((stRecord.ucOption0 & 1) | (stRecord.ucOption1 & 1) << 1 |
                                   (stRecord.ucOption2 & 1) << 2);
    stRacer.ucTyreLevel = stRecord.ucTyreLevel;
    stRacer.ucPreparationLevel = stRecord.ucPreparationLevel;
    stRacer.ucNitroLevel = stRecord.ucNitroLevel;
}

// A menu steering percentage as a 16.16 fraction: 0..100 times 0.01.
int32_t fn_lSteeringSetting(int32_t lPercent)
{
    // 50 gives 32768 and 100 gives 65536; 33 gives 21626, the remainder dropped. Values outside
    // the range are held to the nearest end.
    const int32_t l = std::clamp<int32_t>(lPercent, 0, 100);
    return int32_t(int64_t(l) * 65536 / 100);
}

} // namespace

void fn_vSetupRaceOptions()
{
    // Without a renderer's answer (no engine started) nothing is masked.
    fn_vReadGraphicsOptions(g_p_stEngineCaps ? g_p_stEngineCaps->ucFeatures : 0xFF);
    g_stGameMode.bWrongWayOption = 1;
    fn_vSetExtraParticipantSlots(g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK ? 1 : 0);
    const tdstGameModeSetup stSetup = fn_stGetGameModeSetup(uint8_t(g_stGameMode.eGameMode), 0, 0, false);
    if (stSetup.bKnownMode) fn_vSetRaceType(stSetup.uwRaceType[0], stSetup.uwRaceType[1]);
}

void fn_vSetupRacers()
{
    // The car lists outlive a race, so their counts restart at 0; otherwise the last race's
    // drivers would weigh in fn_vPickOpponent's choice of the least driven car.
    for (tdstCarCatalogueEntry& stCar : g_stCarCatalogue.a_stCars) stCar.ucNbPilots = 0;
    const tdstMenuSettings* p_stMenu = g_p_stMenuSettings;

    if (g_stGameMode.bNetwork) {
        // The driver table was just read again: the network binds the local
        // racer, the other machines' car choices and the shared opponents
        // to their slots anew, then shares the slots among the machines.
        if (g_stRaceNetSession.pfnSetupLocalRacer) g_stRaceNetSession.pfnSetupLocalRacer();
        if (g_stRaceNetSession.pfnAssignRacerSlots) g_stRaceNetSession.pfnAssignRacerSlots();
    } else {
        for (tdstRacer& st : Table_Joueurs.a_stRacer) st.ucKind &= uint8_t(~RACER_REMOTE);
        const int32_t lLoaded = std::min<int32_t>(g_a_stPilots.ucCount, k_lMaxPilots);
        for (int32_t i = 0; i < lLoaded; ++i) fn_vUnlinkPilotFromCar(&g_a_stPilots.a_stPilots[i]);

        // The player takes the record after the file's, leaving one free.
        if (g_a_stPilots.ucCount >= k_lMaxPilots) g_a_stPilots.ucCount = k_lMaxPilots - 1;
        const int32_t n = g_a_stPilots.ucCount;
        tdstPilot& stPlayer = g_a_stPilots.a_stPilots[n];
        // Linked before the opponents, because fn_vPickOpponent takes its class from the local
        // racer's car and counts the player among that car's drivers.
        fn_vLinkPilotToCar(fn_p_stPlayerChosenCar(), &stPlayer);
        Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
        g_a_stPilots.ucCount = uint8_t(n + 1);
        tdstRacer& stLocal = Table_Joueurs.a_stRacer[0];
        stLocal.ucKind = uint8_t((stLocal.ucKind & ~k_ucRacerKindMask) | RACER_HUMAN);
        stLocal.p_stPilot = &stPlayer;
        stLocal.ucGridSlot = 1;
        stPlayer.lMoney = k_lStartMoney;
        stPlayer.lRoutePickA = 0;

        fn_lReadCompBin();

        const int32_t lRaceIndex = fn_ucGetChampionshipRace();
        // With 6 in total and 1 human, 5 opponents take slots 1 to 5 and grid places 2 to 6.
        const int32_t lOpponents = int32_t(Table_Joueurs.ucTotal) - Table_Joueurs.ucHumans;
        for (int32_t i = 0; i < lOpponents; ++i) {
            const int32_t s = Table_Joueurs.ucHumans + i;
            if (s < 0 || s >= k_lMaxRacers) break;
            tdstRacer& stRacer = Table_Joueurs.a_stRacer[s];
            // Past the loaded drivers an opponent gets the default "NULL"
            // driver in a record after the player's, never the player's own.
            tdstPilot& stPilot = g_a_stPilots.a_stPilots[i < n ? i : std::min<int32_t>(i + 1, k_lMaxPilots - 1)];
            // Record n is the player's, so with 3 loaded drivers opponent 3 uses record 4. The
            // index stops at the last record, which further opponents would then share.
            if (i >= n) {
                stPilot = tdstPilot{};
                fn_vGetPilotRecord(-1, &stPilot);
            }
            stRacer.p_stPilot = &stPilot;
            stRacer.ucGridSlot = uint8_t(2 + i);
            stRacer.ucKind = uint8_t((stRacer.ucKind & ~k_ucRacerKindMask) | RACER_AI);
            // The first race has no kept state to restore, nor has an opponent past the menus'
            // records: both start from the fixed money and zero levels.
            if (lRaceIndex > 0 && p_stMenu && i < k_lMenuOpponentsMax) {
                fn_vRestoreChampionshipOpponent(stRacer, p_stMenu->a_stOpponents[i]);
            } else {
                stPilot.lMoney = k_lStartMoney;
                stRacer.ucNitroLevel = stRacer.ucTyreLevel = stRacer.ucPreparationLevel = 0;
            }
            if (!stPilot.p_stCar && g_stGameMode.eGameMode != GAMEMODE_CHAMPIONSHIP) {
                fn_vPickOpponent(s);
                fn_vApplyCompetitorParams(&stRacer);
                // Written after fn_vApplyCompetitorParams so that the opponent starts full, 60 of
                // 60, whatever that call left here.
                stRacer.lNitroAmount = k_lOpponentNitro;
                stRacer.lNitroCapacity = k_lOpponentNitro;
            }
            if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP) fn_vAIChampionshipShopping(s);
        }

        if (g_stGameMode.bGhostRacer && g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) {
            // The opponent loop may already have given slot 1 a driver, a picked car and the AI
            // kind. Here the kind is replaced, the other bits of ucKind stay, and the driver moves
            // to the player's chosen car.
            tdstRacer& stGhost = Table_Joueurs.a_stRacer[1];
            stGhost.ucPreparationLevel = stGhost.ucTyreLevel = 0;
            stGhost.lNitroCapacity = 0;
            std::memset(stGhost.a_ucUpgradeLevels, 0, sizeof stGhost.a_ucUpgradeLevels);
            stGhost.ucTyresAboveLevel1 = 0;
            stGhost.ucKind = uint8_t((stGhost.ucKind & ~k_ucRacerKindMask) | RACER_GHOST);
            std::snprintf(stGhost.szSkinName, sizeof stGhost.szSkinName, "ghost");
            if (!stGhost.p_stPilot) stGhost.p_stPilot = &g_a_stPilots.a_stPilots[std::min<int32_t>(n + 1, k_lMaxPilots - 1)];
            fn_vUnlinkPilotFromCar(stGhost.p_stPilot);
            fn_vLinkPilotToCar(fn_p_stPlayerChosenCar(), stGhost.p_stPilot);
        }
    }

    // Every race: the local racer's texts, steering and record image.
    if (tdstRacer* p_stLocal = Table_Joueurs.p_stCurrentRacer; p_stLocal && p_stLocal->p_stPilot) {
        tdstPilot& stPilot = *p_stLocal->p_stPilot;
        if (p_stMenu) {
            std::snprintf(p_stLocal->szSecondName, sizeof p_stLocal->szSecondName, "%s", p_stMenu->szSecondName);
            stPilot.lSteeringSetting1 = fn_lSteeringSetting(p_stMenu->lControlSetting0);
            stPilot.lSteeringSetting2 = fn_lSteeringSetting(p_stMenu->lControlSetting1);
            std::snprintf(stPilot.szName, sizeof stPilot.szName, "%.*s", int(sizeof p_stMenu->szPlayerName),
                          p_stMenu->szPlayerName);
        }
        fn_vSetLocalPilot(&stPilot);
        fn_vLoadRecordFile(&stPilot);
    }
    // Has to come last, once the paths above have settled the amounts: a value taken earlier could
    // make fn_bLocalNitroOverdrawn compare with stale nitro.
    for (tdstRacer& st : Table_Joueurs.a_stRacer) st.lNitroAtStart = st.lNitroAmount;
}
