// Dialogs from templates driven as a player would, their controls, and the
// headless message boxes with the test hook.
#include "user_helpers.h"

#include <cstring>
#include <string>

namespace {

using w32::eDialogControl;

// A graphics-options dialog in small: a combo, a track bar, a check box and
// a mode button beside OK and Cancel.
constexpr int c_iDialog = 149;
// Registers the template under a null module, the shared place: a dialog asked for with a module
// that has no template of this id still finds it. Controls 1 and 2 carry the ids IDOK and
// IDCANCEL, so closing the window comes to the procedure as a command from 2.
void fn_vRegisterOptionsDialog()
{
    w32::tdstDialogTemplate st{c_iDialog, "Options", 401, 224, {}};
    st.a_stControls = {
        {1003, eDialogControl::ComboBox, "", 10, 10, 100, 60},
        {1363, eDialogControl::TrackBar, "", 10, 40, 100, 20},
        {1661, eDialogControl::CheckBox, "Show particle systems", 210, 10, 100, 10},
        {1301, eDialogControl::PushButton, "Advanced  >>", 10, 70, 50, 14},
        {1, eDialogControl::DefPushButton, "OK", 10, 200, 50, 14},
        {2, eDialogControl::PushButton, "Cancel", 70, 200, 50, 14},
    };
    w32::fn_vRegisterDialogTemplate(nullptr, st);
}

// What fn_iOptionsProc leaves for the tests to read once the dialog is gone. The starting values
// are ones no control answers: a combo without a selection gives -1, so -2 still means "never
// read", and 99 is no check state.
struct tdstOptions {
    int iResolution = -2;
    int iDetail = -2;
    UINT ulParticles = 99;
    int iScrolls = 0;
    // The width the dialog should have after WM_INITDIALOG halved it; the driver compares the real
    // window with it.
    int iHalfWidth = 0;
    bool bAdvanced = false;
} g_stOptions;

// TRUE says a message was handled, FALSE leaves it to the dialog's default handling. At
// WM_INITDIALOG lParam is the last argument of DialogBoxParamA, taken as the first combo
// selection: 2 picks "640x480".
INT_PTR CALLBACK fn_iOptionsProc(HWND hDlg, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    switch (ulMsg) {
    case WM_INITDIALOG: {
        RECT stDesktop;
        GetWindowRect(GetDesktopWindow(), &stDesktop);
        // Places the dialog from the middle of the desktop; on a 640x480 one that is 320 - 164 =
        // 156 across and 240 - 222 = 18 down. SWP_NOSIZE makes the two zeros no size at all.
        SetWindowPos(hDlg, nullptr, stDesktop.right / 2 - 164, stDesktop.bottom / 2 - 222, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(hDlg, SW_SHOW);
        static const char* const c_a_szSizes[] = {"512x384", "640x400", "640x480", "800x600",
                                                  "1024x768", "1280x1024", "1600x1200"};
        for (auto sz : c_a_szSizes) SendDlgItemMessageA(hDlg, 1003, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sz));
        SendDlgItemMessageA(hDlg, 1003, CB_SETCURSEL, static_cast<WPARAM>(lParam), 0);
        // The low word is the least position and the high word the greatest, so the bar stands at
        // 0, 1 or 2 and starts in the middle.
        SendDlgItemMessageA(hDlg, 1363, TBM_SETRANGE, TRUE, MAKELONG(0, 2));
        SendDlgItemMessageA(hDlg, 1363, TBM_SETPOS, TRUE, 1);
        CheckDlgButton(hDlg, 1661, BST_CHECKED);
        CheckDlgButton(hDlg, 1669, BST_CHECKED);   // no such control: ignored
        RECT stRect;
        // Measured again after the move, so that the next call keeps the place and height and
        // changes the width alone. It must go without SWP_NOSIZE, or the halving would be ignored.
        GetWindowRect(hDlg, &stRect);
        g_stOptions.iHalfWidth = (stRect.right - stRect.left) / 2;
        SetWindowPos(hDlg, nullptr, stRect.left, stRect.top, g_stOptions.iHalfWidth, stRect.bottom - stRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1:
            // The answers are copied out before EndDialog, since the controls go away with the
            // dialog; the 1 becomes the result of DialogBoxParamA.
            g_stOptions.iResolution = static_cast<int>(SendDlgItemMessageA(hDlg, 1003, CB_GETCURSEL, 0, 0));
            g_stOptions.iDetail = static_cast<int>(SendDlgItemMessageA(hDlg, 1363, TBM_GETPOS, 0, 0));
            g_stOptions.ulParticles = IsDlgButtonChecked(hDlg, 1661);
            EndDialog(hDlg, 1);
            return TRUE;
        // Leaves g_stOptions unread, so after Cancel the resolution, detail and particle fields
        // keep their starting values.
        case 2:
            EndDialog(hDlg, 0);
            return TRUE;
        case 1301:
            // The same button switches back and forth; the track bar can be used only while the
            // advanced mode is off.
            g_stOptions.bAdvanced = !g_stOptions.bAdvanced;
            EnableWindow(GetDlgItem(hDlg, 1363), !g_stOptions.bAdvanced);
            return TRUE;
        }
        return FALSE;
    case WM_HSCROLL:
        // For a scroll from a control, lParam is that control's window, so scrolls from elsewhere
        // are not counted.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hDlg, 1363)) ++g_stOptions.iScrolls;
        return TRUE;
    default:
        return FALSE;
    }
}

class DialogTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        // Back to the unset values, so that answers left by an earlier test cannot pass for this
        // one's.
        g_stOptions = {};
        fn_vRegisterOptionsDialog();
    }
};

TEST_F(DialogTest, HeadlessModalDialogAnswersOkWithItsInitialState)
{
    testing::internal::CaptureStderr();
    // No driver is set, so nobody clicks: the layer itself answers OK, and the procedure reads
    // back just what WM_INITDIALOG set, selection 2 from lParam, position 1 and a ticked box.
    INT_PTR iResult = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(c_iDialog), nullptr, fn_iOptionsProc, 2);
    std::string szErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(iResult, 1);
    EXPECT_EQ(g_stOptions.iResolution, 2);
    EXPECT_EQ(g_stOptions.iDetail, 1);
    EXPECT_EQ(g_stOptions.ulParticles, static_cast<UINT>(BST_CHECKED));
    EXPECT_NE(szErr.find("Options"), std::string::npos);
}

TEST_F(DialogTest, TestDrivesTheModalDialogThroughItsControls)
{
    bool bDriven = false;
    // The driver runs inside DialogBoxParamA, after WM_INITDIALOG has filled the controls, so it
    // may hold the test's locals by reference. bDriven proves it ran; without that its checks
    // could be skipped unnoticed.
    w32::fn_vSetDialogDriver([&](HWND hDlg, int iTemplate) {
        bDriven = true;
        EXPECT_EQ(iTemplate, c_iDialog);
        EXPECT_TRUE(IsWindowVisible(hDlg));
        RECT stRect;
        GetWindowRect(hDlg, &stRect);
        EXPECT_EQ(stRect.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 164);
        EXPECT_EQ(stRect.right - stRect.left, g_stOptions.iHalfWidth);
        EXPECT_EQ(SendDlgItemMessageA(hDlg, 1003, CB_GETCOUNT, 0, 0), 7);
        char szItem[16];
        SendDlgItemMessageA(hDlg, 1003, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(szItem));
        EXPECT_STREQ(szItem, "1024x768");

        w32::fn_vUserSelectItem(hDlg, 1003, 4);
        w32::fn_vUserMoveTrackBar(hDlg, 1363, 9);   // clamped to the range's end
        EXPECT_EQ(SendDlgItemMessageA(hDlg, 1363, TBM_GETPOS, 0, 0), 2);
        // One move by the user gives one WM_HSCROLL; the TBM_SETPOS of WM_INITDIALOG gave none.
        EXPECT_EQ(g_stOptions.iScrolls, 1);
        w32::fn_vUserClickButton(hDlg, 1661);       // unticks
        // Switches to advanced, which disables the track bar. OK still reads its position, hence
        // the detail of 2 below.
        w32::fn_vUserClickButton(hDlg, 1301);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, 1363)));
        w32::fn_vUserClickButton(hDlg, 1);
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(c_iDialog), nullptr, fn_iOptionsProc, 0), 1);
    EXPECT_TRUE(bDriven);
    EXPECT_EQ(g_stOptions.iResolution, 4);
    EXPECT_EQ(g_stOptions.iDetail, 2);
    EXPECT_EQ(g_stOptions.ulParticles, static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(DialogTest, CancelEndsWithZeroAndTheOwnerIsEnabledAgain)
{
    HWND hOwner = fn_hMakeWindow();
    w32::fn_vSetDialogDriver([&](HWND hDlg, int) {
        EXPECT_FALSE(IsWindowEnabled(hOwner));   // modal: the owner waits
        SendMessageA(hDlg, WM_CLOSE, 0, 0);      // closing is Cancel
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(c_iDialog), hOwner, fn_iOptionsProc, 0), 0);
    EXPECT_TRUE(IsWindowEnabled(hOwner));
    EXPECT_EQ(GetFocus(), hOwner);   // the owner is active again
    // An id without a template gives -1, which a caller can tell from the 0 of Cancel.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, fn_iOptionsProc, 0), -1);
}

TEST_F(DialogTest, TemplatesOfAModuleComeBeforeSharedOnes)
{
    // A made-up handle: no module is loaded, the value only tells one module's templates from
    // another's.
    auto hLibrary = reinterpret_cast<HINSTANCE>(0x7000);
    w32::tdstDialogTemplate st{c_iDialog, "Library's own", 100, 50, {}};
    st.a_stControls = {{1, eDialogControl::DefPushButton, "OK", 0, 0, 50, 14}};
    w32::fn_vRegisterDialogTemplate(hLibrary, st);
    std::string szCaption;
    // Serves both dialogs below, each overwriting szCaption. It ends them with 5, which is neither
    // OK, Cancel nor the -1 of a failure.
    w32::fn_vSetDialogDriver([&](HWND hDlg, int) {
        char sz[32];
        GetWindowTextA(hDlg, sz, sizeof sz);
        szCaption = sz;
        EndDialog(hDlg, 5);
    });
    auto fn_iProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    EXPECT_EQ(DialogBoxParamA(hLibrary, MAKEINTRESOURCEA(c_iDialog), nullptr, fn_iProc, 0), 5);
    EXPECT_EQ(szCaption, "Library's own");
    // This module registered nothing, so the search falls back to the shared template from SetUp.
    DialogBoxParamA(reinterpret_cast<HINSTANCE>(0x8000), MAKEINTRESOURCEA(c_iDialog), nullptr, fn_iProc, 0);
    EXPECT_EQ(szCaption, "Options");
}

TEST_F(DialogTest, ListAndComboMessagesKeepTheirSelectionRules)
{
    w32::tdstDialogTemplate st{222, "Connected players...", 186, 95, {}};
    st.a_stControls = {{1418, eDialogControl::ListBox, "", 7, 7, 102, 81},
                       {1003, eDialogControl::ComboBox, "", 7, 7, 102, 81}};
    w32::fn_vRegisterDialogTemplate(nullptr, st);
    HWND hDlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(222), nullptr,
                                   [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(hDlg, nullptr);
    // Messages that take no text leave sz null, which makes lParam 0.
    auto fn_lList = [&](UINT m, WPARAM w, const char* sz = nullptr) {
        return SendDlgItemMessageA(hDlg, 1418, m, w, reinterpret_cast<LPARAM>(sz));
    };
    EXPECT_EQ(fn_lList(LB_GETCURSEL, 0), LB_ERR);
    for (auto sz : {"Alpha", "Bravo", "alpine"}) fn_lList(LB_ADDSTRING, 0, sz);
    EXPECT_EQ(fn_lList(LB_GETCOUNT, 0), 3);
    // The search begins one past the given index: -1 starts at "Alpha" and takes 0, while 0 starts
    // at "Bravo" and goes on to "alpine" at 2. The text need only match the item's beginning.
    EXPECT_EQ(fn_lList(LB_SELECTSTRING, static_cast<WPARAM>(-1), "al"), 0);   // whole list, any case
    EXPECT_EQ(fn_lList(LB_SELECTSTRING, 0, "AL"), 2);                         // after the start, wrapping
    EXPECT_EQ(fn_lList(LB_SELECTSTRING, 2, "zulu"), LB_ERR);
    EXPECT_EQ(fn_lList(LB_GETCURSEL, 0), 2);                                  // a miss keeps the selection
    char szText[16];
    // The result is the length without the terminator, 5 for "Bravo".
    EXPECT_EQ(SendDlgItemMessageA(hDlg, 1418, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(szText)), 5);
    EXPECT_STREQ(szText, "Bravo");
    // Unlike a failed search, an index past the end drops the selection: 2 was selected, and now
    // none is.
    EXPECT_EQ(fn_lList(LB_SETCURSEL, 7), LB_ERR);
    EXPECT_EQ(fn_lList(LB_GETCURSEL, 0), LB_ERR);
    fn_lList(LB_RESETCONTENT, 0);
    EXPECT_EQ(fn_lList(LB_GETCOUNT, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(hDlg, 1418, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(szText)), LB_ERR);

    SendDlgItemMessageA(hDlg, 1003, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("8 Bits"));
    EXPECT_EQ(SendDlgItemMessageA(hDlg, 1003, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(hDlg, 1003, CB_SETCURSEL, 3, 0), CB_ERR);   // out of range: no selection
    EXPECT_EQ(SendDlgItemMessageA(hDlg, 1003, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(hDlg, 1003, LB_GETCOUNT, 0, 0), 0);         // a list message means nothing to a combo
    EXPECT_TRUE(DestroyWindow(hDlg));
    EXPECT_FALSE(IsWindow(hDlg));
}

constexpr int c_iSettings = 224;
// Counted at file scope because the procedure is a plain function; a test using it must set it to
// 0 first.
int g_iCancels = 0;

// The dialog is modeless, so Cancel destroys the window itself; EndDialog is for modal ones.
INT_PTR CALLBACK fn_iSettingsProc(HWND hDlg, UINT ulMsg, WPARAM wParam, LPARAM)
{
    if (ulMsg == WM_INITDIALOG) {
        SetDlgItemTextA(hDlg, 1426, "RACER7");
        // Ticks 1421 and unticks the other radio buttons with ids from 1420 to 1424. "Modem",
        // 1432, lies outside that range though it stands among them.
        CheckRadioButton(hDlg, 1420, 1424, 1421);
        return TRUE;
    }
    if (ulMsg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        ++g_iCancels;
        DestroyWindow(hDlg);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, ModelessDialogWithRadioGroupEditAndCloseAsCancel)
{
    w32::tdstDialogTemplate st{c_iSettings, "Multi player settings", 166, 130, {}};
    // Added to the default style: nothing here calls ShowWindow, so without it the dialog would
    // stay hidden.
    st.ulStyle |= WS_VISIBLE;
    // WS_GROUP opens a group that lasts until the next control with it: the four radio buttons
    // from 1420 up to OK exclude one another.
    st.a_stControls = {
        {1426, eDialogControl::Edit, "", 36, 18, 50, 14},
        {1420, eDialogControl::RadioButton, "LAN (IPX)", 13, 63, 47, 10, WS_GROUP},
        {1421, eDialogControl::RadioButton, "TCP", 13, 73, 30, 10},
        {1432, eDialogControl::RadioButton, "Modem", 13, 83, 39, 10, WS_DISABLED},
        {1424, eDialogControl::RadioButton, "Lodestar", 13, 103, 61, 10},
        {1, eDialogControl::PushButton, "OK", 104, 13, 50, 14, WS_GROUP},
        {2, eDialogControl::PushButton, "Cancel", 104, 30, 50, 14},
    };
    w32::fn_vRegisterDialogTemplate(nullptr, st);
    HWND hMain = fn_hMakeWindow();
    g_iCancels = 0;
    HWND hDlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(c_iSettings), hMain, fn_iSettingsProc, 0);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(hDlg));
    char szName[33];
    EXPECT_EQ(GetDlgItemTextA(hDlg, 1426, szName, sizeof szName), 6u);
    EXPECT_STREQ(szName, "RACER7");
    EXPECT_EQ(IsDlgButtonChecked(hDlg, 1421), static_cast<UINT>(BST_CHECKED));

    w32::fn_vUserClickButton(hDlg, 1424);
    EXPECT_EQ(IsDlgButtonChecked(hDlg, 1421), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(hDlg, 1424), static_cast<UINT>(BST_CHECKED));
    w32::fn_vUserClickButton(hDlg, 1432);   // disabled: nothing happens
    EXPECT_EQ(IsDlgButtonChecked(hDlg, 1432), static_cast<UINT>(BST_UNCHECKED));
    w32::fn_vUserTypeText(hDlg, 1426, "Mr.X");
    // Room for 3 holds two characters and the terminator, so "Mr.X" is cut to "Mr".
    GetDlgItemTextA(hDlg, 1426, szName, 3);
    EXPECT_STREQ(szName, "Mr");
    // A missing control empties the buffer too, so the "Mr" from before does not linger.
    EXPECT_EQ(GetDlgItemTextA(hDlg, 9999, szName, sizeof szName), 0u);
    EXPECT_STREQ(szName, "");
    EXPECT_FALSE(SetDlgItemTextA(hDlg, 9999, "x"));

    // Messages for the dialog reach it through the program's own loop.
    MSG stMsg{hDlg, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    // Escape becomes an IDCANCEL command, on which fn_iSettingsProc counts and destroys the
    // dialog. TRUE means the message is used up and the loop must not dispatch it again.
    EXPECT_TRUE(IsDialogMessageA(hDlg, &stMsg));
    EXPECT_EQ(g_iCancels, 1);
    EXPECT_FALSE(IsWindow(hDlg));
    EXPECT_TRUE(IsWindow(hMain));
}

TEST_F(DialogTest, DestroyingTheOwnerTakesItsModelessDialogsAlong)
{
    w32::tdstDialogTemplate st{226, "TCP Session", 211, 154, {}};
    w32::fn_vRegisterDialogTemplate(nullptr, st);
    HWND hMain = fn_hMakeWindow();
    HWND hDlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(226), hMain,
                                   [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_FALSE(IsWindowVisible(hDlg));   // not visible in its template
    DestroyWindow(hMain);
    EXPECT_FALSE(IsWindow(hDlg));
}

struct BoxCase {
    UINT ulType;
    int iAnswer;
};
// The default button answers, except that Retry is passed over: with the second button of Abort,
// Retry, Ignore as default the answer is Ignore.
constexpr BoxCase c_a_stBoxCases[] = {
    {MB_OK | MB_ICONERROR, IDOK},
    {MB_OKCANCEL, IDOK},
    {MB_YESNOCANCEL, IDYES},
    {MB_YESNO | MB_DEFBUTTON2, IDNO},
    {MB_RETRYCANCEL | MB_TOPMOST, IDCANCEL},   // retrying at once would loop for good
    {MB_ABORTRETRYIGNORE, IDABORT},
    {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDIGNORE},
    {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},       // no third button: the first
};

TEST_F(UserTest, HeadlessMessageBoxesAnswerTheirDefaultButtonAndLogTheText)
{
    for (auto& c : c_a_stBoxCases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "Network support failed to init.", "Network", c.ulType), c.iAnswer)
            << "type " << std::hex << c.ulType;
        std::string szErr = testing::internal::GetCapturedStderr();
        EXPECT_NE(szErr.find("Network support failed to init."), std::string::npos);
        EXPECT_NE(szErr.find("Network"), std::string::npos);
    }
}

TEST_F(UserTest, MessageBoxHookRecordsAndAnswersEveryBox)
{
    std::vector<w32::tdstMessageBox> a_stBoxes;
    // An answer of 0 leaves the box to its default button, so the two MB_OK boxes still give IDOK.
    w32::fn_vSetMessageBoxHook([&](const w32::tdstMessageBox& st) {
        a_stBoxes.push_back(st);
        return st.szCaption == "Sound-Driver is busy" ? IDRETRY : 0;
    });
    HWND hOwner = reinterpret_cast<HWND>(0x1000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(hOwner, "To continue with sound...", "Sound-Driver is busy", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(MessageBoxA(nullptr, "Cannot find file : kvx\\dll\\menu.dll", nullptr, MB_OK), IDOK);
    // Wide text reaches the hook as UTF-8: three bytes for each of the three characters, two for
    // the accented letter.
    EXPECT_EQ(MessageBoxW(nullptr, L"\u65e5\u672c\u8a9e", L"Erreur \u00e9", MB_OK), IDOK);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(a_stBoxes.size(), 3u);
    EXPECT_EQ(a_stBoxes[0].hOwner, hOwner);
    EXPECT_EQ(a_stBoxes[0].ulType, static_cast<UINT>(MB_RETRYCANCEL));
    EXPECT_EQ(a_stBoxes[1].szCaption, "Error");   // a box without caption says "Error"
    EXPECT_EQ(a_stBoxes[2].szText, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(a_stBoxes[2].szCaption, "Erreur \xC3\xA9");
    // The hook holds a reference to the local a_stBoxes, so it must be gone before the test
    // returns. The same kind of box then answers Cancel, and nothing more is recorded.
    w32::fn_vSetMessageBoxHook(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_RETRYCANCEL), IDCANCEL);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(a_stBoxes.size(), 3u);
}

} // namespace
