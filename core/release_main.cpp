// core/release_main.cpp — the program's entry: the command line as Windows
// hands it to WinMain (the words after the program name, blank-separated),
// and the program's export table: the menu engine's callback and what the
// sound drivers bind from the program.
#include "startup.h"
#include "hudfonts.h"
#include "menurequests.h"
#include "menustates.h"
#include "racehud.h"
#include "videos.h"
#include "sndexport_list.h"

#include <string>

DM_EXPORTS_BEGIN
    DM_EXPORT("W?MnuQ7_ChangeInstanceObject$n(lll)v", MnuQ7_ChangeInstanceObject)
    SND_PROGRAM_EXPORTS(DM_EXPORT)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()

int main(int argc, char** argv)
{
    std::string szCommandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            szCommandLine += ' ';
        szCommandLine += argv[i];
    }
    // The window and module layers start as a process finds them and are left
    // the same way, so nothing the game opened outlives it.
    DM_InitModules();
    DM_InitUser();
    const int iExit = WinMain(reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr, szCommandLine.data(), SW_SHOWNORMAL);
    DM_ShutdownUser();
    DM_ShutdownModules();
    return iExit;
}
