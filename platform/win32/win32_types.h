// platform/win32/win32_types.h — the Win32 base types and constants every
// area of the layer shares. Integer widths are the Win32 ones (LONG and
// DWORD are 32 bits); handles and message parameters are pointer-sized.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

// Supplies the fixed-width integers, handles, packing macros, small records and error codes that
// the window layer's declarations are built from. Message parameters are pointer-sized, so they
// can carry either an address or two 16-bit halves, which the MAKE macros pack and the LO/HI
// macros take apart. Failure details travel separately from return values, through GetLastError
// and SetLastError.
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef uint8_t UCHAR;
// wchar_t is 4 bytes on the usual Linux ABIs, not 2 as on Windows, so size buffers with
// sizeof(WCHAR) and do not treat them as UTF-16.
typedef wchar_t WCHAR;
typedef float FLOAT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef WORD ATOM;

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BYTE* LPBYTE;
typedef BOOL* LPBOOL;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef WORD* LPWORD;
typedef int* LPINT;

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
// Opaque handle kinds, distinct types as on Windows.
#define DM_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
// Each kind points to its own struct, so passing an HDC where an HWND is expected fails to
// compile. All of them still convert implicitly to HANDLE, but coming back needs a cast.
DM_DECLARE_HANDLE(HWND);
DM_DECLARE_HANDLE(HINSTANCE);
DM_DECLARE_HANDLE(HKEY);
DM_DECLARE_HANDLE(HMENU);
DM_DECLARE_HANDLE(HICON);
DM_DECLARE_HANDLE(HCURSOR);
DM_DECLARE_HANDLE(HBRUSH);
DM_DECLARE_HANDLE(HDC);
DM_DECLARE_HANDLE(HGDIOBJ);
DM_DECLARE_HANDLE(HACCEL);
DM_DECLARE_HANDLE(HFONT);
DM_DECLARE_HANDLE(HBITMAP);
DM_DECLARE_HANDLE(HPALETTE);
DM_DECLARE_HANDLE(HMONITOR);
typedef HINSTANCE HMODULE;
typedef HKEY* PHKEY;

// Cast to the entry's real type before calling; a void(void) pointer casts
// without -Wcast-function-type noise.
typedef void (WINAPI* FARPROC)(void);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// All bits set, not null, so a plain null test does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// The high half is widened to DWORD before the shift, keeping bit 31 out of signed arithmetic.
// MAKELONG(1, 0x8000) has the bits 0x80000001, a negative LONG.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// The result is unsigned: a packed -5 comes back as 65531 until it is cast to SHORT.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))

// QuadPart overlays both halves, low half first as on little-endian machines: 0x100000002 reads as
// HighPart 1 and LowPart 2.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

// By Win32 convention right and bottom are exclusive, so width is right - left: 10 to 110 spans
// 100 pixels.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

// System error codes the game tests.
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
// A wait result rather than a last-error value, and distinct from ERROR_TIMEOUT (1460).
#define WAIT_TIMEOUT 258L
#define ERROR_IO_PENDING 997L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_TIMEOUT 1460L

// Read it straight after the failing call, as later calls may overwrite the code.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);

#pragma GCC visibility pop
