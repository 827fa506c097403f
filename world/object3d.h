// world/object3d.h — the one mesh record of the world (tdstObject3D): track
// sectors, decor and movable objects, car parts, animation models. Loaders
// allocate it zeroed, read vertices and faces, then prepare it.
#pragma once
#include "geometry.h"
#include "render_interface.h"
#include "vector3d.h"

#include <cstdint>

// The box of an object or a car that the collision tests and the sector
// visibility work on: half sizes, radius (length of the half sizes) and
// centre, 16.16, in the owner's own coordinates. Built by the car layer.
struct Prisme {
    int32_t lHalfX, lHalfY, lHalfZ;
    int32_t lRadius;
    int32_t lCentreX, lCentreY, lCentreZ;
};

// Records of the layers above, reached only through pointers here.
struct tdstMovableContact;
struct tdstEventNode;
struct tdstEventLink;
struct tdstParticleEmitter;

// Object kinds, also the lighting kind.
constexpr int32_t k_lObjectSector = 1;
constexpr int32_t k_lObjectCarPart = 2;
constexpr int32_t k_lObjectDecor = 4;
constexpr int32_t k_lObjectMenuView = 8;
constexpr int32_t k_lObjectSkid = 16;
constexpr int32_t k_lObjectAnimation = 128;

// Shading kinds (face flags bits 0-2) and the face bits the world reads
// (ground and collision faces: geometry.h).
constexpr uint32_t FLAT = 1, GOURAUD = 2, TEXTURE = 4, TEXGOU = 6;
constexpr uint32_t k_ulShadingMask = 7;
constexpr uint32_t k_ulFaceDrawn = 1u << 3;
constexpr uint32_t k_ulFaceBackdrop = 1u << 7;
constexpr uint32_t k_ulFaceBorder = 1u << 28;
constexpr int32_t k_lMaxSortedFaces = 1800;   // more faces of a kind: left in loaded order

// Per-vertex light offset: selector (0: the ambience's first light colour,
// other: its second), then red, green, blue.
struct tdstVertexLight {
    int16_t wSelector;
    int16_t wRed, wGreen, wBlue;
    bool operator==(const tdstVertexLight&) const = default;
};

struct tdstObject3D {
    uint32_t ulFlags;
    char szName[32];
    int16_t wNbVertices;
    int16_t wNbTriangles;
    int16_t wNbQuads;
    uint16_t uwSpare;                   // the high half of the stored quadrilateral count
    int32_t lKind;
    int32_t lRadius;                    // 16.16
    tdstVertex3D* p_stVertices;
    tdstVertex3D* p_stVertexNormals;
    tdstTriangle* p_stTriangles;
    tdstQuadrilatere* p_stQuads;
    int32_t lNbHalos;
    tdstVector3D* p_stHaloPositions;
    tdstSprite3D* p_stHaloSprites;
    int32_t lNbEmitters;
    tdstParticleEmitter* p_stEmitters;
    // Mass, friction and the inertias about x, y, z of a movable object.
    int32_t a_lMovable[5];
    int32_t lNbContacts;
    Prisme* p_stPrisme;
    tdstEventNode* p_stEventChain;
    int32_t lHitPoints;
    tdstMatrix3D stOrientation;
    // A movable object's motion: velocity, angular velocity, and the force
    // and torque sums the collisions fill and its next step consumes.
    tdstVector3D stVelocity;
    tdstVector3D stAngularVelocity;
    tdstVector3D stForceSum;
    tdstVector3D stTorqueSum;
    tdstVector3D stPosition;
    // The ground its last step found (a point of the face and the face's
    // unit normal; null off the ground), and the normal of a contact handed
    // over as its ground by another object.
    tdstVector3D stGroundPoint;
    const tdstVector3D* p_stGroundNormal;
    tdstVector3D stHandedGroundNormal;
    int32_t lChromeTexture;             // -1 until set
    int32_t lEnvTexture;
    tdstMovableContact* p_stContacts;
    tdstVertexLight* p_stVertexLights;
    // A placed decor instance: the model it was copied from and its first
    // event link (file order follows each link's next).
    int32_t lModelIndex;
    tdstEventLink* p_stFirstLink;
    // Lit with the ambience's second light colour, as an object with vertex
    // light values is (an animated object's copy sets it).
    uint8_t ucSecondLight;
};

// The axis-aligned box of the vertices; an object without vertices gives a
// box of zeros.
void fn_vGetObjectBoundingBox(const tdstObject3D* p_stObject, tdstVector3D* p_stMin, tdstVector3D* p_stMax);

// Preparation of a freshly read object: degenerate faces removed (the
// others get their normals), vertex normals from the drawn faces, the radius
// from the vertices' box (0 without vertices), identity orientation, zero
// position, no box and no vertex light values.
void fn_vInitObject3D(tdstObject3D* p_stObject);

// Faces reordered so the renderer meets flat, Gouraud, then textured faces
// by slot, and within that the faces of one texture page together; undrawn
// faces keep their order after the drawn ones. Objects with more than 1800
// faces of the kind are left as they are.
void fn_vSortTrianglesForDrawing(tdstObject3D* p_stObject);
void fn_vSortQuadrilateresForDrawing(tdstObject3D* p_stObject);

// "FLAT", "GOURAUD", "TEXTURE", "TEXGOU" as the shading kind (1, 2, 4, 6);
// any other word 0.
uint32_t fn_ulShadingKindFromName(const char* szName);

// Car part names: "int" (any case) is the interior; "shadow" (any case) the
// shadow; a name beginning "roue" (any case) a wheel for the maps; a name
// holding "ROUE" anywhere (any case) a wheel the mirror leaves alone.
bool fn_bIsInteriorPartName(const char* szName);
bool fn_bIsWheelPartName(const char* szName);
bool fn_bIsUnmirroredPartName(const char* szName);

// One car part mirrored left to right (y of vertices and of face and vertex
// normals negated, face windings and their texture corners reversed),
// unless it is a wheel; a second call restores it exactly.
void fn_vMirrorCarPart(tdstObject3D* p_stPart);
// The same mirror for any object, wheels included.
void fn_vMirrorObjectGeometry(tdstObject3D* p_stPart);

// The race's one-quad object (a flat square metre in the ground plane), made
// again by each race's car loading; null before the first.
extern tdstObject3D* g_p_stDefaultQuadObject;
void fn_vCreateDefaultQuadObject();

// The chrome and environment slots of one car part and its flags by its name:
// the interior gets bit 0 without maps, the shadow and the wheels neither,
// every other part both maps (bits 2 and 3).
void fn_vSetCarPartMaps(tdstObject3D* p_stPart, int32_t lChromeTexture, int32_t lEnvTexture);
