// core/stub_car.cpp — stand-ins for the car simulation's entry points.
#include "stub_car.h"
#include "movable.h"
#include "object3d.h"
#include "sectordraw.h"

#include <algorithm>

void fn_vRemoveMovableObject(tdstObject3D* p_stObject)
{
    if (!g_p_stMovableObjects || !p_stObject) return;
    const ptrdiff_t i = p_stObject - g_p_stMovableObjects;
    if (i < 0 || i >= g_lNbMovableObjects) return;
    const bool bFlying = i >= g_lNbMovableObjects - g_lNbFlyingParts;
    // The contact array of the removed object stays with the array's last
    // place, so every place keeps its physics records.
    tdstMovableContact* p_stContacts = p_stObject->p_stContacts;
    std::move(p_stObject + 1, g_p_stMovableObjects + g_lNbMovableObjects, p_stObject);
    g_p_stMovableObjects[g_lNbMovableObjects - 1].p_stContacts = p_stContacts;
    if (bFlying) --g_lNbFlyingParts;
    --g_lNbMovableObjects;
}

bool fn_bGetFlyingPartsView(tdstFlyingPartsView* p_stView)
{
    if (!p_stView) return false;
    *p_stView = tdstFlyingPartsView{};
    p_stView->a_stParts = g_p_stMovableObjects ? g_p_stMovableObjects + (g_lNbMovableObjects - g_lNbFlyingParts) : nullptr;
    p_stView->lCount = g_lNbFlyingParts;
    p_stView->pfnRemove = fn_vRemoveMovableObject;
    p_stView->bDamageOn = false;
    return true;
}
