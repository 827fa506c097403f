// race/zoneactions.h — event actions on animated objects, on the owner car
// and on the per-racer zone flags; the wrong-way switches.
#pragma once
#include "eventactions.h"

#include <cstdint>

struct tdstPlayerZoneState {
    int32_t lReverbSound;               // 0 none
    int32_t lCameraHeightLimit;         // INT32_MAX none
    uint8_t ucFlags;                    // bit 0 race start, 1 environment map, 2 tunnel, 3 damage
};
extern tdstPlayerZoneState g_a_stPlayerZones[22];
extern int32_t g_lShakeStep;

// The object flags acted on are the world's (anim3d.h): started, held
// (blocked), held 2 (frozen), stopped and the players-only event bit.

// Race start: no reverb, no height limit, bits 0, 1 and 3 on, bit 2 off.
void fn_vResetPlayerZones();

// The context's object.
tdstEventNode* fn_p_stEventRestartAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventReinitAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventStopAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventBlockAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventFreezeAnim(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventShakeAnim(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
// The context's animated object hands its movable object over to the
// physics where its animation holds it (12-byte set: the velocity).
tdstEventNode* fn_p_stEventCreateObject(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
// An object by index (44-byte set: enable, index, ..., lap byte at 42).
tdstEventNode* fn_p_stEventStartAnimAt(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventEndAnimAt(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventBlockAnimAt(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
// The last sector of the name (32-byte set: name, lap at 30) starts moving.
tdstEventNode* fn_p_stEventLaunchSectorAnim(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
// The owner.
tdstEventNode* fn_p_stEventResetCar(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventEnvMapOn(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventEnvMapOff(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventTunnelIn(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventTunnelOut(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventDamageOn(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventDamageOff(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventWrongWayOff(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventWrongWayOn(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
