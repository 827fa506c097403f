// The window and message layer's life cycle: its init and its shutdown both
// leave it as a process finds it at its start.
#include "user_internal.h"

namespace {

void fn_vClearUser()
{
    w32::fn_vClearWindows();
    w32::fn_vClearQueues();
    w32::fn_vClearDialogs();
    w32::fn_vSetMessageBoxHook(nullptr);
    w32::fn_vClearHostInput();
    w32::fn_vClearKeyboardLayout();
    w32::fn_vClearDirectInputHost();
}

} // namespace

void DM_InitUser()
{
    fn_vClearUser();
}

void DM_ShutdownUser()
{
    fn_vClearUser();
}
