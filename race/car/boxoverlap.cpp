// race/car/boxoverlap.cpp — box and rectangle overlap tests. Plan-view products
// floor (64-bit product shifted right by 16); the box routine scales its axes
// to the nearest value through the vector library, so every machine gets the
// same bits.
#include "boxoverlap.h"

#include <cstdlib>

namespace {

constexpr int32_t k_lRectMargin = 655;   // 0.01

// The 64-bit form can hold the absolute value of INT32_MIN, which has no 32-bit counterpart.
int64_t fn_xAbs(int64_t v) { return v < 0 ? -v : v; }
int32_t fn_lAbs(int32_t v) { return v < 0 ? fn_lWrapNeg(v) : v; }

// The side of point T against the line through K0 along d (0 on the line).
int fn_iSide(int32_t dx, int32_t dy, int32_t k0x, int32_t k0y, int32_t tx, int32_t ty)
{
    // Compares the two halves of a cross product. With d pointing along +x, a point above the line
    // gives 1. Each product is floored to 16.16 first, so points very close to the line can come
    // out as 0.
    const int32_t l1 = fn_lFixMul(dx, fn_lWrapSub(ty, k0y));
    const int32_t l2 = fn_lFixMul(dy, fn_lWrapSub(tx, k0x));
    return l1 > l2 ? 1 : l1 < l2 ? -1 : 0;
}

// Test corners of the diagonal rule by the regions of K0 and K2; bits: 1 TL,
// 2 TR, 4 BL, 8 BR; -1 when the pair is not listed (no contact).
enum : int { TL = 1, TR = 2, BL = 4, BR = 8 };
// The rows treat outcode 1 as left, 2 as right, 4 as above and 8 as below, so the k_uwOut
// constants have to hold these values. Left to right gives 0 corners, since such a diagonal is
// bound to cross. Left to above gives TL, the corner it might miss.
int fn_iDiagonalTestCorners(uint16_t o0, uint16_t o2)
{
    struct Row {
        uint16_t o0, o2;
        int iCorners;
    };
    static constexpr Row k_a_stRows[] = {
        {1, 2, 0},   {1, 4, TL},  {1, 6, TL},  {1, 8, BL},       {1, 10, BL},
        {2, 1, 0},   {2, 4, TR},  {2, 5, TR},  {2, 8, BR},       {2, 9, BR},
        {4, 8, 0},   {4, 1, TL},  {4, 9, TL},  {4, 2, TR},       {4, 10, TR},
        {8, 4, 0},   {8, 1, BL},  {8, 5, BL},  {8, 2, BR},       {8, 6, BR},
        {5, 2, TR},  {5, 8, BL},  {5, 10, TR | BL},
        {6, 1, TL},  {6, 8, BR},  {6, 9, TL | BR},
        {9, 2, BR},  {9, 4, TL},  {9, 6, TL | BR},
        {10, 1, BL}, {10, 4, TR}, {10, 5, TR | BL},
    };
    for (const Row& r : k_a_stRows)
        if (r.o0 == o0 && r.o2 == o2) return r.iCorners;
    return -1;
}

// A rectangle's corners from the first: P1 = P0 - U, P2 = P1 - V, P3 = P2 + U.
void fn_vRectCorners(int32_t x0, int32_t y0, int32_t ux, int32_t uy, int32_t vx, int32_t vy, int32_t a_lX[4],
                     int32_t a_lY[4])
{
    a_lX[0] = x0, a_lY[0] = y0;
    a_lX[1] = fn_lWrapSub(x0, ux), a_lY[1] = fn_lWrapSub(y0, uy);
    a_lX[2] = fn_lWrapSub(a_lX[1], vx), a_lY[2] = fn_lWrapSub(a_lY[1], vy);
    a_lX[3] = fn_lWrapAdd(a_lX[2], ux), a_lY[3] = fn_lWrapAdd(a_lY[2], uy);
}

// The four corners against a centred rectangle; how many have both
// push-outs.
int32_t fn_lClassifyCorners(const int32_t a_lX[4], const int32_t a_lY[4], int32_t rx, int32_t ry, int32_t hx,
                            int32_t hy, int32_t a_lDx[4], int32_t a_lDy[4], uint16_t a_uwOut[4])
{
    int32_t n = 0;
    for (int i = 0; i < 4; ++i) n += fn_bClassifyCornerInRect(a_lX[i], a_lY[i], rx, ry, hx, hy, a_lDx[i], a_lDy[i], a_uwOut[i]);
    return n;
}

tdstVector3D fn_stAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}

// One pass of the box test: the eight corners of the box with full axes
// a_stAxis around g, against the centred half extents stHalf. Inside corners
// are appended (plus the centre offset) and their smallest push-outs summed
// into stDisplacement. Returns the corners found.
int32_t fn_lBoxCornerPass(const tdstVector3D& g, const tdstVector3D a_stAxis[3], const tdstVector3D& stHalf,
                          const tdstVector3D& stCentre, int32_t bPlanar, tdstVector3D a_stOut[8],
                          tdstVector3D& stDisplacement)
{
    tdstVector3D stFirst;
    for (int i = 0; i < 3; ++i) {
        // The first corner is the centre plus half of the three full axes. The axes are summed
        // before halving, so the rounding happens once.
        const int32_t lSum = fn_lWrapAdd(fn_lWrapAdd(a_stAxis[0][i], a_stAxis[1][i]), a_stAxis[2][i]);
        stFirst[i] = fn_lWrapAdd(g[i], lSum >> 1);
    }
    int32_t lFound = 0;
    stDisplacement = {0, 0, 0};
    for (int iCorner = 0; iCorner < 8; ++iCorner) {
        tdstVector3D q = stFirst;
        // Each bit of the corner number takes off one full axis: corner 5 is the first corner
        // minus axes 0 and 2.
        for (int a = 0; a < 3; ++a)
            if (iCorner & (1 << a)) q = fn_stSub(q, a_stAxis[a]);
        // The test is strict, so a corner exactly on a face is not a contact. In planar mode
        // height is ignored, both here and in the choice of push-out.
        const bool bInside = fn_lAbs(q.x) < stHalf.x && fn_lAbs(q.y) < stHalf.y &&
                             (bPlanar || fn_lAbs(q.z) < stHalf.z);
        if (!bInside) continue;
        a_stOut[lFound++] = fn_stAdd(q, stCentre);
        tdstVector3D p;
        // The push-out runs through the face on the side of the other box's centre, and it is the
        // shift for the box that holds the corner. With half extent 1, a corner at 0.8 and the
        // other centre at 1.8, it is -0.2: this box moves back by 0.2.
        for (int a = 0; a < 3; ++a)
            p[a] = q[a] >= g[a] ? fn_lWrapAdd(q[a], stHalf[a]) : fn_lWrapSub(q[a], stHalf[a]);
        // Just the axis with the least push-out is added for a corner. Equal x and y go to y, and
        // planar mode leaves z out.
        const int64_t ax = fn_xAbs(p.x), ay = fn_xAbs(p.y), az = fn_xAbs(p.z);
        if (ax < ay && (bPlanar || ax < az))
            stDisplacement.x = fn_lWrapAdd(stDisplacement.x, p.x);
        else if (ay <= ax && (bPlanar || ay < az))
            stDisplacement.y = fn_lWrapAdd(stDisplacement.y, p.y);
        else
            stDisplacement.z = fn_lWrapAdd(stDisplacement.z, p.z);
    }
    return lFound;
}

tdstVector3D fn_stColumn(const tdstMatrix3D& M, int j) { return {M.at(0, j), M.at(1, j), M.at(2, j)}; }

tdstMatrix3D fn_stTranspose(const tdstMatrix3D& M)
{
    tdstMatrix3D T;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) T.at(i, j) = M.at(j, i);
    return T;
}

} // namespace

// The margin widens the rectangle by 0.01 on each side. With a half extent of 65536, x = 66190 is
// inside and 66191 is not. The sums are 64-bit so a large half extent cannot overflow, and the
// third parameter is ignored.
int32_t fn_bPointInRectXY(int32_t x, int32_t y, int32_t, int32_t hx, int32_t hy)
{
    const int64_t xw = int64_t(hx) + k_lRectMargin, yw = int64_t(hy) + k_lRectMargin;
    return -xw < x && x < xw && -yw < y && y < yw ? 1 : 0;
}

// Gives a corner its outcode and, per axis, the shift that would free the rectangle from it; (rx,
// ry) is the other rectangle's centre and decides which edge is used. The result is 1 when both
// shifts are non-zero. A corner lying exactly on the chosen edge has outcode 0 but a zero shift,
// so it returns 0.
int32_t fn_bClassifyCornerInRect(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t hx, int32_t hy, int32_t& dx,
                                 int32_t& dy, uint16_t& uwOutcode)
{
    uwOutcode = 0;
    if (x > hx) {
        uwOutcode |= k_uwOutRight;
        dx = 0;
    } else if (int64_t(x) < -int64_t(hx)) {
        uwOutcode |= k_uwOutLeft;
        dx = 0;
    } else {
        dx = x < rx ? fn_lWrapSub(x, hx) : fn_lWrapAdd(x, hx);
    }
    if (y > hy) {
        uwOutcode |= k_uwOutAbove;
        dy = 0;
    } else if (int64_t(y) < -int64_t(hy)) {
        uwOutcode |= k_uwOutBelow;
        dy = 0;
    } else {
        dy = y < ry ? fn_lWrapSub(y, hy) : fn_lWrapAdd(y, hy);
    }
    return dx != 0 && dy != 0 ? 1 : 0;
}

// Treats both shapes as upright rectangles, the first at the origin and the other at (x, y). The
// overlap per axis is the sum of extents minus the distance, with the sign that moves the first
// one away. Extents 2 and 1 at x = 2.5 give dx = -0.5. The contact point is midway between the
// centres.
void fn_vOverlapByExtents(int32_t x, int32_t y, int32_t ex, int32_t ey, int32_t hx, int32_t hy, int32_t& dx,
                          int32_t& dy, int32_t& px, int32_t& py)
{
    px = x >> 1;
    py = y >> 1;
    dx = fn_lWrapSub(fn_lWrapAdd(ex, hx), fn_lAbs(x));
    dy = fn_lWrapSub(fn_lWrapAdd(ey, hy), fn_lAbs(y));
    if (dx < 0) dx = 0;
    if (dy < 0) dy = 0;
    if (x > 0) dx = fn_lWrapNeg(dx);
    if (y > 0) dy = fn_lWrapNeg(dy);
}

// Works in A's frame, with A at the origin, B's centre at (x, y) and c and s the cosine and sine
// of B's turn. On a hit, (dx, dy) is the shift that moves A away from B and (px, py) the contact
// point. The outputs are to be used only when 1 is returned.
int32_t fn_bOverlapOrientedRects(int32_t x, int32_t y, int32_t hxB, int32_t hyB, int32_t c, int32_t s, int32_t hxA,
                                 int32_t hyA, int32_t& dx, int32_t& dy, int32_t& px, int32_t& py)
{
    const int32_t a = fn_lFixMul(c, hxB), b = fn_lFixMul(s, hxB), e = fn_lFixMul(c, hyB), f = fn_lFixMul(s, hyB);
    // These are the half sizes of the upright rectangle around the turned B. If it is clear of A
    // on either axis, the corner work is skipped.
    const int64_t xExtentX = fn_xAbs(a) + fn_xAbs(f), xExtentY = fn_xAbs(b) + fn_xAbs(e);
    if (fn_xAbs(x) > xExtentX + hxA || fn_xAbs(y) > hyA + xExtentY) {
        dx = dy = px = py = 0;
        return 0;
    }
    // B's corners in A's frame, classified against A.
    int32_t a_lKx[4], a_lKy[4], a_lDx[4], a_lDy[4];
    uint16_t a_uwOut[4];
    fn_vRectCorners(fn_lWrapSub(fn_lWrapAdd(x, a), f), fn_lWrapAdd(fn_lWrapAdd(y, b), e), fn_lWrapShl(a, 1),
                    fn_lWrapShl(b, 1), fn_lWrapNeg(fn_lWrapShl(f, 1)), fn_lWrapShl(e, 1), a_lKx, a_lKy);
    const int32_t nB = fn_lClassifyCorners(a_lKx, a_lKy, x, y, hxA, hyA, a_lDx, a_lDy, a_uwOut);

    // A's corners in B's frame, classified against B.
    const int32_t xp = fn_lWrapNeg(fn_lWrapAdd(fn_lFixMul(c, x), fn_lFixMul(s, y)));
    const int32_t yp = fn_lWrapSub(fn_lFixMul(s, x), fn_lFixMul(c, y));
    const int32_t ca = fn_lFixMul(c, hxA), sa = fn_lFixMul(s, hxA), sb = fn_lFixMul(s, hyA), cb = fn_lFixMul(c, hyA);
    int32_t a_lLx[4], a_lLy[4], a_lDxA[4], a_lDyA[4];
    uint16_t a_uwOutA[4];
    fn_vRectCorners(fn_lWrapAdd(fn_lWrapAdd(xp, ca), sb), fn_lWrapAdd(fn_lWrapSub(yp, sa), cb), fn_lWrapShl(ca, 1),
                    fn_lWrapNeg(fn_lWrapShl(sa, 1)), fn_lWrapShl(sb, 1), fn_lWrapShl(cb, 1), a_lLx, a_lLy);
    const int32_t nA = fn_lClassifyCorners(a_lLx, a_lLy, xp, yp, hxB, hyB, a_lDxA, a_lDyA, a_uwOutA);

    if (nA == 0 && nB == 0) {
        // Rectangles can cross like a plus sign with no corner inside the other. Corners 0 and 2
        // are opposite ends of a diagonal of B, which is tested against A. If both ends share an
        // outcode bit, the diagonal lies wholly beyond one edge and cannot cross.
        const uint16_t o0 = a_uwOut[0], o2 = a_uwOut[2];
        const int iCorners = (o0 & o2) ? -1 : fn_iDiagonalTestCorners(o0, o2);
        if (iCorners < 0) {
            dx = dy = px = py = 0;
            return 0;
        }
        const int32_t ddx = fn_lWrapSub(a_lKx[0], x), ddy = fn_lWrapSub(a_lKy[0], y);
        const auto fn_bPasses = [&](int32_t tx, int32_t ty, int32_t ox, int32_t oy) {
            const int iT = fn_iSide(ddx, ddy, a_lKx[0], a_lKy[0], tx, ty);
            const int iO = fn_iSide(ddx, ddy, a_lKx[0], a_lKy[0], ox, oy);
            // The diagonal cuts through A when the listed corner and the one opposite lie on
            // different sides of it. A corner exactly on the line gives a product of 0 and does
            // not pass.
            return iT * iO < 0;
        };
        const int32_t mx = fn_lWrapNeg(hxA), my = fn_lWrapNeg(hyA);
        if ((iCorners & TL) && !fn_bPasses(mx, hyA, hxA, my)) return 0;
        if ((iCorners & TR) && !fn_bPasses(hxA, hyA, mx, my)) return 0;
        if ((iCorners & BL) && !fn_bPasses(mx, my, hxA, hyA)) return 0;
        if ((iCorners & BR) && !fn_bPasses(hxA, my, mx, hyA)) return 0;
        fn_vOverlapByExtents(x, y, int32_t(xExtentX), int32_t(xExtentY), hxA, hyA, dx, dy, px, py);
        return 1;
    }

    int64_t xSumX = 0, xSumY = 0;
    int64_t xKept = 0;
    const auto fn_vOffer = [&](int32_t lOfferX, int32_t lOfferY, int64_t xSize) {
        // Of the corners' smaller push-outs the largest is kept, so the shift clears the deepest
        // corner. On a tie the first one stays. At least one corner here has two non-zero
        // push-outs, so dx and dy do get set.
        if (xSize > xKept) {
            dx = lOfferX;
            dy = lOfferY;
            xKept = xSize;
        }
    };
    if (nB > 0)
        for (int i = 0; i < 4; ++i) {
            if (a_uwOut[i] != 0) continue;
            xSumX += a_lKx[i];
            xSumY += a_lKy[i];
            if (fn_xAbs(a_lDy[i]) <= fn_xAbs(a_lDx[i]))
                fn_vOffer(0, a_lDy[i], fn_xAbs(a_lDy[i]));
            else
                fn_vOffer(a_lDx[i], 0, fn_xAbs(a_lDx[i]));
        }
    if (nA > 0) {
        // A's corners in its own frame, listed in the order fn_vRectCorners produced them in B's
        // frame. Index j must mean the same corner in both, as the outcodes come from the other
        // list.
        const int32_t a_lOwnX[4] = {hxA, fn_lWrapNeg(hxA), fn_lWrapNeg(hxA), hxA};
        const int32_t a_lOwnY[4] = {hyA, hyA, fn_lWrapNeg(hyA), fn_lWrapNeg(hyA)};
        for (int j = 0; j < 4; ++j) {
            if (a_uwOutA[j] != 0) continue;
            xSumX += a_lOwnX[j];
            xSumY += a_lOwnY[j];
            if (fn_xAbs(a_lDyA[j]) <= fn_xAbs(a_lDxA[j])) {
                // The push-out found in B's frame would move B, so it is negated to move A and
                // then turned into A's frame. With c = 1 and s = 0, a push-out of 0.2 in y becomes
                // (0, -0.2).
                const int32_t lMinus = fn_lWrapNeg(a_lDyA[j]);
                fn_vOffer(fn_lFixMul(s, a_lDyA[j]), fn_lFixMul(c, lMinus), fn_xAbs(a_lDyA[j]));
            } else {
                const int32_t lMinus = fn_lWrapNeg(a_lDxA[j]);
                fn_vOffer(fn_lFixMul(c, lMinus), fn_lFixMul(s, lMinus), fn_xAbs(a_lDxA[j]));
            }
        }
    }
    // The divisor is at least 1, because the case with no counted corner has already returned.
    const int64_t xN = nA + nB;
    px = int32_t(xSumX / xN);
    py = int32_t(xSumY / xN);
    return 1;
}

// Tests each box's corners against the other box and returns the depth, or 0 for no contact.
// Points and separation are left in world space, and the separation is the direction in which B
// has to move.
int32_t fn_lCollideBoxes(const Prisme& stBoxA, const tdstMatrix3D& stOrientA, const tdstVector3D& stPosA,
                         const Prisme& stBoxB, const tdstMatrix3D& stOrientB, const tdstVector3D& stPosB,
                         tdstContactSet& stSet, int32_t bPlanar)
{
    const tdstVector3D stCentreA = {stBoxA.lCentreX, stBoxA.lCentreY, stBoxA.lCentreZ};
    const tdstVector3D stCentreB = {stBoxB.lCentreX, stBoxB.lCentreY, stBoxB.lCentreZ};
    const tdstVector3D stHalfA = {stBoxA.lHalfX, stBoxA.lHalfY, stBoxA.lHalfZ};
    const tdstVector3D stHalfB = {stBoxB.lHalfX, stBoxB.lHalfY, stBoxB.lHalfZ};

    // The reach adds both radii and the full centre offsets, so it covers the boxes in every
    // orientation. A larger gap on one axis is enough to reject the pair before the matrix work.
    const int64_t xReach = fn_xAbs(stCentreA.x) + fn_xAbs(stCentreA.y) + fn_xAbs(stCentreA.z) + stBoxA.lRadius +
                           stBoxB.lRadius + fn_xAbs(stCentreB.x) + fn_xAbs(stCentreB.y) + fn_xAbs(stCentreB.z);
    for (int a = 0; a < 3; ++a)
        if (fn_xAbs(int64_t(stPosA[a]) - stPosB[a]) > xReach) return 0;

    const tdstMatrix3D stTransA = fn_stTranspose(stOrientA);
    tdstMatrix3D T;
    // T holds B's axes as seen from A, and g becomes B's box centre relative to A's box centre in
    // A's frame. The corner pass expects that centred frame.
    fn_vMatrixProduct(stTransA, stOrientB, T);
    tdstVector3D stB;
    fn_vMulMatrixVector(stOrientB, stCentreB, stB);
    stB = fn_stSub(fn_stAdd(stB, stPosB), stPosA);
    tdstVector3D g;
    fn_vMulTransposeMatrixVector(stOrientA, stB, g);
    g = fn_stSub(g, stCentreA);

    // The second pass writes after the points of the first, so the two groups stay apart and each
    // can be moved to world space with its own box's pose.
    tdstVector3D a_stPoints[k_lMaxContactPoints];
    tdstVector3D a_stAxisB[3];
    for (int i = 0; i < 3; ++i) fn_vScaleVectorTo(fn_lWrapShl(stHalfB[i], 1), fn_stColumn(T, i), a_stAxisB[i]);
    tdstVector3D stDA;
    const int32_t lFoundA = fn_lBoxCornerPass(g, a_stAxisB, stHalfA, stCentreA, bPlanar, a_stPoints, stDA);
    if (lFoundA > 0) {
        fn_vMulMatrixVector(stOrientA, stDA, stDA);
        for (int32_t i = 0; i < lFoundA; ++i) fn_vTransformPoint(stOrientA, stPosA, a_stPoints[i], a_stPoints[i]);
    }

    // The same with the roles exchanged: A's corners in B's box frame.
    const tdstMatrix3D stTransT = fn_stTranspose(T);
    tdstVector3D gp;
    fn_vMulMatrixVector(stTransT, g, gp);
    // The inverse view needs no new matrix product: the transpose of T gives A's axes seen from B,
    // and g turned by it and negated is A's centre in B's frame.
    gp = {fn_lWrapNeg(gp.x), fn_lWrapNeg(gp.y), fn_lWrapNeg(gp.z)};
    tdstVector3D a_stAxisA[3];
    for (int i = 0; i < 3; ++i) fn_vScaleVectorTo(fn_lWrapShl(stHalfA[i], 1), fn_stColumn(stTransT, i), a_stAxisA[i]);
    tdstVector3D stDB;
    const int32_t lFoundB = fn_lBoxCornerPass(gp, a_stAxisA, stHalfB, stCentreB, bPlanar, a_stPoints + lFoundA, stDB);
    if (lFoundB > 0) {
        fn_vMulMatrixVector(stOrientB, stDB, stDB);
        for (int32_t i = lFoundA; i < lFoundA + lFoundB; ++i)
            fn_vTransformPoint(stOrientB, stPosB, a_stPoints[i], a_stPoints[i]);
    }
    const int32_t lCount = lFoundA + lFoundB;
    if (lCount == 0) return 0;
    tdstVector3D stSep;
    // stDA would move A and stDB would move B, so the difference is a push on B, averaged over the
    // corners. A single corner with stDA.x = -0.2 gives +0.2 for B. A pass that finds nothing adds
    // zero.
    for (int a = 0; a < 3; ++a) stSep[a] = int32_t((int64_t(stDB[a]) - stDA[a]) / lCount);
    // The set is filled before the zero test, so lCount can be above 0 although the function
    // returns 0. The return value decides whether there is a contact.
    stSet.stSeparation = stSep;
    stSet.lCount = lCount;
    for (int32_t i = 0; i < lCount; ++i) stSet.a_stPoint[i] = a_stPoints[i];
    // A push-out that cancels out is no contact: a zero vector cannot be
    // normalised.
    if (stSep.x == 0 && stSep.y == 0 && stSep.z == 0) return 0;
    const int32_t lDepth = fn_lNormalizeVectorSafe(stSet.stSeparation);
    return lDepth;
}

// Replaces the first point by the mean and leaves lCount and the other points as they are. A set
// with one point or none needs no work.
void fn_vMeanContactPoint(tdstContactSet& stSet)
{
    if (stSet.lCount <= 1) return;
    const int32_t lCount = stSet.lCount < k_lMaxContactPoints ? stSet.lCount : k_lMaxContactPoints;
    tdstVector3D stSum = {0, 0, 0};
    for (int32_t i = 0; i < lCount; ++i) stSum = fn_stAdd(stSum, stSet.a_stPoint[i]);
    // The factor is 1 / lCount in 16.16, rounded down: three points give 21845.
    const int32_t lFactor = int32_t((int64_t(65536) << 16) / (int64_t(stSet.lCount) << 16));
    fn_vScaleVector(stSum, lFactor);
    stSet.a_stPoint[0] = stSum;
}

int32_t fn_bPointInOrientedRect(int32_t px, int32_t py, int32_t cx, int32_t cy, int32_t c, int32_t s, int32_t hx,
                                int32_t hy, int32_t& lDistance)
{
    const int32_t u = fn_lWrapSub(px, cx), v = fn_lWrapSub(py, cy);
    if (int64_t(hx) + hy < fn_xAbs(u) + fn_xAbs(v)) return 0;
    // This is the point's offset across the rectangle, in the rectangle's own frame; xp below is
    // the offset along it. Points exactly on an edge pass both tests.
    if (fn_xAbs(int64_t(fn_lFixMul(c, v)) - fn_lFixMul(s, u)) > hy) return 0;
    const int32_t xp = fn_lWrapAdd(fn_lFixMul(c, u), fn_lFixMul(s, v));
    if (fn_xAbs(xp) > hx) return 0;
    // The distance is measured from the rectangle's -x edge, so it runs from 0 to 2 * hx: with hx
    // = 2 and xp = -0.5 it is 1.5. It is written just on a hit.
    lDistance = fn_lWrapAdd(hx, xp);
    return 1;
}
