// core/standins/stub_laprecord.cpp — the lap records' stand-in.
#include "stub_laprecord.h"

// Serves lap records from a fixed table, with null outside slots 0 to 21, and one shared course
// length whichever course is asked for.
tdstLapRecordStandIn g_a_stLapRecordStandIns[22] = {};
int32_t g_lCourseLengthStandIn = 0;

tdstLapRecordStandIn* fn_p_stGetLapRecord(int32_t lRacer)
{
    return lRacer >= 0 && lRacer < 22 ? &g_a_stLapRecordStandIns[lRacer] : nullptr;
}

int32_t fn_lGetCourseLength(int32_t)
{
    return g_lCourseLengthStandIn;
}

void fn_vClearLapRecordStandIns()
{
    for (auto& st : g_a_stLapRecordStandIns) st = {};
    g_lCourseLengthStandIn = 0;
}
