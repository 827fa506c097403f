// A second process for the kernel tests.
//   (no argument)  creates the "Dashmoor" mutex; exit code 0: this process
//                  got it first, 1: another process of the same machine
//                  folder holds it, 2: it could not be created. The handle is
//                  left open on purpose: the process's end must drop it.
//   exit <code>    prints a line without flushing, then ExitProcess(code).
#include "win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) {
        std::printf("unflushed line\n");
        ExitProcess(static_cast<UINT>(std::atoi(argv[2])));
    }
    HANDLE hMutex = CreateMutexA(nullptr, TRUE, "Dashmoor");
    if (!hMutex) return 2;
    return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}
