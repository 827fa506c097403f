// tools/regtool/regtool_main.cpp — the registration tool: no arguments, no
// output, no window; its result is two registry values and its exit code.
#include "regtool.h"

int main()
{
    return fn_iRegisterGame();
}
