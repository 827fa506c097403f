// race/cheatcodes.h — the cheat codes' key sequences (keyboard scan codes in
// typing order) and the one-byte key that scrambles them and the typed-key
// history alike. One place, so the codes are changed here only.
#pragma once
#include <cstdint>

constexpr uint8_t k_ucCheatHistoryKey = 0x5A;
constexpr int32_t k_lNbCheatCodes = 21;
constexpr int32_t k_lNbRaceCheatCodes = 19;
constexpr int32_t k_lMaxCheatCodeLength = 10;

// Set-1 scan codes of the letters.
namespace cheatkeys {
constexpr uint8_t Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17, O = 0x18,
                  P = 0x19, A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24, K = 0x25,
                  L = 0x26, Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31, M = 0x32;
}

struct tdstCheatSequence {
    uint8_t ucLength;
    uint8_t a_ucKeys[k_lMaxCheatCodeLength];   // typing order, scrambled with the history key
};

// Scrambled at compile time so the program's data never holds the plain keys.
template <typename... K>
constexpr tdstCheatSequence fn_stCheat(K... ucKeys)
{
    tdstCheatSequence st{uint8_t(sizeof...(K)), {}};
    int32_t i = 0;
    ((st.a_ucKeys[i++] = uint8_t(ucKeys ^ k_ucCheatHistoryKey)), ...);
    return st;
}

// No code holds the same key twice in a row (a repeat never enters the
// history) and none is found inside another (it would fire on the way).
inline constexpr tdstCheatSequence k_a_stCheatSequences[k_lNbCheatCodes] = {
    // In a race, in checking order.
    [] { using namespace cheatkeys; return fn_stCheat(F, R, A, M, E, S); }(),                // debug overlay
    [] { using namespace cheatkeys; return fn_stCheat(G, A, U, G, E); }(),                   // HUD display flag
    [] { using namespace cheatkeys; return fn_stCheat(T, I, M, E, L, O, R, D, S); }(),       // no time-out
    [] { using namespace cheatkeys; return fn_stCheat(B, O, U, N, C, E, R, S); }(),          // collision return
    [] { using namespace cheatkeys; return fn_stCheat(N, I, T, R, O, U, S); }(),             // infinite nitro
    [] { using namespace cheatkeys; return fn_stCheat(W, I, R, E, M, A, P); }(),             // viewport bit 10
    [] { using namespace cheatkeys; return fn_stCheat(G, L, O, W); }(),                      // viewport bit 0
    [] { using namespace cheatkeys; return fn_stCheat(B, A, C, K, W, A, R, D, L, Y); }(),    // rear-view mirror
    [] { using namespace cheatkeys; return fn_stCheat(H, A, Z, E); }(),                      // display bit 9
    [] { using namespace cheatkeys; return fn_stCheat(C, O, L, O, U, R); }(),                // display value at bit 3
    [] { using namespace cheatkeys; return fn_stCheat(S, H, A, D, E, S); }(),                // display value at bit 5
    [] { using namespace cheatkeys; return fn_stCheat(V, E, L, V, E, T); }(),                // display bit 5
    [] { using namespace cheatkeys; return fn_stCheat(F, E, A, T, H, E, R, S); }(),          // reduced forces
    [] { using namespace cheatkeys; return fn_stCheat(P, E, D, A, L, D, O, W, N); }(),       // full throttle
    [] { using namespace cheatkeys; return fn_stCheat(A, U, T, O, P, L, A, Y); }(),          // demo key
    [] { using namespace cheatkeys; return fn_stCheat(R, E, P, A, I, R, S); }(),             // repair all cars
    [] { using namespace cheatkeys; return fn_stCheat(G, L, I, D, E); }(),                   // remote drive mode 1
    [] { using namespace cheatkeys; return fn_stCheat(P, R, E, D, I, C, T, I, O, N); }(),    // remote drive mode 2
    [] { using namespace cheatkeys; return fn_stCheat(S, N, A, P, S); }(),                   // remote drive mode 3
    // In the menus.
    [] { using namespace cheatkeys; return fn_stCheat(J, A, C, K, P, O, T); }(),             // money
    [] { using namespace cheatkeys; return fn_stCheat(O, P, E, N, S); }(),                   // every race open
};
