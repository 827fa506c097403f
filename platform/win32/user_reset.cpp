// One reset for the whole window and message layer, for tests.
#include "user_internal.h"

void w32::fn_vResetUserForTest()
{
    fn_vResetWindowsForTest();
    fn_vResetQueuesForTest();
    fn_vResetDialogsForTest();
    fn_vSetMessageBoxHook(nullptr);
    fn_vResetInputForTest();
    fn_vResetKeysForTest();
}
