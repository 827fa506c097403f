// core/standins/stub_carprices.cpp — the car sale values' stand-in.
#include "stub_carprices.h"

tdstCarSaleStandIn g_a_stCarSaleStandIns[64] = {};

tdstCarSaleStandIn* fn_p_stCarSale(int32_t lCar)
{
    return lCar >= 0 && lCar < 64 ? &g_a_stCarSaleStandIns[lCar] : nullptr;
}
