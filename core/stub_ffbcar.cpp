// core/stub_ffbcar.cpp — stand-ins for the car and race values
// force feedback reads; see the header.
#include "stub_ffbcar.h"

#include "car.h"
#include "controls.h"
#include "stub_gamesound.h"

// p_stInputs must not be null: it is reset before the player is checked, so a null player yields a
// default record, not stale values.
void fn_vGetFFBCarInputs(const tdstJoueur* p_stPlayer, tdstFFBCarInputs* p_stInputs)
{
    *p_stInputs = {};
    if (!p_stPlayer) return;
    if (p_stPlayer->p_tdstGCDPlayer) p_stInputs->lDeviceKind = p_stPlayer->p_tdstGCDPlayer->lDeviceKind;
    p_stInputs->a_ucEffectFlags[0] = p_stPlayer->a_ucEffectFlags[0];
    p_stInputs->a_ucEffectFlags[1] = p_stPlayer->a_ucEffectFlags[1];
    for (int32_t& l : p_stInputs->a_lContactCounter) l = 2;
    // A player without a car still gets its effect flags and contact counters of 2; velocity, rows
    // and divisor stay at their defaults.
    if (const tdstCar* c = p_stPlayer->p_stCar) {
        p_stInputs->stVelocity = c->stVelocity;
        for (int i = 0; i < 3; ++i) p_stInputs->a_stRows[i] = c->stOrientation.a_stRow[i];
        p_stInputs->lSteeringDivisor = c->lSteeringDivisor;
    }
}

const char* fn_szFFBTrackFolder() { return g_stRaceSoundSetup.szTrackFolder; }
