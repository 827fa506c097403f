// core/standins/stub_damagerefresh.cpp — the damage refresh's stand-in.
#include "stub_damagerefresh.h"

int32_t g_lDamageRefreshStandInCalls = 0;

int32_t fn_lRefreshDamagePart(tdstDamagePart*, const tdstDamageModelPart*)
{
    ++g_lDamageRefreshStandInCalls;
    return 0;
}
