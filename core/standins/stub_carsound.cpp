// core/standins/stub_carsound.cpp — stand-in for the car library's control
// settings call; see the header.
#include "stub_carsound.h"

void fn_vApplyMenuControlSettings(tdstGCDPlayer*) {}
