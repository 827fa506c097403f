// platform/softraster/softraster_kind.cpp — the whole-value spans of one
// combine kind, SR_KIND: built once per kind (see CMakeLists.txt), as the
// spans of all kinds in one file took minutes to compile.
#include "softraster_spans.h"
#include "softraster_spans512.h"

#ifndef SR_KIND
#error "SR_KIND: the combine kind this file makes"
#endif

namespace softraster {

template <int lFirst, int... a_l>
constexpr std::integer_sequence<int, lFirst + a_l...> fn_Following(std::integer_sequence<int, a_l...>)
{
    return {};
}

template <int32_t lKind>
const tdstKindSpans& fn_rKindSpans()
{
    static constexpr tdstKindSpans k_st = {
        fn_a_pfnFastSpans(fn_Following<lKind * 128>(std::make_integer_sequence<int, 128>())),
#if defined(__SSE2__)
        // Untextured: combine kind x 8 + fog x 4 + blend x 2 + depth.
        fn_a_pfnQuadSpans(fn_Following<lKind * 8>(std::make_integer_sequence<int, 8>())),
#endif
#if defined(__x86_64__)
        fn_a_pfnQuadSpansWide(fn_Following<lKind * 8>(std::make_integer_sequence<int, 8>())),
        fn_a_pfnTexSpansWide(fn_Following<lKind * 16>(std::make_integer_sequence<int, 16>())),
        fn_a_pfnQuadSpans512(fn_Following<lKind * 8>(std::make_integer_sequence<int, 8>())),
        fn_a_pfnTexSpans512(fn_Following<lKind * 16>(std::make_integer_sequence<int, 16>())),
#endif
    };
    return k_st;
}

template const tdstKindSpans& fn_rKindSpans<SR_KIND>();

} // namespace softraster
