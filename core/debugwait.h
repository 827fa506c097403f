// core/debugwait.h — debug pauses kept for development builds; the game
// calls neither.
#pragma once

// Waits until no key but Escape is down among scan codes 0 to 127, then
// until one of them is pressed, then runs the frame step so the wait counts
// as one capped frame.
void fn_vDebugWaitKey();
// fn_vDebugWaitKey while P is down and Ctrl is not.
void fn_vDebugPauseKey();
