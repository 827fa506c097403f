/*
 * Checks the handle table with a probe that counts its closings: one object may stand under
 * several handles, and fn_vOnClose runs when the last is removed.
 */
#include "win32.h"

#include <gtest/gtest.h>

namespace {
struct tdstProbe : w32::tdstKernelObject {
    int* p_iClosed;
    explicit tdstProbe(int* p) : p_iClosed(p) {}
    void fn_vOnClose() override { ++*p_iClosed; }
};
} // namespace

TEST(Handles, ObjectClosesWhenItsLastHandleCloses)
{
    int iClosed = 0;
    auto p = std::make_shared<tdstProbe>(&iClosed);
    HANDLE h1 = w32::fn_hInsertObject(p);
    HANDLE h2 = w32::fn_hAddHandle(p);
    ASSERT_NE(h1, h2);
    EXPECT_NE(h1, nullptr);
    EXPECT_NE(h1, INVALID_HANDLE_VALUE);
    EXPECT_EQ(w32::fn_pFindObjectAs<tdstProbe>(h2), p);
    EXPECT_TRUE(w32::fn_bRemoveObject(h1));
    EXPECT_EQ(iClosed, 0);
    EXPECT_EQ(w32::fn_pFindObject(h1), nullptr);
    EXPECT_TRUE(w32::fn_bRemoveObject(h2));
    // p still owns the object here, so closing follows the handles, not the object's destruction.
    EXPECT_EQ(iClosed, 1);
}

TEST(Handles, UnknownHandleIsRefusedWithInvalidHandle)
{
    SetLastError(0);
    EXPECT_FALSE(w32::fn_bRemoveObject(reinterpret_cast<HANDLE>(0x7777)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}
