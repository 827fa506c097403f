// race/loaders/camfiles.cpp — Cam.Bin and modecam.bin.
#include "camfiles.h"
#include "loaders_internal.h"

#include "camera.h"
#include "dataconst.h"
#include "datapath.h"
#include "fatal.h"
#include "tvcamera.h"

#include <vector>

namespace {

// Reads a track's trackside cameras and camera sets, and the camera mode table, from data files
// into global tables. The readers share the one open file and its position, so the order of the
// reads is the file's layout. Cameras have to come before the lists, because a list's camera
// numbers are checked against the cameras already loaded. A failed camera read clears the tables
// again, and the modes are gathered aside and put in place only when complete, so a damaged file
// leaves no half-filled table.
constexpr long k_lKindCameras = 13;
constexpr long k_lKindCamerasReversed = 14;
constexpr long k_lKindCameraModes = 36;
constexpr long k_lPathKindScripts = 7;
constexpr size_t k_ulCameraBytes = 60;
constexpr size_t k_ulModeBytes = 28;

tdstVector3D fn_stGetVector(const uint8_t* p_uc, size_t ulOffset)
{
    return {fn_lGetS32(p_uc, ulOffset), fn_lGetS32(p_uc, ulOffset + 4), fn_lGetS32(p_uc, ulOffset + 8)};
}

// A count of 0 is accepted and gives no camera, while a negative one is refused. Three angles
// follow each 60-byte record and wait in a_stAngles until every camera is stored.
bool fn_bReadCameras()
{
    int32_t lCount = 0;
    if (!fn_bReadFieldS32(lCount) || lCount < 0) return false;
    std::vector<tdstVector3D> a_stAngles;
    for (int32_t i = 0; i < lCount; ++i) {
        uint8_t a_uc[k_ulCameraBytes];
        int32_t a_lAngle[3];
        if (!fn_bReadDataFile(a_uc, long(sizeof a_uc)) || !fn_bReadFieldS32(a_lAngle[0]) ||
            !fn_bReadFieldS32(a_lAngle[1]) || !fn_bReadFieldS32(a_lAngle[2]))
            return false;
        tdstTVCamera st;
        st.stPosition = fn_stGetVector(a_uc, 0);
        st.stRight = fn_stGetVector(a_uc, 12);
        st.stUp = fn_stGetVector(a_uc, 24);
        st.stView = fn_stGetVector(a_uc, 36);
        st.lReferenceDistance = fn_lGetS32(a_uc, 48);
        st.lFieldOfView = fn_lGetS32(a_uc, 52);
        st.lValue = fn_lGetS32(a_uc, 56);
        g_a_stTVCameras.push_back(st);
        a_stAngles.push_back({a_lAngle[0], a_lAngle[1], a_lAngle[2]});
    }
    // Index i names the camera just read only because the table was empty when reading began;
    // fn_bReadCamBin resets it first.
    for (int32_t i = 0; i < lCount; ++i)
        fn_vSetTVCameraOrientation(a_stAngles[size_t(i)].x, a_stAngles[size_t(i)].y, a_stAngles[size_t(i)].z, i);
    return true;
}

// One list; false when the file ends or a count is impossible (the file is
// then refused). A list naming no set, or a camera the track lacks, is
// read through and dropped.
bool fn_bReadCameraList()
{
    int32_t lSet = 0, lLimit = 0;
    int16_t wCount = 0;
    if (!fn_bReadFieldS32(lSet) || !fn_bReadFieldS16(wCount)) return false;
    // This check must come before the reads below, since wCount also bounds the writes into the
    // fixed rows of a_a_w.
    if (wCount < 0 || wCount > k_lTVCameraSetSize) {
        fn_p_vDebugTrace("camera list longer than a camera set");
        return false;
    }
    // The file holds five whole columns one after another, not one record per camera, so they are
    // gathered here before the list is judged.
    int16_t a_a_w[5][k_lTVCameraSetSize];
    for (auto& a_w : a_a_w)
        for (int16_t i = 0; i < wCount; ++i)
            if (!fn_bReadFieldS16(a_w[i])) return false;
    if (!fn_bReadFieldS32(lLimit)) return false;
    if (lLimit < 0 || lLimit > k_lTVCameraSetSize) {
        fn_p_vDebugTrace("camera list limit beyond a camera set");
        return false;
    }
    bool bKeep = lSet >= 0 && lSet < k_lTVCameraSetCount;
    // Camera number -1 is allowed. With 3 cameras loaded, -1 to 2 pass and a 3 drops the whole
    // list.
    for (int16_t i = 0; bKeep && i < wCount; ++i)
        if (a_a_w[0][i] < -1 || a_a_w[0][i] >= int32_t(g_a_stTVCameras.size())) bKeep = false;
    if (!bKeep) fn_p_vDebugTrace("camera list for a set or camera the track lacks: dropped");

    // A null set means the rest of the list is still read but not stored, which leaves the file at
    // the start of the next list.
    tdstTVCameraSet* p_stSet = bKeep ? &g_a_stTVCameraSets[lSet] : nullptr;
    if (p_stSet) {
        p_stSet->wCount = wCount;
        int16_t* a_p_w[5] = {p_stSet->a_wCamera, p_stSet->a_wClass, p_stSet->a_wType, p_stSet->a_wForward,
                             p_stSet->a_wBackward};
        for (int a = 0; a < 5; ++a)
            for (int16_t i = 0; i < wCount; ++i) a_p_w[a][i] = a_a_w[a][i];
    }
    for (;;) {
        int32_t lIndex = 0, lFirst = 0, lSecond = 0;
        uint8_t ucByte = 0;
        if (!fn_bReadFieldS32(lIndex) || !fn_bReadFieldS32(lFirst) || !fn_bReadFieldS32(lSecond) ||
            !fn_bReadFieldU8(ucByte))
            return false;
        // A negative index ends the list. The ending record carries its other three fields too, so
        // all four are read before this test.
        if (lIndex < 0) return true;
        // Indices from lLimit up are skipped without failing the file. The two values kept are
        // narrowed to 16 bits.
        if (p_stSet && lIndex < lLimit) {
            p_stSet->a_wFirst[lIndex] = int16_t(lFirst);
            p_stSet->a_wSecond[lIndex] = int16_t(lSecond);
            p_stSet->a_ucByte[lIndex] = ucByte;
        }
    }
}

bool fn_bReadCameraFile()
{
    if (!fn_bReadCameras()) return false;
    int32_t lLists = 0;
    if (!fn_bReadFieldS32(lLists) || lLists < 0) return false;
    for (int32_t i = 0; i < lLists; ++i)
        if (!fn_bReadCameraList()) return false;
    return true;
}

// Unlike the cameras, a count of 0 is a failure here, so the caller falls back to the default
// modes.
bool fn_bReadModes()
{
    int32_t lCount = 0;
    if (!fn_bReadFieldS32(lCount) || lCount <= 0) return false;
    std::vector<tdstCameraMode> a_stModes;
    for (int32_t i = 0; i < lCount; ++i) {
        uint8_t a_uc[k_ulModeBytes];
        if (!fn_bReadDataFile(a_uc, long(sizeof a_uc))) return false;
        tdstCameraMode st;
        st.lDistance = fn_lGetS32(a_uc, 0);
        st.lHeight = fn_lGetS32(a_uc, 4);
        st.lThird = fn_lGetS32(a_uc, 8);
        st.lClass = fn_lGetS32(a_uc, 12);
        st.lType = fn_lGetS32(a_uc, 16);
        st.lFieldOfView = fn_lGetS32(a_uc, 20);
        st.lSpeedZoom = fn_lGetS32(a_uc, 24);
        a_stModes.push_back(st);
    }
    g_a_stCameraModes = std::move(a_stModes);
    return true;
}

} // namespace

bool fn_bReadCamBin(bool bReversed)
{
    fn_vResetTVCameraSets();
    const long lKind = bReversed ? k_lKindCamerasReversed : k_lKindCameras;
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return false;
    const bool bRead = fn_bReadCameraFile();
    fn_vCloseDataFile();
    if (!bRead) {
        fn_bRefuseDataFile("trackside cameras cut short or out of range", "the race has no trackside camera");
        // Cameras and sets stored before the damaged place are thrown away as well.
        fn_vResetTVCameraSets();
    }
    return bRead;
}

bool fn_bReadModeCamBin()
{
    char szFolder[512];
    fn_vBuildDataFilePath("", szFolder, sizeof szFolder, k_lPathKindScripts);
    fn_vSetDataDirectory(szFolder);
    bool bRead = false;
    if (fn_bOpenDataFile(k_lKindCameraModes, fn_ulDataKindKey(k_lKindCameraModes))) {
        bRead = fn_bReadModes();
        fn_vCloseDataFile();
    }
    if (!bRead) {
        fn_vSetDefaultCameraModes();
        return false;
    }
    // An index of 3 becomes 2, 1 becomes 0, and 0 or less becomes -1. Each successful call lowers
    // it again.
    g_lCameraModeIndex = g_lCameraModeIndex <= 0 ? -1 : g_lCameraModeIndex - 1;
    return true;
}
