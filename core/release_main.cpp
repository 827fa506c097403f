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
#include "host_backend.h"
#include "win32_file.h"

#include <cstdio>
#include <string>

DM_EXPORTS_BEGIN
    DM_EXPORT("W?MnuQ7_ChangeInstanceObject$n(lll)v", MnuQ7_ChangeInstanceObject)
    SND_PROGRAM_EXPORTS(DM_EXPORT)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()

int main(int argc, char** argv)
{
    // Headless only for want of a display, the game would wait in menus
    // nobody sees: said in one line, and it stops.
    if (w32::fn_bNoDisplayForHost()) {
        std::fputs("Dashmoor has no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start it on a desktop, "
                   "or set DASHMOOR_HOST=headless to run it without a window.\n",
                   stderr);
        return 1;
    }
    std::string szCommandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            szCommandLine += ' ';
        szCommandLine += argv[i];
    }
    // The file, window and module layers start as a process finds them and are left
    // the same way, so nothing the game opened outlives it.
    DM_InitFiles();
    DM_InitModules();
    DM_InitUser();
    const int iExit = WinMain(reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr, szCommandLine.data(), SW_SHOWNORMAL);
    DM_ShutdownUser();
    DM_ShutdownModules();
    DM_ShutdownFiles();
    return iExit;
}
