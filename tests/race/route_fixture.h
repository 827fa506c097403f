// tests/race/route_fixture.h — trajectories built in memory: straight lines
// of points along a direction, cut into blocks, installed in the route
// tables as the loader would leave them.
#pragma once
#include "routes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
        return Install(lRoute, st, uint16_t(lPoints));
    }
    // A trajectory of the data set tools' form, as the loader would keep it
    // (points, blocks with their links and kinds; no branches).
    template <class Spec> tdstRoute& FromSpec(int32_t lRoute, const Spec& stSpec)
    {
        tdstTestRoute& st = m_a_stRoutes.emplace_back();
        for (const auto& a_uc : stSpec.a_a_ucPoints) {
            tdstRoutePoint p;
            std::memcpy(&p, a_uc.data(), sizeof p);
            st.a_stPoints.push_back(p);
        }
        st.a_stBlocks.resize(stSpec.a_stBlocks.size());
        for (size_t b = 0; b < stSpec.a_stBlocks.size(); ++b) {
            const auto& stIn = stSpec.a_stBlocks[b];
            tdstRouteBlock& stBlock = st.a_stBlocks[b];
            stBlock = tdstRouteBlock{};
            stBlock.ucNbPoints = stIn.ucNbPoints;
            stBlock.ucKind = uint8_t((stIn.ucClass & 3) << 1 | (stIn.ucB & 3) << 3 | (stIn.ucC & 3) << 5);
            stBlock.p_stFirst = &st.a_stPoints[size_t(stIn.lFirst)];
            stBlock.p_stLast = stBlock.p_stFirst + stIn.ucNbPoints - 1;
            stBlock.p_stNext = stIn.lNext >= 0 ? &st.a_stBlocks[size_t(stIn.lNext)] : nullptr;
            stBlock.p_stPrevious = stIn.lPrevious >= 0 ? &st.a_stBlocks[size_t(stIn.lPrevious)] : nullptr;
            stBlock.lBend = stIn.lBend;
            stBlock.lSpeedLimit = stIn.lSpeedLimit;
        }
        return Install(lRoute, st, stSpec.uwLength);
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
    // The trajectory into its slot of the tables.
    static tdstRoute& Install(int32_t lRoute, tdstTestRoute& st, uint16_t uwLength)
    {
        tdstRoute& stRoute = g_a_stRoutes[lRoute];
        stRoute.lNbBlocks = stRoute.lNbSearchBlocks = int32_t(st.a_stBlocks.size());
        stRoute.uwLength = uwLength;
        stRoute.p_stBlocks = st.a_stBlocks.data();
        stRoute.p_stPoints = st.a_stPoints.data();
        stRoute.lNbPoints = int32_t(st.a_stPoints.size());
        if (lRoute < k_lFirstShortcut) {
            g_bRoutesLoaded = true;
            g_lNbMainRoutes = std::max(g_lNbMainRoutes, lRoute + 1);
        } else {
            g_lNbShortcuts = std::max(g_lNbShortcuts, lRoute - k_lFirstShortcut + 1);
        }
        if (lRoute == 0) fn_vBuildRouteFirstPoints();
        return stRoute;
    }
    std::deque<tdstTestRoute> m_a_stRoutes;   // stable addresses
    std::vector<tdstBranchEntry> m_a_stBranches;
};
