// platform/softraster/softraster_general.cpp — the general spans, compiled
// beside the whole-value ones (softraster_kind.cpp).
#include "softraster_spans.h"

namespace softraster {

constexpr std::array<tdfn_vSpan, 32> k_a_pfnSpans = fn_a_pfnSpans(std::make_integer_sequence<int, 32>());

} // namespace softraster
