// core/standins/stub_laprecord.h — stand-in for the racers' lap records and
// ranking (track logic) and the course-length table, until track logic
// lands: plain values the race end, records and championship read, set by
// whoever drives a race (or a test).
#pragma once
#include <cstdint>

struct tdstLapRecordStandIn {
    int32_t lRaceTime;                  // 16.16 s, 0 while racing
    int32_t lBestLap;                   // 16.16 s
    int32_t lLapsDone;
    int32_t a_lBonus[3];                // the three bonus values of the race
    int32_t lRankingPosition;           // 0 = leading
    int32_t a_lLapWords[8];             // cumulative time at the end of each lap
    int32_t a_a_lPassTimes[90][4];      // by lap row and checkpoint, 16.16 s
    int32_t lRoadPosition;              // 0 = first on the road
};
extern tdstLapRecordStandIn g_a_stLapRecordStandIns[22];
// Length of a course in metres (16.16), by the driver's course index.
extern int32_t g_lCourseLengthStandIn;

tdstLapRecordStandIn* fn_p_stGetLapRecord(int32_t lRacer);
int32_t fn_lGetCourseLength(int32_t lCourse);
void fn_vClearLapRecordStandIns();
