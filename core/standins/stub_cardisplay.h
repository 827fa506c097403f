// core/standins/stub_cardisplay.h — what the race scene asks of the car
// display and the car records until they are built: the cars of a view, the
// nitro effects and the sector each car stands in. The car display replaces
// this file.
#pragma once
#include "render_interface.h"

#include <cstdint>

// Every racer's car of one view with its reflection. No cars yet: nothing.
void fn_vDisplayCars(const tdstCameraFrame* p_stFrame);
// The nitro effect of every racer still in the race. Nothing yet.
void fn_vDisplayCarNitroEffects();

// The sector index a car's record holds; the race start sets it when it puts
// the car on its grid place. -1 for a car index without a record.
int32_t fn_lCarSectorIndex(int32_t lCar);
void fn_vSetCarSectorIndex(int32_t lCar, int32_t lSector);
// Every car back in sector 0, as a race initialisation leaves the records.
void fn_vClearCarSectorIndices();
