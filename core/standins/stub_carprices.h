// core/standins/stub_carprices.h — stand-in for the car catalogue's sale
// values (price, class, first championship race of sale, linked drivers),
// which the catalogue entry does not hold yet: a table by catalogue index
// that the data set or a test fills; zero when unset.
#pragma once
#include <cstdint>

struct tdstCarSaleStandIn {
    int32_t lPrice;
    uint8_t ucClass;
    uint8_t ucFirstRace;                // championship race, from 1
    uint8_t ucNbDrivers;                // driver records linked to the car
};
extern tdstCarSaleStandIn g_a_stCarSaleStandIns[64];
tdstCarSaleStandIn* fn_p_stCarSale(int32_t lCar);
