// gamebase/loading/loading.cpp — loading picture and progress screen.
#include "loading.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byteio.h"
#include "datafile.h"
#include "dataconst.h"
#include "datapath.h"
#include "enginedll.h"
#include "fatal.h"
#include "gamememory.h"
#include "menudll.h"
#include "win32_file.h"

// Shows full-screen pictures during the waits and animates a track's progress screen. Loading
// fills one shared struct and a background picture from a data file; each progress call then turns
// a 0..65535 value into a cell and an animation step, paints the cells into that background and
// shows it whole. bLoaded gates the drawing: it is set only after a complete read and cleared
// before the pictures are freed. The pictures come from the general heap, so the allocation mode
// is switched around loading and freeing and then put back.
tdstProgressScreen g_stProgressScreen;
uint16_t* g_p_stProgressBackground = nullptr;

namespace {

const char* const k_szGameModule = "Q7r";

void fn_vShowPicture(const uint16_t* p_uwPicture)
{
    fn_xCall3DEngine(g_st3DEngineDll.AffichePageEcran, p_uwPicture, 0, 0, k_lPictureWidth, k_lPictureHeight, 1, 0, 0);
}

void fn_vForgetProgress()
{
    // The bitmap pointers are overwritten without being freed, so fn_vFreeProgressPictures has to
    // run first when they hold memory. The -1 values match no cell or step, which makes the first
    // progress call paint.
    tdstProgressScreen& s = g_stProgressScreen;
    s = tdstProgressScreen{};
    s.lLastCell = s.lLastStep = -1;
}

void fn_vGameFree(void* p_v)
{
    if (p_v == nullptr) return;
    fn_vGenFree(p_v, g_ucQ7rChannel);
    fn_bCheckGameMemoryError(GAME_MEMORY_ERROR_FREE);
}

void fn_vFreeProgressPictures()
{
    tdstProgressScreen& s = g_stProgressScreen;
    fn_vGameFree(g_p_stProgressBackground);
    g_p_stProgressBackground = nullptr;
    // Goes over the whole array rather than lBitmapCount, so a load that stopped halfway is
    // released too; nulling each pointer keeps a second call from freeing it again.
    for (uint16_t*& p_uw : s.p_stBitmaps) {
        fn_vGameFree(p_uw);
        p_uw = nullptr;
    }
}

int32_t fn_lReadS32(bool& bOk)
{
    uint8_t a_uc[4] = {};
    // The read stands before the && so that it happens even after an earlier failure, while bOk,
    // once false, stays false. Callers can read several numbers and test once.
    bOk = fn_bReadDataFile(a_uc, 4) && bOk;
    return int32_t(fn_ulGetU32(a_uc, 0));
}

// The bitmap drawn into the background at (x, y), cut to the background.
void fn_vPaintCell(const uint16_t* p_uwBitmap, int32_t x, int32_t y)
{
    const tdstProgressScreen& s = g_stProgressScreen;
    // A 64-pixel bitmap at x = -10 paints its columns 10 to 63; at x = 600 only columns 0 to 39
    // fit the 640-pixel line.
    const int32_t lFirstColumn = std::max(0, -x), lLastColumn = std::min(s.lBitmapWidth, k_lPictureWidth - x);
    for (int32_t j = std::max(0, -y); j < s.lBitmapHeight && y + j < k_lPictureHeight; ++j)
        for (int32_t i = lFirstColumn; i < lLastColumn; ++i)
            g_p_stProgressBackground[size_t(y + j) * k_lPictureWidth + size_t(x + i)] =
                p_uwBitmap[size_t(j) * size_t(s.lBitmapWidth) + size_t(i)];
}

// The counts a usable file holds; anything else gives no progress screen.
bool fn_bCountsValid(const tdstProgressScreen& s)
{
    // The count is an index limit for p_stBitmaps, and the size limits keep a bitmap's byte count
    // at or below k_ulPictureBytes, so the 32-bit product in the reader cannot overflow.
    return s.lBitmapCount >= 1 && s.lBitmapCount <= k_lMaxProgressBitmaps && s.lBitmapWidth >= 1 &&
           s.lBitmapWidth <= k_lPictureWidth && s.lBitmapHeight >= 1 && s.lBitmapHeight <= k_lPictureHeight;
}

// Reads the file into the background and the bitmaps; false when it is
// missing, short or holds counts outside the limits.
bool fn_bReadProgressData()
{
    tdstProgressScreen& s = g_stProgressScreen;
    char szFolder[600];
    std::snprintf(szFolder, sizeof(szFolder), "%sDatabin\\Tracks\\", g_szInstallDir);
    fn_vSetDataDirectory(szFolder);
    if (!fn_bOpenDataFile(k_lProgressDataKind, fn_ulDataKindKey(k_lProgressDataKind))) return false;
    // The file is read strictly in order: background, bitmap count, width and height, the bitmaps,
    // rows and cells per row, then an x, y pair for each cell.
    bool bOk = fn_bReadDataFile(g_p_stProgressBackground, long(k_ulPictureBytes));
    s.lBitmapCount = fn_lReadS32(bOk);
    s.lBitmapWidth = fn_lReadS32(bOk);
    s.lBitmapHeight = fn_lReadS32(bOk);
    if (bOk && !fn_bCountsValid(s)) bOk = false;
    for (int32_t b = 0; bOk && b < s.lBitmapCount; ++b) {
        const uint32_t ulBytes = uint32_t(s.lBitmapWidth * s.lBitmapHeight * 2);
        s.p_stBitmaps[b] = static_cast<uint16_t*>(fn_p_vAlloc(ulBytes));
        if (s.p_stBitmaps[b] == nullptr) {
            fn_vCloseDataFile();
            fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "Progress", "p_stBitmaps[]");
        }
        bOk = fn_bReadDataFile(s.p_stBitmaps[b], long(ulBytes));
    }
    if (bOk) {
        s.lRows = fn_lReadS32(bOk);
        s.lCellsPerRow = fn_lReadS32(bOk);
        // Both counts are checked before the loop below uses them as bounds for a_lPosition.
        bOk = bOk && s.lRows >= 1 && s.lRows <= k_lMaxProgressRows && s.lCellsPerRow >= 1 &&
              s.lCellsPerRow <= k_lMaxProgressCells;
    }
    for (int32_t r = 0; bOk && r < s.lRows; ++r)
        for (int32_t c = 0; c < s.lCellsPerRow; ++c) {
            s.a_lPosition[r][c][0] = fn_lReadS32(bOk);
            s.a_lPosition[r][c][1] = fn_lReadS32(bOk);
        }
    fn_vCloseDataFile();
    if (!bOk) fn_bRefuseDataFile("loading screen cut short or out of range", "tracks load on a black screen");
    // After a failure the bitmaps already allocated stay in the struct; fn_vLoadProgressScreen
    // frees them.
    return bOk;
}

} // namespace

void fn_vShowLoadingImage()
{
    char szPath[600];
    std::snprintf(szPath, sizeof(szPath), "%sdatabin\\textures\\loading.img", g_szInstallDir);
    FILE* p_stFile = w32_fopen(szPath, "rb");
    if (p_stFile == nullptr) return;
    // Zeroed, so a short file shows black below what it holds.
    uint16_t* p_uwPicture = static_cast<uint16_t*>(std::calloc(1, k_ulPictureBytes));
    if (p_uwPicture != nullptr) {
        const size_t ulRead = std::fread(p_uwPicture, 1, k_ulPictureBytes, p_stFile);
        if (ulRead < k_ulPictureBytes)
            w32::fn_vSayFileOnce(szPath, "is cut short; the loading picture shows black below what it holds");
        fn_vShowPicture(p_uwPicture);
        std::free(p_uwPicture);
    }
    std::fclose(p_stFile);
}

void fn_vLoadProgressScreen()
{
    const uint8_t ucMode = Mmg_fn_ucGetModeForModule(k_szGameModule, g_ucQ7rChannel);
    Mmg_fn_vSetModeForModule(k_szGameModule, k_ucGameMemoryHeap, g_ucQ7rChannel);
    // The old pictures go before the struct is reset, since the reset would lose their pointers.
    fn_vFreeProgressPictures();
    fn_vForgetProgress();
    g_p_stProgressBackground = static_cast<uint16_t*>(fn_p_vAlloc(k_ulPictureBytes));
    if (g_p_stProgressBackground == nullptr)
        fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "Progress", "g_p_stProgressBackground");
    if (fn_bReadProgressData()) {
        fn_vShowPicture(g_p_stProgressBackground);
        g_stProgressScreen.bLoaded = true;
    } else {
        // Nothing usable: the screen goes black and progress draws nothing.
        std::memset(g_p_stProgressBackground, 0, k_ulPictureBytes);
        fn_vShowPicture(g_p_stProgressBackground);
        fn_vFreeProgressPictures();
        fn_vForgetProgress();
    }
    Mmg_fn_vSetModeForModule(k_szGameModule, ucMode, g_ucQ7rChannel);
}

void fn_vShowLoadingProgress(int32_t n)
{
    tdstProgressScreen& s = g_stProgressScreen;
    if (!s.bLoaded) return;
    const int64_t llSum = int64_t(s.lProgress) + n;
    // The sum is made in 64 bits and held to 0..65535, so a large n cannot wrap; -1 is taken as
    // "complete", not as a step back by one.
    s.lProgress = (n == -1 || llSum > 65535) ? 65535 : int32_t(std::max<int64_t>(llSum, 0));
    // With 4 cells, 8 bitmaps and progress 20000, t is 80000: cell 1, remainder 14464, step 1. At
    // 65535 the same counts give cell 3, step 7, so completion still lands on the last cell and
    // never one past it.
    const int32_t t = s.lProgress * s.lCellsPerRow;
    const int32_t lCell = t >> 16;
    const int32_t lStep = ((t & 0xFFFF) * s.lBitmapCount) >> 16;
    if (lCell == s.lLastCell && lStep == s.lLastStep) return;
    s.lLastCell = lCell;
    s.lLastStep = lStep;
    for (int32_t r = 0; r < s.lRows; ++r)
        for (int32_t c = 0; c < s.lCellsPerRow; ++c) {
            int32_t lBitmap = 0;
            // The current cell runs through the bitmaps forwards while the one before it runs
            // backwards: with 8 bitmaps at step 1 they show bitmaps 1 and 6. Other cells show
            // bitmap 0, and each row shows the same column pattern.
            if (c == lCell) lBitmap = lStep;
            else if (c == lCell - 1) lBitmap = s.lBitmapCount - 1 - lStep;
            fn_vPaintCell(s.p_stBitmaps[lBitmap], s.a_lPosition[r][c][0], s.a_lPosition[r][c][1]);
        }
    fn_vShowPicture(g_p_stProgressBackground);
}

void fn_vFreeProgressScreen()
{
    const uint8_t ucMode = Mmg_fn_ucGetModeForModule(k_szGameModule, g_ucQ7rChannel);
    Mmg_fn_vSetModeForModule(k_szGameModule, k_ucGameMemoryHeap, g_ucQ7rChannel);
    if (g_stProgressScreen.bLoaded) {
        // The completed state is drawn while bLoaded is still true, because
        // fn_vShowLoadingProgress returns at once without it.
        fn_vShowLoadingProgress(-1);
        g_stProgressScreen.bLoaded = false;
        fn_vFreeProgressPictures();
    }
    Mmg_fn_vSetModeForModule(k_szGameModule, ucMode, g_ucQ7rChannel);
}

void fn_vInitLoading()
{
    // Pointers are dropped here, not freed, so a loaded screen has to go through
    // fn_vFreeProgressScreen first.
    g_p_stProgressBackground = nullptr;
    for (uint16_t*& p_uw : g_stProgressScreen.p_stBitmaps) p_uw = nullptr;
    fn_vForgetProgress();
}
