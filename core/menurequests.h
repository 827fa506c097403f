// core/menurequests.h — the requests the menus post to the game and the
// game's answers: the dispatcher run at the end of every menu frame, the
// speaker and volume tests, and the one routine the game exports for the
// menu engine.
#pragma once
#include "menurecords.h"

#include <cstdint>

// Drains the menu-to-game queue, first record to last (a record added while
// dispatching is handled in the same pass), unknown codes ignored; the
// count is 0 afterwards.
void fn_vDispatchMenuRequests();
// One record, as the dispatcher handles it.
void fn_vHandleMenuRequest(const tdstMenuRequest& stRequest);

// Exported by the game for the menu engine.
extern "C++" void MnuQ7_ChangeInstanceObject(int32_t lFirst, int32_t lSecond, int32_t lInstance);

void fn_vClearMenuRequests();
