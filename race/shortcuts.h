// race/shortcuts.h — the route a participant is followed on (entering and
// leaving shortcuts), and the track's road sign, sound beacon and reverb
// actions.
#pragma once
#include "eventactions.h"
#include "shortcutroute.h"

#include <cstdint>

struct tdstJoueur;
struct tdstRouteCursor;

// Onto shortcut lRoute (20..20+n-1): the cursor given, else the nearest point.
void fn_vEnterShortcut(tdstJoueur* p_stPlayer, int32_t lRoute, const tdstRouteCursor* p_stCursor);
// Back to lRoute, or (-1) the return route, the AI's home route, route 0.
void fn_vLeaveShortcut(tdstJoueur* p_stPlayer, int32_t lRoute, const tdstRouteCursor* p_stCursor);

struct tdstShortcutParams {
    int32_t lRoute;                     // low byte used
    int32_t bEnter;
    int32_t bMark;
};
struct tdstSoundBeaconParams {
    int32_t lEvent;                     // event, or entry of the localised sound table
    int32_t lKind;                      // 0..7
    int32_t lBeacon;
    int32_t lObject;                    // low half: animated object index
    int32_t lSlot;                      // low half: object sound slot
};

tdstEventNode* fn_p_stEventShortcut(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventRoadSign(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventStopRoadSign(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventSound(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventReverbOn(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventReverbOff(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
