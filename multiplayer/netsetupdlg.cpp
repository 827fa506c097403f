// multiplayer/netsetupdlg.cpp — the set-up dialogs: connection settings,
// IPX and TCP sessions, and the master's connected-players list. Their
// procedures run on the window thread and only note what was chosen; the
// game thread's set-up step carries it out, so no network state is touched
// while the game thread pumps.
#include "netsetupdlg.h"

#include "fatal.h"
#include "netconn.h"
#include "netenum.h"
#include "netlog.h"
#include "netmenu.h"
#include "netplayer.h"
#include "netsetup.h"
#include "win32_kernel.h"
#include "win32_user.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
// Guards s_eRequest and s_szRequestText together, so the game thread cannot take one request with
// the text of another. It is the hand-over point between the two threads: the dialog procedures
// post under it and NetSetup_RunDialogRequest takes under it.
std::mutex s_oRequestMutex;
// A single slot, not a queue: a post made before the last one was taken replaces it. None means
// nothing is waiting.
eNetSetupRequest s_eRequest = eNetSetupRequest::None;
char s_szRequestText[k_iNetNameSize + 1];
// Holds the radio choice until OK is carried out, so a cancelled dialog leaves the record's eKind
// as it was. The window thread sets it before fn_vPost takes the lock, and the game thread reads
// it after taking the request under the same lock.
eNetSetupKind s_eChosenKind = eNetSetupKind::None;
// Whichever of the settings, IPX or TCP dialogs is open, or null. The game thread tests it before
// sending the refresh message, so it must be cleared whenever the window goes away.
HWND s_hDialog = nullptr;
HWND s_hPlayersDialog = nullptr;
// NetGame_Now() at the last enumeration start. The IPX step measures both the read and the restart
// from it.
uint32_t s_ulListRestart = 0;
// True once the current enumeration's results were read. It limits the list to one refresh per
// enumeration, and a restart from the IPX step clears it.
bool s_bListRead = false;
bool s_bTemplatesRegistered = false;

// A bounded, terminated copy (the published session name takes 20 bytes).
void fn_vCopyName(char* szOut, size_t ulSize, const char* szIn)
{
    // ulSize must be at least 1, since 0 - 1 would wrap to a huge limit. With a 20-byte target and
    // a 25-character name, 19 characters are copied and the terminator lands at index 19. The
    // source needs no terminator within those first 19 bytes.
    const size_t ulLength = strnlen(szIn, ulSize - 1);
    std::memcpy(szOut, szIn, ulLength);
    szOut[ulLength] = 0;
}

// Kind and text are stored under one lock. Null text becomes an empty string, and text longer than
// the buffer is cut.
void fn_vPost(eNetSetupRequest e, const char* szText)
{
    std::lock_guard lock(s_oRequestMutex);
    s_eRequest = e;
    std::snprintf(s_szRequestText, sizeof s_szRequestText, "%s", szText ? szText : "");
}

void fn_vRegisterTemplates()
{
    // Templates stay registered for the whole program run: NetSetup_ClearDialogs leaves this flag
    // set, so a new game run does not register them again.
    if (s_bTemplatesRegistered)
        return;
    s_bTemplatesRegistered = true;
    using C = w32::eDialogControl;
    // WS_VISIBLE is needed because fn_hOpen makes no ShowWindow call after creating the dialog.
    const DWORD ulBase = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // The control ids must match those used in NetSetup_SettingsDlgProc. They are local to each
    // template: 1433 is the "Link" radio button here but the session name field in the two session
    // dialogs. WS_GROUP on the first radio button starts the group that the other four belong to.
    w32::fn_vRegisterDialogTemplate(
        nullptr, {k_iNetDlgSettings,
                  "Multi player settings",
                  166,
                  130,
                  {{1425, C::GroupBox, "Player", 7, 7, 86, 33},
                   {1426, C::Edit, "", 36, 18, 50, 14},
                   {1374, C::Static, "Name", 13, 21, 22, 8},
                   {1431, C::GroupBox, "Connection", 7, 49, 86, 69},
                   {1420, C::RadioButton, "LAN (IPX)", 13, 63, 47, 10, WS_GROUP},
                   {1421, C::RadioButton, "TCP", 13, 73, 30, 10},
                   {1432, C::RadioButton, "Modem", 13, 83, 39, 10, WS_DISABLED},
                   {1433, C::RadioButton, "Link", 13, 93, 29, 10, WS_DISABLED},
                   {1424, C::RadioButton, "Lodestar", 13, 103, 61, 10},
                   {IDOK, C::PushButton, "OK", 104, 13, 50, 14},
                   {IDCANCEL, C::PushButton, "Cancel", 104, 30, 50, 14}},
                  ulBase});
    // List 1430 exists in this template and not in the TCP one, which is why fn_lSessionDialog
    // checks bTcp before touching it. Buttons 1434 and 1435 and name field 1433 keep the same ids
    // in both, so one procedure can serve the two.
    w32::fn_vRegisterDialogTemplate(nullptr, {k_iNetDlgIpx,
                                              "IPX Session",
                                              211,
                                              126,
                                              {{1435, C::DefPushButton, "Create", 27, 92, 50, 14},
                                               {1434, C::PushButton, "Join", 131, 92, 50, 14},
                                               {1430, C::ListBox, "", 119, 32, 72, 55},
                                               {1433, C::Edit, "", 18, 42, 70, 14},
                                               {1376, C::Static, "Session name", 26, 21, 50, 8},
                                               {1377, C::Static, "Available sessions", 121, 21, 70, 8},
                                               {-1, C::GroupBox, "", 100, 16, 8, 91},
                                               {-1, C::GroupBox, "", 7, 7, 197, 112}},
                                              ulBase});
    w32::fn_vRegisterDialogTemplate(nullptr, {k_iNetDlgTcp,
                                              "TCP Session",
                                              211,
                                              154,
                                              {{1435, C::DefPushButton, "Create", 29, 124, 50, 14},
                                               {1434, C::PushButton, "Join", 132, 124, 50, 14},
                                               {1433, C::Edit, "", 17, 81, 70, 14},
                                               {1376, C::Static, "Session name", 17, 70, 50, 8},
                                               {1436, C::Edit, "", 119, 81, 70, 14},
                                               {1377, C::Static, "Master IP address", 119, 70, 70, 8},
                                               {1438, C::Edit, "", 71, 18, 70, 14},
                                               {1378, C::Static, "Your IP address", 12, 21, 55, 8},
                                               {-1, C::GroupBox, "", 7, 7, 197, 35},
                                               {-1, C::GroupBox, "", 7, 56, 197, 50},
                                               {-1, C::GroupBox, "", 7, 112, 197, 35}},
                                              ulBase});
    // The "Start" button carries IDOK, so the players procedure handles a start request as IDOK.
    w32::fn_vRegisterDialogTemplate(nullptr, {k_iNetDlgPlayers,
                                              "Connected players...",
                                              186,
                                              95,
                                              {{IDOK, C::DefPushButton, "Start", 129, 7, 50, 14},
                                               {1418, C::ListBox, "", 7, 7, 102, 81},
                                               {IDCANCEL, C::DefPushButton, "Cancel", 129, 26, 50, 14}},
                                              ulBase});
}

// Opens a modeless dialog: the call returns while the dialog is still up, and the user's answer
// arrives later through fn_vPost or one of the global flags. The null instance matches the one the
// templates are registered under.
HWND fn_hOpen(int iTemplate, DLGPROC pfnProc)
{
    fn_vRegisterTemplates();
    return CreateDialogParamA(nullptr, MAKEINTRESOURCEA(iTemplate), g_hMainWindow, pfnProc, 0);
}

// The stored handle is cleared before the window is destroyed, so messages handled during
// destruction no longer find it. Both handles are compared because the dialog procedures share
// this routine.
void fn_vClose(HWND hDlg)
{
    if (hDlg == s_hDialog)
        s_hDialog = nullptr;
    if (hDlg == s_hPlayersDialog)
        s_hPlayersDialog = nullptr;
    DestroyWindow(hDlg);
}

// Sets a flag instead of posting a request. The dialog steps on the game thread poll it, then
// leave the session and quit there.
void fn_vCancel(HWND hDlg)
{
    g_bNetSetupCancel = true;
    fn_vClose(hDlg);
}

// The old enumeration is freed before a new one starts, and the time stamp is taken last so that
// ages count from the new start.
void fn_vRestartEnumeration(uint32_t ulInterval)
{
    NetLib_vFreeSessionEnumeration();
    NetLib_eStartSessionEnumeration(16, ulInterval, 255);
    s_ulListRestart = NetGame_Now();
}

// True for a master on IPX, UDP, serial or modem. A null record, a joiner and the online service
// give false, so they get no players dialog.
bool fn_bMasterKinds(const tdstNetGameSetup* p)
{
    return p && p->ucPlayerType == 2 &&
           (p->eKind == eNetSetupKind::Ipx || p->eKind == eNetSetupKind::Udp || p->eKind == eNetSetupKind::Serial ||
            p->eKind == eNetSetupKind::Modem);
}

// Hosting from a session dialog: the session is created at once, as in
// the master's start.
void fn_vCreateSession(tdstNetGameSetup* p, const char* szName)
{
    std::snprintf(p->szSessionName, sizeof p->szSessionName, "%.32s", szName);
    // The session data field is smaller than the record's text, so the published name may be
    // shorter than the one kept in the record.
    fn_vCopyName(g_stNetSessionData.szName, sizeof g_stNetSessionData.szName, p->szSessionName);
    p->ucPlayerType = 2;
    // The player limit, publishing and sync mark depend on hosting having succeeded, while the
    // master step is installed either way.
    if (NetGame_HostOrJoin(true, 0)) {
        // Set before publishing so that the published data already carries the limit.
        g_stNetSessionData.ucMaxPlayers = 8;
        NetGame_PublishSessionData();
        // The master marks its own id as synchronised, since the race waits for every player to be
        // so.
        NetGame_MarkSynced(g_stNetGameTransport.pfnGetMyId());
        if (p->eKind == eNetSetupKind::Udp) {
            char szAddress[32] = {};
            NetConn_GetLocalAddress(szAddress, sizeof szAddress);
            NetLib_vLogPrintf(18, "...in MasterConn, master ip = %s.", szAddress);
        }
    }
    p->pfnStep = NetSetup_StepMaster;
}

void fn_vJoinSession(tdstNetGameSetup* p, const char* szName)
{
    // A null name keeps the names already in the record and the session data; the TCP dialog joins
    // this way. No connection is made here: the joiner step takes over once pfnStep is set.
    if (szName) {
        std::snprintf(p->szSessionName, sizeof p->szSessionName, "%.32s", szName);
        fn_vCopyName(g_stNetSessionData.szName, sizeof g_stNetSessionData.szName, p->szSessionName);
    }
    p->ucPlayerType = 1;
    p->pfnStep = NetSetup_StepJoiner;
}

void fn_vEndProgram()
{
    NetSetup_Quit();
}
} // namespace

// ---- window thread --------------------------------------------------------------

INT_PTR CALLBACK NetSetup_SettingsDlgProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM)
{
    // Looked up afresh for each message and may be null, in which case the dialog opens with an
    // empty name.
    tdstNetGameSetup* p = NetSetup_Get();
    switch (ulMessage) {
    case WM_INITDIALOG: {
        SetDlgItemTextA(hDlg, 1426, p ? p->szPlayerName : "");
        // Starts from the record's kind, so pressing OK without clicking a radio button keeps that
        // kind.
        s_eChosenKind = p ? p->eKind : eNetSetupKind::None;
        int iButton = 1420;
        switch (s_eChosenKind) {
        case eNetSetupKind::Udp: iButton = 1421; break;
        case eNetSetupKind::OnlineService: iButton = 1424; break;
        case eNetSetupKind::Serial: iButton = 1433; break;
        case eNetSetupKind::Modem: iButton = 1432; break;
        default: break;
        }
        // The range 1420 to 1433 spans the five radio ids, so checking one clears the others.
        CheckRadioButton(hDlg, 1420, 1433, iButton);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1420: s_eChosenKind = eNetSetupKind::Ipx; return TRUE;
        case 1421: s_eChosenKind = eNetSetupKind::Udp; return TRUE;
        case 1424: s_eChosenKind = eNetSetupKind::OnlineService; return TRUE;
        case 1432: s_eChosenKind = eNetSetupKind::Modem; return TRUE;
        case 1433: s_eChosenKind = eNetSetupKind::Serial; return TRUE;
        case IDOK: {
            char szName[k_iNetNameSize + 1] = {};
            GetDlgItemTextA(hDlg, 1426, szName, sizeof szName);
            // The text is copied into the request slot before the window closes, so the game
            // thread needs nothing from the destroyed dialog.
            fn_vPost(eNetSetupRequest::SettingsOk, szName);
            fn_vClose(hDlg);
            return TRUE;
        }
        case IDCANCEL: fn_vCancel(hDlg); return TRUE;
        }
        break;
    case WM_CLOSE: fn_vCancel(hDlg); return TRUE;
    }
    return FALSE;
}

void NetSetup_FillSessionList(HWND hDlg)
{
    // The selection is remembered by name, because a session's index can change when the list is
    // rebuilt.
    char szSelected[64] = {};
    const LRESULT lSel = SendDlgItemMessageA(hDlg, 1430, LB_GETCURSEL, 0, 0);
    // LB_GETTEXT takes no buffer size. Entries are at most k_iNetSessionNameSize characters, so
    // that constant has to stay below 64.
    if (lSel != LB_ERR)
        SendDlgItemMessageA(hDlg, 1430, LB_GETTEXT, WPARAM(lSel), reinterpret_cast<LPARAM>(szSelected));
    SendDlgItemMessageA(hDlg, 1430, LB_RESETCONTENT, 0, 0);
    // Bounded by the array size as well as the count, so a larger count cannot read past
    // g_a_stNetSessions.
    for (int i = 0; i < g_uwNetSessionCount && i < k_iNetMaxSessions; ++i) {
        const tdstNetFoundSession& f = g_a_stNetSessions[i];
        if (!f.bHasData)
            continue;
        // A received name may fill its whole field with no terminator; the extra zeroed byte
        // supplies one.
        char szName[k_iNetSessionNameSize + 1] = {};
        std::memcpy(szName, f.stData.szName, k_iNetSessionNameSize);
        SendDlgItemMessageA(hDlg, 1430, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szName));
        NetLib_vLogPrintf(18, "%s is connected", szName);
    }
    // Restores the earlier selection, searching from the top. If there was none or its session is
    // gone, the first entry is selected so that Join has a target.
    if (!szSelected[0] ||
        SendDlgItemMessageA(hDlg, 1430, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(szSelected)) == LB_ERR)
        SendDlgItemMessageA(hDlg, 1430, LB_SETCURSEL, 0, 0);
}

namespace {
// Shared body of the two session dialogs. With bTcp false it keeps a list of found sessions; with
// bTcp true it shows the local address and has no list.
INT_PTR fn_lSessionDialog(HWND hDlg, UINT ulMessage, WPARAM wParam, bool bTcp)
{
    tdstNetGameSetup* p = NetSetup_Get();
    switch (ulMessage) {
    case WM_INITDIALOG:
        SetDlgItemTextA(hDlg, 1433, p ? p->szSessionName : "");
        if (bTcp) {
            char szAddress[32] = {};
            NetConn_GetLocalAddress(szAddress, sizeof szAddress);
            SetDlgItemTextA(hDlg, 1438, szAddress);
        } else {
            NetSetup_FillSessionList(hDlg);
        }
        return TRUE;
    // Sent by NetSetup_StepIpxDialog once a new set of sessions has been read.
    case WM_USER:
        if (!bTcp)
            NetSetup_FillSessionList(hDlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1434: {
            char szName[64] = {};
            if (!bTcp) {
                // With nothing selected, Join falls back to the first entry.
                LRESULT lSel = SendDlgItemMessageA(hDlg, 1430, LB_GETCURSEL, 0, 0);
                if (lSel == LB_ERR)
                    lSel = 0;
                // The length excludes the terminator, so 63 characters still fit in the 64 bytes.
                // On an empty list both messages fail and szName stays empty.
                if (SendDlgItemMessageA(hDlg, 1430, LB_GETTEXTLEN, WPARAM(lSel), 0) < LRESULT(sizeof szName))
                    SendDlgItemMessageA(hDlg, 1430, LB_GETTEXT, WPARAM(lSel), reinterpret_cast<LPARAM>(szName));
            }
            fn_vPost(bTcp ? eNetSetupRequest::TcpJoin : eNetSetupRequest::IpxJoin, szName);
            fn_vClose(hDlg);
            return TRUE;
        }
        case 1435: {
            char szName[k_iNetNameSize + 1] = {};
            GetDlgItemTextA(hDlg, 1433, szName, sizeof szName);
            fn_vPost(eNetSetupRequest::Create, szName);
            fn_vClose(hDlg);
            return TRUE;
        }
        case IDCANCEL: fn_vCancel(hDlg); return TRUE;
        }
        break;
    case WM_CLOSE: fn_vCancel(hDlg); return TRUE;
    }
    return FALSE;
}
} // namespace

INT_PTR CALLBACK NetSetup_IpxDlgProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM)
{
    return fn_lSessionDialog(hDlg, ulMessage, wParam, false);
}

INT_PTR CALLBACK NetSetup_TcpDlgProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM)
{
    return fn_lSessionDialog(hDlg, ulMessage, wParam, true);
}

void NetSetup_FillPlayersList(HWND hDlg)
{
    SendDlgItemMessageA(hDlg, 1418, LB_RESETCONTENT, 0, 0);
    // Empty slots are skipped, and so are ids for which the transport gives no player information.
    for (uint16_t uwId : g_a_uwNetPlayerIds) {
        if (uwId == g_uwNetNoPlayer)
            continue;
        tdstNetGamePlayerInfo stInfo{};
        if (!g_stNetGameTransport.pfnGetPlayerInfo(uwId, &stInfo))
            continue;
        // Forces a terminator before the name is used as text, whatever the transport filled in.
        stInfo.szName[k_iNetNameSize - 1] = 0;
        SendDlgItemMessageA(hDlg, 1418, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(stInfo.szName));
        NetLib_vLogPrintf(18, "%s is connected", stInfo.szName);
    }
}

INT_PTR CALLBACK NetSetup_PlayersDlgProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM)
{
    switch (ulMessage) {
    case WM_INITDIALOG: SendDlgItemMessageA(hDlg, 1418, LB_RESETCONTENT, 0, 0); return TRUE;
    case WM_USER: NetSetup_FillPlayersList(hDlg); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            const tdstNetGameSetup* p = NetSetup_Get();
            // Start takes effect for a master with at least two players. With a count of 1 the
            // click does nothing and the dialog stays open.
            if (p && p->ucPlayerType == 2 && g_stNetGameTransport.pfnGetPlayerCount() >= 2) {
                g_bNetSetupStartPressed = true;
                fn_vClose(hDlg);
                // Hands keyboard focus back to the game window once the dialog is gone.
                if (g_hMainWindow)
                    SetFocus(g_hMainWindow);
            }
            return TRUE;
        }
        case IDCANCEL: fn_vCancel(hDlg); return TRUE;
        }
        break;
    case WM_CLOSE: fn_vCancel(hDlg); return TRUE;
    }
    return FALSE;
}

// A non-zero lDialogs skips the settings and goes straight to the players list. The result is null
// without a record, or when the players list does not apply to this set-up.
HWND NetSetup_ShowDialogs()
{
    const tdstNetGameSetup* p = NetSetup_Get();
    if (!p)
        return nullptr;
    if (p->lDialogs)
        return NetSetup_ShowPlayersDialog();
    // ShowCursor raises a display counter, so each call here needs a matching ShowCursor(FALSE)
    // before the cursor can hide again.
    ShowCursor(TRUE);
    s_hDialog = fn_hOpen(k_iNetDlgSettings, NetSetup_SettingsDlgProc);
    return s_hDialog;
}

HWND NetSetup_ShowPlayersDialog()
{
    if (!fn_bMasterKinds(NetSetup_Get()))
        return nullptr;
    s_hPlayersDialog = fn_hOpen(k_iNetDlgPlayers, NetSetup_PlayersDlgProc);
    return s_hPlayersDialog;
}

// ---- game thread ----------------------------------------------------------------

eNetSetupRequest NetSetup_PendingRequest()
{
    // Looks without taking: the request stays in the slot until NetSetup_RunDialogRequest clears
    // it.
    std::lock_guard lock(s_oRequestMutex);
    return s_eRequest;
}

void NetSetup_RunDialogRequest()
{
    eNetSetupRequest e;
    char szText[sizeof s_szRequestText];
    {
        // Copying and clearing under one lock makes each request run once. The lock ends with this
        // block, so a dialog procedure can post while the slower work below starts connections and
        // opens windows.
        std::lock_guard lock(s_oRequestMutex);
        e = s_eRequest;
        std::memcpy(szText, s_szRequestText, sizeof szText);
        s_eRequest = eNetSetupRequest::None;
    }
    tdstNetGameSetup* p = NetSetup_Get();
    // The slot has already been cleared here, so a request that arrives without a record is
    // dropped and not retried.
    if (e == eNetSetupRequest::None || !p)
        return;
    switch (e) {
    case eNetSetupRequest::SettingsOk:
        std::snprintf(p->szPlayerName, sizeof p->szPlayerName, "%s", szText);
        // The network player name is cut to k_iNetNameSize - 1 characters, while the record keeps
        // the full text.
        fn_vCopyName(g_szNetPlayerName, k_iNetNameSize, szText);
        p->eKind = s_eChosenKind;
        if (p->eKind == eNetSetupKind::Ipx || p->eKind == eNetSetupKind::Udp) {
            // The next dialog opens only if the connection started; any result other than 1 ends
            // the program with exit code -1.
            if (NetSetup_Start(p) != 1) {
                fn_vEndProgram();
                return;
            }
            const bool bIpx = p->eKind == eNetSetupKind::Ipx;
            p->pfnStep = bIpx ? NetSetup_StepIpxDialog : NetSetup_StepTcpDialog;
            // Enumeration is started for TCP as well as IPX, but afterwards only the IPX step
            // reads and restarts it.
            NetLib_vFreeSessionEnumeration();
            NetLib_eStartSessionEnumeration(16, 400, 255);
            s_ulListRestart = NetGame_Now();
            s_bListRead = false;
            s_hDialog = bIpx ? fn_hOpen(k_iNetDlgIpx, NetSetup_IpxDlgProc) : fn_hOpen(k_iNetDlgTcp, NetSetup_TcpDlgProc);
        } else if (p->eKind == eNetSetupKind::OnlineService) {
            if (NetSetup_StartKQ(p) != 1) {
                fn_vEndProgram();
                return;
            }
            p->pfnStep = NetSetup_StepKQ;
        } else if (p->eKind != eNetSetupKind::Serial && p->eKind != eNetSetupKind::Modem) {
            // Reached when no connection kind is set; it is treated like a press on Cancel.
            g_bNetSetupCancel = true;
        }
        break;
    case eNetSetupRequest::IpxJoin: fn_vJoinSession(p, szText); break;
    // The TCP dialog posts an empty text, so null is passed to keep that from overwriting the
    // session name.
    case eNetSetupRequest::TcpJoin: fn_vJoinSession(p, nullptr); break;
    case eNetSetupRequest::Create: fn_vCreateSession(p, szText); break;
    default: break;
    }
}

void NetSetup_StepIpxDialog()
{
    if (g_bNetSetupCancel) {
        // The session is left before the quit is requested.
        NetGame_LeaveSession();
        NetSetup_Quit();
        return;
    }
    const uint32_t ulNow = NetGame_Now();
    // Unsigned subtraction stays right when the clock wraps: a stamp of 0xFFFFFF00 and a time of
    // 0x100 give 512. With a stamp of 10000, the list is read from 11501 on and the enumeration
    // restarts from 13001 on.
    if (ulNow - s_ulListRestart > 3000) {
        fn_vRestartEnumeration(333);
        s_bListRead = false;
    }
    // The tests run left to right, so sessions are read only when due. A negative result leaves
    // s_bListRead false, and the read is tried again on the next step.
    if (!s_bListRead && ulNow - s_ulListRestart > 1500 && NetConn_ReadSessions() >= 0) {
        // SendMessageA returns after the dialog has handled the message, so the game thread does
        // not change the session table while the list is being filled. The handle is null once the
        // dialog has closed.
        if (s_hDialog)
            SendMessageA(s_hDialog, WM_USER, 0, 0);
        s_bListRead = true;
    }
}

// There is no session list to refresh, so this step only watches for a cancel.
void NetSetup_StepTcpDialog()
{
    if (g_bNetSetupCancel) {
        NetGame_LeaveSession();
        NetSetup_Quit();
    }
}

// Opens the IPX dialog directly, without the settings dialog. Returns 1 on success; on 0 no dialog
// opens and this routine leaves pfnStep alone, though eKind has already changed.
long NetSetup_StartIpxDialog(tdstNetGameSetup* p_stSetup)
{
    p_stSetup->eKind = eNetSetupKind::Ipx;
    if (NetSetup_Start(p_stSetup) != 1)
        return 0;
    fn_vRestartEnumeration(400);
    p_stSetup->pfnStep = NetSetup_StepIpxDialog;
    s_hDialog = fn_hOpen(k_iNetDlgIpx, NetSetup_IpxDlgProc);
    return 1;
}

// The TCP counterpart of NetSetup_StartIpxDialog, with the same results and the same order:
// connection, enumeration, step, then dialog.
long NetSetup_StartTcpDialog(tdstNetGameSetup* p_stSetup)
{
    p_stSetup->eKind = eNetSetupKind::Udp;
    if (NetSetup_Start(p_stSetup) != 1)
        return 0;
    fn_vRestartEnumeration(400);
    p_stSetup->pfnStep = NetSetup_StepTcpDialog;
    s_hDialog = fn_hOpen(k_iNetDlgTcp, NetSetup_TcpDlgProc);
    return 1;
}

// Opens no window here: the online service goes straight to its own step routine.
long NetSetup_StartKQDialog(tdstNetGameSetup* p_stSetup)
{
    p_stSetup->eKind = eNetSetupKind::OnlineService;
    if (NetSetup_StartKQ(p_stSetup) != 1)
        return 0;
    p_stSetup->pfnStep = NetSetup_StepKQ;
    return 1;
}

// Hosts without a session dialog, under the session name already in the record. The player type is
// set before the start so that NetSetup_Start already sees a master. A result of 1 means the
// connection started and hosting was attempted.
long NetSetup_StartMasterIpx(tdstNetGameSetup* p_stSetup)
{
    p_stSetup->eKind = eNetSetupKind::Ipx;
    p_stSetup->ucPlayerType = 2;
    if (NetSetup_Start(p_stSetup) != 1)
        return 0;
    fn_vCreateSession(p_stSetup, p_stSetup->szSessionName);
    return 1;
}

long NetSetup_StartMasterTcp(tdstNetGameSetup* p_stSetup)
{
    p_stSetup->eKind = eNetSetupKind::Udp;
    p_stSetup->ucPlayerType = 2;
    if (NetSetup_Start(p_stSetup) != 1)
        return 0;
    fn_vCreateSession(p_stSetup, p_stSetup->szSessionName);
    return 1;
}

void NetSetup_ClearDialogs()
{
    {
        // The lock covers only the request slot and is released before the windows are destroyed,
        // since a dialog procedure may be waiting for it in fn_vPost.
        std::lock_guard lock(s_oRequestMutex);
        s_eRequest = eNetSetupRequest::None;
        s_szRequestText[0] = 0;
    }
    s_eChosenKind = eNetSetupKind::None;
    if (s_hDialog)
        DestroyWindow(s_hDialog);
    if (s_hPlayersDialog)
        DestroyWindow(s_hPlayersDialog);
    // Cleared so that later steps send nothing to destroyed windows.
    s_hDialog = s_hPlayersDialog = nullptr;
    s_ulListRestart = 0;
    s_bListRead = false;
}
