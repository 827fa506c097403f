// core/standins/stub_cardisplay.cpp — the car display's stand-ins.
#include "stub_cardisplay.h"

#include <array>

namespace {

// Holds one sector index per car in a fixed table, where reads outside 0 to 21 give -1 and writes
// there are dropped.
constexpr int32_t k_lCars = 22;
std::array<int32_t, k_lCars> s_a_lCarSector{};

} // namespace

void fn_vDisplayCars(const tdstCameraFrame*) {}

void fn_vDisplayCarNitroEffects() {}

int32_t fn_lCarSectorIndex(int32_t lCar)
{
    return lCar >= 0 && lCar < k_lCars ? s_a_lCarSector[size_t(lCar)] : -1;
}

void fn_vSetCarSectorIndex(int32_t lCar, int32_t lSector)
{
    // The sector value itself is stored unchecked, negative ones included.
    if (lCar >= 0 && lCar < k_lCars) s_a_lCarSector[size_t(lCar)] = lSector;
}

void fn_vClearCarSectorIndices()
{
    s_a_lCarSector.fill(0);
}
