// core/standins/stub_gamesound.h — what the game's sound calls of subsystems
// not built yet (animated objects, the race set-up's car and track sound
// data, the car's environment value and sound key, the race flags, the
// game-to-menu requests). Stand-ins that do the least: no animated point,
// an empty race set-up, no environment, no key held, no flags, requests
// counted.
#pragma once
#include <cstdint>

#include "vector3d.h"

struct tdstJoueur;

bool fn_bGetAnimatedPointPosition(int32_t lObject, int32_t lPoint, tdstVector3D* p_stPosition);

// What the race load needs of the race set-up.
struct tdstRaceSoundSetup {
    char szMainCarFolder[64];          // the player's car's folder under Databin\Cars
    char szMainCarSoundFile[64];       // from its car information; "" or "NULL": none
    bool bSpecialCarInCatalogue;       // a catalogue car is named "special"
    char szTrackFolder[64];
    int32_t lTrackSoundBank;           // -1 none
    int32_t a_lTrackSoundWords[5];     // packed sound parameters of the track table
};
extern tdstRaceSoundSetup g_stRaceSoundSetup;   // the stand-in answers this
tdstRaceSoundSetup fn_stGetRaceSoundSetup();

// The car's environment value (false: the car carries its no-environment flag).
bool fn_bGetCarEnvironmentValue(const tdstJoueur* p_stPlayer, int32_t* p_lValue);
// The participant's sound key is held.
bool fn_bPlayerSoundKeyHeld(const tdstJoueur* p_stPlayer);
// The race flags byte (bit 0: the view is turned round).
uint8_t fn_ucRaceFlagsByte();
// A game-to-menu request; the stand-in keeps the last one and counts them.
extern int32_t g_lLastGameToMenuRequest, g_lNbGameToMenuRequests;
void fn_vPostGameToMenuRequest(int32_t lRequest);
