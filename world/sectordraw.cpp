// world/sectordraw.cpp — sector drawing and sector visibility.
#include "sectordraw.h"
#include "renderchoice.h"
#include "viewport.h"
#include "world_internal.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Both statics outlive a view: the switch is read on each neighbour walk, and the callback on each
// flying-parts pass.
bool s_bAdaptiveRange = false;
tdfn_bFlyingPartsView s_pfnFlyingParts = nullptr;

tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    // The subtraction runs in 64 bits because two far-apart 32-bit coordinates can differ by more
    // than an int32_t holds. The cast then keeps only the low 32 bits, so the result is meaningful
    // only when the true difference fits.
    return {int32_t(int64_t(a.x) - b.x), int32_t(int64_t(a.y) - b.y), int32_t(int64_t(a.z) - b.z)};
}

tdstVector3D fn_stBoxCentre(const tdstSector* p_stSector)
{
    tdstVector3D c;
    // The sum of two large corners may pass the 32-bit range, so it is formed in 64 bits; the
    // shift rounds down, so -3 and 0 give -2. As the box is lowered by 2.0 and raised by 10.0, the
    // centre's z lies 4.0 above the middle of the vertices.
    for (int a = 0; a < 3; ++a) c[a] = int32_t((int64_t(p_stSector->stMin[a]) + p_stSector->stMax[a]) >> 1);
    return c;
}

// The bounding sphere of a sector's object: its box record's centre, else
// the sector box's; the record's radius (or the object's).
void fn_vSectorSphere(const tdstSector* p_stSector, tdstVector3D* p_stCentre, int32_t* p_lRecordRadius,
                      int32_t* p_lObjectRadius)
{
    const tdstObject3D* p_stObject = p_stSector->p_stObject;
    const Prisme* p_stBox = p_stObject ? p_stObject->p_stPrisme : nullptr;
    *p_stCentre = p_stBox ? tdstVector3D{p_stBox->lCentreX, p_stBox->lCentreY, p_stBox->lCentreZ}
                          : fn_stBoxCentre(p_stSector);
    // A sector without an object gets radius 0, which shrinks its sphere to the box centre.
    const int32_t lObjectRadius = p_stObject ? p_stObject->lRadius : 0;
    if (p_lRecordRadius) *p_lRecordRadius = p_stBox ? p_stBox->lRadius : lObjectRadius;
    if (p_lObjectRadius) *p_lObjectRadius = lObjectRadius;
}

bool fn_bNeighbourAhead(const tdstSector* p_stSector, const tdstCameraFrame* p_stFrame)
{
    tdstVector3D c;
    int32_t r;
    fn_vSectorSphere(p_stSector, &c, &r, nullptr);
    return fn_lDotProduct(fn_stSub(c, p_stFrame->stPosition), p_stFrame->stOrientation.a_stRow[2]) >= -int64_t(r);
}

// bLetNextDecide: a holding neighbour behind the eye does not end the search.
bool fn_bSeenThroughSector(const tdstSector* p_stSector, const tdstVector3D& stPoint, const tdstCameraFrame* p_stFrame,
                           bool bLetNextDecide)
{
    if (!p_stSector || !p_stFrame) return false;
    // The sector's own box needs no ahead test, so a point behind the eye still counts here.
    if (fn_bSectorBoxHoldsPoint(p_stSector, stPoint)) return true;
    for (int32_t n = 0; n < fn_lNeighbourCount(p_stSector); ++n) {
        const tdstSector* p_stNext = fn_p_stLinkedSector(p_stSector->p_stNeighbours[n]);
        if (!p_stNext || !fn_bSectorBoxHoldsPoint(p_stNext, stPoint)) continue;
        if (fn_bNeighbourAhead(p_stNext, p_stFrame)) return true;
        // Boxes can overlap, so several neighbours may hold the point. If the first lies behind
        // and the second ahead, the answer is false here with the flag off and true with it on.
        if (!bLetNextDecide) return false;
    }
    return false;
}

} // namespace

void fn_vClearSectorDrawing()
{
    s_bAdaptiveRange = false;
    s_pfnFlyingParts = nullptr;
}

bool fn_bIsPointInSectorOrNeighbour(int32_t lSector, const tdstVector3D& stPoint, const tdstCameraFrame* p_stFrame)
{
    // An index outside the array becomes a null sector, which the shared test answers with false.
    return fn_bSeenThroughSector(fn_p_stGetSector(lSector), stPoint, p_stFrame, false);
}

bool fn_bIsCarInSectorOrNeighbour(int32_t lSector, const tdstVector3D& stCarPosition,
                                  const tdstCameraFrame* p_stFrame)
{
    return fn_bIsPointInSectorOrNeighbour(lSector, stCarPosition, p_stFrame);
}

bool fn_bIsPointVisibleFromSector(const tdstSector* p_stSector, const tdstVector3D& stPoint,
                                  const tdstCameraFrame* p_stFrame)
{
    return fn_bSeenThroughSector(p_stSector, stPoint, p_stFrame, true);
}

void fn_vDisplaySector(const tdstSector* p_stSector, const tdstCameraFrame* p_stFrame)
{
    if (!p_stSector || !p_stFrame || !p_stSector->p_stObject) return;
    tdstVector3D c;
    int32_t lRadius;
    // Culling takes the object's own radius, while the ahead test takes the box record's; the two
    // may differ.
    fn_vSectorSphere(p_stSector, &c, nullptr, &lRadius);
    const tdstVector3D d = fn_stSub(c, p_stFrame->stPosition);
    const uint32_t lSeen =
        fn_bSphereInViewPyramid(d.x, d.y, d.z, lRadius, p_stFrame, k_ulSphereForward | k_ulSphereBackward);
    // The placed decor hangs on this test too: when the sector's sphere is out of view, none of
    // its instances is drawn.
    if (!lSeen) return;
    fn_vDisplayObject3D(p_stSector->p_stObject, p_stFrame, p_stSector, lSeen);
    for (int32_t i = 0; p_stSector->p_stObjects && i < p_stSector->lNbObjects; ++i)
        fn_vDisplayObject3D(&p_stSector->p_stObjects[i], p_stFrame, p_stSector, 1);
}

void fn_vSetAdaptiveSectorRange(bool bOn)
{
    s_bAdaptiveRange = bOn;
}

void fn_vDisplaySectorAndNeighbours(const tdstSector* p_stSector, const tdstCameraFrame* p_stFrame)
{
    if (!p_stSector || !p_stFrame) return;
    for (int32_t n = 0; n < fn_lNeighbourCount(p_stSector); ++n) {
        const tdstSector* p_stNext = fn_p_stLinkedSector(p_stSector->p_stNeighbours[n]);
        if (!p_stNext) continue;
        if (s_bAdaptiveRange) {
            const tdstVector3D c = fn_stBoxCentre(p_stNext);
            const int32_t e = Norme(fn_stSub(c, p_stFrame->stPosition));
            const int32_t h = Norme(fn_stSub(c, p_stNext->stMin));
            // h is the centre-to-corner distance, so e - h is the least distance the box can be
            // from the eye. With e = 300.0, h = 50.0 and a range of 240.0, 250.0 is too far and
            // the neighbour is skipped. The sector itself, drawn after the loop, never takes this
            // test.
            if (int64_t(e) - h > g_lVisibilityRange) continue;
        }
        fn_vDisplaySector(p_stNext, p_stFrame);
    }
    fn_vDisplaySector(p_stSector, p_stFrame);
    fn_vDisplayFlyingParts(p_stFrame);
}

void fn_vDisplayBackgroundSectors(const tdstSector* p_stSector, const tdstCameraFrame* p_stFrame, int32_t lRed,
                                  int32_t lGreen, int32_t lBlue)
{
    if (!p_stSector || !p_stSector->p_stBackground) return;
    // The stored count is held between 0 and the number of sectors, so a negative count draws
    // nothing.
    const int32_t lCount = std::clamp(p_stSector->lNbBackground, 0, g_lNbSectors);
    for (int32_t b = 0; b < lCount; ++b) {
        const tdstSector* p_stBack = fn_p_stLinkedSector(p_stSector->p_stBackground[b]);
        if (!p_stBack) continue;
        // Only the low three bits are compared, so flags of 0x203 still count as kind 3.
        if ((p_stBack->ulFlags & k_ulSectorKindMask) == 3) {
            const tdstVertexColor stSaved = g_a_stLightColours[0];
            g_a_stLightColours[0] = {lRed, lGreen, lBlue};
            fn_vDisplaySector(p_stBack, p_stFrame);
            // The first light colour is shared by all drawing, so it is put back at once;
            // otherwise the next background sector would take this tint.
            g_a_stLightColours[0] = stSaved;
        } else {
            fn_vDisplaySector(p_stBack, p_stFrame);
        }
    }
}

void fn_vSetFlyingPartsSource(tdfn_bFlyingPartsView pfnSource)
{
    // Null turns the flying parts off, since the display returns early without a source.
    s_pfnFlyingParts = pfnSource;
}

void fn_vDisplayFlyingParts(const tdstCameraFrame* p_stFrame)
{
    tdstFlyingPartsView stView{};
    if (!p_stFrame || !s_pfnFlyingParts || !s_pfnFlyingParts(&stView) || !stView.bDamageOn || !stView.a_stParts)
        return;
    // Only the position and the third row are filled, which is all the sector visibility test
    // reads; this frame is never used for drawing.
    tdstCameraFrame stReferenceFrame{};
    stReferenceFrame.stPosition = stView.stReferencePosition;
    stReferenceFrame.stOrientation.a_stRow[2] = stView.stReferenceAhead;
    // From the last part down, so a removal moves only parts already seen.
    for (int32_t i = stView.lCount - 1; i >= 0; --i) {
        tdstObject3D* p_stPart = &stView.a_stParts[i];
        const tdstVector3D& p = p_stPart->stPosition;
        // When the camera follows another car, a part is kept if it is seen from either side:
        // through the followed car's sector with the drawing eye, or through the reference car's
        // sector with that car's own position and heading. A part behind the camera can thus
        // survive because the reference car still faces it.
        const bool bSeen =
            stView.bFollowsReference
                ? fn_bIsPointVisibleFromSector(stView.p_stReferenceSector, p, p_stFrame)
                : fn_bIsPointVisibleFromSector(stView.p_stFollowedSector, p, p_stFrame) ||
                      fn_bIsPointVisibleFromSector(stView.p_stReferenceSector, p, &stReferenceFrame);
        if (bSeen)
            fn_vDisplayObject3DMapped(p_stPart, p_stFrame, nullptr, false, false, 0);
        else if (stView.bMainView && stView.pfnRemove)
            stView.pfnRemove(p_stPart);
    }
}

bool fn_bWithinMovableDrawDistance(const tdstVector3D& stPosition, const tdstVector3D& stEye)
{
    int64_t llSum = 0;
    for (int a = 0; a < 3; ++a) {
        const int64_t d = int64_t(stPosition[a]) - stEye[a];
        // Farther than 176.0 on one axis is out, and its square would not
        // fit the product.
        if (std::llabs(d) >= (int64_t(176) << 16)) return false;
        // The shift brings each squared 16.16 offset back to 16 fraction bits. Offsets of 100.0 on
        // all three axes sum to 30000.0, under the limit of 30625.0 (175.0 squared), while exactly
        // 175.0 on one axis alone is already out.
        llSum += (d * d) >> 16;
    }
    return llSum < k_llMovableDrawDistance2;
}

void fn_vDisplayNearMovableObjects(tdstObject3D* a_stObjects, int32_t lCount, const tdstCameraFrame* p_stFrame)
{
    // The distance is taken to the object's position, without regard to its size, so a large
    // object vanishes whole once that point passes the limit.
    for (int32_t i = 0; a_stObjects && p_stFrame && i < lCount; ++i)
        if (fn_bWithinMovableDrawDistance(a_stObjects[i].stPosition, p_stFrame->stPosition))
            fn_vDisplayObject3D(&a_stObjects[i], p_stFrame, nullptr, 1);
}
