// race/announcer.cpp — the announcer's start and end sounds.
#include "announcer.h"

#include "car.h"
#include "gamesound.h"
#include "menudll.h"
#include "menusettings.h"
#include "racesound.h"
#include "sndbank.h"

int32_t g_a_lAnnouncerSoundIds[ANNOUNCER_COUNT] = {-1, -1, -1, -1};

void fn_vClearAnnouncerSounds()
{
    for (int32_t& l : g_a_lAnnouncerSoundIds) l = -1;
}

bool fn_bAnnouncerAllowed()
{
    if (g_lSndResult != 1) return false;
    return !g_p_stMenuSettings || g_p_stMenuSettings->lEffectsMuted == 0;
}

int32_t fn_lPlayAnnouncer(eAnnouncerSound eSound)
{
    if (eSound < 0 || eSound >= ANNOUNCER_COUNT || !fn_bAnnouncerAllowed()) return -1;
    tdstSndBinEvent* p_stEvent = SND_fn_pGetBinEvent((k_lAnnouncerBank << 16) | k_a_lAnnouncerEvents[eSound]);
    if (!p_stEvent) return -1;
    // On the effects line, whose mute already silences it: the music volume
    // (0 until the player raises it) does not.
    const int32_t lId = SND_fn_lRequestEventOnObject(SNDOBJ_LISTENER, g_lSndTypeAmbience, p_stEvent, 0, nullptr);
    g_a_lAnnouncerSoundIds[eSound] = lId;
    return lId;
}

void fn_vEndCarEngineSounds(int32_t lParticipant)
{
    if (lParticipant < 0 || lParticipant >= k_lMaxCars) return;
    fn_vStopCarSounds(&g_a_stJoueurs[lParticipant]);
}
