// platform/win32/win32_tapi.h — what callers of "TAPI32.DLL" need. The
// built-in module is a line simulator: device 0 is a voice-only line,
// device 1 a data modem. A line's comm handle is one end of a pseudo-
// terminal; a call joins two processes' lines through a local socket named
// after the number in the exchange folder (DASHMOOR_MODEM_EXCHANGE), where
// a line with auto-answer listens under its own number (DASHMOOR_MODEM_NUMBER).
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_types.h"

#include <cstdint>

// These are plain 32-bit numbers, not pointers like HANDLE, and all three are the same type to the
// compiler. A call handle passed where a line handle is wanted therefore compiles without a word,
// so keep them apart by name.
typedef DWORD HLINEAPP;
typedef DWORD HLINE;
typedef DWORD HCALL;
// The last four parameters are DWORD_PTR so that a pointer survives the trip on a 64-bit host.
// dwInstance brings back the dwCallbackInstance given to lineOpen. What hDevice is depends on
// dwMessage: a call for LINE_CALLSTATE, a line for LINE_CLOSE.
typedef void (WINAPI* LINECALLBACK)(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                    DWORD_PTR dwParam2, DWORD_PTR dwParam3);

// These literals are too large for int and so are unsigned, while the line functions answer LONG.
// As a LONG, 0x80000048 is -2147483576: test a result with "< 0", or compare it for equality with
// a code, but never test the macro itself for being negative. In TAPI a positive result of an
// asynchronous call such as lineMakeCall is a request number, not an error.
#define LINEERR_OPERATIONFAILED 0x80000048
#define LINEERR_OPERATIONUNAVAIL 0x80000049
#define LINEERR_BADDEVICEID 0x80000002
#define LINEERR_INVALCALLHANDLE 0x80000018
#define LINEERR_INVALLINEHANDLE 0x8000002B
#define LINEERR_INVALPOINTER 0x80000035
#define LINEERR_STRUCTURETOOSMALL 0x8000004D
#define LINEERR_INVALAPPHANDLE 0x80000015
#define LINEERR_CALLUNAVAIL 0x80000007

// Message numbers for dwMessage, not bits: LINE_CLOSE (3) contains the bit of LINE_CALLSTATE (2),
// so compare them whole. LINE_REPLY closes an asynchronous request, with the request number in
// dwParam1 and zero or a LINEERR_ code in dwParam2.
#define LINE_CALLSTATE 2
#define LINE_CLOSE 3
#define LINE_LINEDEVSTATE 8
#define LINE_REPLY 12
#define LINE_CREATE 19

// The state arrives in dwParam1 of LINE_CALLSTATE. Each state has a bit of its own, so several can
// be tested with one mask, though a call is in one state at a time.
#define LINECALLSTATE_IDLE 0x00000001
#define LINECALLSTATE_OFFERING 0x00000002
#define LINECALLSTATE_ACCEPTED 0x00000004
#define LINECALLSTATE_DIALTONE 0x00000008
#define LINECALLSTATE_DIALING 0x00000010
#define LINECALLSTATE_RINGBACK 0x00000020
#define LINECALLSTATE_BUSY 0x00000040
#define LINECALLSTATE_CONNECTED 0x00000100
#define LINECALLSTATE_PROCEEDING 0x00000200
#define LINECALLSTATE_DISCONNECTED 0x00004000

// "None" is 1 and not 0, so a test for zero does not find it. Monitor and owner may be combined
// for lineOpen: 2 | 4 = 6.
#define LINECALLPRIVILEGE_NONE 0x00000001
#define LINECALLPRIVILEGE_MONITOR 0x00000002
#define LINECALLPRIVILEGE_OWNER 0x00000004
#define LINEBEARERMODE_VOICE 0x00000001
#define LINEMEDIAMODE_INTERACTIVEVOICE 0x00000004
#define LINEMEDIAMODE_DATAMODEM 0x00000010
#define LINEFEATURE_MAKECALL 0x00000008
// For dwSelect of lineGetID: it says that hLine picks the device, rather than the address or the
// call.
#define LINECALLSELECT_LINE 0x00000001
#define LINECALLPARAMFLAGS_IDLE 0x00000002
#define LINEADDRESSMODE_ADDRESSID 0x00000001
#define STRINGFORMAT_ASCII 0x00000001
#define STRINGFORMAT_BINARY 0x00000004
#define MDMVOL_MEDIUM 0x00000001
// One value out of a list, not a mask, although 3 looks like two bits; it belongs in
// dwSpeakerMode, as MDMVOL_MEDIUM does in dwSpeakerVolume.
#define MDMSPKR_CALLSETUP 0x00000003

// A header of six DWORDs (24 bytes) with its data behind it in the same buffer. The caller sets
// dwTotalSize to the whole buffer before the call; when dwNeededSize comes back larger, the data
// did not fit and the call is repeated with that much room. Ten bytes of data need at least 24 +
// 10 = 34.
typedef struct varstring_tag {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwStringFormat;
    DWORD dwStringSize;
    // Counted in bytes from the start of the structure, not from its end. Binary data such as a
    // handle is best copied out with memcpy, as the offset alone promises no alignment.
    DWORD dwStringOffset;
} VARSTRING, *LPVARSTRING;

// Durations in milliseconds. The structure is embedded three times in LINEDEVCAPS and once in
// LINECALLPARAMS, so one more field here would shift whatever follows it in both.
typedef struct linedialparams_tag {
    DWORD dwDialPause;
    DWORD dwDialSpeed;
    DWORD dwDigitDuration;
    DWORD dwWaitForDialtone;
} LINEDIALPARAMS;

// Sized like VARSTRING: the caller sets dwTotalSize, and dwNeededSize tells whether a larger
// buffer is wanted. The fixed part is 60 DWORDs, 240 bytes, so a 12-byte line name needs at least
// 252. Every Offset field counts from the start of the structure, and its Size partner gives the
// length in bytes.
typedef struct linedevcaps_tag {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwProviderInfoSize;
    DWORD dwProviderInfoOffset;
    DWORD dwSwitchInfoSize;
    DWORD dwSwitchInfoOffset;
    DWORD dwPermanentLineID;
    DWORD dwLineNameSize;
    DWORD dwLineNameOffset;
    DWORD dwStringFormat;
    DWORD dwAddressModes;
    DWORD dwNumAddresses;
    DWORD dwBearerModes;
    DWORD dwMaxRate;
    DWORD dwMediaModes;
    DWORD dwGenerateToneModes;
    DWORD dwGenerateToneMaxNumFreq;
    DWORD dwGenerateDigitModes;
    DWORD dwMonitorToneMaxNumFreq;
    DWORD dwMonitorToneMaxNumEntries;
    DWORD dwMonitorDigitModes;
    DWORD dwGatherDigitsMinTimeout;
    DWORD dwGatherDigitsMaxTimeout;
    DWORD dwMedCtlDigitMaxListSize;
    DWORD dwMedCtlMediaMaxListSize;
    DWORD dwMedCtlToneMaxListSize;
    DWORD dwMedCtlCallStateMaxListSize;
    DWORD dwDevCapFlags;
    DWORD dwMaxNumActiveCalls;
    DWORD dwAnswerMode;
    DWORD dwRingModes;
    DWORD dwLineStates;
    DWORD dwUUIAcceptSize;
    DWORD dwUUIAnswerSize;
    DWORD dwUUIMakeCallSize;
    DWORD dwUUIDropSize;
    DWORD dwUUISendUserUserInfoSize;
    DWORD dwUUICallInfoSize;
    LINEDIALPARAMS MinDialParams;
    LINEDIALPARAMS MaxDialParams;
    LINEDIALPARAMS DefaultDialParams;
    DWORD dwNumTerminals;
    DWORD dwTerminalCapsSize;
    DWORD dwTerminalCapsOffset;
    DWORD dwTerminalTextEntrySize;
    DWORD dwTerminalTextSize;
    DWORD dwTerminalTextOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    // A mask of what the line can do at present; LINEFEATURE_MAKECALL is the bit to test before
    // dialling.
    DWORD dwLineFeatures;
} LINEDEVCAPS, *LPLINEDEVCAPS;

// Filled in by the caller. Zero the whole structure first, so that the optional parts read as
// absent (size 0, offset 0), then set dwTotalSize to cover the fixed part and anything appended to
// it.
typedef struct linecallparams_tag {
    DWORD dwTotalSize;
    DWORD dwBearerMode;
    DWORD dwMinRate;
    DWORD dwMaxRate;
    DWORD dwMediaMode;
    DWORD dwCallParamFlags;
    // Decides how the originating address is named: with LINEADDRESSMODE_ADDRESSID it is the
    // number in dwAddressID, and the dwOrigAddress pair is not needed.
    DWORD dwAddressMode;
    DWORD dwAddressID;
    LINEDIALPARAMS DialParams;
    DWORD dwOrigAddressSize;
    DWORD dwOrigAddressOffset;
    DWORD dwDisplayableAddressSize;
    DWORD dwDisplayableAddressOffset;
    DWORD dwCalledPartySize;
    DWORD dwCalledPartyOffset;
    DWORD dwCommentSize;
    DWORD dwCommentOffset;
    DWORD dwUserUserInfoSize;
    DWORD dwUserUserInfoOffset;
    DWORD dwHighLevelCompSize;
    DWORD dwHighLevelCompOffset;
    DWORD dwLowLevelCompSize;
    DWORD dwLowLevelCompOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
} LINECALLPARAMS, *LPLINECALLPARAMS;
// 8 leading DWORDs, 4 in DialParams and 8 size and offset pairs make 28, and 28 * 4 = 112. The
// check catches a field added or lost, or a DWORD that is not 32 bits on the host.
static_assert(sizeof(LINECALLPARAMS) == 112);

// Here dwActualSize and dwRequiredSize play the parts of the total and needed sizes above.
typedef struct modemsettings_tag {
    DWORD dwActualSize;
    DWORD dwRequiredSize;
    // The offset comes before the size, the reverse of the line structures, so a positional
    // initialiser copied from those would swap the two.
    DWORD dwDevSpecificOffset;
    DWORD dwDevSpecificSize;
    DWORD dwCallSetupFailTimer;
    DWORD dwInactivityTimeout;
    DWORD dwSpeakerVolume;
    DWORD dwSpeakerMode;
    DWORD dwPreferredModemOptions;
    DWORD dwNegotiatedModemOptions;
    DWORD dwNegotiatedDCERate;
} MODEMSETTINGS, *LPMODEMSETTINGS;
// 11 DWORDs of 4 bytes. Swapped fields would pass this check, since it sees only the total.
static_assert(sizeof(MODEMSETTINGS) == 44);

// The 14 line functions, in the order the network library binds them.
#define DM_TAPI_FUNCTIONS(X)                                                                                          \
    X(lineAnswer, LONG, (HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize))                                         \
    X(lineClose, LONG, (HLINE hLine))                                                                                 \
    X(lineDeallocateCall, LONG, (HCALL hCall))                                                                        \
    X(lineDrop, LONG, (HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize))                                           \
    X(lineGetDevCaps, LONG, (HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,           \
                             LPLINEDEVCAPS lpLineDevCaps))                                                            \
    X(lineGetDevConfig, LONG, (DWORD dwDeviceID, LPVARSTRING lpDeviceConfig, LPCSTR lpszDeviceClass))               \
    X(lineGetID, LONG, (HLINE hLine, DWORD dwAddressID, HCALL hCall, DWORD dwSelect, LPVARSTRING lpDeviceID,        \
                        LPCSTR lpszDeviceClass))                                                                      \
    X(lineInitialize, LONG, (HLINEAPP * lphLineApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback,                 \
                             LPCSTR lpszAppName, LPDWORD lpdwNumDevs))                                                \
    X(lineMakeCall, LONG, (HLINE hLine, HCALL * lphCall, LPCSTR lpszDestAddress, DWORD dwCountryCode,               \
                           const LINECALLPARAMS* lpCallParams))                                                       \
    X(lineNegotiateAPIVersion, LONG, (HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPILowVersion,                   \
                                      DWORD dwAPIHighVersion, LPDWORD lpdwAPIVersion, void* lpExtensionID))          \
    X(lineOpen, LONG, (HLINEAPP hLineApp, DWORD dwDeviceID, HLINE * lphLine, DWORD dwAPIVersion, DWORD dwExtVersion, \
                       DWORD_PTR dwCallbackInstance, DWORD dwPrivileges, DWORD dwMediaModes,                          \
                       const LINECALLPARAMS* lpCallParams))                                                           \
    X(lineSetDevConfig, LONG, (DWORD dwDeviceID, LPCVOID lpDeviceConfig, DWORD dwSize, LPCSTR lpszDeviceClass))     \
    X(lineSetStatusMessages, LONG, (HLINE hLine, DWORD dwLineStates, DWORD dwAddressStates))                       \
    X(lineShutdown, LONG, (HLINEAPP hLineApp))

namespace w32 {
// TAPI reports on the thread that called lineInitialize: a hidden window of
// that thread gets a message whenever callbacks are pending, and its
// message loop runs them. This runs them at once (on that thread only);
// the answer is the number of callbacks run.
int fn_iTapiDispatchPending();
// Tests: the simulator's settings instead of the environment's.
void fn_vTapiConfigure(const char* szExchange, const char* szOwnNumber);
} // namespace w32

#pragma GCC visibility pop
