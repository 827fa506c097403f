// race/car/movable.h — objects that cars knock over: their contact points, the
// movable-object array (the track's collidable objects first, flying car
// parts at its end) and the centring of an object's mass at load.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "vector3d.h"

#include <cstdint>

struct tdstObject3D;
struct tdstSector;
struct tdstEventLink;

struct tdstMovableContact {
    int32_t lRadius;
    tdstVector3D stLocal;               // from the centre of mass
    tdstVector3D stWorld;
    int32_t lMassShare;                 // 16.16
    tdstVector3D stForce;               // whole units, not 16.16
    tdstSector* p_stSector;             // first contact: the object's current sector
    uint32_t ulFlags;                   // bit 0 on the ground face, bit 1 on the wall face
};

// Movable values in their object: mass, friction, inertias about x, y, z.
constexpr int k_iMovableMass = 0;
constexpr int k_iMovableFriction = 1;
constexpr int k_iMovableInertiaX = 2;

// What a collidable object was placed with, kept beside the array so a race
// restart can put it back.
struct tdstCollisionSummary {
    int32_t lModelIndex;
    tdstVector3D stPosition;
    tdstMatrix3D stOrientation;
    int32_t lHitPoints;
    tdstEventLink* p_stFirstLink;
};

// The collidable array holds the placed objects, then spare places (each
// with its own contact array) for the parts that break off cars.
constexpr int32_t k_lSpareCollidables = 10;
constexpr int32_t k_lSpareContacts = 20;
// The loader keeps at most this many placed objects; the collision pass
// keeps one activity byte for each of them and the spare places.
constexpr int32_t k_lMaxCollidables = 64;
constexpr int32_t k_lMovableActiveBytes = 74;
static_assert(k_lMaxCollidables + k_lSpareCollidables <= k_lMovableActiveBytes);

extern tdstObject3D* Objets_Collisionnables;
extern tdstCollisionSummary* g_p_stCollisionSummaries;
extern int32_t g_lNbCollidables;

// Non-zero while the object of that index moves.
extern uint8_t g_a_bMovableActive[k_lMovableActiveBytes];

// No collidable or movable objects; their memory belongs to the race block.
void fn_vInitCarObjects();
// The level's collidable objects: lCount placed ones at the front of
// a_stPlaces (spare places after them), with their summaries; the movable
// array starts as just those, with no flying part.
void fn_vSetCollidables(tdstObject3D* a_stPlaces, tdstCollisionSummary* a_stSummaries, int32_t lCount);
// The movable array holds nothing yet; the collidables read stay.
void fn_vEmptyMovableObjects();

// The sectors around a point: at most this many.
constexpr int32_t k_lMaxSectorsAtPoint = 5;
struct tdstSectorsAtPoint {
    int32_t lCount;
    tdstSector* a_p_stSector[k_lMaxSectorsAtPoint];
};

// A face under or beside an object: a point of it (its first vertex) and its
// unit normal; no normal when none was found.
struct tdstObjectFaceContact {
    tdstVector3D stPoint;
    const tdstVector3D* p_stNormal;
};

// Inside the sector's box widened by the margin on every axis, bounds
// included.
bool fn_bPointInSectorBox(const tdstSector* p_stSector, const tdstVector3D& stPoint, int32_t lMargin);
// The sector, then its neighbours in list order, each when usable for point
// location and its box holds the point; a full list refuses the rest.
int32_t fn_lCollectSectorsAtPoint(const tdstVector3D& stPoint, int32_t lMargin, tdstSector* p_stSector,
                                  tdstSectorsAtPoint& stList);
// The ground and wall faces under the object in the listed sectors; returns
// the ground face's surface kind (0 without one). Updates the object's
// current sector.
uint8_t fn_ucFindObjectGroundAndWall(tdstObject3D* p_stObject, const tdstSectorsAtPoint& stList,
                                     tdstObjectFaceContact& stGround, tdstObjectFaceContact& stWall);
// Copies one object record into another but keeps the target's
// orientation, velocity, position, angular velocity and its own contact
// points and box. Kept in the library; the game does not call it.
void fn_vCopyObjectKeepMotion(tdstObject3D* p_stTarget, const tdstObject3D* p_stSource);
// Takes the object out of the array: later objects and their activity
// bytes move down, the removed object's contact array goes to the freed
// last place; a flying part also lowers the flying-part count. An object
// outside the array is left alone.
void fn_vRemoveMovableObject(tdstObject3D* p_stObject);

// Moves the vertices, the contacts' local positions and the box centre so
// the centre of mass (the contacts' mass shares over the mass) is the
// origin. An object without mass or contacts is left as it is.
void fn_vCentreObjectMass(tdstObject3D* p_stObject);
