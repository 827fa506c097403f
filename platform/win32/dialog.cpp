// Dialogs from registered templates, their controls (buttons, check and
// radio boxes, edits, combo and list boxes, track bars) and the headless
// modal run.
#include "user_internal.h"
#include "win32_module.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

namespace w32 {
namespace {

struct tdstDialogs {
    std::mutex mutex;
    std::map<std::pair<HINSTANCE, int>, tdstDialogTemplate> mapTemplates;
    tdfnDialogDriver fnDriver;
};

tdstDialogs& fn_stDialogs()
{
    static auto* s_p = new tdstDialogs;
    return *s_p;
}

bool fn_bFindTemplate(HINSTANCE hInstance, LPCSTR szName, tdstDialogTemplate& stOut)
{
    if (!szName || !IS_INTRESOURCE(szName)) return false;
    int iId = static_cast<int>(reinterpret_cast<ULONG_PTR>(szName));
    auto& st = fn_stDialogs();
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.mapTemplates.find({hInstance, iId});
    if (it == st.mapTemplates.end()) it = st.mapTemplates.find({nullptr, iId});
    if (it == st.mapTemplates.end()) return false;
    stOut = it->second;
    return true;
}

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

std::shared_ptr<tdstWindow> fn_pControl(HWND hwnd)
{
    auto lock = fn_stLockUser();
    return fn_pFindWindowLocked(hwnd);
}

HWND fn_hCreateDialog(HINSTANCE hInstance, LPCSTR szTemplate, HWND hParent, DLGPROC pfnProc, LPARAM lParam,
                      bool bModal)
{
    tdstDialogTemplate stTemplate;
    if (!fn_bFindTemplate(hInstance, szTemplate, stTemplate)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    RECT stRect{0, 0, fn_iDialogUnitsToPixelsX(stTemplate.cx), fn_iDialogUnitsToPixelsY(stTemplate.cy)};
    DWORD ulStyle = stTemplate.ulStyle & ~(WS_VISIBLE | WS_CHILD);
    AdjustWindowRectEx(&stRect, ulStyle, FALSE, 0);
    HWND hDlg = CreateWindowExA(0, "#32770", stTemplate.szCaption.c_str(), ulStyle, 0, 0, stRect.right - stRect.left,
                                stRect.bottom - stRect.top, hParent, nullptr, hInstance, nullptr);
    if (!hDlg) return nullptr;
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hDlg);
        p->bDialog = true;
        p->pfnDlgProc = pfnProc;
        p->iTemplateId = stTemplate.iId;
    }
    HWND hFirst = nullptr;
    for (auto& stControl : stTemplate.a_stControls) {
        DWORD ulCtlStyle = WS_CHILD | WS_VISIBLE | (stControl.ulStyle & ~WS_CHILD);
        HWND hCtl = CreateWindowExA(0, fn_szControlClass(stControl.eKind), stControl.szText.c_str(), ulCtlStyle,
                                    fn_iDialogUnitsToPixelsX(stControl.x), fn_iDialogUnitsToPixelsY(stControl.y),
                                    fn_iDialogUnitsToPixelsX(stControl.cx), fn_iDialogUnitsToPixelsY(stControl.cy),
                                    hDlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(stControl.iId)), hInstance,
                                    nullptr);
        if (!hCtl) continue;
        if (!hFirst) hFirst = hCtl;
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hCtl);
        p->iControlKind = static_cast<int>(stControl.eKind);
        if (stControl.eKind == eDialogControl::TrackBar) p->szText.clear();
    }
    SendMessageA(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(hFirst), lParam);
    auto pDlg = fn_pControl(hDlg);
    if (pDlg && !pDlg->bDialogEnded && (bModal || (stTemplate.ulStyle & WS_VISIBLE)) && !IsWindowVisible(hDlg))
        ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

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

int fn_iDefaultButtonId(HWND hDlg)
{
    auto lock = fn_stLockUser();
    for (auto& p : fn_a_pChildrenLocked(hDlg))
        if (p->iControlKind == static_cast<int>(eDialogControl::DefPushButton)) return p->iId;
    return IDOK;
}

// A host with a person at it shows a modal dialog as a box: its caption, its
// texts and its push buttons; the button pressed is clicked. False when the
// host has nobody to ask or the dialog has no push button.
bool fn_bAskHostForDialog(HWND hDlg)
{
    tdstHostBox stBox;
    {
        auto lock = fn_stLockUser();
        auto pDlg = fn_pFindWindowLocked(hDlg);
        if (!pDlg) return false;
        stBox.hOwner = pDlg->hParent;
        stBox.szCaption = pDlg->szText;
        for (auto& p : fn_a_pChildrenLocked(hDlg)) {
            auto eKind = static_cast<eDialogControl>(p->iControlKind);
            if (eKind == eDialogControl::Static && !p->szText.empty())
                stBox.szText += (stBox.szText.empty() ? "" : "\n") + p->szText;
            if (eKind != eDialogControl::PushButton && eKind != eDialogControl::DefPushButton) continue;
            if (!p->bEnabled || !p->bVisible) continue;
            std::string szLabel;
            for (char c : p->szText)
                if (c != '&') szLabel += c;   // no accelerator marks in a box
            stBox.a_stButtons.push_back({p->iId, szLabel});
            if (eKind == eDialogControl::DefPushButton) stBox.iReturnId = p->iId;
            if (p->iId == IDCANCEL) stBox.iEscapeId = IDCANCEL;
        }
    }
    if (stBox.a_stButtons.empty()) return false;
    if (!stBox.iReturnId) stBox.iReturnId = stBox.a_stButtons[0].iId;
    if (!stBox.iEscapeId) stBox.iEscapeId = stBox.iReturnId;
    int iPressed = fn_iHostShowBox(stBox);
    if (!iPressed) return false;
    fn_vUserClickButton(hDlg, iPressed);
    return true;
}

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
            size_t ulFirst = ulSelf;
            while (ulFirst > 0 && !(a_p[ulFirst]->ulStyle & WS_GROUP)) --ulFirst;
            for (size_t i = ulFirst; i < a_p.size(); ++i) {
                if (i > ulFirst && (a_p[i]->ulStyle & WS_GROUP)) break;
                if (a_p[i]->iControlKind == static_cast<int>(eDialogControl::RadioButton))
                    a_p[i]->iCheck = a_p[i] == p ? BST_CHECKED : BST_UNCHECKED;
            }
        }
    }
    SendMessageA(hParent, WM_COMMAND, MAKEWPARAM(iId, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT fn_lListMessage(tdstWindow& rCtl, UINT ulMsg, WPARAM wParam, LPARAM lParam, bool bCombo)
{
    auto& a_sz = rCtl.a_szItems;
    auto iCount = static_cast<LRESULT>(a_sz.size());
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
    if (bCombo != (ulMsg >= CB_ADDSTRING && ulMsg <= CB_SETCURSEL)) eOp = None;
    switch (eOp) {
    case Add: {
        auto sz = reinterpret_cast<LPCSTR>(lParam);
        a_sz.emplace_back(sz ? sz : "");
        return iCount;
    }
    case Delete:
        if (!bValid) return -1;
        a_sz.erase(a_sz.begin() + iIndex);
        if (rCtl.iCurSel == iIndex) rCtl.iCurSel = -1;
        else if (rCtl.iCurSel > iIndex) --rCtl.iCurSel;
        return iCount - 1;
    case Count: return iCount;
    case GetSel: return rCtl.iCurSel;
    case GetText:
        if (!bValid || !lParam) return -1;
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
        LRESULT iStart = iIndex >= 0 && iIndex < iCount ? iIndex + 1 : 0;
        for (LRESULT i = 0; i < iCount; ++i) {
            LRESULT j = (iStart + i) % iCount;
            if (strncasecmp(a_sz[j].c_str(), szPrefix, ulLen) == 0) {
                rCtl.iCurSel = static_cast<int>(j);
                return j;
            }
        }
        return -1;
    }
    case SetSel:
        rCtl.iCurSel = bValid ? static_cast<int>(iIndex) : -1;
        return bValid ? iIndex : -1;
    case None: break;
    }
    return DefWindowProcA(rCtl.hwnd, ulMsg, wParam, lParam);
}

LRESULT fn_lTrackBarMessage(tdstWindow& rCtl, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    auto fn_vClamp = [&] { rCtl.iTrackPos = std::clamp(rCtl.iTrackPos, rCtl.iTrackMin, std::max(rCtl.iTrackMin, rCtl.iTrackMax)); };
    switch (ulMsg) {
    case TBM_GETPOS: return rCtl.iTrackPos;
    case TBM_GETRANGEMIN: return rCtl.iTrackMin;
    case TBM_GETRANGEMAX: return rCtl.iTrackMax;
    case TBM_SETPOS: rCtl.iTrackPos = static_cast<int>(lParam); fn_vClamp(); return 0;
    case TBM_SETRANGE:
        rCtl.iTrackMin = static_cast<SHORT>(LOWORD(lParam));
        rCtl.iTrackMax = static_cast<SHORT>(HIWORD(lParam));
        fn_vClamp();
        return 0;
    case TBM_SETRANGEMIN: rCtl.iTrackMin = static_cast<int>(lParam); fn_vClamp(); return 0;
    case TBM_SETRANGEMAX: rCtl.iTrackMax = static_cast<int>(lParam); fn_vClamp(); return 0;
    default: return DefWindowProcA(rCtl.hwnd, ulMsg, wParam, lParam);
    }
}

} // namespace

int fn_iDialogUnitsToPixelsX(int iUnits)
{
    return iUnits * 6 / 4;
}

int fn_iDialogUnitsToPixelsY(int iUnits)
{
    return iUnits * 13 / 8;
}

void fn_vRegisterDialogTemplate(HINSTANCE hInstance, const tdstDialogTemplate& stTemplate)
{
    auto& st = fn_stDialogs();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.mapTemplates[{hInstance, stTemplate.iId}] = stTemplate;
}

void fn_vSetDialogDriver(tdfnDialogDriver fnDriver)
{
    auto& st = fn_stDialogs();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.fnDriver = std::move(fnDriver);
}

void fn_vClearDialogs()
{
    auto& st = fn_stDialogs();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.mapTemplates.clear();
    st.fnDriver = nullptr;
}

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
    SendMessageA(hCtl, bCombo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(iIndex), 0);
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(iId, bCombo ? CBN_SELCHANGE : LBN_SELCHANGE), reinterpret_cast<LPARAM>(hCtl));
}

void fn_vUserMoveTrackBar(HWND hDlg, int iId, int iPos)
{
    HWND hCtl = GetDlgItem(hDlg, iId);
    if (!hCtl) return;
    SendMessageA(hCtl, TBM_SETPOS, TRUE, iPos);
    auto iNow = static_cast<WORD>(SendMessageA(hCtl, TBM_GETPOS, 0, 0));
    SendMessageA(hDlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, iNow), reinterpret_cast<LPARAM>(hCtl));
}

void fn_vUserTypeText(HWND hDlg, int iId, const char* szText)
{
    HWND hCtl = GetDlgItem(hDlg, iId);
    if (!hCtl) return;
    SetWindowTextA(hCtl, szText);
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(iId, EN_CHANGE), reinterpret_cast<LPARAM>(hCtl));
}

LRESULT CALLBACK fn_lDialogWindowProc(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    DLGPROC pfnProc = nullptr;
    if (auto p = fn_pControl(hwnd)) pfnProc = p->pfnDlgProc;
    if (pfnProc) {
        INT_PTR iHandled = pfnProc(hwnd, ulMsg, wParam, lParam);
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

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam)
{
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
        fnDriver = fn_stDialogs().fnDriver;
    }
    int iTemplateId = 0;
    std::string szCaption;
    if (auto p = fn_pControl(hDlg)) {
        iTemplateId = p->iTemplateId;
        szCaption = p->szText;
    }
    fn_vPumpDialog(hDlg);
    if (fnDriver && !fn_bDialogEnded(hDlg)) fnDriver(hDlg, iTemplateId);
    else if (!fn_bDialogEnded(hDlg)) fn_bAskHostForDialog(hDlg);
    fn_vPumpDialog(hDlg);
    if (!fn_bDialogEnded(hDlg)) {
        int iDefault = fn_iDefaultButtonId(hDlg);
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(iDefault, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, iDefault)));
        fn_vPumpDialog(hDlg);
    }
    if (!fn_bDialogEnded(hDlg)) EndDialog(hDlg, IDOK);
    INT_PTR iResult = IDOK;
    if (auto p = fn_pControl(hDlg)) iResult = p->iDialogResult;
    DestroyWindow(hDlg);
    if (bOwnerWasEnabled) EnableWindow(hWndParent, TRUE);
    std::fprintf(stderr, "[dialog %d] %s -> %ld\n", iTemplateId, szCaption.c_str(), static_cast<long>(iResult));
    std::fflush(stderr);
    return iResult;
}

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam)
{
    return fn_hCreateDialog(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, false);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult)
{
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hDlg);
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

BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg)
{
    if (!hDlg || !lpMsg) return FALSE;
    {
        auto lock = fn_stLockUser();
        if (!fn_bIsSelfOrDescendantLocked(hDlg, lpMsg->hwnd)) return FALSE;
    }
    if (lpMsg->message == WM_KEYDOWN && (lpMsg->wParam == VK_RETURN || lpMsg->wParam == VK_ESCAPE)) {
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
        if (lpString && cchMax > 0) lpString[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(hCtl, lpString, cchMax));
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND hCtl = GetDlgItem(hDlg, nIDButton);
    if (!hCtl) return FALSE;
    SendMessageA(hCtl, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND hCtl = GetDlgItem(hDlg, nIDButton);
    return hCtl ? static_cast<UINT>(SendMessageA(hCtl, BM_GETCHECK, 0, 0)) : BST_UNCHECKED;
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    std::vector<std::shared_ptr<tdstWindow>> a_pChildren;
    {
        auto lock = fn_stLockUser();
        a_pChildren = fn_a_pChildrenLocked(hDlg);
    }
    for (auto& p : a_pChildren)
        if (p->iId >= nIDFirstButton && p->iId <= nIDLastButton)
            SendMessageA(p->hwnd, BM_SETCHECK, p->iId == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND hCtl = GetDlgItem(hDlg, nIDDlgItem);
    return hCtl ? SendMessageA(hCtl, Msg, wParam, lParam) : 0;
}
