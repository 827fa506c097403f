// platform/win32/comm.cpp — serial ports over host terminals.
#include "win32_comm.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "handles.h"

namespace {
// Presents a host terminal, or a descriptor handed in by other code, as a Win32 serial port behind
// a kernel-object handle. fn_hOpenComm finds the device through the environment and passes it to
// fn_hCommFromDescriptor, which builds the object and owns the descriptor from then on. The API
// functions look the object up again on each call through fn_pComm. Line settings go to the
// terminal and are also kept in the object, so later queries answer from that copy and not from
// the terminal.
struct tdstCommObject : w32::tdstKernelObject {
    int iFd = -1;
    DCB stDcb{};
    COMMTIMEOUTS stTimeouts{};
    DWORD dwSubType = PST_RS232;
    DWORD dwNegotiatedRate = 0;
    void fn_vOnClose() override
    {
        // Clearing the descriptor makes a second close do nothing and keeps a reused descriptor
        // number from being closed by mistake.
        if (iFd >= 0) ::close(iFd);
        iFd = -1;
    }
};

// Sets ERROR_INVALID_HANDLE when the handle is not a comm object, so callers need only return
// FALSE on null.
std::shared_ptr<tdstCommObject> fn_pComm(HANDLE h)
{
    auto p = w32::fn_pFindObjectAs<tdstCommObject>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// B0 doubles as the mark for a rate that is not in the table. To termios it means hang up, so
// SetCommState must reject it before setting speeds.
speed_t fn_stSpeed(DWORD dwRate)
{
    switch (dwRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

void fn_vDefaultDcb(DCB& d)
{
    d = DCB{};
    d.DCBlength = sizeof(DCB);
    d.BaudRate = 9600;
    d.fBinary = 1;
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
}
}  // namespace

namespace w32 {
// Takes COM1 to COM9 in either letter case; "COM10" fails on its length of five.
bool fn_bIsCommName(LPCSTR s)
{
    return s && std::strlen(s) == 4 && toupper(s[0]) == 'C' && toupper(s[1]) == 'O' && toupper(s[2]) == 'M' &&
           s[3] >= '1' && s[3] <= '9';
}

HANDLE fn_hOpenComm(LPCSTR szName)
{
    if (!fn_bIsCommName(szName)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The digit picks the environment variable that names the device: COM3 reads DASHMOOR_COM3. An
    // unset or empty variable ends as file not found.
    std::string szKey = "DASHMOOR_COM";
    szKey += szName[3];
    const char* szDevice = std::getenv(szKey.c_str());
    // The device must be a terminal: a port name never opens an ordinary file.
    int fd = szDevice && *szDevice ? ::open(szDevice, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd >= 0 && !isatty(fd)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return fn_hCommFromDescriptor(fd, PST_RS232, 0);
}

HANDLE fn_hCommFromDescriptor(int iFd, DWORD dwProviderSubType, DWORD dwNegotiatedRate)
{
    auto p = std::make_shared<tdstCommObject>();
    p->iFd = iFd;
    p->dwSubType = dwProviderSubType;
    p->dwNegotiatedRate = dwNegotiatedRate;
    fn_vDefaultDcb(p->stDcb);
    // A descriptor from elsewhere may still block, so the flag is added here too, keeping its
    // other status flags.
    int f = fcntl(iFd, F_GETFL);
    if (f >= 0) fcntl(iFd, F_SETFL, f | O_NONBLOCK);
    return fn_hInsertObject(p);
}

// Gives -1 for a handle of another kind and, unlike fn_pComm, leaves the last error alone.
int fn_iCommDescriptor(HANDLE h)
{
    auto p = w32::fn_pFindObjectAs<tdstCommObject>(h);
    return p ? p->iFd : -1;
}
} // namespace w32

BOOL WINAPI GetCommState(HANDLE hFile, LPDCB lpDCB)
{
    auto p = fn_pComm(hFile);
    if (!p || !lpDCB) return FALSE;
    *lpDCB = p->stDcb;
    return TRUE;
}

// Raw 8-bit line at the asked rate; flow control and modem lines are
// remembered only (a pseudo-terminal has none).
BOOL WINAPI SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    auto p = fn_pComm(hFile);
    if (!p || !lpDCB) return FALSE;
    speed_t s = fn_stSpeed(lpDCB->BaudRate);
    if (s == B0 || lpDCB->ByteSize < 5 || lpDCB->ByteSize > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    termios t{};
    if (tcgetattr(p->iFd, &t) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(p->iFd, TCSANOW, &t) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Stored only once the terminal has taken the settings, so a failed call leaves GetCommState
    // reporting the earlier ones.
    p->stDcb = *lpDCB;
    return TRUE;
}

BOOL WINAPI SetupComm(HANDLE hFile, DWORD, DWORD) { return fn_pComm(hFile) ? TRUE : FALSE; }

BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    auto p = fn_pComm(hFile);
    if (!p || !lpCommTimeouts) return FALSE;
    p->stTimeouts = *lpCommTimeouts;
    return TRUE;
}

BOOL WINAPI PurgeComm(HANDLE hFile, DWORD dwFlags)
{
    auto p = fn_pComm(hFile);
    if (!p) return FALSE;
    // Abort and clear flags act alike, each discarding what the terminal has queued in that
    // direction. With neither direction asked, nothing is flushed and the call still succeeds.
    bool bIn = dwFlags & (PURGE_RXCLEAR | PURGE_RXABORT), bOut = dwFlags & (PURGE_TXCLEAR | PURGE_TXABORT);
    if (bIn || bOut) tcflush(p->iFd, bIn && bOut ? TCIOFLUSH : bIn ? TCIFLUSH : TCOFLUSH);
    return TRUE;
}

BOOL WINAPI GetCommProperties(HANDLE hFile, LPCOMMPROP lpCommProp)
{
    auto p = fn_pComm(hFile);
    if (!p || !lpCommProp) return FALSE;
    std::memset(lpCommProp, 0, sizeof *lpCommProp);
    lpCommProp->wPacketLength = sizeof(COMMPROP);
    lpCommProp->wPacketVersion = 2;
    lpCommProp->dwServiceMask = 1;  // serial
    lpCommProp->dwMaxTxQueue = 4096;
    lpCommProp->dwMaxRxQueue = 4096;
    lpCommProp->dwMaxBaud = 115200;
    lpCommProp->dwProvSubType = p->dwSubType;
    lpCommProp->dwCurrentTxQueue = 4096;
    lpCommProp->dwCurrentRxQueue = 4096;
    return TRUE;
}

BOOL WINAPI ClearCommBreak(HANDLE hFile) { return fn_pComm(hFile) ? TRUE : FALSE; }

// The configuration; a modem line adds its modem settings (44 bytes, the
// negotiated rate at offset 40) as provider data.
BOOL WINAPI GetCommConfig(HANDLE hCommDev, LPCOMMCONFIG lpCC, LPDWORD lpdwSize)
{
    auto p = fn_pComm(hCommDev);
    if (!p || !lpdwSize) return FALSE;
    const DWORD dwProvider = p->dwSubType == PST_MODEM ? 44 : 0;
    const DWORD dwNeeded = DWORD(offsetof(COMMCONFIG, wcProviderData)) + dwProvider;
    // A null or short buffer gets the needed size back, so a caller can ask first, allocate, and
    // call again.
    if (!lpCC || *lpdwSize < dwNeeded) {
        *lpdwSize = dwNeeded;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(lpCC, 0, dwNeeded);
    lpCC->dwSize = dwNeeded;
    lpCC->wVersion = 1;
    lpCC->dcb = p->stDcb;
    lpCC->dwProviderSubType = p->dwSubType;
    if (dwProvider) {
        lpCC->dwProviderOffset = DWORD(offsetof(COMMCONFIG, wcProviderData));
        lpCC->dwProviderSize = dwProvider;
        uint8_t* m = reinterpret_cast<uint8_t*>(lpCC) + lpCC->dwProviderOffset;
        // The block opens with its size, 44, written twice. The rate fills bytes 40 to 43, the
        // last of the 44, and the bytes between stay zero from the memset.
        std::memcpy(m, &dwProvider, 4);
        std::memcpy(m + 4, &dwProvider, 4);
        std::memcpy(m + 40, &p->dwNegotiatedRate, 4);
    }
    *lpdwSize = dwNeeded;
    return TRUE;
}
