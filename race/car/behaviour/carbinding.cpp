// race/car/behaviour/carbinding.cpp — the race participants: each racer slot becomes
// a participant with its car, driver record and control player, and its
// car's library state is loaded and bound at the start.
#include "carbhv.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "carcatalogue.h"
#include "controls.h"
#include "folders.h"
#include "gamememory.h"
#include "laps.h"
#include "menusettings.h"
#include "menudll.h"
#include "options.h"
#include "dynamics.h"
#include "racestart.h"
#include "startgrid.h"
#include "cardisplay.h"
#include "racenet.h"
#include "replay.h"
#include "upgrades.h"
#include "forcefeedback.h"

namespace {

// The AI driver record is the opponents' own; the participants only hold it.
constexpr uint32_t k_ulAIDriverSize = 4096;

// Gives an empty name, never null, when the slot has no pilot or the pilot has no car.
const char* fn_szCarFolder(const tdstRacer& stRacer)
{
    return stRacer.p_stPilot && stRacer.p_stPilot->p_stCar ? stRacer.p_stPilot->p_stCar->szFolder : "";
}

}  // namespace

void fn_vNoParticipantStep(tdstJoueur*) {}

// Fills the pointers that fn_vInitParticipantCars later follows, above all p_stCar and its index,
// so binding comes first.
void fn_vBindParticipants()
{
    if (!g_bNetSessionActive) Table_Joueurs.ucHumans = 1;
    if (tdstRacer* p_stCurrent = Table_Joueurs.p_stCurrentRacer; p_stCurrent && p_stCurrent->p_stPilot) {
        const tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
        // CAR_fn_vInitBehaviourPhysics reads bits 2 and 3 back and takes 0 as automatic. A menu
        // value of 0 stores 1 there, so bits 0x0F become 0x03 | 0x04 = 0x07; without menu settings
        // the field becomes 0.
        const uint8_t ucBits = p_stMenu && p_stMenu->ucAutomaticGearbox == 0 ? 1 : 0;
        p_stCurrent->p_stPilot->ucGearboxBits = uint8_t((p_stCurrent->p_stPilot->ucGearboxBits & ~0x0Cu) | (ucBits << 2));
    }
    // The hook runs before the loop because the loop reads each slot's kind and owner.
    if (g_stGameMode.bNetwork && g_stRaceNetSession.pfnAssignRacerSlots) g_stRaceNetSession.pfnAssignRacerSlots();
    const int32_t n = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars);
    for (int32_t i = 0; i < n; ++i) {
        tdstJoueur& stP = g_a_stJoueurs[i];
        const tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
        const bool bLocalHuman =
            fn_lRacerKind(stRacer.ucKind) == k_ucRacerHuman && !(stRacer.ucKind & k_ucRacerRemote);
        // Just the current racer, if human and not remote, gets control player 0. Remote humans
        // take the other branch and hold an AI driver record like the opponents.
        if (bLocalHuman && fn_bIsCurrentRacer(i)) {
            stP.p_tdstGCDPlayer = &g_a_stGCDPlayers[0];
            stP.lDriverKind = k_lDriverKindLocal;
            stP.p_stAIDriver = nullptr;
        } else if (!stP.p_stAIDriver) {
            // A record left from an earlier binding is kept, so rebinding does not allocate again.
            stP.p_stAIDriver = static_cast<tdstAIDriver*>(fn_p_vAlloc(k_ulAIDriverSize));
        }
        if (g_stGameMode.bNetwork && stRacer.p_stOwner) stP.uwNetCarId = stRacer.p_stOwner->uwPlayerId;
        fn_vInitCarObjectInstance(i);
        stP.p_stCar = &g_a_stCars.a_stCar[i];
        // CAR_fn_vInitCarBehaviour finds the car's library entry by this index.
        stP.p_stCar->lCarIndex = i;
        stP.p_stPilot = stRacer.p_stPilot;
        // A replay takes neither the menu's control settings nor force feedback, and slots without
        // a control player skip both.
        if (!g_bReplayActive && stP.p_tdstGCDPlayer) {
            if (g_p_stMenuSettings && fn_bMenuHoldsControlSettings(*g_p_stMenuSettings))
                fn_vApplyControlSettings(stP.p_tdstGCDPlayer, *g_p_stMenuSettings);
            fn_vInitCarForceFeedback(&stP);
        }
    }
}

void fn_vInitParticipantCars()
{
    const int32_t n = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars);
    // Allocating replaces the array contents and invalidates pointers already handed out, so it
    // happens only when there are too few entries. Asking for k_lMaxCars at once means later calls
    // find enough.
    if (CAR_fn_lBehaviourCount() < n) CAR_fn_vAllocateBehaviours(k_lMaxCars);
    for (int32_t i = 0; i < n; ++i) {
        tdstJoueur& stP = g_a_stJoueurs[i];
        // In a replay the parameters and library state stay as they are; the cars only get their
        // contact counters cleared and are placed.
        if (!g_bReplayActive) {
            const char* szCar = fn_szCarFolder(Table_Joueurs.a_stRacer[i]);
            fn_vSetCarFolders(szCar);
            CAR_fn_vSetParameterSource(0);
            // Loading comes before CAR_fn_vInitCarBehaviour, which reads the setup and body
            // factors stored here.
            CAR_fn_vLoadBehaviourParameters(szCar, i, &Table_Joueurs.a_stRacer[i]);
            CAR_fn_vInitCarBehaviour(&stP);
        }
        for (tdstWheelDynamics& stW : stP.p_stCar->stDynamics.a_stWheel) stW.lContactCounter = 0;
        fn_vPlaceCarAtStart(i, FIX_ONE);
    }
    fn_vResetRaceTick();
    fn_vResetRanking();
    fn_vApplyAllUpgradeVariants();
}

void fn_vSetHumanControl(tdstJoueur* p_stPlayer)
{
    p_stPlayer->lHandBackClearedWord = 0;
    p_stPlayer->pfnSecondary = fn_vNoParticipantStep;
    // Both low flag bits are cleared first, so an earlier driver kind held there does not survive
    // beside the human flag.
    p_stPlayer->ulFlags = (p_stPlayer->ulFlags & ~3u) | k_ulParticipantHuman;
    p_stPlayer->pfnPhysicsStep = fn_vCarPhysicsCallback;
    p_stPlayer->lDriverKind = p_stPlayer->lOwnDriverKind;
    // The index taken below by pointer subtraction is valid only inside g_a_stJoueurs. std::less
    // gives a defined order even for a pointer from elsewhere, which the plain operators do not
    // promise.
    const bool bParticipant = std::less_equal<const tdstJoueur*>()(std::begin(g_a_stJoueurs), p_stPlayer) &&
                              std::less<const tdstJoueur*>()(p_stPlayer, std::end(g_a_stJoueurs));
    // A remote car's mode is the network code's choice.
    if (!(p_stPlayer->ulFlags & k_ulParticipantRemote)) p_stPlayer->eControlMode = CONTROL_MODE_LOCAL;
    else if (bParticipant && g_stRaceNetSession.pfnRefreshDriveKind)
        g_stRaceNetSession.pfnRefreshDriveKind(int32_t(p_stPlayer - g_a_stJoueurs));
}

// Refreshes only the setup and body factors in the library. The car is not initialised again, so
// values already copied into its dynamics stay until something copies them anew.
void fn_vReloadCarParameters(int32_t lRacer)
{
    if (lRacer < 0 || lRacer >= k_lMaxRacers) return;
    CAR_fn_vSetParameterSource(0);
    CAR_fn_vLoadBehaviourParameters(fn_szCarFolder(Table_Joueurs.a_stRacer[lRacer]), lRacer,
                                    &Table_Joueurs.a_stRacer[lRacer]);
}
