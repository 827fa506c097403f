// Dialogs from registered templates, their controls (buttons, check and
// radio boxes, edits, combo and list boxes, track bars) and the headless
// modal run.
#include "user_internal.h"
#include "win32_module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

namespace w32 {
namespace {

// Builds dialogs as windows from registered templates, gives their controls Win32 behaviour and
// carries a modal run to a result even with nobody present. DialogBoxParamA creates the dialog,
// pumps its messages, then lets the registered driver or, without one, fn_bAskHostForDialog work
// it; a dialog still open after that gets its default button pressed. Choices made in host boxes
// go through the fn_vUser functions, which send the messages real input would cause, so the dialog
// procedure notices no difference. Templates and driver sit behind their own mutex, window state
// behind the user lock.
struct tdstDialogs {
    std::mutex mutex;
    std::map<std::pair<HINSTANCE, int>, tdstDialogTemplate> mapTemplates;
    tdfnDialogDriver fnDriver;
};

// Created on first use, so templates can be registered from start-up code in any order, and not
// deleted, so it still exists while other statics are destroyed at exit.
tdstDialogs& fn_stDialogs()
{
    static auto* s_p = new tdstDialogs;
    return *s_p;
}

// Takes numeric resource ids only; a template named by a string is not found. The template is
// copied out, so the mutex is free again before any window is created or program code runs.
bool fn_bFindTemplate(HINSTANCE hInstance, LPCSTR szName, tdstDialogTemplate& stOut)
{
    if (!szName || !IS_INTRESOURCE(szName)) return false;
    int iId = static_cast<int>(reinterpret_cast<ULONG_PTR>(szName));
    auto& st = fn_stDialogs();
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.mapTemplates.find({hInstance, iId});
    // A template registered under a null instance serves any instance that has none of its own
    // with that id.
    if (it == st.mapTemplates.end()) it = st.mapTemplates.find({nullptr, iId});
    if (it == st.mapTemplates.end()) return false;
    stOut = it->second;
    return true;
}

// Several kinds share a class: check boxes, radio buttons, push buttons and group boxes are all
// "button". The class alone can't tell them apart, so fn_hCreateDialog also stores the kind in
// iControlKind, which the code below goes by.
const char* fn_szControlClass(eDialogControl eKind)
{
    switch (eKind) {
    case eDialogControl::Static:
    case eDialogControl::Image: return "static";
    case eDialogControl::Edit: return "edit";
    case eDialogControl::ComboBox: return "combobox";
    case eDialogControl::ListBox: return "listbox";
    case eDialogControl::TrackBar: return "msctls_trackbar32";
    default: return "button";
    }
}

// Serves for dialogs as well as controls. The shared pointer keeps the window object alive after
// the lock is released.
std::shared_ptr<tdstWindow> fn_pControl(HWND hwnd)
{
    auto lock = fn_stLockUser();
    return fn_pFindWindowLocked(hwnd);
}

// Creates the window, then its controls, then sends WM_INITDIALOG, and shows the dialog last.
// Returns null with ERROR_RESOURCE_NAME_NOT_FOUND when there is no such template.
HWND fn_hCreateDialog(HINSTANCE hInstance, LPCSTR szTemplate, HWND hParent, DLGPROC pfnProc, LPARAM lParam,
                      bool bModal)
{
    tdstDialogTemplate stTemplate;
    if (!fn_bFindTemplate(hInstance, szTemplate, stTemplate)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    RECT stRect{0, 0, fn_iDialogUnitsToPixelsX(stTemplate.cx), fn_iDialogUnitsToPixelsY(stTemplate.cy)};
    // The dialog starts hidden whatever the template says, so WM_INITDIALOG can fill the controls
    // before anything is seen. The template's WS_VISIBLE is looked at again at the end.
    DWORD ulStyle = stTemplate.ulStyle & ~(WS_VISIBLE | WS_CHILD);
    // The template gives the client size; this grows it by the frame and caption to get the window
    // size.
    AdjustWindowRectEx(&stRect, ulStyle, FALSE, 0);
    HWND hDlg = CreateWindowExA(0, "#32770", stTemplate.szCaption.c_str(), ulStyle, 0, 0, stRect.right - stRect.left,
                                stRect.bottom - stRect.top, hParent, nullptr, hInstance, nullptr);
    if (!hDlg) return nullptr;
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hDlg);
        // These are set after creation, so fn_lDialogWindowProc finds no dialog procedure for
        // messages that arrive while the window is being made.
        p->bDialog = true;
        p->pfnDlgProc = pfnProc;
        p->iTemplateId = stTemplate.iId;
    }
    HWND hFirst = nullptr;
    for (auto& stControl : stTemplate.a_stControls) {
        // Controls are created as visible children even if the template's style lacks WS_VISIBLE.
        DWORD ulCtlStyle = WS_CHILD | WS_VISIBLE | (stControl.ulStyle & ~WS_CHILD);
        HWND hCtl = CreateWindowExA(0, fn_szControlClass(stControl.eKind), stControl.szText.c_str(), ulCtlStyle,
                                    fn_iDialogUnitsToPixelsX(stControl.x), fn_iDialogUnitsToPixelsY(stControl.y),
                                    fn_iDialogUnitsToPixelsX(stControl.cx), fn_iDialogUnitsToPixelsY(stControl.cy),
                                    hDlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(stControl.iId)), hInstance,
                                    nullptr);
        // A control that can't be created is skipped and the dialog goes on without it, so hFirst
        // is the first one that exists.
        if (!hCtl) continue;
        if (!hFirst) hFirst = hCtl;
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hCtl);
        p->iControlKind = static_cast<int>(stControl.eKind);
        if (stControl.eKind == eDialogControl::TrackBar) p->szText.clear();
    }
    SendMessageA(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(hFirst), lParam);
    // Looked up afresh, because the program may have ended or destroyed the dialog while handling
    // WM_INITDIALOG. A modal dialog is shown regardless of its template; a modeless one needs
    // WS_VISIBLE there.
    auto pDlg = fn_pControl(hDlg);
    if (pDlg && !pDlg->bDialogEnded && (bModal || (stTemplate.ulStyle & WS_VISIBLE)) && !IsWindowVisible(hDlg))
        ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

// A window that no longer exists counts as ended, so loops testing this also stop when the program
// destroys the dialog itself.
bool fn_bDialogEnded(HWND hDlg)
{
    auto lock = fn_stLockUser();
    auto p = fn_pFindWindowLocked(hDlg);
    return !p || p->bDialogEnded;
}

// Hands out what is queued for this thread while the dialog runs.
void fn_vPumpDialog(HWND hDlg)
{
    MSG stMsg;
    // PeekMessageA does not wait, so the pump returns once the queue is empty, with the dialog
    // possibly still open. The ended test comes first so that no further message is removed after
    // the dialog closes; what remains is left for the program's own loop.
    while (!fn_bDialogEnded(hDlg) && PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {
        if (stMsg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(stMsg.wParam));   // the program's loop must see it too
            EndDialog(hDlg, 0);
            return;
        }
        if (!IsDialogMessageA(hDlg, &stMsg)) {
            TranslateMessage(&stMsg);
            DispatchMessageA(&stMsg);
        }
    }
}

// The first default push button in child order, or IDOK when the dialog has none, even if no
// control carries that id.
int fn_iDefaultButtonId(HWND hDlg)
{
    auto lock = fn_stLockUser();
    for (auto& p : fn_a_pChildrenLocked(hDlg))
        if (p->iControlKind == static_cast<int>(eDialogControl::DefPushButton)) return p->iId;
    return IDOK;
}

// ---- a modal dialog shown to a person as boxes -------------------------------
// The first box holds the dialog's texts, what each of its choices is set to,
// a button for each choice and its push buttons. A choice's button opens a
// box of its values: a combo box's items, a track bar's positions (named by
// the labels under it), or a group's check boxes, each button ticking or
// unticking one. What the person picks goes to the dialog as a click would;
// a push button that leaves the dialog open (one that shows more of it)
// brings the first box back with what it changed. Controls beyond the
// dialog's width (one that shrank to hide them) or disabled are left out.

struct tdstShownControl {
    int iId = 0;
    HWND hwnd = nullptr;
    eDialogControl eKind = eDialogControl::Static;
    std::string szText;
    RECT stRect{};
    bool bEnabled = true;
    int iCheck = BST_UNCHECKED;
    std::vector<std::string> a_szItems;
    // -1 while nothing is selected, the same mark fn_lListMessage uses.
    int iCurSel = -1;
    int iTrackMin = 0, iTrackMax = 0, iTrackPos = 0;
};

// Also trims spaces at both ends: "  &Start game " becomes "Start game". Text of nothing but
// spaces comes back empty, which the callers treat as having no text.
std::string fn_szWithoutMarks(const std::string& sz)
{
    std::string szOut;
    for (char c : sz)
        if (c != '&') szOut += c;   // no accelerator marks in a box
    const size_t ulFirst = szOut.find_first_not_of(' ');
    if (ulFirst == std::string::npos) return "";
    return szOut.substr(ulFirst, szOut.find_last_not_of(' ') - ulFirst + 1);
}

// Shared edges count as inside, so a rectangle is inside itself.
bool fn_bInside(const RECT& stInner, const RECT& stOuter)
{
    return stInner.left >= stOuter.left && stInner.right <= stOuter.right && stInner.top >= stOuter.top &&
           stInner.bottom <= stOuter.bottom;
}

// The dialog's controls a person sees now, in dialog order.
std::vector<tdstShownControl> fn_a_stShownControls(HWND hDlg, std::string& szCaption, HWND& hOwner)
{
    RECT stClient{};
    GetClientRect(hDlg, &stClient);
    std::vector<tdstShownControl> a_st;
    auto lock = fn_stLockUser();
    auto pDlg = fn_pFindWindowLocked(hDlg);
    // A dialog that is gone gives an empty list and leaves the caption and owner untouched.
    // fn_bAskHostForDialog then finds no push button and gives up.
    if (!pDlg) return a_st;
    szCaption = pDlg->szText;
    hOwner = pDlg->hParent;
    for (auto& p : fn_a_pChildrenLocked(hDlg)) {
        // A control is dropped only when it starts beyond the client area; one that is cut off by
        // the edge stays. Disabled controls stay in the list too, with bEnabled false, and the
        // caller decides about them.
        if (!p->bVisible || p->stRect.left >= stClient.right || p->stRect.top >= stClient.bottom) continue;
        tdstShownControl st;
        st.iId = p->iId;
        st.hwnd = p->hwnd;
        st.eKind = static_cast<eDialogControl>(p->iControlKind);
        st.szText = fn_szWithoutMarks(p->szText);
        st.stRect = p->stRect;
        st.bEnabled = p->bEnabled;
        st.iCheck = p->iCheck;
        st.a_szItems = p->a_szItems;
        st.iCurSel = p->iCurSel;
        st.iTrackMin = p->iTrackMin;
        // Raised to at least the minimum, so the range has one position or more and std::clamp
        // gets ordered bounds in fn_bAskHostForDialog.
        st.iTrackMax = std::max(p->iTrackMin, p->iTrackMax);
        st.iTrackPos = p->iTrackPos;
        a_st.push_back(std::move(st));
    }
    return a_st;
}

// The smallest group box around a control: the name of what it chooses.
const tdstShownControl* fn_pGroupOf(const std::vector<tdstShownControl>& a_st, const tdstShownControl& stControl)
{
    // The result points into a_st and holds only while that vector is unchanged; null means no
    // group box surrounds the control.
    const tdstShownControl* pBest = nullptr;
    for (const auto& st : a_st) {
        // A combo box's height counts its drop-down list: its top row decides.
        const RECT stTop{stControl.stRect.left, stControl.stRect.top, stControl.stRect.right, stControl.stRect.top + 1};
        if (st.eKind != eDialogControl::GroupBox || !fn_bInside(stTop, st.stRect)) continue;
        auto fn_lArea = [](const RECT& r) { return long(r.right - r.left) * long(r.bottom - r.top); };
        // The smallest area wins, so a group nested in another names its own controls. With equal
        // areas the earlier one in dialog order is kept.
        if (!pBest || fn_lArea(st.stRect) < fn_lArea(pBest->stRect)) pBest = &st;
    }
    return pBest;
}

// A combo box's label: the text on its row to its left, else its group's.
std::string fn_szComboName(const std::vector<tdstShownControl>& a_st, const tdstShownControl& stCombo,
                           std::vector<int>& a_iUsedLabels)
{
    const int iRowHeight = 16;
    // A label must end at or left of the combo, less than 40 pixels away, with tops less than 16
    // apart. For a combo at left 100 and top 50, a label ending at 70 with top 52 fits: the gap is
    // 30 and the offset 2.
    for (const auto& st : a_st)
        if (st.eKind == eDialogControl::Static && !st.szText.empty() && st.stRect.right <= stCombo.stRect.left &&
            std::abs(int(st.stRect.top - stCombo.stRect.top)) < iRowHeight && stCombo.stRect.left - st.stRect.right < 40) {
            // Marked as used so that the box's main text does not print the label a second time.
            a_iUsedLabels.push_back(st.iId);
            return st.szText;
        }
    const tdstShownControl* pGroup = fn_pGroupOf(a_st, stCombo);
    return pGroup ? pGroup->szText : "Choice";
}

// A track bar's position names: the labels just under it, left to right;
// with a label for each position they name them, else they name the ends.
std::vector<std::string> fn_a_szTrackNames(const std::vector<tdstShownControl>& a_st, const tdstShownControl& stBar,
                                           std::vector<int>& a_iUsedLabels)
{
    std::vector<const tdstShownControl*> a_pLabels;
    for (const auto& st : a_st)
        if (st.eKind == eDialogControl::Static && !st.szText.empty() && st.stRect.top >= stBar.stRect.top &&
            st.stRect.top <= stBar.stRect.bottom + 8 && st.stRect.left >= stBar.stRect.left - 8 &&
            st.stRect.left < stBar.stRect.right)
            a_pLabels.push_back(&st);
    // Dialog order need not follow the screen, while positions rise from left to right, so labels
    // are sorted before being matched to them.
    std::sort(a_pLabels.begin(), a_pLabels.end(),
              [](const tdstShownControl* a, const tdstShownControl* b) { return a->stRect.left < b->stRect.left; });
    for (const tdstShownControl* p : a_pLabels) a_iUsedLabels.push_back(p->iId);
    const int iCount = stBar.iTrackMax - stBar.iTrackMin + 1;
    std::vector<std::string> a_sz;
    for (int i = 0; i < iCount; ++i) {
        // With the range 0 to 2 and three labels, each label names its position. With 0 to 4 and
        // the labels Low and High, the names are "1 of 5 (Low)", "2 of 5" and so on up to "5 of 5
        // (High)". A single label on a longer range goes to the first position.
        if (int(a_pLabels.size()) == iCount) {
            a_sz.push_back(a_pLabels[size_t(i)]->szText);
            continue;
        }
        std::string sz = std::to_string(i + 1) + " of " + std::to_string(iCount);
        if (!a_pLabels.empty() && i == 0) sz += " (" + a_pLabels.front()->szText + ")";
        if (a_pLabels.size() > 1 && i == iCount - 1) sz += " (" + a_pLabels.back()->szText + ")";
        a_sz.push_back(sz);
    }
    return a_sz;
}

enum class eChoiceKind { Combo, TrackBar, CheckGroup };
// What is filled depends on the kind. A combo has just its id, since fn_bAskChoice reads its items
// again when asked; a track bar also has its position names; a check group leaves iId at 0 and
// lists its boxes.
struct tdstChoice {
    eChoiceKind eKind;
    std::string szName;
    int iId = 0;                          // the combo or track bar
    std::vector<std::string> a_szValues;  // the track bar's position names
    std::vector<int> a_iBoxes;            // the group's check boxes
};

// Buttons of choices carry ids no control of a dialog template has.
constexpr int c_iChoiceButton = 0x10000;
// Choice buttons count up from 0x10000 and must stay below this value, which leaves room for 65536
// of them. fn_bAskChoice relies on that gap to tell a picked value from Back.
constexpr int c_iBackButton = 0x20000;
constexpr int c_iMoreButton = 0x30000;

// Shows one box; 0 when the host has nobody to ask. Buttons beyond what a
// box holds come page by page behind "More...", the Return and Escape
// buttons on every page.
int fn_iAsk(HWND hOwner, const std::string& szCaption, const std::string& szText,
            const std::vector<tdstHostBox::tdstButton>& a_stButtons, int iReturnId, int iEscapeId)
{
    tdstHostBox stBox;
    stBox.hOwner = hOwner;
    stBox.szCaption = szCaption;
    stBox.szText = szText;
    // Zero means not given: Return then falls to the first button, and Escape to whatever Return
    // does.
    stBox.iReturnId = iReturnId ? iReturnId : (a_stButtons.empty() ? 0 : a_stButtons[0].iId);
    stBox.iEscapeId = iEscapeId ? iEscapeId : stBox.iReturnId;
    if (a_stButtons.size() <= k_ulHostBoxMaxButtons) {
        stBox.a_stButtons = a_stButtons;
        return fn_iHostShowBox(stBox);
    }
    std::vector<tdstHostBox::tdstButton> a_stPinned, a_stOthers;
    // The Return and Escape buttons are pinned and repeat on each page; the others are dealt out
    // in order. If both ids name the same button, it is pinned once.
    for (const auto& stButton : a_stButtons)
        (stButton.iId == stBox.iReturnId || stButton.iId == stBox.iEscapeId ? a_stPinned : a_stOthers).push_back(stButton);
    // One place is kept for "More...". If a box held 8 buttons and 2 were pinned, 5 others would
    // fit on a page.
    const size_t ulPerPage = k_ulHostBoxMaxButtons - a_stPinned.size() - 1;
    // After the last page it starts again at the first. With 12 others and 5 to a page, the pages
    // start at 0, 5 and 10; 15 is past the end, so next comes 0.
    for (size_t ulFirst = 0;; ulFirst = ulFirst + ulPerPage < a_stOthers.size() ? ulFirst + ulPerPage : 0) {
        stBox.a_stButtons.assign(a_stOthers.begin() + std::ptrdiff_t(ulFirst),
                                 a_stOthers.begin() + std::ptrdiff_t(std::min(a_stOthers.size(), ulFirst + ulPerPage)));
        stBox.a_stButtons.push_back({c_iMoreButton, "More..."});
        stBox.a_stButtons.insert(stBox.a_stButtons.end(), a_stPinned.begin(), a_stPinned.end());
        const int iPressed = fn_iHostShowBox(stBox);
        // Anything but "More..." ends the paging, including the 0 that says nobody can be asked.
        if (iPressed != c_iMoreButton) return iPressed;
    }
}

// The values of one choice; false when the host has nobody to ask.
bool fn_bAskChoice(HWND hDlg, HWND hOwner, const std::string& szCaption, const tdstChoice& stChoice)
{
    const std::string szTitle = szCaption + " - " + stChoice.szName;
    if (stChoice.eKind == eChoiceKind::CheckGroup) {
        for (;;) {
            std::string szCaptionNow, szText;
            HWND hOwnerNow = nullptr;
            // Read again on each turn, because a click changes the check marks and the dialog
            // procedure may have changed texts or hidden boxes in answer. A box no longer shown
            // drops out of the list.
            const auto a_st = fn_a_stShownControls(hDlg, szCaptionNow, hOwnerNow);
            std::vector<tdstHostBox::tdstButton> a_stButtons;
            for (int iId : stChoice.a_iBoxes)
                for (const auto& st : a_st)
                    if (st.iId == iId) {
                        szText += std::string(st.iCheck == BST_CHECKED ? "[x] " : "[ ] ") + st.szText + "\n";
                        a_stButtons.push_back({iId, st.szText});
                    }
            a_stButtons.push_back({c_iBackButton, "Done"});
            szText += "A button ticks or unticks its box.";
            const int iPressed = fn_iAsk(hOwner, szTitle, szText, a_stButtons, c_iBackButton, c_iBackButton);
            if (!iPressed) return false;
            if (iPressed == c_iBackButton) return true;
            // Goes through BM_CLICK, so the box is toggled and the dialog procedure hears of it
            // before the next turn shows the result.
            fn_vUserClickButton(hDlg, iPressed);
        }
    }
    std::vector<tdstHostBox::tdstButton> a_stButtons;
    std::string szNow;
    {
        std::string szCaptionNow;
        HWND hOwnerNow = nullptr;
        // If the control is no longer shown, no values are added and the box offers Back alone.
        for (const auto& st : fn_a_stShownControls(hDlg, szCaptionNow, hOwnerNow)) {
            if (st.iId != stChoice.iId) continue;
            const std::vector<std::string>& a_sz = stChoice.eKind == eChoiceKind::Combo ? st.a_szItems : stChoice.a_szValues;
            // The button id carries the index: the third item gets 0x10002, which is turned back
            // into 2 below.
            for (size_t i = 0; i < a_sz.size(); ++i) a_stButtons.push_back({c_iChoiceButton + int(i), a_sz[i]});
        }
    }
    a_stButtons.push_back({c_iBackButton, "Back"});
    const int iPressed = fn_iAsk(hOwner, szTitle, "Choose the " + stChoice.szName + ".", a_stButtons, c_iBackButton,
                                 c_iBackButton);
    if (!iPressed) return false;
    if (iPressed >= c_iChoiceButton && iPressed < c_iBackButton) {
        const int iIndex = iPressed - c_iChoiceButton;
        if (stChoice.eKind == eChoiceKind::Combo) {
            fn_vUserSelectItem(hDlg, stChoice.iId, iIndex);
        } else {
            // Names are counted from 0 but positions from the range's minimum: with the range 1 to
            // 5, the third name has index 2 and moves the bar to 3.
            const int iMin = static_cast<int>(SendDlgItemMessageA(hDlg, stChoice.iId, TBM_GETRANGEMIN, 0, 0));
            fn_vUserMoveTrackBar(hDlg, stChoice.iId, iMin + iIndex);
        }
    }
    return true;
}

// False when the host has nobody to ask or the dialog has no push button.
bool fn_bAskHostForDialog(HWND hDlg)
{
    // Each round describes the dialog anew, since the last press may have changed values, shown
    // more controls or ended it. A choice button leads to a second box and back here; a push
    // button is clicked in the dialog.
    while (!fn_bDialogEnded(hDlg)) {
        std::string szCaption;
        HWND hOwner = nullptr;
        const std::vector<tdstShownControl> a_st = fn_a_stShownControls(hDlg, szCaption, hOwner);
        std::vector<tdstChoice> a_stChoices;
        std::vector<int> a_iUsedLabels;
        std::vector<std::string> a_szLines;
        // Maps a group box to the place of its choice in a_stChoices. An index is kept because the
        // vector's elements move as it grows. Check boxes outside any group share the null key and
        // become one choice named "Options".
        std::map<const tdstShownControl*, size_t> mapGroupChoice;
        for (const auto& st : a_st) {
            // Disabled controls offer no choice; of these, only track bars are still described, in
            // the pass below.
            if (!st.bEnabled) continue;
            if (st.eKind == eDialogControl::ComboBox && !st.a_szItems.empty()) {
                const std::string szName = fn_szComboName(a_st, st, a_iUsedLabels);
                // One item is no choice; the box still says what it is.
                if (st.a_szItems.size() > 1) a_stChoices.push_back({eChoiceKind::Combo, szName, st.iId, {}, {}});
                a_szLines.push_back(szName + ": " +
                                    (st.iCurSel >= 0 && st.iCurSel < int(st.a_szItems.size()) ? st.a_szItems[size_t(st.iCurSel)] : "-"));
            } else if (st.eKind == eDialogControl::TrackBar) {
                const tdstShownControl* pGroup = fn_pGroupOf(a_st, st);
                const std::string szName = pGroup ? pGroup->szText : "Level";
                tdstChoice stChoice{eChoiceKind::TrackBar, szName, st.iId, fn_a_szTrackNames(a_st, st, a_iUsedLabels), {}};
                // The position becomes an index from 0: with the range 1 to 5, position 3 gives 2.
                // Clamping first keeps the subtraction from going negative before the cast to an
                // unsigned type.
                const size_t ulPos = size_t(std::clamp(st.iTrackPos, st.iTrackMin, st.iTrackMax) - st.iTrackMin);
                a_szLines.push_back(szName + ": " + (ulPos < stChoice.a_szValues.size() ? stChoice.a_szValues[ulPos] : ""));
                a_stChoices.push_back(std::move(stChoice));
            } else if (st.eKind == eDialogControl::CheckBox) {
                const tdstShownControl* pGroup = fn_pGroupOf(a_st, st);
                auto it = mapGroupChoice.find(pGroup);
                // The group's first check box creates the choice, so the choice takes that box's
                // place in dialog order and later boxes only add their ids.
                if (it == mapGroupChoice.end()) {
                    it = mapGroupChoice.emplace(pGroup, a_stChoices.size()).first;
                    a_stChoices.push_back({eChoiceKind::CheckGroup, pGroup ? pGroup->szText : "Options", 0, {}, {}});
                }
                a_stChoices[it->second].a_iBoxes.push_back(st.iId);
            }
        }
        // A disabled choice still says what it is set to.
        for (const auto& st : a_st)
            if (!st.bEnabled && st.eKind == eDialogControl::TrackBar) {
                const tdstShownControl* pGroup = fn_pGroupOf(a_st, st);
                std::vector<std::string> a_szNames = fn_a_szTrackNames(a_st, st, a_iUsedLabels);
                const size_t ulPos = size_t(std::clamp(st.iTrackPos, st.iTrackMin, st.iTrackMax) - st.iTrackMin);
                a_szLines.push_back((pGroup ? pGroup->szText : "Level") + ": " +
                                    (ulPos < a_szNames.size() ? a_szNames[ulPos] : "") + " (not now)");
            }
        // Done after the main pass, when each group has its full list of boxes. A group with two
        // of three ticked reads "Sound: 2 of 3 on".
        for (const tdstChoice& stChoice : a_stChoices)
            if (stChoice.eKind == eChoiceKind::CheckGroup) {
                int iOn = 0;
                for (int iId : stChoice.a_iBoxes)
                    for (const auto& st : a_st)
                        if (st.iId == iId && st.iCheck == BST_CHECKED) ++iOn;
                a_szLines.push_back(stChoice.szName + ": " + std::to_string(iOn) + " of " +
                                    std::to_string(stChoice.a_iBoxes.size()) + " on");
            }

        std::string szText;
        for (const auto& st : a_st)
            if (st.eKind == eDialogControl::Static && !st.szText.empty() &&
                std::find(a_iUsedLabels.begin(), a_iUsedLabels.end(), st.iId) == a_iUsedLabels.end())
                szText += st.szText + "\n";
        // A blank line parts the dialog's own texts from the settings, but only when both are
        // there.
        if (!szText.empty() && !a_szLines.empty()) szText += "\n";
        for (const std::string& sz : a_szLines) szText += sz + "\n";
        if (!szText.empty()) szText.pop_back();

        std::vector<tdstHostBox::tdstButton> a_stButtons;
        // The index is carried in the id and decoded after the box closes, so a_stChoices must not
        // change in between.
        for (size_t i = 0; i < a_stChoices.size(); ++i)
            a_stButtons.push_back({c_iChoiceButton + int(i), a_stChoices[i].szName + "..."});
        int iReturnId = 0, iEscapeId = 0;
        bool bPushButton = false;
        for (const auto& st : a_st) {
            if (st.eKind != eDialogControl::PushButton && st.eKind != eDialogControl::DefPushButton) continue;
            if (!st.bEnabled) continue;
            bPushButton = true;
            a_stButtons.push_back({st.iId, st.szText});
            if (st.eKind == eDialogControl::DefPushButton) iReturnId = st.iId;
            // Escape means Cancel only if the dialog has an enabled Cancel button; otherwise the
            // id stays 0 and fn_iAsk makes Escape act as Return.
            if (st.iId == IDCANCEL) iEscapeId = IDCANCEL;
        }
        // Without an enabled push button the box would offer no way to finish the dialog, so the
        // caller falls back on its default button.
        if (!bPushButton) return false;
        // The choice buttons come first in the list, so leaving this at 0 would let Return open a
        // choice. The first of the dialog's own buttons is taken instead, known by an id below
        // c_iChoiceButton.
        if (!iReturnId)
            for (const auto& stButton : a_stButtons)
                if (stButton.iId < c_iChoiceButton) {
                    iReturnId = stButton.iId;
                    break;
                }
        const int iPressed = fn_iAsk(hOwner, szCaption, szText, a_stButtons, iReturnId, iEscapeId);
        if (!iPressed) return false;
        if (iPressed >= c_iChoiceButton && iPressed < c_iChoiceButton + int(a_stChoices.size())) {
            if (!fn_bAskChoice(hDlg, hOwner, szCaption, a_stChoices[size_t(iPressed - c_iChoiceButton)])) return false;
            continue;
        }
        fn_vUserClickButton(hDlg, iPressed);
        // Handles what the click queued before the dialog is tested and described again.
        fn_vPumpDialog(hDlg);
    }
    return true;
}

// Does what a press on a button does: a disabled control ignores it, check and radio marks change
// first, and the parent then gets BN_CLICKED. A handler that asks for the state therefore reads
// the new one.
void fn_vClick(HWND hwnd)
{
    auto p = fn_pControl(hwnd);
    if (!p || !p->bEnabled) return;
    HWND hParent = p->hParent;
    int iId = p->iId;
    {
        auto lock = fn_stLockUser();
        if (p->iControlKind == static_cast<int>(eDialogControl::CheckBox)) {
            p->iCheck = p->iCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        } else if (p->iControlKind == static_cast<int>(eDialogControl::RadioButton)) {
            // The group: the radio buttons around this one up to a WS_GROUP start.
            auto a_p = fn_a_pChildrenLocked(hParent);
            size_t ulSelf = 0;
            while (a_p[ulSelf] != p) ++ulSelf;
            // With the children A (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A,
            // then forward over A, B and C and stops at D. C is checked, A and B are cleared.
            // Without any WS_GROUP before it, the run starts at the first child.
            size_t ulFirst = ulSelf;
            while (ulFirst > 0 && !(a_p[ulFirst]->ulStyle & WS_GROUP)) --ulFirst;
            for (size_t i = ulFirst; i < a_p.size(); ++i) {
                // The run's first control may carry WS_GROUP itself, so the test must skip it or
                // the loop would end at once.
                if (i > ulFirst && (a_p[i]->ulStyle & WS_GROUP)) break;
                // Other kinds of control within the run are passed over and keep their state.
                if (a_p[i]->iControlKind == static_cast<int>(eDialogControl::RadioButton))
                    a_p[i]->iCheck = a_p[i] == p ? BST_CHECKED : BST_UNCHECKED;
            }
        }
    }
    // Sent after the lock's scope has closed, since the parent's procedure runs program code.
    SendMessageA(hParent, WM_COMMAND, MAKEWPARAM(iId, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

// Keeps items and selection for both combo and list boxes. The caller holds the user lock, as
// fn_lControlProc does. The selection messages send no notification; fn_vUserSelectItem adds that
// for a person's choice.
LRESULT fn_lListMessage(tdstWindow& rCtl, UINT ulMsg, WPARAM wParam, LPARAM lParam, bool bCombo)
{
    auto& a_sz = rCtl.a_szItems;
    auto iCount = static_cast<LRESULT>(a_sz.size());
    // Narrowed to int first, so a -1 passed as WPARAM comes back as -1 and counts as no valid
    // index.
    auto iIndex = static_cast<LRESULT>(static_cast<int>(wParam));
    bool bValid = iIndex >= 0 && iIndex < iCount;
    // Combo and list messages differ only in their numbers.
    enum { Add, Delete, Count, GetSel, GetText, GetTextLen, Reset, Select, SetSel, None } eOp = None;
    switch (ulMsg) {
    case CB_ADDSTRING: case LB_ADDSTRING: eOp = Add; break;
    case CB_DELETESTRING: case LB_DELETESTRING: eOp = Delete; break;
    case CB_GETCOUNT: case LB_GETCOUNT: eOp = Count; break;
    case CB_GETCURSEL: case LB_GETCURSEL: eOp = GetSel; break;
    case CB_GETLBTEXT: case LB_GETTEXT: eOp = GetText; break;
    case CB_GETLBTEXTLEN: case LB_GETTEXTLEN: eOp = GetTextLen; break;
    case CB_RESETCONTENT: case LB_RESETCONTENT: eOp = Reset; break;
    case CB_SELECTSTRING: case LB_SELECTSTRING: eOp = Select; break;
    case CB_SETCURSEL: case LB_SETCURSEL: eOp = SetSel; break;
    default: break;
    }
    // A combo box answers only the CB_ messages and a list box only the LB_ ones; a number meant
    // for the other kind goes to the default handling.
    if (bCombo != (ulMsg >= CB_ADDSTRING && ulMsg <= CB_SETCURSEL)) eOp = None;
    switch (eOp) {
    case Add: {
        auto sz = reinterpret_cast<LPCSTR>(lParam);
        a_sz.emplace_back(sz ? sz : "");
        // The count was taken before adding, so it is the new item's index: 0 for the first. Items
        // stay in the order added.
        return iCount;
    }
    case Delete:
        if (!bValid) return -1;
        a_sz.erase(a_sz.begin() + iIndex);
        // Keeps the selection on the same item: with 3 selected, deleting 1 makes it 2, deleting 3
        // clears it, and deleting 4 leaves it.
        if (rCtl.iCurSel == iIndex) rCtl.iCurSel = -1;
        else if (rCtl.iCurSel > iIndex) --rCtl.iCurSel;
        return iCount - 1;
    case Count: return iCount;
    case GetSel: return rCtl.iCurSel;
    case GetText:
        if (!bValid || !lParam) return -1;
        // The message carries no buffer size, so the caller's buffer must hold the text and its
        // terminating zero. GetTextLen reports the length without that zero.
        std::memcpy(reinterpret_cast<char*>(lParam), a_sz[iIndex].c_str(), a_sz[iIndex].size() + 1);
        return static_cast<LRESULT>(a_sz[iIndex].size());
    case GetTextLen: return bValid ? static_cast<LRESULT>(a_sz[iIndex].size()) : -1;
    case Reset:
        a_sz.clear();
        rCtl.iCurSel = -1;
        return 0;
    case Select: {
        auto szPrefix = reinterpret_cast<LPCSTR>(lParam);
        if (!szPrefix || iCount == 0) return -1;
        size_t ulLen = std::strlen(szPrefix);
        // The search starts after the given item, wraps round and tests that item last: with 5
        // items and index 3 the order is 4, 0, 1, 2, 3. An index out of range, such as -1, starts
        // at 0.
        LRESULT iStart = iIndex >= 0 && iIndex < iCount ? iIndex + 1 : 0;
        for (LRESULT i = 0; i < iCount; ++i) {
            LRESULT j = (iStart + i) % iCount;
            // Matches the start of an item without regard to letter case. When nothing matches,
            // the selection stays as it was.
            if (strncasecmp(a_sz[j].c_str(), szPrefix, ulLen) == 0) {
                rCtl.iCurSel = static_cast<int>(j);
                return j;
            }
        }
        return -1;
    }
    case SetSel:
        // An index out of range clears the selection and returns -1, so passing -1 is how a
        // program deselects.
        rCtl.iCurSel = bValid ? static_cast<int>(iIndex) : -1;
        return bValid ? iIndex : -1;
    case None: break;
    }
    return DefWindowProcA(rCtl.hwnd, ulMsg, wParam, lParam);
}

LRESULT fn_lTrackBarMessage(tdstWindow& rCtl, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    // Keeps the position within the range after each change. If the maximum is below the minimum,
    // the upper bound is raised for this step, since std::clamp needs ordered bounds, and the
    // position lands on the minimum. The stored limits are not altered.
    auto fn_vClamp = [&] { rCtl.iTrackPos = std::clamp(rCtl.iTrackPos, rCtl.iTrackMin, std::max(rCtl.iTrackMin, rCtl.iTrackMax)); };
    switch (ulMsg) {
    case TBM_GETPOS: return rCtl.iTrackPos;
    case TBM_GETRANGEMIN: return rCtl.iTrackMin;
    case TBM_GETRANGEMAX: return rCtl.iTrackMax;
    case TBM_SETPOS: rCtl.iTrackPos = static_cast<int>(lParam); fn_vClamp(); return 0;
    case TBM_SETRANGE:
        // Each half is read as a signed 16-bit number, so a low word of 0xFFFB is a minimum of -5.
        rCtl.iTrackMin = static_cast<SHORT>(LOWORD(lParam));
        rCtl.iTrackMax = static_cast<SHORT>(HIWORD(lParam));
        fn_vClamp();
        return 0;
    case TBM_SETRANGEMIN: rCtl.iTrackMin = static_cast<int>(lParam); fn_vClamp(); return 0;
    // Narrowing moves the position for good: at 8 of 0 to 10, a maximum of 5 brings it to 5, and
    // setting 10 again leaves it there.
    case TBM_SETRANGEMAX: rCtl.iTrackMax = static_cast<int>(lParam); fn_vClamp(); return 0;
    default: return DefWindowProcA(rCtl.hwnd, ulMsg, wParam, lParam);
    }
}

} // namespace

// Four horizontal units make 6 pixels, with fractions dropped: 50 units give 75, and 5 units give
// 7.
int fn_iDialogUnitsToPixelsX(int iUnits)
{
    return iUnits * 6 / 4;
}

// Eight vertical units make 13 pixels, with fractions dropped: 14 units give 182 / 8, so 22.
int fn_iDialogUnitsToPixelsY(int iUnits)
{
    return iUnits * 13 / 8;
}

// Registering the same instance and id again replaces the earlier template; dialogs already open
// keep what they were built from.
void fn_vRegisterDialogTemplate(HINSTANCE hInstance, const tdstDialogTemplate& stTemplate)
{
    auto& st = fn_stDialogs();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.mapTemplates[{hInstance, stTemplate.iId}] = stTemplate;
}

// A driver takes the place of the host's boxes for modal dialogs; an empty function brings the
// boxes back.
void fn_vSetDialogDriver(tdfnDialogDriver fnDriver)
{
    auto& st = fn_stDialogs();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.fnDriver = std::move(fnDriver);
}

// A modal run that has already copied the driver still uses it.
void fn_vClearDialogs()
{
    auto& st = fn_stDialogs();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.mapTemplates.clear();
    st.fnDriver = nullptr;
}

// An id the dialog doesn't have is ignored.
void fn_vUserClickButton(HWND hDlg, int iId)
{
    SendDlgItemMessageA(hDlg, iId, BM_CLICK, 0, 0);
}

void fn_vUserSelectItem(HWND hDlg, int iId, int iIndex)
{
    HWND hCtl = GetDlgItem(hDlg, iId);
    auto p = fn_pControl(hCtl);
    if (!p) return;
    bool bCombo = p->iControlKind == static_cast<int>(eDialogControl::ComboBox);
    // Setting the selection by message does not tell the dialog, so the change notice a person's
    // pick would cause is sent separately, after the new selection is in place.
    SendMessageA(hCtl, bCombo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(iIndex), 0);
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(iId, bCombo ? CBN_SELCHANGE : LBN_SELCHANGE), reinterpret_cast<LPARAM>(hCtl));
}

void fn_vUserMoveTrackBar(HWND hDlg, int iId, int iPos)
{
    HWND hCtl = GetDlgItem(hDlg, iId);
    if (!hCtl) return;
    SendMessageA(hCtl, TBM_SETPOS, TRUE, iPos);
    // Read back because TBM_SETPOS clamps: asked for 9 on a range of 0 to 4, the bar stands at 4,
    // and that is what the dialog must hear.
    auto iNow = static_cast<WORD>(SendMessageA(hCtl, TBM_GETPOS, 0, 0));
    SendMessageA(hDlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, iNow), reinterpret_cast<LPARAM>(hCtl));
}

void fn_vUserTypeText(HWND hDlg, int iId, const char* szText)
{
    HWND hCtl = GetDlgItem(hDlg, iId);
    if (!hCtl) return;
    SetWindowTextA(hCtl, szText);
    // The text is already set when the dialog hears of the change, so its handler can read it.
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(iId, EN_CHANGE), reinterpret_cast<LPARAM>(hCtl));
}

// Offers each message to the program's dialog procedure first and handles what that turns down.
LRESULT CALLBACK fn_lDialogWindowProc(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    DLGPROC pfnProc = nullptr;
    if (auto p = fn_pControl(hwnd)) pfnProc = p->pfnDlgProc;
    if (pfnProc) {
        INT_PTR iHandled = pfnProc(hwnd, ulMsg, wParam, lParam);
        // A nonzero answer means handled and is returned as the result. WM_INITDIALOG goes no
        // further even when the answer is zero.
        if (iHandled || ulMsg == WM_INITDIALOG) return iHandled;
    }
    if (ulMsg == WM_CLOSE) {   // closing a dialog is its Cancel
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
        return 0;
    }
    return DefWindowProcA(hwnd, ulMsg, wParam, lParam);
}

LRESULT CALLBACK fn_lControlProc(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    auto p = fn_pControl(hwnd);
    if (!p) return 0;
    // Handled before the user lock is taken, since fn_vClick sends WM_COMMAND into the program's
    // code and does its own locking.
    if (ulMsg == BM_CLICK) {
        fn_vClick(hwnd);
        return 0;
    }
    auto lock = fn_stLockUser();
    switch (static_cast<eDialogControl>(p->iControlKind)) {
    case eDialogControl::ComboBox: return fn_lListMessage(*p, ulMsg, wParam, lParam, true);
    case eDialogControl::ListBox: return fn_lListMessage(*p, ulMsg, wParam, lParam, false);
    case eDialogControl::TrackBar: return fn_lTrackBarMessage(*p, ulMsg, wParam, lParam);
    case eDialogControl::CheckBox:
    case eDialogControl::RadioButton:
    case eDialogControl::PushButton:
    case eDialogControl::DefPushButton:
        // The check state can be read and set directly here. Setting it sends no notification and
        // leaves the other radio buttons of a group alone; that belongs to a click.
        if (ulMsg == BM_GETCHECK) return p->iCheck;
        if (ulMsg == BM_SETCHECK) {
            p->iCheck = static_cast<int>(wParam);
            return 0;
        }
        break;
    default: break;
    }
    lock.unlock();
    return DefWindowProcA(hwnd, ulMsg, wParam, lParam);
}

} // namespace w32

using namespace w32;

// Returns what EndDialog was given, or -1 when the dialog can't be created. Each stage runs only
// if the one before left the dialog open, and the last one forces an end, so the run does not
// depend on the program closing it.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam)
{
    // Remembered so that an owner that was already disabled, for example by an outer modal dialog,
    // is not enabled at the end of this one.
    bool bOwnerWasEnabled = hWndParent && IsWindowEnabled(hWndParent);
    if (bOwnerWasEnabled) EnableWindow(hWndParent, FALSE);   // modal: the owner takes no input meanwhile
    HWND hDlg = fn_hCreateDialog(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, true);
    if (!hDlg) {
        if (bOwnerWasEnabled) EnableWindow(hWndParent, TRUE);
        return -1;
    }
    tdfnDialogDriver fnDriver;
    {
        std::lock_guard<std::mutex> lock(fn_stDialogs().mutex);
        // Copied under the mutex and called without it, so a driver may open another dialog or
        // register templates, which take the same mutex.
        fnDriver = fn_stDialogs().fnDriver;
    }
    int iTemplateId = 0;
    std::string szCaption;
    // Read now because the window may be gone by the time the closing log line is written.
    if (auto p = fn_pControl(hDlg)) {
        iTemplateId = p->iTemplateId;
        szCaption = p->szText;
    }
    // Messages queued during WM_INITDIALOG are handled before anyone is asked, and may already end
    // the dialog.
    fn_vPumpDialog(hDlg);
    if (fnDriver && !fn_bDialogEnded(hDlg)) fnDriver(hDlg, iTemplateId);
    else if (!fn_bDialogEnded(hDlg)) fn_bAskHostForDialog(hDlg);
    fn_vPumpDialog(hDlg);
    // Nobody finished the dialog, so its default button is pressed as a command. If the procedure
    // still doesn't end it, it is ended with IDOK.
    if (!fn_bDialogEnded(hDlg)) {
        int iDefault = fn_iDefaultButtonId(hDlg);
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(iDefault, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, iDefault)));
        fn_vPumpDialog(hDlg);
    }
    if (!fn_bDialogEnded(hDlg)) EndDialog(hDlg, IDOK);
    // Stands when the program destroyed the window itself and there is no stored result to read.
    INT_PTR iResult = IDOK;
    if (auto p = fn_pControl(hDlg)) iResult = p->iDialogResult;
    DestroyWindow(hDlg);
    if (bOwnerWasEnabled) EnableWindow(hWndParent, TRUE);
    std::fprintf(stderr, "[dialog %d] %s -> %ld\n", iTemplateId, szCaption.c_str(), static_cast<long>(iResult));
    std::fflush(stderr);
    return iResult;
}

// The modeless form: it returns as soon as the dialog is set up and leaves the owner enabled. The
// program's own loop has to feed it messages.
HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam)
{
    return fn_hCreateDialog(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, false);
}

// Only marks the dialog as ended, stores the result and hides it. The window stays until
// DialogBoxParamA has read the result and destroys it. A second call replaces the result.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult)
{
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hDlg);
        // Fails for windows that fn_hCreateDialog did not mark as dialogs.
        if (!p || !p->bDialog) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        p->bDialogEnded = true;
        p->iDialogResult = nResult;
        fn_vWakeUser();
    }
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

// TRUE means the message has been dealt with, dispatching included, so the caller must not
// dispatch it again. Messages for windows outside the dialog return FALSE untouched.
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg)
{
    if (!hDlg || !lpMsg) return FALSE;
    {
        auto lock = fn_stLockUser();
        if (!fn_bIsSelfOrDescendantLocked(hDlg, lpMsg->hwnd)) return FALSE;
    }
    if (lpMsg->message == WM_KEYDOWN && (lpMsg->wParam == VK_RETURN || lpMsg->wParam == VK_ESCAPE)) {
        // Return presses the default button whichever control the key was sent to, and Escape
        // sends IDCANCEL even if the dialog has no such button.
        int iId = lpMsg->wParam == VK_RETURN ? fn_iDefaultButtonId(hDlg) : IDCANCEL;
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(iId, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, iId)));
        return TRUE;
    }
    TranslateMessage(lpMsg);
    DispatchMessageA(lpMsg);
    return TRUE;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    auto lock = fn_stLockUser();
    // If two children share an id, the first in child order is returned.
    for (auto& p : fn_a_pChildrenLocked(hDlg))
        if (p->iId == nIDDlgItem) return p->hwnd;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString)
{
    HWND hCtl = GetDlgItem(hDlg, nIDDlgItem);
    return hCtl ? SetWindowTextA(hCtl, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax)
{
    HWND hCtl = GetDlgItem(hDlg, nIDDlgItem);
    if (!hCtl) {
        // A missing control yields an empty string, so the caller's buffer does not keep old
        // contents.
        if (lpString && cchMax > 0) lpString[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(hCtl, lpString, cchMax));
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND hCtl = GetDlgItem(hDlg, nIDButton);
    if (!hCtl) return FALSE;
    // Sets the mark without the BN_CLICKED notice that a click would send.
    SendMessageA(hCtl, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND hCtl = GetDlgItem(hDlg, nIDButton);
    // A missing control reads as unchecked.
    return hCtl ? static_cast<UINT>(SendMessageA(hCtl, BM_GETCHECK, 0, 0)) : BST_UNCHECKED;
}

// Goes by the id range alone and takes no notice of WS_GROUP, unlike a click on a radio button. If
// nIDCheckButton lies outside the range, the whole range ends up unchecked.
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    std::vector<std::shared_ptr<tdstWindow>> a_pChildren;
    {
        auto lock = fn_stLockUser();
        // The list is copied under the lock and the messages are sent after its release; the
        // shared pointers keep the controls alive in between.
        a_pChildren = fn_a_pChildrenLocked(hDlg);
    }
    for (auto& p : a_pChildren)
        if (p->iId >= nIDFirstButton && p->iId <= nIDLastButton)
            SendMessageA(p->hwnd, BM_SETCHECK, p->iId == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// A missing control returns 0, which can't be told from a real answer of 0; GetDlgItem sets the
// last error in that case.
LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND hCtl = GetDlgItem(hDlg, nIDDlgItem);
    return hCtl ? SendMessageA(hCtl, Msg, wParam, lParam) : 0;
}
