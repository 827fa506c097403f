// snd/src/snddll.cpp — driver choice and loading.
#include "snddll.h"

#include "snddrv.h"
#include "snderr.h"
#include "sndfile.h"
#include "sndmath.h"

#include "win32.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Picks the sound-driver libraries named in the options file, loads them and hands one module per
// driver kind to its binder in snddrv. SND_fn_vInitDrivers runs the whole start-up: it builds the
// file names, reads the on/off switches, loads helper libraries whose test functions decide
// between candidates, then chooses, binds and releases the helpers. The option reads go through
// g_szOptionsFile, so that name has to be built before a switch or section is read. A kind left
// without a library is still bound, with a null module. SND_fn_vFreeDriverLibraries undoes it so
// that a later start-up begins afresh.
constexpr int C_iValueSize = 255;

char g_szDriverDirectory[256];
char g_szOptionsFile[256];
bool g_bMpegOn, g_bCdOn, g_bWavOn, g_bAdpcmOn, g_bRecordOn, g_bSupervisaterOn;
HMODULE g_hWav, g_hCd, g_hMpeg, g_hAdpcm, g_hRecord, g_hDbg;

// A missing key or section yields "None", so callers treat that word as "not set", even when it is
// written in the file. szValue needs room for at least C_iValueSize characters.
void fn_vReadOption(const char* szSection, const char* szKey, char* szValue)
{
    GetPrivateProfileStringA(szSection, szKey, "None", szValue, C_iValueSize, g_szOptionsFile);
}

// The comparison is exact, so "on" is neither "ON" nor "OFF". Asked for "ON" it counts as off;
// asked for "OFF" it counts as on, which is why the message depends on szWanted.
bool fn_bOptionIs(const char* szKey, const char* szWanted)
{
    char szValue[C_iValueSize + 1];
    fn_vReadOption("Options", szKey, szValue);
    const bool bIs = std::strcmp(szValue, szWanted) == 0;
    // A switch that is neither counts as not the one asked for: named once.
    if (!bIs && std::strcmp(szValue, "None") != 0 && std::strcmp(szValue, "ON") != 0 && std::strcmp(szValue, "OFF") != 0)
        w32::fn_vSayIniValueOnce(g_szOptionsFile, "Options", szKey, szValue,
                                 std::string("is neither ON nor OFF; the sound takes it as ") +
                                     (std::strcmp(szWanted, "ON") == 0 ? "OFF" : "ON"));
    return bIs;
}

// Loads a configured library; error 15 with the path when it fails.
HMODULE fn_hLoadDriver(const char* szName)
{
    char szPath[512];
    // A refused name is reported as it was written, since no path was built for it.
    if (!SND_fn_bBuildDriverFileName(szName, szPath, sizeof szPath)) {
        SND_fn_vDisplayError(E_uwSndCannotLoadDll, szName);
        return nullptr;
    }
    HMODULE hModule = LoadLibraryA(szPath);
    if (!hModule) SND_fn_vDisplayError(E_uwSndCannotLoadDll, szPath);
    return hModule;
}

// Distances are held as 16.16 fixed point: "2.5" becomes 2.5 * 65536 = 163840. An absent or
// unreadable value gives C_rSndKeepRollOff instead of a distance.
SndReal fn_rReadDistance(const char* szKey)
{
    char szValue[C_iValueSize + 1];
    fn_vReadOption("Options", szKey, szValue);
    float fValue;
    if (std::strcmp(szValue, "None") == 0) return C_rSndKeepRollOff;
    // NaN passes both range tests below, as every comparison with it is false, and converting it
    // to an integer would be undefined; it is turned away here.
    if (std::sscanf(szValue, "%f", &fValue) != 1 || std::isnan(fValue)) {
        w32::fn_vSayIniValueOnce(g_szOptionsFile, "Options", szKey, szValue,
                                 "cannot be read; the sound keeps its default distance");
        return C_rSndKeepRollOff;
    }
    double dFixed = std::trunc(static_cast<double>(fValue) * 65536.0);
    // Values too large for 32 bits are clamped before the cast: "40000" would give 2621440000 and
    // becomes INT32_MAX.
    if (dFixed >= 2147483647.0) return INT32_MAX;
    if (dFixed <= -2147483648.0) return INT32_MIN;
    return static_cast<SndReal>(dFixed);
}

// What the options chose, forgotten: read anew by every start-up.
void fn_vForgetChoice()
{
    g_szDriverDirectory[0] = g_szOptionsFile[0] = 0;
    g_bMpegOn = g_bCdOn = g_bWavOn = g_bAdpcmOn = g_bRecordOn = g_bSupervisaterOn = false;
}

} // namespace

bool SND_fn_bBuildDriverFileName(const char* szName, char* szPath, uint32_t ulSize)
{
    // The name comes from an editable file: it may only name a library in
    // the driver directory, never a path leading elsewhere.
    if (!szName || !*szName || std::strpbrk(szName, "\\/:") || std::strcmp(szName, ".") == 0 ||
        std::strcmp(szName, "..") == 0)
        return false;
    // snprintf returns the length it wanted to write, so a result of ulSize or more means the path
    // was cut, and a cut path is refused.
    int iLength = std::snprintf(szPath, ulSize, "%s\\%s%c%c%c.dll", g_szDriverDirectory, szName, 'b', 'v', 'r');
    return iLength > 0 && static_cast<uint32_t>(iLength) < ulSize;
}

// Three ways to a name, in order: the "Unconditionnal" key, the first test function that answers
// non-zero, then the "Default" key. The probes must stay loaded during this call, because the test
// functions live in them.
HMODULE SND_fn_hChooseDriver(const char* szSection, const HMODULE* a_hProbes, int iProbeCount)
{
    char szName[C_iValueSize + 1];
    fn_vReadOption(szSection, "Unconditionnal", szName);
    // An unconditional name is final: if its library fails to load the result is null, and neither
    // the tests nor the default are tried.
    if (std::strcmp(szName, "None") != 0) return fn_hLoadDriver(szName);
    // Key numbers are hexadecimal: Test9 is followed by Testa, and Testf by Test10. The first
    // missing number ends the list, so a gap hides the tests after it.
    for (unsigned uIndex = 0;; ++uIndex) {
        char szKey[32];
        std::snprintf(szKey, sizeof szKey, "Test%x", uIndex);
        char szTest[C_iValueSize + 1];
        fn_vReadOption(szSection, szKey, szTest);
        if (std::strcmp(szTest, "None") == 0) {
            fn_vReadOption(szSection, "Default", szName);
            break;
        }
        FARPROC pfnTest = nullptr;
        // The first probe that exports the name wins, so the order of the array matters; empty
        // slots are passed over.
        for (int i = 0; i < iProbeCount && !pfnTest; ++i)
            if (a_hProbes[i]) pfnTest = GetProcAddress(a_hProbes[i], szTest);
        if (!pfnTest) {
            // An unresolved test is reported and skipped, leaving the later ones their chance.
            SND_fn_vDisplayError(E_uwSndCannotResolve, szTest);
            continue;
        }
        // A test function takes no arguments and returns an SndBool. When Test2 answers non-zero,
        // File2 names the library.
        if (reinterpret_cast<SndBool (*)()>(pfnTest)() != 0) {
            std::snprintf(szKey, sizeof szKey, "File%x", uIndex);
            fn_vReadOption(szSection, szKey, szName);
            break;
        }
    }
    // Reached with "None" when the default is missing, or when a test succeeded but its File key
    // is absent. Both mean no driver, without an error box.
    if (std::strcmp(szName, "None") == 0) return nullptr;
    return fn_hLoadDriver(szName);
}

void SND_fn_vReadRollOffDistances(tdstSndRollOff* p_stPair)
{
    p_stPair->rNear = fn_rReadDistance("SXD_DIST_SATUR");
    p_stPair->rMax = fn_rReadDistance("SXD_DIST_BACK");
}

void SND_fn_vInitDrivers(tdstSndInitParams* p_stParams)
{
    fn_vForgetChoice(); // options left out must not keep an earlier run's choice
    std::snprintf(g_szDriverDirectory, sizeof g_szDriverDirectory, "%s", SND_fn_szGetSoftDirectory());
    std::string szOptions = std::string(g_szDriverDirectory) + "\\SND_KVX.INI";
    std::snprintf(g_szOptionsFile, sizeof g_szOptionsFile, "%s", szOptions.c_str());
    // Only reported: the start-up goes on after this box, as it does after the missing-file one
    // below.
    if (!SND_fn_bTestSnd_Win32()) SND_fn_vDisplayError(E_uwSndNotInitialized, "Windows needed");

    char szSections[C_iValueSize + 1];
    // With null for section and key the call returns the section names, each ended by a null
    // character. strcmp therefore sees just the first name, which is enough to tell an empty or
    // absent file.
    GetPrivateProfileStringA(nullptr, nullptr, "None", szSections, C_iValueSize, g_szOptionsFile);
    if (szSections[0] == 0 || std::strcmp(szSections, "None") == 0) {
        char szDetail[320];
        std::snprintf(szDetail, sizeof szDetail, "The INI file doesn't exist (%s)", g_szOptionsFile);
        SND_fn_vDisplayError(E_uwSndIniMissing, szDetail);
    }

    // Only an exact "OFF" silences everything; a missing master switch leaves the decision to the
    // single switches, which need an explicit "ON".
    if (fn_bOptionIs("Sound_ON_OFF", "OFF")) {
        g_bMpegOn = g_bCdOn = g_bWavOn = g_bAdpcmOn = g_bRecordOn = g_bSupervisaterOn = false;
    } else {
        g_bMpegOn = fn_bOptionIs("MPEG_ON_OFF", "ON");
        g_bCdOn = fn_bOptionIs("CD_ON_OFF", "ON");
        g_bWavOn = fn_bOptionIs("WAV_ON_OFF", "ON");
        g_bAdpcmOn = fn_bOptionIs("ADPCM_ON_OFF", "ON");
        g_bRecordOn = fn_bOptionIs("RECORD_ON_OFF", "ON");
        // A set-up cut before its wave switch plays nothing: said.
        char szWav[C_iValueSize + 1];
        fn_vReadOption("Options", "WAV_ON_OFF", szWav);
        if (std::strcmp(szWav, "None") == 0)
            w32::fn_vSayFileOnce(g_szOptionsFile, "has no [Options] WAV_ON_OFF line; the game plays without sound");
    }

    HMODULE a_hProbes[C_iSndMaxProbes] = {};
    int iProbeCount = 0;
    // Slot 0 is the host program's own module, so tests can also be found there. It was not loaded
    // here, which is why the release loop starts at 1.
    a_hProbes[iProbeCount++] = p_stParams ? reinterpret_cast<HMODULE>(p_stParams->hProgramInstance) : nullptr;
    for (unsigned uIndex = 0; iProbeCount < C_iSndMaxProbes; ++uIndex) {
        char szKey[32], szName[C_iValueSize + 1];
        std::snprintf(szKey, sizeof szKey, "File%x", uIndex);
        fn_vReadOption("DLL_Test", szKey, szName);
        if (std::strcmp(szName, "None") == 0) break;
        // A library that fails to load still takes its slot, as null, and the following File
        // numbers are tried. With slot 0 taken, at most nine are loaded.
        a_hProbes[iProbeCount++] = fn_hLoadDriver(szName);
    }

    g_hWav = g_bWavOn ? SND_fn_hChooseDriver("DLL_Sxd", a_hProbes, iProbeCount) : nullptr;
    if (g_bWavOn && !g_hWav)
        w32::fn_vSayFileOnce(g_szOptionsFile, "names no sound driver that loads; the game plays without sound");
    g_hCd = g_bCdOn ? SND_fn_hChooseDriver("DLL_Cd", a_hProbes, iProbeCount) : nullptr;
    g_hMpeg = g_bMpegOn ? SND_fn_hChooseDriver("DLL_MPEG", a_hProbes, iProbeCount) : nullptr;
    g_hAdpcm = g_bAdpcmOn ? SND_fn_hChooseDriver("DLL_Adpcm", a_hProbes, iProbeCount) : nullptr;
    g_hRecord = g_bRecordOn ? SND_fn_hChooseDriver("DLL_Record", a_hProbes, iProbeCount) : nullptr;

    SND_fn_vBindDriverSxd(g_hWav);
    SND_fn_vBindDriverMidiCD(g_hCd);
    SND_fn_vBindDriverMPEG(g_hMpeg);
    SND_fn_vBindDriverADPCM(g_hAdpcm);
    SND_fn_vBindDriverRecord(g_hRecord);

    // The probes can go once the choice is made. If one of them was also chosen as a driver it
    // stays loaded, since Windows counts the loads of each library.
    for (int i = 1; i < iProbeCount; ++i)
        if (a_hProbes[i]) FreeLibrary(a_hProbes[i]);

    tdstSndRollOff stRollOff;
    SND_fn_vReadRollOffDistances(&stRollOff);
    SND_fn_vSetDefaultRollOff(&stRollOff);

    g_hDbg = nullptr;
    if (fn_bOptionIs("SUPERVISATER_ON_OFF", "ON")) {
        g_bSupervisaterOn = true;
        char szPath[300];
        // This library has a fixed name without the usual suffix, and a failed load shows no
        // error.
        std::snprintf(szPath, sizeof szPath, "%s\\Sonprobe.DLL", g_szDriverDirectory);
        g_hDbg = LoadLibraryA(szPath);
    }
    // Bound even when the switch is off, so that its entries get their default stubs rather than
    // staying empty.
    SND_fn_vBindDriverSupervisater(g_hDbg);
    if (g_bSupervisaterOn) SND_fn_vSetSupervisaterActive();
}

void SND_fn_vFreeDriverLibraries()
{
    for (HMODULE* p_hModule : {&g_hWav, &g_hCd, &g_hMpeg, &g_hDbg, &g_hAdpcm, &g_hRecord}) {
        if (*p_hModule) FreeLibrary(*p_hModule);
        *p_hModule = nullptr; // a second close must not free them again
    }
    SND_fn_vUnbindDriverEntries();
    fn_vForgetChoice();
}

// Reads the file again instead of using g_bSupervisaterOn, so an edit made since start-up shows
// here although the bound library has not changed.
SndBool SND_fn_bIsSupervisaterOn() { return fn_bOptionIs("SUPERVISATER_ON_OFF", "ON"); }

HMODULE SND_fn_vGetHModuleWav() { return g_hWav; }
HMODULE SND_fn_vGetHModuleCd() { return g_hCd; }
HMODULE SND_fn_vGetHModuleMpeg() { return g_hMpeg; }
HMODULE SND_fn_vGetHModuleAdpcm() { return g_hAdpcm; }
HMODULE SND_fn_vGetHModuleRecord() { return g_hRecord; }
HMODULE SND_fn_vGetHModuleDbg() { return g_hDbg; }

SndBool SND_fn_bGetOptions(const char* szSection, const char* szKey, char* szBuffer, int32_t lSize)
{
    if (!szBuffer || lSize <= 0) return 0;
    GetPrivateProfileStringA(szSection, szKey, "None", szBuffer, static_cast<DWORD>(lSize), g_szOptionsFile);
    // The buffer is filled in either case: for an unset key it holds "None", cut to lSize if need
    // be.
    return std::strcmp(szBuffer, "None") != 0;
}

SndBool SND_fn_vSetOptions(const char* szSection, const char* szKey, const char* szText)
{
    // Writes to the file only. The driver switches are read in SND_fn_vInitDrivers, so a change to
    // them takes effect at the next start-up.
    return WritePrivateProfileStringA(szSection, szKey, szText, g_szOptionsFile) ? 1 : 0;
}

SndBool SND_fn_bCanSetOptions() { return 1; }
