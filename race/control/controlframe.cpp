// race/control/controlframe.cpp — the car library's control frame (a
// participant's control steps run on the library's working record), each
// participant's control mode and driver chosen at the start, and the
// library's shutdown, which clears the control steps' scratch too.
#include "carbhv.h"
#include "carbhv_internal.h"

#include "aidriver.h"
#include "controls.h"
#include "drivers.h"
#include "racenet.h"

#include <algorithm>

namespace {

void CAR_fn_vControlFrame(tdstJoueur* p_stPlayer, int32_t lStep)
{
    tdstCarBehaviour* p_stB = p_stPlayer->p_stCarBehaviour;
    tdstCarDynamics* p_stDyn = &p_stPlayer->p_stCar->stDynamics;
    CAR_fn_vDynamicsToBehaviour(p_stDyn, p_stB);
    fn_vFillCmptVariables(p_stPlayer, lStep);
    if (p_stB->a_stWheel[4].ucContact) p_stB->ulStatus |= 1u;
    else p_stB->ulStatus &= ~1u;
    CAR_fn_vRunControlSteps();
    CAR_fn_vBehaviourToDynamics(p_stB, p_stDyn);
}

// The frame handlers are the car's; their control cell is this folder's,
// taken at program start (race start and the library's shutdown are here
// too, so every program that races links it).
const bool g_bControlFrameInstalled = [] {
    CAR_fn_vSetControlFrameHandler(CAR_fn_vControlFrame);
    return true;
}();

}  // namespace

void CAR_fn_vShutdownLibrary()
{
    CAR_vFreeBehaviours();
    CAR_vClearControlScratch();
}

void fn_vSetParticipantKinds()
{
    const int32_t n = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars);
    for (int32_t i = 0; i < n; ++i) {
        tdstJoueur& stP = g_a_stJoueurs[i];
        const tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
        switch (fn_lRacerKind(stRacer.ucKind)) {
        case k_ucRacerHuman:
            stP.eControlMode = CONTROL_MODE_LOCAL;
            stP.ulFlags |= k_ulParticipantHuman;
            break;
        case k_ucRacerOpponent:
            stP.eControlMode = CONTROL_MODE_AI;
            stP.ulFlags |= k_ulParticipantAI;
            break;
        case k_ucRacerGhost:
            stP.eControlMode = CONTROL_MODE_NONE;
            stP.ulFlags |= k_ulParticipantGhost;
            break;
        default:
            break;
        }
        if (stRacer.ucKind & k_ucRacerRemote) {
            stP.eControlMode = CONTROL_MODE_SAMPLES;
            stP.ulFlags |= k_ulParticipantRemote;
        }
        stP.ulInitialFlags = stP.ulFlags;
        tdstCarDynamics& stDyn = stP.p_stCar ? stP.p_stCar->stDynamics : g_a_stCars.a_stCar[i].stDynamics;
        if (fn_bIsCurrentRacer(i)) {
            const uint8_t ucBits = stP.p_stPilot ? uint8_t((stP.p_stPilot->ucGearboxBits >> 2) & 3) : 0;
            stDyn.ucGearboxKind = ucBits == 1 ? 2 : 4;
            stP.p_tdstGCDPlayer = &g_a_stGCDPlayers[0];
            stP.lDriverKind = k_lDriverKindLocal;
            if (!(stP.ulFlags & k_ulParticipantGhost)) {
                fn_vInitHumanDriver(&stP);
                if ((stP.ulFlags & k_ulParticipantRemote) && g_stRaceNetSession.pfnRefreshDriveKind)
                    g_stRaceNetSession.pfnRefreshDriveKind(i);
            }
        } else {
            stDyn.ucGearboxKind = 4;
            if (stP.ulFlags & k_ulParticipantHuman) {
                fn_vInitHumanDriver(&stP);
                if ((stP.ulFlags & k_ulParticipantRemote) && g_stRaceNetSession.pfnRefreshDriveKind)
                    g_stRaceNetSession.pfnRefreshDriveKind(i);
            } else if (stP.ulFlags & k_ulParticipantAI) {
                fn_vInitAIDriver(&stP);
            }
            stP.lDriverKind = k_lDriverKindOther;
            stP.p_tdstGCDPlayer = nullptr;
        }
        stP.a_lSetupMinusOne[0] = stP.a_lSetupMinusOne[1] = -1;
        stP.lSetupOne = 1;
        // No car right behind yet: only the opponents' pre-step resets this
        // gap, and it does not run on a track without trajectories, where a
        // zeroed record would give a human full slipstream all race.
        stP.lBehindDistance = 0x7FFFFFFF;
        stP.lSetupClearedWord = 0;
        stP.lSetupClearedWord2 = 0;
        stP.a_lSetupClearedWords[0] = stP.a_lSetupClearedWords[1] = 0;
        stP.ulActiveActions = 0;
        stP.lDamageState = 0;
        stP.ulLeftFlags = 0;
        stP.ulLeftRace = 0;
    }
}
