// tests/race/route_fixture.h — trajectories built in memory: straight lines
// of points along a direction, cut into blocks, installed in the route
// tables as the loader would leave them.
#pragma once
#include "routes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

constexpr int32_t k_lFix = 65536;

struct tdstTestRoute {
    std::vector<tdstRoutePoint> a_stPoints;
    std::vector<tdstRouteBlock> a_stBlocks;
};

class RouteTables {
public:
    RouteTables() { fn_vClearRoutes(); }
    ~RouteTables() { fn_vClearRoutes(); }
    RouteTables(const RouteTables&) = delete;
    RouteTables& operator=(const RouteTables&) = delete;

    // lPoints points from (x0, y0) every lSpacing along (dx, dy) (whole
    // units; the direction is made unit), blocks of lBlockPoints, the last
    // block leading back to the first when bLoop. Distance indices fall
    // from lPoints to 1; road half-widths 5.0, verges 3.0 more.
    tdstRoute& Line(int32_t lRoute, int32_t lPoints, int32_t lBlockPoints, int32_t x0, int32_t y0, int32_t dx,
                    int32_t dy, int32_t lSpacing = 4, bool bLoop = false)
    {
        tdstTestRoute& st = m_a_stRoutes.emplace_back();
        const double dLength = dx == 0 || dy == 0 ? double(std::abs(dx + dy)) : std::sqrt(double(dx * dx + dy * dy));
        const int32_t ux = int32_t(dx * k_lFix / dLength), uy = int32_t(dy * k_lFix / dLength);
        for (int32_t i = 0; i < lPoints; ++i) {
            tdstRoutePoint p{};
            p.stPosition = {x0 * k_lFix + int32_t(int64_t(ux) * lSpacing * i), y0 * k_lFix + int32_t(int64_t(uy) * lSpacing * i), 0};
            p.stDirection = {ux, uy, 0};
            p.stLeftBorder = {p.stPosition.x - 5 * uy, p.stPosition.y + 5 * ux, 0};
            p.stRightBorder = {p.stPosition.x + 5 * uy, p.stPosition.y - 5 * ux, 0};
            p.lSpeed = 30 * k_lFix;
            p.uwDistance = uint16_t(lPoints - i);
            p.ucLeftRoad = p.ucRightRoad = 20;
            p.ucLeftVerge = p.ucRightVerge = 32;
            st.a_stPoints.push_back(p);
        }
        const int32_t lBlocks = (lPoints + lBlockPoints - 1) / lBlockPoints;
        st.a_stBlocks.resize(size_t(lBlocks));
        for (int32_t b = 0; b < lBlocks; ++b) {
            tdstRouteBlock& stBlock = st.a_stBlocks[size_t(b)];
            stBlock = tdstRouteBlock{};
            const int32_t lFirst = b * lBlockPoints;
            stBlock.ucNbPoints = uint8_t(std::min(lBlockPoints, lPoints - lFirst));
            stBlock.p_stFirst = &st.a_stPoints[size_t(lFirst)];
            stBlock.p_stLast = &st.a_stPoints[size_t(lFirst + stBlock.ucNbPoints - 1)];
            stBlock.p_stNext = b + 1 < lBlocks ? &st.a_stBlocks[size_t(b + 1)] : bLoop ? &st.a_stBlocks[0] : nullptr;
            stBlock.p_stPrevious = b > 0 ? &st.a_stBlocks[size_t(b - 1)] : bLoop ? &st.a_stBlocks[size_t(lBlocks - 1)] : nullptr;
        }
        tdstRoute& stRoute = g_a_stRoutes[lRoute];
        stRoute.lNbBlocks = stRoute.lNbSearchBlocks = lBlocks;
        stRoute.uwLength = uint16_t(lPoints);
        stRoute.p_stBlocks = st.a_stBlocks.data();
        stRoute.p_stPoints = st.a_stPoints.data();
        stRoute.lNbPoints = lPoints;
        if (lRoute < k_lFirstShortcut) {
            g_bRoutesLoaded = true;
            g_lNbMainRoutes = std::max(g_lNbMainRoutes, lRoute + 1);
        } else {
            g_lNbShortcuts = std::max(g_lNbShortcuts, lRoute - k_lFirstShortcut + 1);
        }
        if (lRoute == 0) fn_vBuildRouteFirstPoints();
        return stRoute;
    }
    // The branch entries, as the loader leaves them: one table, in order.
    tdstBranchEntry* Branches(size_t ulCount)
    {
        m_a_stBranches.assign(ulCount, tdstBranchEntry{});
        g_p_stBranchEntries = m_a_stBranches.data();
        g_ucNbBranchEntries = uint8_t(ulCount);
        return g_p_stBranchEntries;
    }

private:
    std::deque<tdstTestRoute> m_a_stRoutes;   // stable addresses
    std::vector<tdstBranchEntry> m_a_stBranches;
};
