// core/stub_flyingparts.cpp — the flying parts the world draws, until the
// detached parts are built.
#include "stub_flyingparts.h"
#include "car.h"
#include "stub_collision.h"
#include "movable.h"
#include "object3d.h"
#include "sectordraw.h"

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

