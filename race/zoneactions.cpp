// race/zoneactions.cpp — animated objects, the owner car and its zone flags.
#include "dynamics.h"
#include "zoneactions.h"
#include "laps.h"
#include "options.h"
#include "anim3d.h"
#include "camera.h"
#include "animsector.h"
#include "sector.h"
#include "fatal.h"
#include "framestate.h"
#include "movable.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Runs the actions that track events trigger on animated objects, on sector animations and on the
// owning racer's state. Each handler receives the current event node, does its work or skips it
// when a precondition fails, and returns the following node either way, so a refused action does
// not cut the chain short. Handlers for the context's object work on its flag bits, placement or
// physics object, while the indexed ones first pass the mode, lap and player tests of one shared
// helper. Zone flags are kept per racer: fn_vResetPlayerZones gives them their start values, and
// the zone handlers change single bits from there.
tdstPlayerZoneState g_a_stPlayerZones[22] = {};
// Position in the shake cycle, carried from one fn_p_stEventShakeAnim call to the next; one
// counter serves all objects.
int32_t g_lShakeStep = 0;

namespace {

tdstEventNode* fn_p_stNext(tdstEventNode* p_stNode) { return p_stNode ? p_stNode->p_stNext : nullptr; }
tdstAnim3D* fn_p_stObject(tdstEventContext* p_stContext) { return p_stContext ? p_stContext->p_stObject : nullptr; }
bool fn_bInRaceFrame() { return g_ucGameState == GAME_STATE_RACE; }

// Reads a 32-bit value at a byte offset. The copy avoids any alignment demand on the raw parameter
// block; there is no null or length check, so callers test the pointer first.
int32_t fn_lParam(const void* p_v, int32_t lOffset)
{
    int32_t l;
    std::memcpy(&l, static_cast<const uint8_t*>(p_v) + lOffset, 4);
    return l;
}

// The object an indexed action acts on, null when it does not act.
tdstAnim3D* fn_p_stIndexedObject(const void* p_vParameters, tdstEventContext* p_stContext)
{
    // In time attack the indexed actions do nothing at all.
    if (!p_vParameters || g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) return nullptr;
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    const uint8_t ucLap = static_cast<const uint8_t*>(p_vParameters)[42];
    const int32_t lEnable = fn_lParam(p_vParameters, 0), lIndex = fn_lParam(p_vParameters, 4);
    // Lap 0 means any lap. Otherwise the byte must equal lLaps + 1, so 3 matches while lLaps is 2.
    // The owner test comes first because a negative racer must not reach the array index.
    if (ucLap != 0 && (lRacer < 0 || ucLap != g_a_stRaceProgress[lRacer].lLaps + 1)) return nullptr;
    // Indices come from the track files: only objects that are there.
    if (lEnable == 0 || lIndex < 0 || lIndex >= g_lNbAnims3D || lIndex >= k_lMaxAnims3D) return nullptr;
    tdstAnim3D* p_stAnim = &g_a_stAnims3D[lIndex];
    if (p_stAnim->ulFlags & k_ulAnimEventBit) {
        // Players-only objects react to a human racer, to racer 0 when it is a ghost, or to anyone
        // in a network game. An event without an owner gets flags 0, so only the network case lets
        // it through.
        const uint32_t ulFlags = lRacer >= 0 ? g_a_stJoueurs[lRacer].ulFlags : 0;
        const bool bPlayer = (ulFlags & k_ulParticipantHuman) || (lRacer == 0 && (ulFlags & k_ulParticipantGhost)) ||
                             g_stGameMode.bNetwork;
        if (!bPlayer) return nullptr;
    }
    return p_stAnim;
}

tdstPlayerZoneState* fn_p_stZone(tdstEventContext* p_stContext)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    return lRacer >= 0 ? &g_a_stPlayerZones[lRacer] : nullptr;
}

// Sets or clears one bit of the owner's zone flags and leaves the other seven alone. Without an
// owner nothing is written, but the chain still moves on.
tdstEventNode* fn_p_stZoneBit(tdstEventContext* p_stContext, tdstEventNode* p_stNode, uint8_t ucBit, bool bOn)
{
    if (tdstPlayerZoneState* p = fn_p_stZone(p_stContext)) p->ucFlags = bOn ? uint8_t(p->ucFlags | ucBit) : uint8_t(p->ucFlags & ~ucBit);
    return fn_p_stNext(p_stNode);
}

// The value is -1 from the off handler and 0 from the on handler.
tdstEventNode* fn_p_stWrongWay(tdstEventContext* p_stContext, tdstEventNode* p_stNode, int32_t lValue)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    if (lRacer >= 0) g_a_stJoueurs[lRacer].lWrongWay = lValue;
    return fn_p_stNext(p_stNode);
}

} // namespace

void fn_vResetPlayerZones()
{
    for (tdstPlayerZoneState& st : g_a_stPlayerZones) {
        st.lReverbSound = 0;
        st.lCameraHeightLimit = INT32_MAX;
        // The upper four bits survive and the lower four become 1011: 0x54 turns into 0x5B.
        st.ucFlags = uint8_t((st.ucFlags & 0xF0) | 0x0B);
    }
    // The cameras' limits the track's events set are the same zones'.
    for (tdstCarTrackState& st : g_a_stCarTrackState) st.lCameraHeightLimit = k_lNoCameraHeightLimit;
    // Matches bit 1, which the loop above has just switched on for each racer.
    g_bViewEnvironmentMaps = 1;
}

tdstEventNode* fn_p_stEventRestartAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    if (tdstAnim3D* p = fn_p_stObject(p_stContext)) {
        fn_vRestartAnim3D(p, 1);
        // A restart also lifts an earlier block or stop. This line does not touch k_ulAnimHold2,
        // the bit of the freeze action.
        p->ulFlags &= ~(k_ulAnimHold | k_ulAnimStopped);
    }
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventReinitAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    // Passes 0 where the restart action passes 1, and does not clear the hold and stop bits
    // itself.
    if (tdstAnim3D* p = fn_p_stObject(p_stContext)) fn_vRestartAnim3D(p, 0);
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventStopAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    if (tdstAnim3D* p = fn_p_stObject(p_stContext)) p->ulFlags |= k_ulAnimStopped;
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventBlockAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    if (tdstAnim3D* p = fn_p_stObject(p_stContext)) p->ulFlags |= k_ulAnimHold;
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventFreezeAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    // Freezing acts only during the race state and has its own bit, which the start action's mask
    // does not lift.
    if (tdstAnim3D* p = fn_p_stObject(p_stContext); p && fn_bInRaceFrame()) p->ulFlags |= k_ulAnimHold2;
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventShakeAnim(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    tdstAnim3D* p = fn_p_stObject(p_stContext);
    if (!p_vParameters || !p || !p->p_stPlacement) return fn_p_stNext(p_stNode);
    // The offsets are whole units shifted up to 16.16; n is the number of moving steps in one
    // cycle.
    const int32_t dx = fn_lParam(p_vParameters, 0) << 16, dy = fn_lParam(p_vParameters, 4) << 16, n = fn_lParam(p_vParameters, 8);
    tdstVector3D& P = p->p_stPlacement->stPosition;
    // The tests below use this copy, not the counter. Otherwise the call that ends the first half
    // would increment the counter and then run the second half's step as well.
    const int32_t c = g_lShakeStep;
    // With n = 8, steps 0 to 3 subtract the offset and steps 4 to 7 add it back, so an even n ends
    // where it began.
    if (c >= 0 && c < n / 2) {
        P.x -= dx;
        P.y -= dy;
        ++g_lShakeStep;
    }
    if (c >= n / 2 && c < n) {
        P.x += dx;
        P.y += dy;
        ++g_lShakeStep;
    }
    // Rewinding takes a call of its own without movement, so a cycle of 8 steps spans 9 calls. An
    // n of 0 or less only rewinds the counter.
    if (c >= n) g_lShakeStep = 0;
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventCreateObject(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    tdstAnim3D* p = fn_p_stObject(p_stContext);
    if (!p || !fn_bInRaceFrame()) return fn_p_stNext(p_stNode);
    // Assigns instead of masking, so all other flags go too. It comes before the collision object
    // test, so a started animation stops even when there is nothing to launch.
    if (p->ulFlags & k_ulAnimStarted) p->ulFlags = k_ulAnimStopped;
    tdstObject3D* O = static_cast<tdstObject3D*>(p->p_vCollisionObject);
    if (!O || !p->p_stCurrent || !p->p_stPlacement) return fn_p_stNext(p_stNode);
    // The object leaves the animation where its current key holds it.
    const tdstA3DTransform& K = *p->p_stCurrent;
    const tdstAnimPlacement& B = *p->p_stPlacement;
    // The key's position is relative to the placement, so it is carried through the placement's
    // orientation and origin to get the world position.
    fn_vTransformPoint(B.stOrientation, B.stPosition, K.stPosition, O->stPosition);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) O->stOrientation.at(r, c) = K.stOrientation.at(r, c) + B.stOrientation.at(r, c);
    tdstSector* p_stSector = fn_p_stFindSectorAtPoint(O->stPosition);
    // A point outside the sectors falls back to the first one, so the contacts get a null sector
    // only when the track has none.
    if (!p_stSector && g_lNbSectors > 0) p_stSector = g_a_stSectors;
    for (int32_t c = 0; O->p_stContacts && c < O->lNbContacts; ++c) O->p_stContacts[c].p_stSector = p_stSector;
    // The active flags are a separate array with the same indexing, so the index is recovered from
    // the object's place in Objets_Collisionnables. The range tests keep the write inside both the
    // object count and the flag array.
    const ptrdiff_t i = Objets_Collisionnables ? O - Objets_Collisionnables : -1;
    if (i >= 0 && i < g_lNbMovableObjects && i < k_lMovableActiveBytes) g_a_bMovableActive[i] = 1;
    // Without parameters the object keeps the velocity it already had.
    if (p_vParameters) O->stVelocity = {fn_lParam(p_vParameters, 0), fn_lParam(p_vParameters, 4), fn_lParam(p_vParameters, 8)};
    fn_p_vDebugTrace("Event: Object launched");
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventStartAnimAt(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    if (tdstAnim3D* p = fn_p_stIndexedObject(p_vParameters, p_stContext))
        p->ulFlags = (p->ulFlags | k_ulAnimStarted) & ~(k_ulAnimHold | k_ulAnimStopped);
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventEndAnimAt(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    // A plain assignment: the started and hold bits are dropped together with the rest, leaving
    // only the stop bit.
    if (tdstAnim3D* p = fn_p_stIndexedObject(p_vParameters, p_stContext)) p->ulFlags = k_ulAnimStopped;
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventBlockAnimAt(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    if (tdstAnim3D* p = fn_p_stIndexedObject(p_vParameters, p_stContext)) p->ulFlags |= k_ulAnimHold;
    return fn_p_stNext(p_stNode);
}

tdstEventNode* fn_p_stEventResetCar(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    if (lRacer >= 0 && g_a_stJoueurs[lRacer].p_stCar) fn_vReplaceCarOnTrack(g_a_stJoueurs[lRacer].p_stCar);
    return fn_p_stNext(p_stNode);
}

namespace {
tdstEventNode* fn_p_stEnvMap(tdstEventContext* p_stContext, tdstEventNode* p_stNode, bool bOn)
{
    // The watched racer's zone is what the view shows.
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    // The view follows only the racer that camera 0 follows; for the others just their own bit 1
    // is recorded.
    if (lRacer >= 0 && lRacer == g_a_stCameras[0].lFollowedCar) g_bViewEnvironmentMaps = bOn ? 1 : 0;
    return fn_p_stZoneBit(p_stContext, p_stNode, 0x02, bOn);
}
} // namespace

tdstEventNode* fn_p_stEventEnvMapOn(void*, tdstEventContext* c, tdstEventNode* n) { return fn_p_stEnvMap(c, n, true); }
tdstEventNode* fn_p_stEventEnvMapOff(void*, tdstEventContext* c, tdstEventNode* n) { return fn_p_stEnvMap(c, n, false); }
tdstEventNode* fn_p_stEventTunnelIn(void*, tdstEventContext* c, tdstEventNode* n) { return fn_p_stZoneBit(c, n, 0x04, true); }
tdstEventNode* fn_p_stEventTunnelOut(void*, tdstEventContext* c, tdstEventNode* n) { return fn_p_stZoneBit(c, n, 0x04, false); }
tdstEventNode* fn_p_stEventDamageOn(void*, tdstEventContext* c, tdstEventNode* n) { return fn_p_stZoneBit(c, n, 0x08, true); }
tdstEventNode* fn_p_stEventDamageOff(void*, tdstEventContext* c, tdstEventNode* n) { return fn_p_stZoneBit(c, n, 0x08, false); }
tdstEventNode* fn_p_stEventWrongWayOff(void*, tdstEventContext* c, tdstEventNode* n) { return fn_p_stWrongWay(c, n, -1); }
tdstEventNode* fn_p_stEventWrongWayOn(void*, tdstEventContext* c, tdstEventNode* n) { return fn_p_stWrongWay(c, n, 0); }

tdstEventNode* fn_p_stEventLaunchSectorAnim(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    if (!p_vParameters || g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) return fn_p_stNext(p_stNode);
    // The name comes from a track file: at most 30 characters, terminated here.
    char szName[31];
    // Always copies the full 30 bytes, so the block must be at least 32 bytes long with the lap. A
    // name that fills the field has no terminator of its own.
    std::memcpy(szName, p_vParameters, 30);
    szName[30] = 0;
    uint16_t uwLap;
    std::memcpy(&uwLap, static_cast<const uint8_t*>(p_vParameters) + 30, 2);
    tdstSector* p_stSector = nullptr;
    for (int32_t i = 0; g_a_stSectors && i < g_lNbSectors; ++i)
        if (strcasecmp(g_a_stSectors[i].szName, szName) == 0) p_stSector = &g_a_stSectors[i];   // the last of that name
    if (!p_stSector || !fn_bInRaceFrame()) return fn_p_stNext(p_stNode);
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    // The same lap rule as for indexed objects, here with a 16-bit lap: 0 is any lap, and a set
    // lap needs an owner.
    if (uwLap != 0 && (lRacer < 0 || uwLap != g_a_stRaceProgress[lRacer].lLaps + 1)) return fn_p_stNext(p_stNode);
    if (p_stSector->p_stAnimation) p_stSector->p_stAnimation->lRunning = 1;
    else {
        // The fixed text takes 54 characters and the name at most 30, so 84 and the terminator
        // fit.
        char szTrace[96];
        std::snprintf(szTrace, sizeof szTrace, "Attempted to animate %s. This is not an animated sector.", szName);
        fn_p_vDebugTrace(szTrace);
    }
    fn_p_vDebugTrace("Event: Sector anim started");
    return fn_p_stNext(p_stNode);
}
