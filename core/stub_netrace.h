// core/stub_netrace.h — stand-ins for what the network session asks of the
// race rules and the participants,
// until those are built: each keeps the least state its caller needs, so a
// session can run (and be tested) without a race.
#pragma once
#include <cstdint>

constexpr int k_iNetRaceParticipants = 22;

// The game values the race settings are taken from and applied to.
struct tdstNetGameValues {
    uint8_t ucOpponents;
    uint8_t ucMaxPlayers;
    uint8_t ucGameModeByte;    // low 3 bits the game mode
    uint8_t ucDamage;          // 2 on, 0 off
    int32_t lRaceValue;        // 40000 by default
    uint8_t ucWeather;
    uint8_t ucReversed;
    uint8_t ucMirrored;
    uint8_t ucGameOptions;     // bits 4 and 5 from the settings
    uint8_t ucTrackIndex;      // 255 none chosen
    uint8_t ucGameFlags;       // bit 1: network game
    char szSecondName[256];
    bool bRaceOver;
    int32_t lStartIntroStep;
};
extern tdstNetGameValues g_stNetGameValues;

// The race rules' two per-racer result rows (human racers first, then the
// computer opponents).
extern int32_t g_a_a_lNetRaceResults[2][k_iNetRaceParticipants];


uint8_t fn_ucNetPlayerPilotSlot(int iNetIndex);


void fn_vClearNetRaceStandins();

// What the car library asks of the network code. Stand-ins: slots stay
// where they are, a remote car is driven from its samples.
struct tdstJoueur;
void fn_vShareRacerSlots();
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer);
