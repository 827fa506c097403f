// snd/src/snderr.h — the sound library's numbered errors, its error boxes
// and the two "device busy" retry boxes; shared with the drivers.
#pragma once
#include <cstdint>

#include "sndtypes.h"

struct tdstSndError {
    uint16_t uwCode;       // 0xFFFF ends the table
    uint16_t uwReserved;
    const char* szText;
};

enum : uint16_t {
    E_uwSndMainMemory = 1,
    E_uwSndDeadLock = 2,
    E_uwSndReentrance = 3,
    E_uwSndNotInitialized = 4,
    E_uwSndMissingComponent = 5,
    E_uwSndFatalError4 = 6,
    E_uwSndDataMemory = 8,
    E_uwSndDataReAlloc = 9,
    E_uwSndCannotOpenFile = 10,
    E_uwSndReadFile = 11,
    E_uwSndIniMissing = 12,
    E_uwSndScriptLoad = 13,
    E_uwSndCannotResolve = 14,
    E_uwSndCannotLoadDll = 15,
    E_uwSndTooManyEvents = 18,
    E_uwSndInvalidEventType = 19,
    E_uwSndTooManyPlayVoices = 20,
    E_uwSndInvalidResourceType = 21,
    E_uwSndTooManySeqVoices = 22,
    E_uwSndTooManySwitchVoices = 24,
    E_uwSndTooManySplitsVoices = 25,
    E_uwSndInvalidStaticParams = 27,
    E_uwSndMultiThreading = 28,
    E_uwSndApiSystem = 29,
    E_uwSndCreateThread = 39,
    E_uwSndErrNumber = 69,
};

constexpr int32_t C_lSndDisplayAlways = 1;
constexpr int32_t C_lSndDisplayOnce = 2;
constexpr int32_t C_lSndDisplayAsk = 3;

extern uint8_t g_ucSndModuleId;
extern const char* g_a_szSndInformationModule[3];
extern const char* g_szSndModuleName;
extern tdstSndError g_a_stSndTabErr[66];

// The display flags last until the library's close: an error the user
// declined stays hidden for the rest of the run.
void SND_fn_vInitErrorSnd(tdstSndInitParams* p_stParams);
void SND_fn_vDesInitErrorSnd();
void SND_fn_vDisplayError(uint16_t uwCode, const char* szDetail);
void SND_fn_vDisplayErrorEx(uint16_t uwCode, const char* szDetail, int32_t lMode);
void _snd_assert(const char* szExpression, const char* szFile, int32_t lLine);
// 2 retry, 3 cancel.
int32_t snd_erreur_init(int32_t lIgnored);
int32_t SND_fn_iErreurInit(int32_t lIgnored);

// The text an error box shows for a code and a detail (at most 127 characters).
void SND_fn_vFormatErrorText(uint16_t uwCode, const char* szDetail, char* szText, uint32_t ulSize);

// Box styles and answers as the Win32 message box uses them.
constexpr uint32_t C_ulSndMbOk = 0x0;
constexpr uint32_t C_ulSndMbYesNoCancel = 0x3;
constexpr uint32_t C_ulSndMbRetryCancel = 0x5;
constexpr uint32_t C_ulSndMbTopMost = 0x40000;
constexpr int32_t C_lSndIdOk = 1;
constexpr int32_t C_lSndIdCancel = 2;
constexpr int32_t C_lSndIdRetry = 4;
constexpr int32_t C_lSndIdYes = 6;
constexpr int32_t C_lSndIdNo = 7;

// Every box of the library is the window layer's message box. Headless it is
// logged and answers OK, Yes for the "display next time" question and Cancel
// for the busy-driver boxes (go on without sound).
