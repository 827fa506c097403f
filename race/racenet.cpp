// race/racenet.cpp — the network session flag and hooks the race reads.
#include "racenet.h"

bool g_bNetSessionActive = false;
tdstRaceNetEvents g_stRaceNetEvents = {};
tdstRaceNetSession g_stRaceNetSession = {};
