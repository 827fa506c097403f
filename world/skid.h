// world/skid.h — the dark strips sliding wheels leave on the road: one
// skid record per wheel, a ring of 128 points and 32 quadrilaterals drawn as
// one object of kind 16. The car simulation feeds them, the race set-up
// creates and resets them, the car draw callback draws them.
#pragma once
#include "object3d.h"
#include "render_interface.h"

#include <cstdint>

constexpr int32_t k_lSkidPoints = 128;
constexpr int32_t k_lSkidSegments = 32;
constexpr int32_t k_lMaxSkidCars = 22;

enum eSkidState : uint8_t {
    E_SKID_IDLE = 0,
    E_SKID_SEGMENT_DONE = 1,   // the next pair starts a new segment
    E_SKID_FIRST_PAIR = 3,
    E_SKID_DRAWING = 7,        // the newest segment follows the wheel
};

// Textured strip, and the flat strip drawn when the renderer has no "skid"
// texture (half transparent, its colour in place of the texture block).
constexpr uint32_t k_ulSkidTexturedFlags = 0x000D00AC;
constexpr uint32_t k_ulSkidFlatFlags = 0x000980A9;
constexpr uint32_t k_ulSkidFlatColour = 0x111111;

struct tdstSkid {
    tdstObject3D stObject;
    tdstVertexColor a_stColours[k_lSkidPoints + 1];
    int32_t lSegmentIndex;     // 0..32, 32 stands for 0
    int32_t lPointIndex;       // 0..128, 128 stands for 0
    uint8_t ucState;
    int32_t lTextureSlot;      // the "skid" texture, -1 none
    tdstVector3D stLastSide;
    tdstFaceUV* p_stTextureBlocks;   // one 36-byte block per quadrilateral
};

// Four skids per car (one a wheel), in car order; null entries are skipped.
extern tdstSkid* g_a_p_stSkids[4 * k_lMaxSkidCars];   // owned by skid.cpp

// A new skid (p_stSkid null) or an existing one set up again with the
// texture project's "skid" texture. Null when memory runs out.
tdstSkid* Create_Skid(tdstSkid* p_stSkid, const char* szTextureProject);
void fn_vFreeSkid(tdstSkid* p_stSkid);
// An empty strip; the segment ring position is kept.
void fn_vResetSkid(tdstSkid* p_stSkid);
// Lays the pair centre -/+ side x half width (16.16 values).
void fn_vAddSkidPoint(tdstSkid* p_stSkid, const tdstVector3D& stCentre, const tdstVector3D& stSide,
                      const tdstVector3D& stGroundNormal, int32_t lHalfWidth);
// Ends the strip; a lone first pair leaves nothing.
void fn_vEndSkid(tdstSkid* p_stSkid);
// Every skid of g_a_p_stSkids, while skid marks are on.
void fn_vDisplaySkids(const tdstCameraFrame* p_stFrame);

// The skid-mark switch: turned on once at engine start.
void fn_vEnableSkidMarks();
bool fn_bSkidMarksOn();
