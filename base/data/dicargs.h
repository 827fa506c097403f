// base/data/dicargs.h — the argument kinds a dictionary text is formatted
// with, read off the caller's argument types so a text's conversions can be
// checked against what is really passed.
#pragma once
#include <type_traits>

// What a printf argument is, for checking a text's conversions against the
// arguments a caller really passes: 's' text, 'i' int-sized integer,
// 'l' 64-bit integer, 'f' floating point, 'p' other pointer.
template <typename T>
constexpr char fn_cDicArgType()
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, char*> || std::is_same_v<U, const char*>) return 's';
    else if constexpr (std::is_floating_point_v<U>) return 'f';
    else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) return sizeof(U) <= sizeof(int) ? 'i' : 'l';
    else if constexpr (std::is_pointer_v<U>) return 'p';
    else static_assert(sizeof(U) == 0, "only texts, numbers and pointers can fill a dictionary text");
}
