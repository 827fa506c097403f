// race/loaders/envfile.h — a track's decor (env.bin, envrev.bin reversed):
// the decor models, the collidable objects cars knock over and, per
// sector, the objects drawn with it, each instance a copy of its model with
// its own placement, contacts and event links.
#pragma once
#include "eventnodes.h"

#include <cstdint>

struct tdstObject3D;
struct tdstEventNode;

constexpr long k_lDecorKind = 24;          // env.bin
constexpr long k_lDecorReversedKind = 25;  // envrev.bin
constexpr long k_lContactRecordSize = 20;

// One event link of a placed object, in file order through p_stNext.
struct tdstEventLink {
    int32_t lValue;
    tdstEventNode* p_stNode;            // null: none
    tdstEventLink* p_stPrevious;        // the link read before it
    tdstEventLink* p_stNext;            // the link read after it
};

extern tdstEventNodeList g_stDecorEventList;
extern tdstObject3D** Objets_Decor;
extern int32_t g_lNbDecorModels;

// What fn_bReadEnvBin found.
constexpr int32_t k_lDecorRead = 1;
constexpr int32_t k_lDecorMissing = 0;
constexpr int32_t k_lDecorRefused = -1;   // damaged: the level cannot be loaded

// Reads the decor of the current track folder into the race's memory block.
// A damaged file (cut short, a model or event index outside its table, a
// refused object) leaves no decor and answers k_lDecorRefused. Beyond 64
// collidable objects the rest are read and dropped: the collision pass
// keeps state for 64.
int32_t fn_bReadEnvBin(bool bReversed);

// One decor model record from the open file: its set name ("day" and
// "night" become the current lighting's; szSetName, when given, is used
// instead), object, movable values and contacts. Null when refused.
tdstObject3D* fn_p_stReadDecorObject(const char* szSetName);

// No decor models, event list or collidable objects.
void fn_vClearDecor();
