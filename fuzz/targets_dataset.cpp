// fuzz/targets_dataset.cpp — the data set's files a player can swap: track
// information, competitors, pilots, trackside cameras, camera modes.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "camfiles.h"
#include "dataconst.h"
#include "datafile.h"
#include "datapath.h"
#include "drivers.h"
#include "folders.h"
#include "racefiles.h"
#include "records.h"

#include <string>

namespace {

constexpr long k_lKindCameras = 13;
constexpr long k_lKindCameraModes = 36;
constexpr long k_lPathKindScripts = 7;

// The track folder's file of a kind holds the bytes.
void fn_vWriteTrackFile(long lKind, const uint8_t* p_ucData, size_t ulSize)
{
    fn_vSetTrackFolders("fuzz");
    fn_vFuzzWriteDataFile(std::string(g_szTrackDataDir) + g_a_szDataFileNames[lKind], fn_ulDataKindKey(lKind), p_ucData,
                          ulSize);
}

// The scripts folder's file of a kind holds the bytes.
void fn_vWriteScriptFile(long lKind, const uint8_t* p_ucData, size_t ulSize)
{
    char szFolder[512];
    fn_vBuildDataFilePath("", szFolder, sizeof szFolder, k_lPathKindScripts);
    fn_vFuzzWriteDataFile(std::string(szFolder) + g_a_szDataFileNames[lKind], fn_ulDataKindKey(lKind), p_ucData,
                          ulSize);
}

} // namespace

int FuzzTrackInfo(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vWriteTrackFile(k_lKindTrackInfo, p_ucData, ulSize);
    tdstTrack st{};
    fn_bReadTrkInfoBin(&st);
    return 0;
}

int FuzzCompetitors(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vWriteTrackFile(k_lKindCompetitors, p_ucData, ulSize);
    // Another folder first, so the reader does not keep an earlier input's records.
    fn_vSetTrackFolders("other");
    fn_lReadCompBin();
    fn_vSetTrackFolders("fuzz");
    fn_lReadCompBin();
    fn_szGetCompetitorFirstText("coupe");
    fn_szGetCompetitorSecondText("coupe");
    return 0;
}

int FuzzPilots(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vWriteTrackFile(k_lKindPilots, p_ucData, ulSize);
    fn_vSetTrackFolders("other");
    fn_lReadPilotBin(k_lKindPilots);
    fn_vSetTrackFolders("fuzz");
    const int32_t lCount = fn_lReadPilotBin(k_lKindPilots);
    tdstPilot stPilot{};
    for (int32_t i = -1; i <= lCount && i < 64; ++i) fn_vGetPilotRecord(i, &stPilot);
    return 0;
}

int FuzzCameras(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vWriteTrackFile(k_lKindCameras, p_ucData, ulSize);
    fn_vSetDataDirectory(g_szTrackDataDir);
    fn_bReadCamBin(false);
    return 0;
}

int FuzzCameraModes(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vWriteScriptFile(k_lKindCameraModes, p_ucData, ulSize);
    fn_bReadModeCamBin();
    return 0;
}
