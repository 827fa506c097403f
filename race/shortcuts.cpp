// race/shortcuts.cpp — shortcuts, road signs, sound beacons and reverb.
#include "laps.h"
#include "cursors.h"
#include "shortcuts.h"
#include "routes.h"
#include "options.h"
#include "carbhv.h"
#include "camera.h"
#include "drivers.h"
#include "aidriver.h"
#include "roadsigns.h"
#include "anim3d.h"
#include "racerecords.h"
#include "racesound.h"
#include "sndobj.h"
#include "soundoptions.h"

#include "fatal.h"
#include "gamesound.h"
#include "sound3d.h"

#include <cstring>

namespace {

// Carries out the track actions set off by an event: changing a participant's route, showing or
// stopping a road sign, requesting beacon sounds and switching reverb. The handlers find the racer
// from the event context, test whether the action concerns it, and return the node's successor so
// the caller can go on. Entering a shortcut saves the route being left and leaving one reads it
// back; both then place the route cursor through fn_vSeat. Beacon and reverb actions depend on the
// car followed by camera 0, except for beacon kind 4.
constexpr int32_t k_lMinLocalisedVoices = 12;

tdstEventNode* fn_p_stNext(tdstEventNode* p_stNode) { return p_stNode ? p_stNode->p_stNext : nullptr; }
int32_t fn_lRacerOf(const tdstJoueur* p_stPlayer) { return int32_t(p_stPlayer - g_a_stJoueurs); }

// Takes the given cursor, else the nearest point found from the car, else the first point of the
// route. A route without blocks gives a cursor with both pointers null. lRoute is used as an index
// as it stands, so callers bound it first.
void fn_vSeat(tdstJoueur* J, int32_t lRoute, const tdstRouteCursor* p_stCursor)
{
    if (p_stCursor) {
        J->stRouteCursor = *p_stCursor;
        return;
    }
    tdstRouteCursor st{};
    if (J->p_stCar && fn_bFindNearestRoutePoint(J->p_stCar->stDynamics.stPosition, &st, lRoute) && st.p_stPoint) {
        J->stRouteCursor = st;
        return;
    }
    const tdstRoute& R = g_a_stRoutes[lRoute];
    J->stRouteCursor = {R.p_stBlocks, R.p_stBlocks ? R.p_stBlocks[0].p_stFirst : nullptr};
}

int32_t fn_lLocalSignRacer()
{
    if (g_stGameMode.bNetwork && Table_Joueurs.p_stCurrentRacer) return int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer);
    return 0;
}

bool fn_bObjectVisible(int32_t lObject)
{
    // Both bounds are tested before the table is read; an index of -1 therefore counts as not
    // visible.
    return lObject >= 0 && lObject < g_lNbAnims3D && lObject < k_lMaxAnims3D && (g_a_stAnims3D[lObject].ulFlags & (1u << 3));
}

} // namespace

void fn_vEnterShortcut(tdstJoueur* J, int32_t r, const tdstRouteCursor* p_stCursor)
{
    if (!J || r < k_lFirstShortcut || r >= k_lFirstShortcut + g_lNbShortcuts || r >= k_lMaxRoutes) return;
    const int32_t lRacer = fn_lRacerOf(J);
    // The way back is saved only on a change of route. Entering the same shortcut twice would
    // otherwise save the shortcut as its own return route.
    if (r != J->lRouteIndex) {
        if (J->p_stAIDriver) J->p_stAIDriver->lHomeRoute = J->lRouteIndex;
        fn_vSetReturnRoute(lRacer, J->lRouteIndex);
    }
    J->lRouteIndex = r;
    fn_vSeat(J, r, p_stCursor);
}

void fn_vLeaveShortcut(tdstJoueur* J, int32_t r, const tdstRouteCursor* p_stCursor)
{
    if (!J) return;
    const int32_t lRacer = fn_lRacerOf(J);
    const int32_t lReturn = lRacer >= 0 && lRacer < 22 ? g_a_cReturnRoute[lRacer] : -1;
    // With no saved route there is nothing to leave, so the call is ignored unless the flags equal
    // k_ulParticipantAI exactly; such a participant can still go to its home route.
    if (lReturn < 0 && J->ulFlags != k_ulParticipantAI) return;
    int32_t lRoute = r != -1 ? r : lReturn >= 0 ? lReturn : J->p_stAIDriver ? J->p_stAIDriver->lHomeRoute : 0;
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) lRoute = 0;
    J->lRouteIndex = lRoute;
    // With the saved route cleared, a second leave by a human participant stops at the test above.
    fn_vSetReturnRoute(lRacer, -1);
    fn_vSeat(J, lRoute, p_stCursor);
}

tdstEventNode* fn_p_stEventShortcut(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    const tdstShortcutParams* P = static_cast<const tdstShortcutParams*>(p_vParameters);
    if (lRacer < 0 || !P) return fn_p_stNext(p_stNode);
    // Just the low byte counts: 0x0114 gives route 20.
    const int32_t r = P->lRoute & 0xFF;
    tdstJoueur* J = &g_a_stJoueurs[lRacer];
    // Participants without the human flag pass through unchanged, as does a route that has no
    // blocks.
    if (r >= k_lMaxRoutes || g_a_stRoutes[r].lNbBlocks <= 0 || !(J->ulFlags & k_ulParticipantHuman)) return fn_p_stNext(p_stNode);
    if (P->bEnter) fn_vEnterShortcut(J, r, nullptr);
    else fn_vLeaveShortcut(J, -1, nullptr);
    // The mark does not depend on whether the enter or leave took effect, since neither returns a
    // result.
    if (P->bMark) g_a_bShortcutOpen[r] = 1;
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventRoadSign(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    if (p_vParameters && fn_lEventOwnerRacer(p_stContext) == fn_lLocalSignRacer()) {
        int32_t lSign;
        std::memcpy(&lSign, p_vParameters, 4);
        fn_vSetRoadSign(lSign);
    }
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventStopRoadSign(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    if (fn_lEventOwnerRacer(p_stContext) == fn_lLocalSignRacer()) fn_vStopRoadSign();
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventSound(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const tdstSoundBeaconParams* P = static_cast<const tdstSoundBeaconParams*>(p_vParameters);
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    if (!P || P->lKind < 0 || P->lKind > 7) return fn_p_stNext(p_stNode);
    const bool bSoundOn = !fn_bEffectsMuted();
    const bool bEnabled = g_lSndResult != -1;
    const bool bReplayAll = fn_bReplayingFinishedRace();
    const bool bVoices = g_lSndVoiceCount >= k_lMinLocalisedVoices;
    // The low half is read as signed, so 0xFFFF becomes -1 and fails the visibility test.
    const int32_t lObject = int32_t(int16_t(P->lObject & 0xFFFF));
    // The object goes above bit 16 and leaves the low half for a point: object 5 gives 0x50000
    // beside the kind bits. Kind 4 adds its slot there; kinds 6 and 7 use point 0.
    const int32_t lAnimated = SNDOBJ_ANIMATED | ((lObject & 0xFFF) << 16);
    const int32_t lBeacon = SNDOBJ_BEACON | (P->lBeacon & 0x0FFFFFFF);
    const bool bObjectCan = bVoices && !bReplayAll && fn_bObjectVisible(lObject) && bSoundOn;
    // Handled before the followed-car test, so this kind is requested whichever racer owns the
    // event, or when none does.
    if (P->lKind == 4) {
        if (P->lEvent != 0x90032 && P->lEvent != 0xC0004 && bObjectCan)
            fn_lRequestSoundId(lAnimated | (P->lSlot & 0xFFFF), g_lSndTypeAmbience, P->lEvent);
        return fn_p_stNext(p_stNode);
    }
    // The negative test comes first so that "no racer" cannot match a camera whose followed car is
    // also negative.
    if (lRacer < 0 || lRacer != g_a_stCameras[0].lFollowedCar) return fn_p_stNext(p_stNode);
    switch (P->lKind) {
    case 6:
        fn_p_vDebugTrace("Balise SON LINK TO ANIM traversee");
        if (bObjectCan && bEnabled)
            if (tdstSndBinEvent* p_stEvent = fn_p_stLocalisedSoundEvent(P->lEvent))
                SND_fn_lRequestEventOnObject(lAnimated, g_lSndTypeAmbience, p_stEvent, 0, nullptr);
        break;
    case 0:
        if (!fn_bMusicOff() && bEnabled) {
            fn_p_vDebugTrace("Balise SON GLOBAL traversee");
            fn_lRequestSoundId(SNDOBJ_LISTENER, g_lSndTypeMusic, P->lEvent);
        }
        g_lSndGlobalEventId = P->lEvent;   // replayed when the music comes back
        break;
    case 1:
        fn_p_vDebugTrace("Balise SON LOCALISE traversee");
        if (bVoices && bSoundOn && bEnabled)
            if (tdstSndBinEvent* p_stEvent = fn_p_stLocalisedSoundEvent(P->lEvent))
                SND_fn_lRequestEventOnObject(lBeacon, g_lSndTypeAmbience, p_stEvent, 0, nullptr);
        break;
    case 2:
        fn_p_vDebugTrace("Balise STOP SON GLOBAL traversee");
        // Kinds 2 and 3 ignore the music and mute options, so a sound begun earlier can still be
        // stopped after an option changes.
        fn_lRequestSoundId(SNDOBJ_LISTENER, g_lSndTypeMusic, P->lEvent);
        break;
    case 3:
        fn_p_vDebugTrace("Balise STOP SON LOCALISE traversee");
        fn_lRequestSoundId(lBeacon, g_lSndTypeAmbience, P->lEvent);
        break;
    case 5:
        if (fn_bMusicOff() && bSoundOn && !bReplayAll && bEnabled) {
            fn_p_vDebugTrace("Balise AMBIANCE traversee");
            fn_lRequestSoundId(SNDOBJ_LISTENER, g_lSndTypeAmbience, P->lEvent);
        }
        // Stored even when the request was held back, as kind 0 does with the global event.
        g_lSndAmbienceEventId = P->lEvent;
        break;
    case 7:
        if (fn_bObjectVisible(lObject) && bSoundOn) {
            fn_p_vDebugTrace("Balise STOP SON Link To Anim traversee");
            fn_lRequestSoundId(lAnimated, g_lSndTypeAmbience, P->lEvent);
        }
        break;
    default: break;
    }
    return fn_p_stNext(p_stNode);
}

namespace {
// The race's common bank's reverb switches, requested on every sound object.
constexpr int32_t k_lReverbOnEvent = 0x80003, k_lReverbOffEvent = 0x80004;
constexpr int32_t k_lEveryObject = -1;

tdstEventNode* fn_p_stReverb(tdstEventContext* p_stContext, tdstEventNode* p_stNode, int32_t lOn)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    if (lRacer < 0 || lRacer != g_a_stCameras[0].lFollowedCar) return fn_p_stNext(p_stNode);
    // The state is kept on the car's behaviour as well as sent to the library; a participant
    // without one still gets the request.
    if (g_a_stJoueurs[lRacer].p_stCarBehaviour) g_a_stJoueurs[lRacer].p_stCarBehaviour->lReverbOn = lOn;
    fn_lRequestSoundId(k_lEveryObject, 0, lOn ? k_lReverbOnEvent : k_lReverbOffEvent);
    return fn_p_stNext(p_stNode);
}
} // namespace

tdstEventNode* fn_p_stEventReverbOn(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode) { return fn_p_stReverb(p_stContext, p_stNode, 1); }
tdstEventNode* fn_p_stEventReverbOff(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode) { return fn_p_stReverb(p_stContext, p_stNode, 0); }
