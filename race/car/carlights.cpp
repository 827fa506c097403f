// race/car/carlights.cpp — the race's cars as the halos, the weather and the
// moving sectors read them.
#include "carlights.h"

#include "camera.h"
#include "car.h"
#include "animsector.h"
#include "car3d.h"
#include "carbhv.h"
#include "framestate.h"
#include "frametime.h"
#include "particles.h"
#include "sector.h"

#include <algorithm>
#include <cstddef>

namespace {

// Hands the loaded cars to the halo, weather and moving-sector code through callbacks. The three
// install functions register the callbacks, which read g_a_stCars and g_a_stJoueurs anew at each
// call, so what they report is the state of that moment. Halo data takes two steps: a car's light
// model names its parts and a table, and fn_stCarLightEntry then looks up part pairs in that
// table. The same index stands for one car in both arrays.
int16_t fn_wWordAt(const uint8_t* p_ucData, int32_t lOffset)
{
    // Low byte first: bytes 0x34, 0x12 give 0x1234, and 0xFF, 0xFF give -1, the value for no part.
    return int16_t(uint16_t(p_ucData[lOffset]) | uint16_t(p_ucData[lOffset + 1]) << 8);
}

// False means the index is past the last car; true with an empty model means an unused slot, so a
// walk over the cars can go on.
bool fn_bRaceCarLightModel(int32_t lCar, tdstCarLightModel* p_stModel)
{
    const int32_t lCount = g_a_stCars.lCount < k_lMaxCars ? g_a_stCars.lCount : k_lMaxCars;
    if (lCar < 0 || lCar >= lCount || !p_stModel) return false;
    const tdstCar& stCar = g_a_stCars.a_stCar[lCar];
    const tdst3DCar* p_st3DCar = stCar.p_st3DCar;
    *p_stModel = {};
    // A slot without a model is walked past with no parts.
    if (!p_st3DCar || !p_st3DCar->pp_stStructure || !p_st3DCar->p_ucData) return true;
    p_stModel->pp_stParts = p_st3DCar->pp_stStructure;
    p_stModel->lNbParts = p_st3DCar->lNbParts;
    p_stModel->szTextureSet = stCar.szTextureSet;
    // Must stay a tdst3DCar pointer, because fn_stCarLightEntry casts its model argument back to
    // that type.
    p_stModel->p_vLightTable = p_st3DCar;
    p_stModel->pfnEntry = fn_stCarLightEntry;
    return true;
}

bool fn_bRaceWeatherView(tdstWeatherView* p_stView)
{
    const int32_t lCar = g_a_stCameras[0].lFollowedCar;
    if (lCar < 0 || lCar >= k_lMaxCars || !g_a_stJoueurs[lCar].p_stCar) return false;
    const tdstWheelDynamics& W = g_a_stJoueurs[lCar].p_stCar->stDynamics.a_stWheel[0];
    p_stView->bRaceRunning = g_bRaceRunning;
    p_stView->lFrameDelta = g_lFrameDelta;
    // Wheel 0's anchor less its radius: an anchor at 131072 with radius 26214 gives 104858, in
    // 16.16.
    p_stView->lGroundHeight = W.stAnchorWorld.z - W.lRadius;
    p_stView->p_stSector = W.p_stSector;
    return true;
}

// Braking or the handbrake light the brake lamps harder.
bool fn_bRaceCarLightsHarder(const void* p_vCar)
{
    // The car's distance from the start of the array is its index, which then picks the player;
    // outside the range the answer is false.
    const ptrdiff_t i = static_cast<const tdstCar*>(p_vCar) - g_a_stCars.a_stCar;
    const tdstCarBehaviour* p_stB = i >= 0 && i < k_lMaxCars ? g_a_stJoueurs[i].p_stCarBehaviour : nullptr;
    return p_stB && ((p_stB->ucDisplayFlags & k_ucDisplayBrake) || (p_stB->ulActions & k_ulCarHorn));
}

// Every participant car as a moving sector may carry it: its body, its five
// wheel anchors with their sectors, its heading.
int32_t fn_lRaceCarriedCars(tdstCarriedCar* a_stCars, int32_t lMax)
{
    const int32_t lCount = std::min({g_a_stCars.lCount, k_lMaxCars, lMax});
    int32_t lFilled = 0;
    for (int32_t i = 0; i < lCount; ++i) {
        tdstCar* p_stCar = g_a_stJoueurs[i].p_stCar;
        if (!p_stCar) continue;
        tdstCarDynamics& D = p_stCar->stDynamics;
        // Entries are packed: with players 0 and 2 holding cars, they fill entries 0 and 1, and
        // the return value is 2.
        tdstCarriedCar& st = a_stCars[lFilled++];
        // Pointers into the live dynamics, not copies, so a write through them moves the car
        // itself.
        st.p_stBody = &D.stPosition;
        for (int32_t w = 0; w < 5; ++w) {
            st.a_p_stWheelAnchor[w] = &D.a_stWheel[w].stAnchorWorld;
            const tdstSector* p_stSector = D.a_stWheel[w].p_stSector;
            st.a_lWheelSector[w] = p_stSector && g_a_stSectors ? int32_t(p_stSector - g_a_stSectors) : -1;
        }
        st.p_lHeading = &D.lHeading;
    }
    return lFilled;
}

} // namespace

tdstCarLightEntry fn_stCarLightEntry(const void* p_vModel, int32_t lSection, int32_t lGroup, int32_t lPlace,
                                     int32_t lKind)
{
    const auto* p_st3DCar = static_cast<const tdst3DCar*>(p_vModel);
    if (!p_st3DCar || !p_st3DCar->p_ucData || lSection < 0 || lSection >= k_lCarDetailLevels || lKind < 0 ||
        lKind >= 18 || lGroup < 0 || lGroup > 5 || lPlace < 0 || lPlace > 3)
        return {-1, -1};
    // Offsets add up from block to slot to entry, and the bytes are read unchecked, hence the
    // range tests above.
    const int32_t lOffset =
        lSection * k_lCarDetailBlockSize + lKind * k_lCarPartSlotSize + fn_lCarSlotEntryOffset(lPlace, lGroup);
    return {fn_wWordAt(p_st3DCar->p_ucData, lOffset), fn_wWordAt(p_st3DCar->p_ucData, lOffset + 2)};
}

void fn_vInstallCarLightSource()
{
    fn_vSetCarLightSource(fn_bRaceCarLightModel);
    fn_vSetCarLightsHarderSource(fn_bRaceCarLightsHarder);
}

void fn_vInstallRaceWeatherView()
{
    fn_vSetWeatherSource(fn_bRaceWeatherView);
}

void fn_vInstallCarriedCarSource()
{
    fn_vSetCarriedCarSource(fn_lRaceCarriedCars);
}
