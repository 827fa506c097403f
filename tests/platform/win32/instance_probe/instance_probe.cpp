// Exit code 0: this process got the single-instance mutex first; 1: another
// process of the same machine folder holds it; 2: it could not be created.
// The handle is left open on purpose: the process's end must drop it.
#include "win32.h"

int main()
{
    HANDLE hMutex = CreateMutexA(nullptr, TRUE, "Dashmoor");
    if (!hMutex) return 2;
    return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}
