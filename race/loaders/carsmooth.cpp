// race/loaders/carsmooth.cpp — a car's smoothed normals and its maps.
#include "carsmooth.h"

#include "ambience.h"
#include "car.h"
#include "car3d.h"
#include "carcatalogue.h"
#include "dataconst.h"
#include "datafile.h"
#include "enginedll.h"
#include "fatal.h"
#include "object3d.h"

#include <cstdio>
#include <vector>

// Replaces the computed vertex normals of the race's cars with those stored in each car's folder,
// then gives every car part its chrome and environment maps. The file names no parts: the normals
// follow in the order of the parts, so the loaded model must have the same parts and vertex counts
// as the file. A car without a model or catalogue entry is passed over, and without the file it
// keeps its computed normals. fn_vSetCarEnvironmentMaps drives this for each car.
void fn_vReadCarSmoothNormals(tdstCar* p_stCar)
{
    if (!p_stCar || !p_stCar->p_st3DCar || !p_stCar->p_stCatalogueEntry) return;
    char szDirectory[96];
    std::snprintf(szDirectory, sizeof szDirectory, "Databin\\Cars\\%s\\", p_stCar->p_stCatalogueEntry->szFolder);
    fn_vSetDataDirectory(szDirectory);
    if (!fn_bOpenDataFile(k_lSmoothNormalsKind, fn_ulDataKindKey(k_lSmoothNormalsKind))) {
        fn_p_vDebugTrace("SmoothAng.bin: none, computed normals kept");
        return;
    }
    int32_t a_lHeader[2];
    bool bComplete = fn_bReadDataFile(a_lHeader, sizeof a_lHeader);
    const tdst3DCar* p_st3DCar = p_stCar->p_st3DCar;
    std::vector<tdstVector3D> a_stNormals;
    for (int32_t p = 0; bComplete && p_st3DCar->pp_stStructure && p < p_st3DCar->lNbParts; ++p) {
        tdstObject3D* p_stPart = p_st3DCar->pp_stStructure[p];
        // Nothing is read for a part without vertices, so the file position stays on the next part
        // that has some.
        if (!p_stPart || p_stPart->wNbVertices <= 0) continue;
        // Read whole before it replaces anything: a cut-short part keeps
        // its computed normals.
        a_stNormals.resize(size_t(p_stPart->wNbVertices));
        bComplete = fn_bReadDataFile(a_stNormals.data(), long(a_stNormals.size() * sizeof(tdstVector3D)));
        // The block is read even if the part has no normals to fill, because the next part's data
        // starts behind it.
        if (bComplete && p_stPart->p_stVertexNormals)
            std::copy(a_stNormals.begin(), a_stNormals.end(), p_stPart->p_stVertexNormals);
    }
    fn_vCloseDataFile();
    if (!bComplete) fn_bRefuseDataFile("smooth normals cut short", "the car keeps the normals the game works out");
}

void fn_vSetCarEnvironmentMaps()
{
    // Without a current ambience the race counts as day.
    const bool bNight = g_stAmbience.p_stCurrent && g_stAmbience.p_stCurrent->lNight != 0;
    // The count is held to the size of the car array before it drives the loop.
    const int32_t lCount = g_a_stCars.lCount < k_lMaxCars ? g_a_stCars.lCount : k_lMaxCars;
    for (int32_t i = 0; i < lCount; ++i) {
        tdstCar& stCar = g_a_stCars.a_stCar[i];
        fn_vReadCarSmoothNormals(&stCar);
        const int32_t lChrome = fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, stCar.szTextureSet, "mapchrome");
        const int32_t lEnv =
            fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, bNight ? "night" : "day", "mapenv");
        const tdst3DCar* p_st3DCar = stCar.p_st3DCar;
        if (!p_st3DCar || !p_st3DCar->pp_stStructure) continue;
        for (int32_t p = 0; p < p_st3DCar->lNbParts; ++p)
            fn_vSetCarPartMaps(p_st3DCar->pp_stStructure[p], lChrome, lEnv);
    }
}
