// snd/src/snderr.cpp — errors: the table, display modes, the busy table.
#include "snderr.h"

#include "snd_internal.h"

#include "sndthrd.h"
#include "win32.h"

#include <cstdio>
#include <cstring>

// Turns error codes into text and shows them in message boxes. A display call enters the
// error-display section, builds the text from the table and the caller's detail, marks the calling
// thread as busy, shows the box and clears the mark. SND_fn_vDisplayErrorEx adds a per-code
// memory, so an error can be shown once or until the user declines it. The owner window, these
// flags and the busy list are shared by all threads, and SND_fn_vClearErrorDisplayFlags resets
// them.
uint8_t g_ucSndModuleId = 0xFF;
const char* g_a_szSndInformationModule[3] = {"Moteur sonore VKX - Version M5.6.0",
                                             "Sound Module for KVX", "Feb 26 1999"};
const char* g_szSndModuleName = "Module Snd";

// The position is not the code: 7 and 16 have no entry, so code 8 sits at index 6. Lookups must
// search, and stop at the 0xFFFF entry, whose text is null. The last character of a text decides
// how a detail is joined to it.
tdstSndError g_a_stSndTabErr[66] = {
    {1, 0, "Cannot allocate main memory-block for sound engine"},
    {2, 0, "Possible DeadLock with Sound Engine"},
    {3, 0, "Detected Re-entrance in SoundLibrary"},
    {4, 0, "Sound Engine cannot be used before initialization"},
    {5, 0, "Sound Engine cannot be runned on this Machine. Missing component:"},
    {6, 0, " text of the error # E_uwSndFatalError4"},
    {8, 0, "Cannot allocate memory for sound data"},
    {9, 0, "Cannot (re)allocate memory for sound data"},
    {10, 0, "Cannot open file"},
    {11, 0, "Error reading file"},
    {12, 0, "INI file for Sound options cannot be found"},
    {13, 0, "error while loading from script "},
    {14, 0, "Cannot dynamically resolve function "},
    {15, 0, "Cannot load DLL "},
    {17, 0, " Missing Windows-Resource for Sound Library"},
    {18, 0, " Too many Events for SOUND3D "},
    {19, 0, " Invalid type of Sound Event "},
    {20, 0, " Too many Voices for SNDPLAY "},
    {21, 0, " Invalid type of Sound Resource "},
    {22, 0, " Too many Voices for SNDSEQ"},
    {23, 0, " Too many Voices for SNDXD "},
    {24, 0, " Too many Voices for SNDSwitch"},
    {25, 0, " Too many Voices for SNDSplits"},
    {26, 0, " Invalid dynamic parameters for resource "},
    {27, 0, " Invalid static parameters for resource "},
    {28, 0, "Multi-threading not allowed with SoundLibrary"},
    {29, 0, "API-System error"},
    {30, 0, "Cannot create Wave thread"},
    {31, 0, "CD : Loading resource error"},
    {32, 0, "CD : Status command error"},
    {33, 0, "CD : Set command error"},
    {34, 0, "CD : Play command error"},
    {35, 0, "CD : Stop command error"},
    {36, 0, "CD : Notify Failure"},
    {37, 0, "CD : Notify aborted"},
    {38, 0, "CD : Notify superseded"},
    {39, 0, "CD : Creating thread failed"},
    {40, 0, "CD : Close command error"},
    {41, 0, "CD : Fade error"},
    {42, 0, "CD : Seek command error"},
    {43, 0, "CD : Bad Cd error"},
    {44, 0, "CD : Register wnd class failed"},
    {45, 0, "MIDI : Loading resource error"},
    {46, 0, "MIDI : Unloading resource error"},
    {47, 0, "MIDI : Status command error"},
    {48, 0, "MIDI : Set command error"},
    {49, 0, "MIDI : Play command error"},
    {50, 0, "MIDI : Stop command error"},
    {51, 0, "MIDI : Notify Failure"},
    {52, 0, "MIDI : Notify aborted"},
    {53, 0, "MIDI : Notify superseded"},
    {54, 0, "MIDI : CreateThread failed"},
    {55, 0, "MIDI : Open command error"},
    {56, 0, "MIDI : Close command error"},
    {57, 0, "MIDI : Fade error"},
    {58, 0, "MIDI : Seek command error"},
    {59, 0, "MIDI : Bad MIDI error"},
    {60, 0, "MIDI : All tracks used"},
    {61, 0, "Mixer : No mixer available"},
    {62, 0, "Mixer : No mixer Id available"},
    {63, 0, "Mixer : Open command"},
    {64, 0, "Mixer : Getcaps command"},
    {65, 0, "Mixer : close command"},
    {66, 0, "Sound Event is in no sound bank"},
    {67, 0, "Bank containing sound event is not loaded"},
    {0xFFFF, 0, nullptr},
};

namespace {

// What is remembered per code: bDisplayed is set by any display through SND_fn_vDisplayErrorEx,
// bNeverAgain by answering No, and bDontAsk by answering Cancel.
struct tdstSndErrorFlags {
    bool bDisplayed;
    bool bNeverAgain;
    bool bDontAsk;
};

struct tdstSndBusy {
    uint32_t ulThread;
    uint16_t uwCode;
};

constexpr int C_iMaxBusy = 5;

HWND g_hSndOwnerWindow = nullptr;
// Indexed by the error code itself, unlike the text table, so element 0 goes unused.
tdstSndErrorFlags g_a_stErrorFlags[E_uwSndErrNumber];
// Only the first g_iBusyCount elements are in use, in no particular order.
tdstSndBusy g_a_stBusy[C_iMaxBusy];
int g_iBusyCount = 0;
// Every box in this file passes here, which gives them all the same owner window and keeps them on
// top. The result is the identifier of the chosen button.
int32_t fn_lBox(const char* szText, const char* szCaption, uint32_t ulStyle)
{
    // The window layer answers with the default button when nobody is there,
    // which gives the headless answers: OK, Yes, and Cancel for Retry/Cancel.
    return MessageBoxA(g_hSndOwnerWindow, szText, szCaption, ulStyle | C_ulSndMbTopMost);
}

// Called inside the error-display section.
void fn_vEnterBusy(uint16_t uwCode)
{
    uint32_t ulMe = SND_fn_ulCurrentThreadId();
    for (int i = 0; i < g_iBusyCount; ++i) {
        // The thread is already showing an error, so this one was raised before that box was
        // closed. An extra box says so and no second mark is made; the caller still shows the new
        // error.
        if (g_a_stBusy[i].ulThread == ulMe) {
            char szText[64];
            std::snprintf(szText, sizeof szText, "Channel %d is still busy !!", i);
            fn_lBox(szText, "Sound Error anomaly", C_ulSndMbOk);
            return;
        }
    }
    // A full list costs only the mark: the error itself is still shown, and fn_vLeaveBusy then
    // finds nothing to remove.
    if (g_iBusyCount == C_iMaxBusy) {
        fn_lBox("Too many channel busy !!", "Sound Error anomaly", C_ulSndMbOk);
        return;
    }
    g_a_stBusy[g_iBusyCount++] = {ulMe, uwCode};
}

void fn_vLeaveBusy()
{
    uint32_t ulMe = SND_fn_ulCurrentThreadId();
    for (int i = 0; i < g_iBusyCount; ++i) {
        if (g_a_stBusy[i].ulThread == ulMe) {
            // The last element fills the gap, so the used part stays contiguous. With three marks,
            // removing index 0 moves index 2 there and leaves two.
            g_a_stBusy[i] = g_a_stBusy[--g_iBusyCount];
            return;
        }
    }
}

void fn_vShowError(uint16_t uwCode, const char* szDetail)
{
    char szText[128];
    SND_fn_vFormatErrorText(uwCode, szDetail, szText, sizeof szText);
    // The mark has to be in place while the box is open, as that is when another error can arrive.
    fn_vEnterBusy(uwCode);
    fn_lBox(szText, "Sound Error", C_ulSndMbOk);
    fn_vLeaveBusy();
}

} // namespace

void SND_fn_vFormatErrorText(uint16_t uwCode, const char* szDetail, char* szText, uint32_t ulSize)
{
    // With no room at all not even the terminator can be written, so szText is left untouched.
    if (ulSize == 0) return;
    const char* szTable = nullptr;
    for (const tdstSndError& stError : g_a_stSndTabErr) {
        if (stError.uwCode == 0xFFFF) break;
        if (stError.uwCode == uwCode) {
            szTable = stError.szText;
            break;
        }
    }
    uint32_t ulRoom = ulSize < 128 ? ulSize : 128; // the box text stays within 127 characters
    if (szTable) std::snprintf(szText, ulRoom, "%s", szTable);
    else std::snprintf(szText, ulRoom, "Unknown error #%d", uwCode);
    if (szDetail) {
        // Most table texts end in a letter: the detail run straight on would
        // read as one word ("Cannot open fileFile ...").
        size_t ulLength = std::strlen(szText);
        const char cLast = ulLength ? szText[ulLength - 1] : ' ';
        // The separator depends on both sides. Code 10 with "a.bnk" gives "Cannot open file:
        // a.bnk"; code 5 already ends in a colon and gets a single space; code 15 ends in a space
        // and gets nothing. A detail that is empty, or starts with a space or line break, is also
        // added as it is.
        const char* szSeparator = "";
        if (*szDetail && *szDetail != ' ' && *szDetail != '\n' && cLast != ' ' && cLast != '\n')
            szSeparator = cLast == ':' ? " " : ": ";
        // ulLength is below ulRoom after the first write, so there is room for at least the
        // terminator; a detail that is too long is cut.
        std::snprintf(szText + ulLength, ulRoom - ulLength, "%s%s", szSeparator, szDetail);
    }
}

void SND_fn_vInitErrorSnd(tdstSndInitParams* p_stParams)
{
    // Without parameters the boxes have no owner window.
    g_hSndOwnerWindow = p_stParams ? p_stParams->hMainWindow : nullptr;
}

// Leaves the owner window and the flags as they are; SND_fn_vClearErrorDisplayFlags is what resets
// them.
void SND_fn_vDesInitErrorSnd() {}

// Shows the error each time and neither reads nor sets the per-code flags, so it does not use up
// the single display of the "once" mode.
void SND_fn_vDisplayError(uint16_t uwCode, const char* szDetail)
{
    SND_fn_vEnterCriticalSectionForErrorDisplay();
    fn_vShowError(uwCode, szDetail);
    SND_fn_vQuitCriticalSectionForErrorDisplay();
}

void SND_fn_vDisplayErrorEx(uint16_t uwCode, const char* szDetail, int32_t lMode)
{
    // Code 0 and codes past the flag array are refused before the section is entered, as the code
    // is used as an index below.
    if (uwCode == 0) {
        _snd_assert("uwErrNum>0", "snderr", __LINE__);
        return;
    }
    if (uwCode >= E_uwSndErrNumber) { // the flags cover codes 1-68
        _snd_assert("uwErrNum<E_uwSndErrNumber", "snderr", __LINE__);
        return;
    }
    SND_fn_vEnterCriticalSectionForErrorDisplay();
    tdstSndErrorFlags& stFlags = g_a_stErrorFlags[uwCode];
    // An unknown mode matches none of the three cases and shows nothing.
    bool bShow = lMode == C_lSndDisplayAlways || (lMode == C_lSndDisplayOnce && !stFlags.bDisplayed) ||
                 (lMode == C_lSndDisplayAsk && !stFlags.bNeverAgain);
    if (bShow) {
        fn_vShowError(uwCode, szDetail);
        // Set in every mode, so an error shown with C_lSndDisplayAlways is not shown again by a
        // later C_lSndDisplayOnce.
        stFlags.bDisplayed = true;
    }
    // Asked after the error box, in the ask mode only. Yes changes nothing, so both boxes come
    // again next time. No suppresses the error in this mode. Cancel suppresses just the question,
    // and the error keeps appearing.
    if (lMode == C_lSndDisplayAsk && !stFlags.bNeverAgain && !stFlags.bDontAsk) {
        int32_t lAnswer = fn_lBox("Do you want this error to be displayed next time ?\n"
                                  "Cancel=don't ask this question any more",
                                  "This error may occur many time from now !", C_ulSndMbYesNoCancel);
        if (lAnswer == C_lSndIdNo) stFlags.bNeverAgain = true;
        else if (lAnswer == C_lSndIdCancel) stFlags.bDontAsk = true;
    }
    SND_fn_vQuitCriticalSectionForErrorDisplay();
}

void _snd_assert(const char* szExpression, const char* szFile, int32_t lLine)
{
    // No debugger to break into here: the box alone reports it.
    char szCaption[256];
    std::snprintf(szCaption, sizeof szCaption, "Sound-Assertion failed in %s (Line n° %d)",
                  szFile ? szFile : "", lLine);
    // Does not enter the error-display section itself, and a null expression gives an empty box.
    fn_lBox(szExpression ? szExpression : "", szCaption, C_ulSndMbOk);
}

namespace {

// The busy-device boxes: 2 to retry, 3 to go on without.
int32_t fn_lRetryBox(const char* szText, const char* szCaption)
{
    SND_fn_vEnterCriticalSectionForErrorDisplay();
    int32_t lAnswer = fn_lBox(szText, szCaption, C_ulSndMbRetryCancel);
    SND_fn_vQuitCriticalSectionForErrorDisplay();
    // Anything but Retry, a failed box included, means going on without the device.
    return lAnswer == C_lSndIdRetry ? 2 : 3;
}

} // namespace

// The argument is ignored here and in the CD version below; the two differ only in their texts.
int32_t snd_erreur_init(int32_t)
{
    return fn_lRetryBox("To continue with sound, close the application that is using the sound "
                        "driver, and select Retry.\nTo continue without sound, select Cancel.",
                        "Sound-Driver is busy");
}

int32_t SND_fn_iErreurInit(int32_t)
{
    return fn_lRetryBox("Insert a CD or\nClose the application using your CD and try again ...\n"
                        "else you'll not be able to hear any music",
                        "CD-Driver Problem");
}

void SND_fn_vClearErrorDisplayFlags()
{
    // Takes no lock, so it must not run while another thread is showing an error. Once it has run,
    // every error counts as never shown and the user's answers are forgotten.
    g_hSndOwnerWindow = nullptr;
    for (tdstSndErrorFlags& stFlags : g_a_stErrorFlags) stFlags = {};
    // Resetting the count is enough: elements past it are never read, and are overwritten when
    // next used.
    g_iBusyCount = 0;
}
