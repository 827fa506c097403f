// race/announcer.h — the announcer's voice at the race's start and end:
// events of the race's common bank 8, played at the listener when the
// sound options allow it; and the local car's engine silenced at its end.
#pragma once
#include <cstdint>

enum eAnnouncerSound : int32_t {
    ANNOUNCER_START = 0,                // the start overlay's animation begins
    ANNOUNCER_GO,                       // the animation ends
    ANNOUNCER_RESULTS,                  // the results list comes up
    ANNOUNCER_RACE_OVER,                // the local race ended without a finish
    ANNOUNCER_COUNT
};
constexpr int32_t k_lAnnouncerBank = 8;
// Each sound's event in the bank, clear of its reverb switches (events 3
// and 4, the "Reverb On" and "Reverb Off" actions' events).
constexpr int32_t k_a_lAnnouncerEvents[ANNOUNCER_COUNT] = {10, 11, 12, 13};

// The last request of each announcer sound: the sound library's identifier,
// -1 while none was made (cleared at each race start).
extern int32_t g_a_lAnnouncerSoundIds[ANNOUNCER_COUNT];
void fn_vClearAnnouncerSounds();

// Sound started and the effects line not muted in the options.
bool fn_bAnnouncerAllowed();
// The sound's identifier, or -1 when it is not allowed or its event is not
// in the loaded banks.
int32_t fn_lPlayAnnouncer(eAnnouncerSound eSound);
// The engine and effect sounds of a participant's car end (its race is over).
void fn_vEndCarEngineSounds(int32_t lParticipant);
