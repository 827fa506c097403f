// gamebase/menudll/menuengine.cpp — the engine start record.
#include "menuengine.h"
#include "menudll_internal.h"
#include "gamememory.h"
#include "menudll.h"
#include "win32_file.h"
#include "win32_kernel.h"

#include <string>

// Builds the menu engine's start record from the sources given by start-up and passes it to the
// engine. The sources must be set before fn_vInitMenuEngine, and the texts they point to must
// still exist then, as only the pointers are copied. The record in turn points into three strings
// of this file, so those must stay unchanged while the record is in use.
tdstMenuEngineSources g_stMenuEngineSources;

void fn_vSetMenuEngineSources(const tdstMenuEngineSources& stSources) { g_stMenuEngineSources = stSources; }
tdstMenuEngineInit g_stMenuEngineInit;

namespace {

// The record's paths; the master path is made anew at every start and
// given back at the close.
std::string s_szMasterFile;
std::string s_szMenuSoundFile;
std::string s_szMenuSoundResourceFile;

const char* fn_szOrEmpty(const char* szText)
{
    return szText ? szText : "";
}

// Searches by name, so a directory of that name counts as existing too.
bool fn_bFileExists(const std::string& szPath)
{
    WIN32_FIND_DATAA stFound;
    HANDLE hFind = FindFirstFileA(szPath.c_str(), &stFound);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    FindClose(hFind);
    return true;
}

// Takes the string by reference because the returned pointer refers to its buffer; a temporary
// would leave the record with a dangling path. A missing file gives null.
const char* fn_szIfExists(std::string& szPath)
{
    if (fn_bFileExists(szPath))
        return szPath.c_str();
    szPath.clear();
    return nullptr;
}

} // namespace

void fn_vBuildMenuEngineInit()
{
    const tdstMenuEngineSources& stSources = g_stMenuEngineSources;
    tdstMenuEngineInit& stInit = g_stMenuEngineInit;
    stInit = tdstMenuEngineInit{};
    stInit.ulValue0 = 1100000;
    stInit.ulValue1 = 100000;
    stInit.ulValue2 = 500000;
    stInit.ulValue3 = 614656;
    stInit.ulValue4 = 9200000;
    stInit.ulValue5 = 100000;
    stInit.ucMemoryChannel = Mmg_fn_ucGiveChannelId(GetCurrentThreadId(), 0);
    stInit.hWindow = stSources.hWindow;
    stInit.hInstance = stSources.hInstance;
    stInit.ulValue9 = 0;
    stInit.ulValue10 = 1;

    s_szMasterFile = std::string(fn_szOrEmpty(stSources.szInstallDir)) + "DATABIN\\MENUS\\master.mrc";
    // The disc path is taken without a test, so the record names a master file even when neither
    // folder has one.
    if (!fn_bFileExists(s_szMasterFile))
        s_szMasterFile = std::string(fn_szOrEmpty(stSources.szDiscDir)) + "Databin\\Menus\\master.mrc";
    stInit.szMasterFile = s_szMasterFile.c_str();
    stInit.szUnused = nullptr;

    char szLabel[16] = "";
    if (stSources.pfnGetDriverLabel)
        stSources.pfnGetDriverLabel(szLabel);
    // Cuts the label to 8 characters. A label "ABC" leads to "ABC\BELLKITABC.MRC" below the sound
    // folder.
    szLabel[8] = '\0';
    const std::string szDir = fn_szOrEmpty(stSources.szMenuSoundDir);
    s_szMenuSoundFile = szDir + szLabel + "\\BELLKIT" + szLabel + ".MRC";
    s_szMenuSoundResourceFile =
        szDir + szLabel + "\\" + fn_szOrEmpty(stSources.szLanguage) + "\\BELLRES" + szLabel + ".MRC";
    stInit.szMenuSoundFile = fn_szIfExists(s_szMenuSoundFile);
    stInit.szMenuSoundResourceFile = fn_szIfExists(s_szMenuSoundResourceFile);
}

void fn_vInitMenuEngine()
{
    fn_vBuildMenuEngineInit();
    Zelt_fn_bInitEngine(&g_stMenuEngineInit);
}

void fn_vCloseMenuEngine()
{
    // The engine is closed before its master path is released, and the pointer is nulled so that
    // the record does not keep a freed buffer.
    Zelt_fn_vCloseEngine();
    s_szMasterFile.clear();
    s_szMasterFile.shrink_to_fit();
    g_stMenuEngineInit.szMasterFile = nullptr;
}

void fn_vClearMenuEngineRecord()
{
    g_stMenuEngineSources = tdstMenuEngineSources{};
    g_stMenuEngineInit = tdstMenuEngineInit{};
    s_szMasterFile.clear();
    s_szMenuSoundFile.clear();
    s_szMenuSoundResourceFile.clear();
}
