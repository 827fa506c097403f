// car/movable.cpp — the movable-object globals and the centre of mass.
#include "movable.h"

#include "fatal.h"
#include "object3d.h"
#include "prisme.h"

// Holds the shared lists and counts of collidable and movable objects, and shifts a model so that
// its origin lies at its centre of mass. The shift is worked out from the contacts' mass shares,
// then taken from the vertices, the contacts and the box alike.
tdstObject3D* Objets_Collisionnables = nullptr;
tdstCollisionSummary* g_p_stCollisionSummaries = nullptr;
int32_t g_lNbCollidables = 0;
tdstObject3D* g_p_stMovableObjects = nullptr;
int32_t g_lNbMovableObjects = 0;
int32_t g_lNbFlyingParts = 0;

void fn_vInitCarObjects()
{
    // Only forgets the pointers; nothing is freed here.
    Objets_Collisionnables = nullptr;
    g_p_stCollisionSummaries = nullptr;
    g_lNbCollidables = 0;
    g_p_stMovableObjects = nullptr;
    g_lNbMovableObjects = 0;
    g_lNbFlyingParts = 0;
}

void fn_vCentreObjectMass(tdstObject3D* p_stObject)
{
    if (!p_stObject || !p_stObject->p_stContacts || p_stObject->lNbContacts <= 0) return;
    const int64_t xMass = p_stObject->a_lMovable[k_iMovableMass];
    if (xMass <= 0) {
        // A massless model would divide by zero: it keeps its own origin.
        fn_p_vDebugTrace("Movable object without mass: centre of mass not moved");
        return;
    }
    int64_t a_xSum[3] = {0, 0, 0};
    for (int32_t i = 0; i < p_stObject->lNbContacts; ++i) {
        const tdstMovableContact& st = p_stObject->p_stContacts[i];
        for (int a = 0; a < 3; ++a) a_xSum[a] += (int64_t(st.lMassShare) * st.stLocal[a]) >> 16;
    }
    tdstVector3D stG;
    for (int a = 0; a < 3; ++a) {
        // Scaling by 65536 before dividing keeps the 16.16 fraction and needs 128 bits. Shares of
        // 1 and 3 at x = 0 and x = 4 with mass 4 give 12 / 4 = 3, so the contacts move to -3 and
        // 1.
        const __int128 xG = (__int128)a_xSum[a] * 65536 / xMass;
        stG[a] = int32_t(xG < INT32_MIN ? INT32_MIN : xG > INT32_MAX ? INT32_MAX : int64_t(xG));
    }
    auto fn_lMinus = [](int32_t a, int32_t b) { return fn_lWrapSub(a, b); };
    for (int32_t v = 0; p_stObject->p_stVertices && v < p_stObject->wNbVertices; ++v)
        for (int a = 0; a < 3; ++a) p_stObject->p_stVertices[v][a] = fn_lMinus(p_stObject->p_stVertices[v][a], stG[a]);
    // Must follow the sums above, which read the unshifted contacts.
    for (int32_t i = 0; i < p_stObject->lNbContacts; ++i)
        for (int a = 0; a < 3; ++a)
            p_stObject->p_stContacts[i].stLocal[a] = fn_lMinus(p_stObject->p_stContacts[i].stLocal[a], stG[a]);
    // The half extents and radius stay, since a shift does not change size.
    if (Prisme* p_stBox = p_stObject->p_stPrisme) {
        p_stBox->lCentreX = fn_lMinus(p_stBox->lCentreX, stG.x);
        p_stBox->lCentreY = fn_lMinus(p_stBox->lCentreY, stG.y);
        p_stBox->lCentreZ = fn_lMinus(p_stBox->lCentreZ, stG.z);
    }
}
