// tests/render/d3d/swddraw_session.h — the start and end of a test on the
// software DirectDraw machine, for the renderer loaded whole or its core.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_backend.h"
#include "swddraw.h"
#include "win32.h"

// The default machine, its call log off and empty, its counters at zero;
// message boxes answer OK and are kept as "caption: text".
inline void fn_vBeginSwDDrawTest(std::vector<std::string>& a_szBoxes)
{
    fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
    fn_vSwDDrawEnableLog(false);
    fn_vSwDDrawClearLog();
    fn_vSwDDrawResetCounters();
    w32::fn_vSetMessageBoxHook([&a_szBoxes](const w32::tdstMessageBox& st) {
        a_szBoxes.push_back(st.szCaption + ": " + st.szText);
        return IDOK;
    });
}

// After the renderer let go: the hooks and host facts back as they were, and
// everything the renderer made went back exactly once.
inline void fn_vEndSwDDrawTest()
{
    w32::fn_vSetMessageBoxHook(nullptr);
    w32::fn_vSetDialogDriver(nullptr);
    w32::fn_vSetHostFacts(w32::fn_stDefaultHostFacts());
    fn_vSwDDrawClearFailures();
    EXPECT_EQ(fn_lSwDDrawLiveObjects(), 0);
    EXPECT_EQ(fn_lSwDDrawOverReleases(), 0);
}
