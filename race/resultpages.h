// race/resultpages.h — the results pages the HUD shows once a race is over:
// a page per racer with a result, in result order, then a summary page.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

constexpr int32_t k_lResultSummaryPage = 6;

struct tdstResultPages {
    int32_t lPage;                      // 0-5 racers in result order, 6 the summary; -1 before the first
    int32_t lLastPage;
    bool bAllWon;                       // championship race 5: every race so far won
};
extern tdstResultPages g_stResultPages;

// One racer's page: championship and time attack, and single races.
void fn_vShowResultPage(int32_t lRacer);
void fn_vShowArcadeResultPage(int32_t lRacer);
// A radar speed (16.16 m/s) as the page shows it: whole km/h or mph.
int32_t fn_lResultSpeed(int32_t lSpeed, bool bMph);
