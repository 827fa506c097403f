// core/standins/stub_damagerefresh.h — stand-in for the damage model's part
// refresh (the part's shown objects from its level and variant), until the
// damage model lands: it only counts the refreshes asked for.
#pragma once
#include <cstdint>

struct tdstDamagePart;
struct tdstDamageModelPart;             // one part of a car model's damage table

extern int32_t g_lDamageRefreshStandInCalls;
int32_t fn_lRefreshDamagePart(tdstDamagePart* p_stPart, const tdstDamageModelPart* p_stModelPart);
