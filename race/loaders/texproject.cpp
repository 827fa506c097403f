// race/loaders/texproject.cpp — the texture project reader.
#include "texproject.h"
#include "loaders_internal.h"

#include "anitex.h"
#include "dataconst.h"
#include "enginedll.h"
#include "fatal.h"
#include "folders.h"
#include "lighting.h"
#include "options.h"
#include "texset.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Reads a texture project from the open data file and hands it to the 3D engine: first all pages'
// descriptors, then all pages' images, then the animated textures. Pages are built in the
// directory slots past its page count and only counted once the engine has been called, so a
// project cut short before that point is taken out again. Projects already listed, or too big for
// the tables, are still read through so the file stays in step. Skin files run the same path after
// a short head. The outcome of the latest read is kept in one flag, which callers query and clear.
constexpr long k_lNameSize = 256;
constexpr long k_lSetNameSize = 11;
constexpr size_t k_ulDescriptorSize = 166;
constexpr size_t k_ulPageTexels = 256 * 256;
constexpr size_t k_ulPageFileBytes = k_ulPageTexels * 3;
constexpr size_t k_ulWorkBytesPerPage = 65536;
constexpr int32_t k_lMaxTexturesPerPage = NB_MAX_TEXTURE_SLOTS;
constexpr uint32_t k_ulPagePowerOfTwo = 1u << 3;
constexpr int32_t k_lShortestPeriod = 655;   // 0.01 s

// Shared by the project, animated texture and skin readers, each of which overwrites it. It tells
// about the last read only, so a caller must ask before starting another.
bool g_bComplete = true;

// The source is a fixed field of 32 bytes that may lack a terminator. The last byte is overwritten
// with one, so at most 31 characters survive.
void fn_vCopyName(char* szDestination, const uint8_t* p_ucSource)
{
    std::memcpy(szDestination, p_ucSource, 32);
    szDestination[31] = '\0';
}

// Cuts at the first dot, so "road.tga" becomes "road"; a name without a dot is left as it is.
void fn_vCutAtDot(char* szName)
{
    if (char* p_c = std::strchr(szName, '.')) *p_c = '\0';
}

// The record is packed: four names of 32 bytes fill 0 to 127, nine 4-byte fields run to 163, and
// the 2-byte swap group ends it at 166. Fields are fetched by offset, so the layout of the
// structure in memory does not matter. Only the texture and alpha names lose their extension.
void fn_vParseDescriptor(const uint8_t* p_uc, tdstTextureDescriptor& D)
{
    fn_vCopyName(D.szName, p_uc + 0);
    fn_vCopyName(D.szAlphaName, p_uc + 32);
    fn_vCopyName(D.szAnimationName, p_uc + 64);
    fn_vCopyName(D.szDetailName, p_uc + 96);
    D.lLeft = fn_lGetS32(p_uc, 128);
    D.lTop = fn_lGetS32(p_uc, 132);
    D.lRight = fn_lGetS32(p_uc, 136);
    D.lBottom = fn_lGetS32(p_uc, 140);
    D.lPalette = fn_lGetS32(p_uc, 144);
    D.ulColorKey = fn_ulGetU32(p_uc, 148);
    D.ulFlags = fn_ulGetU32(p_uc, 152);
    D.fDetailScaleS = fn_fGetF32(p_uc, 156);
    D.fDetailScaleT = fn_fGetF32(p_uc, 160);
    D.wSwapGroup = fn_wGetS16(p_uc, 164);
    fn_vCutAtDot(D.szName);
    fn_vCutAtDot(D.szAlphaName);
}

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64. The
// lower bound keeps out 0, which would pass the bit test.
bool fn_bPowerOfTwoSide(int32_t lSide)
{
    return lSide >= 1 && lSide <= 256 && (lSide & (lSide - 1)) == 0;
}

int32_t fn_lClampToS32(int64_t llValue)
{
    return int32_t(std::clamp<int64_t>(llValue, INT32_MIN, INT32_MAX));
}

// One record as the file gives it.
struct tdstAnimatedRecord {
    char szName[k_lAnimatedTextureNameSize] = {};
    // Zero means that the record ends here: no set, kind or frames follow in the file.
    int32_t lPresent = 0;
    char szSet[k_lNameSize + 1] = {};
    uint8_t ucKind = 0;
    std::vector<std::string> a_szFrames;
    // Indices into a_szFrames in playing order; a frame may appear more than once.
    std::vector<int32_t> a_lSequence;
    char szScrolled[k_lNameSize + 1] = {};
    int32_t lPeriodMs = 0, lDirection = 0, lSpeed = 0;
};

// Reads a whole record; false when the file ends first or the kind is
// unknown (its length is then unknown too, so the rest is out of step).
bool fn_bParseAnimatedRecord(tdstAnimatedRecord& R)
{
    if (!fn_bReadDataString(R.szName, k_lAnimatedTextureNameSize - 1)) return false;
    if (!fn_bReadFieldS32(R.lPresent)) return false;
    // A record marked absent is a complete read, not a failure; the fields below keep their
    // defaults.
    if (R.lPresent == 0) return true;
    if (!fn_bReadDataString(R.szSet, k_lNameSize)) return false;
    if (!fn_bReadFieldU8(R.ucKind)) return false;
    if (R.ucKind == k_ucAnimatedFlip) {
        int32_t lFrames = 0, lLength = 0;
        if (!fn_bReadFieldS32(lFrames)) return false;
        for (int32_t i = 0; i < lFrames; ++i) {
            char szFrame[k_lNameSize + 1];
            if (!fn_bReadDataString(szFrame, k_lNameSize)) return false;
            R.a_szFrames.emplace_back(szFrame);
        }
        // The period sits between the two lists in the file, so the frame names must be used up
        // before it can be read.
        if (!fn_bReadFieldS32(R.lPeriodMs) || !fn_bReadFieldS32(lLength)) return false;
        for (int32_t i = 0; i < lLength; ++i) {
            int32_t lFrame = 0;
            if (!fn_bReadFieldS32(lFrame)) return false;
            R.a_lSequence.push_back(lFrame);
        }
        return true;
    }
    if (R.ucKind == k_ucAnimatedScroll)
        return fn_bReadDataString(R.szScrolled, k_lNameSize) && fn_bReadFieldS32(R.lPeriodMs) &&
               fn_bReadFieldS32(R.lDirection) && fn_bReadFieldS32(R.lSpeed);
    fn_p_vDebugTrace("animated texture of an unknown kind: the rest of its project is dropped");
    return false;
}

// Gives -1 when the engine has no such texture; both kinds of animated texture are dropped on it.
int32_t fn_lTextureId(const char* szSet, const char* szTexture)
{
    return fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, szSet, szTexture);
}

const tdstTextureDescriptor* fn_p_stDescriptorOfId(int32_t lId)
{
    return fn_xCall3DEngine(g_st3DEngineDll.IdTexture2AttrMapDll, lId);
}

// Fills a free record from R; false when R is dropped.
bool fn_bStoreAnimatedRecord(const tdstAnimatedRecord& R, tdstAnimatedTexture& A)
{
    const char* szSet = fn_szLightingSetName(R.szSet);
    // Owns the frame block until the record is finished, so each early return below frees it. The
    // slot array is freed before the block that points to it.
    std::unique_ptr<tdstAnimatedFrames, void (*)(tdstAnimatedFrames*)> p_stFrames(
        nullptr, [](tdstAnimatedFrames* p) {
            if (p) std::free(p->p_lFrameSlots);
            std::free(p);
        });
    uint8_t ucState = k_ucAnimatedInUse;
    if (R.ucKind == k_ucAnimatedFlip) {
        // Frames are turned into engine ids once, in list order. One missing frame drops the whole
        // record, since the sequence refers to frames by position.
        std::vector<int32_t> a_lIds;
        for (const std::string& szFrame : R.a_szFrames) {
            const int32_t lId = fn_lTextureId(szSet, szFrame.c_str());
            if (lId == -1) return false;
            a_lIds.push_back(lId);
        }
        // Checked before anything is allocated: with three frames the sequence may hold 0 to 2,
        // and a 3 drops the record.
        for (int32_t lFrame : R.a_lSequence)
            if (lFrame < 0 || size_t(lFrame) >= a_lIds.size()) {
                fn_p_vDebugTrace("animated texture frame outside its frame list: dropped");
                return false;
            }
        // Without frames or a sequence there is nothing to flip through.
        if (a_lIds.empty() || R.a_lSequence.empty()) ucState = k_ucAnimatedReserved;
        // Sized by the sequence, not by the frame list: three frames played as 0, 1, 2, 1 take
        // four slots, each holding the id itself so that playing needs no second lookup.
        p_stFrames.reset(fn_p_stAllocAnimatedFrames(int32_t(R.a_lSequence.size())));
        if (!p_stFrames) return false;
        for (size_t i = 0; i < R.a_lSequence.size(); ++i)
            p_stFrames->p_lFrameSlots[i] = a_lIds[size_t(R.a_lSequence[i])];
        p_stFrames->lTextureSlot = a_lIds.empty() ? -1 : a_lIds[0];
        p_stFrames->lVStepOrFrameCount = int32_t(R.a_lSequence.size());
        // Compares each pair of frames once. Two frames in the same swap group, -1 counting as no
        // group, are enough to set the flag.
        for (size_t i = 0; i < a_lIds.size(); ++i)
            for (size_t j = i + 1; j < a_lIds.size(); ++j) {
                const tdstTextureDescriptor* p_stA = fn_p_stDescriptorOfId(a_lIds[i]);
                const tdstTextureDescriptor* p_stB = fn_p_stDescriptorOfId(a_lIds[j]);
                if (p_stA && p_stB && p_stA->wSwapGroup != -1 && p_stA->wSwapGroup == p_stB->wSwapGroup)
                    p_stFrames->ucWaitForOption = 1;
            }
    } else {
        const int32_t lId = fn_lTextureId(szSet, R.szScrolled);
        if (lId == -1) return false;
        const tdstTextureDescriptor* p_D = fn_p_stDescriptorOfId(lId);
        if (!p_D) return false;
        p_stFrames.reset(fn_p_stAllocAnimatedFrames(0));
        if (!p_stFrames) return false;
        p_stFrames->lTextureSlot = lId;
        // A one-texel side does not scroll.
        const int64_t llWidth = int64_t(p_D->lRight) - p_D->lLeft;
        // The edges are inclusive, so these spans are one less than the side: edges 0 and 255 give
        // 255. A span of 0 would divide by zero below, hence the tests in each case.
        const int64_t llHeight = int64_t(p_D->lBottom) - p_D->lTop;
        int64_t llU = 0, llV = 0;
        switch (R.lDirection) {
        // Steps are in 1/65536 of the span: 65536 / 255 is 257, and a speed of 10 makes it 2570.
        // Directions 0 and 2 move along U, 1 and 3 along V; another value leaves both steps at 0.
        case 0: llU = llWidth ? 65536 / llWidth : 0; break;
        case 1: llV = llHeight ? 65536 / llHeight : 0; break;
        case 2: llU = llWidth ? -65536 / llWidth : 0; break;
        case 3: llV = llHeight ? -65536 / llHeight : 0; break;
        default: break;
        }
        p_stFrames->lUStep = fn_lClampToS32(llU * R.lSpeed);
        p_stFrames->lVStepOrFrameCount = fn_lClampToS32(llV * R.lSpeed);
    }
    // The table entry is first written here, after the last possible failure, so a dropped record
    // leaves its slot free.
    A = tdstAnimatedTexture{};
    std::snprintf(A.szName, sizeof A.szName, "%s", R.szName);
    A.ucMode = R.ucKind;
    // Milliseconds become 1/65536 of a second, in 64 bits because the product can pass 32: 500 ms
    // gives 32768. A period of zero or less takes k_lShortestPeriod.
    const int64_t llPeriod = int64_t(R.lPeriodMs) * 65536 / 1000;
    A.lPeriod = llPeriod <= 0 ? k_lShortestPeriod : fn_lClampToS32(llPeriod);
    A.p_stFrames = p_stFrames.release();
    A.ucState = ucState;
    return true;
}

// False means only that the file can no longer be followed. A record that was read whole but not
// stored still gives true, so the records after it are read.
bool fn_bReadAnimatedTextureRecord(char* szTextureName, bool bSkip)
{
    tdstAnimatedRecord R;
    const bool bRead = fn_bParseAnimatedRecord(R);
    // Done before the result is looked at, so the caller's buffer is filled even for a record that
    // is absent, skipped or cut short.
    if (szTextureName) std::snprintf(szTextureName, k_lAnimatedTextureNameSize, "%s", R.szName);
    if (!bRead) return false;
    if (R.lPresent == 0 || bSkip) return true;
    // A full table or a name already animated: the record was read whole and is dropped.
    tdstAnimatedTexture* p_stFree = fn_p_stGetFreeAnimatedTexture();
    if (!p_stFree) {
        fn_p_vDebugTrace("animated texture table full: record dropped");
        return true;
    }
    if (fn_p_stFindAnimatedTexture(R.szName)) return true;
    // The result is left aside on purpose: a texture the engine lacks costs this one record, not
    // the rest of the project.
    fn_bStoreAnimatedRecord(R, *p_stFree);
    return true;
}

// Pages read but not yet handed over: their descriptors and images.
struct tdstPendingPages {
    int32_t lFirst = 0;
    // Counts the pages whose descriptors are pending; the images are counted by their own vector,
    // as they are read in a later pass.
    int32_t lCount = 0;
    std::vector<uint32_t*> a_p_ulImages;
    // Frees images only. After a successful read the descriptors belong to the directory and must
    // outlive this object.
    ~tdstPendingPages() { fn_vFreeImages(); }
    void fn_vFreeImages()
    {
        // Image j belongs to page lFirst + j, which holds because images are pushed in page order.
        // The directory's pointer is cleared along with each image so that none dangles.
        for (int32_t j = 0; j < int32_t(a_p_ulImages.size()); ++j) {
            delete[] a_p_ulImages[size_t(j)];
            g_stTextureProjectDirectory.a_p_ulPageImage[lFirst + j] = nullptr;
        }
        a_p_ulImages.clear();
    }
    // Nothing of a damaged project stays in the directory.
    void fn_vDrop()
    {
        fn_vFreeImages();
        for (int32_t j = 0; j < lCount; ++j) {
            tdstTexturePage& stPage = g_stTextureProjectDirectory.a_stPage[lFirst + j];
            fn_vFreeTextureDescriptors(stPage.p_stDescriptors);
            stPage = tdstTexturePage{};
        }
        lCount = 0;
    }
};

bool fn_bReadTextureProjectSection(long lPageKind)
{
    tdstTextureProjectDirectory& stDir = g_stTextureProjectDirectory;
    tdstTextureSetList& stList = g_stTextureSetList;
    std::vector<uint8_t> a_ucTemp(k_ulPageTexels * 4);

    char szName[k_lNameSize + 1];
    if (!fn_bReadDataString(szName, k_lNameSize)) return false;
    char szSetName[k_lSetNameSize + 1] = {};
    // Set names keep 11 characters; the zeroed twelfth byte ends the string. Longer names that
    // agree in their first 11, whatever their case, count as the same set.
    std::memcpy(szSetName, szName, strnlen(szName, k_lSetNameSize));
    bool bSkip = false;
    int32_t lFree = -1;
    for (int32_t i = 0; i < std::clamp(stList.lCount, 0, NB_MAX_TEXTURE_SETS); ++i) {
        if (strcasecmp(stList.a_stSet[i].szName, szSetName) == 0) bSkip = true;
        // An entry without pages may be reused. The search runs on to look for duplicates, so the
        // last such entry is the one taken.
        if (stList.a_stSet[i].lPageCount == 0) lFree = i;
    }

    int16_t wUnused = 0;
    int32_t lPages = 0, lTotal = 0;
    if (!fn_bReadFieldS16(wUnused) || !fn_bReadFieldS32(lPages) || !fn_bReadFieldS32(lTotal)) return false;
    if (lPages < 0 || lTotal < 0) {
        fn_p_vDebugTrace("texture project with a negative count");
        return false;
    }
    // A project that is stored moves the palette base on by at least one.
    if (lTotal == 0) lTotal = 1;
    // Written as a subtraction so that a huge page count from the file cannot overflow a sum.
    if (!bSkip && (lPages > NB_MAX_TEXTURE_PAGES - stDir.lPageCount ||
                   (lFree < 0 && stList.lCount >= NB_MAX_TEXTURE_SETS))) {
        fn_p_vDebugTrace("texture project does not fit the directory or the set list: refused");
        bSkip = true;
    }

    tdstPendingPages stPending;
    stPending.lFirst = stDir.lPageCount;
    std::bitset<256> stDistinct;
    for (int32_t j = 0; j < lPages; ++j) {
        int32_t lTextures = 0;
        if (!fn_bReadFieldS32(lTextures)) { stPending.fn_vDrop(); return false; }
        if (lTextures < 0 || lTextures > k_lMaxTexturesPerPage) {
            fn_p_vDebugTrace("texture page with an impossible texture count");
            { stPending.fn_vDrop(); return false; }
        }
        // The descriptors are stepped over here and the images are read and ignored further down,
        // which brings the file to the animated records.
        if (bSkip) {
            if (!fn_bSkipFileBytes(uint64_t(lTextures) * k_ulDescriptorSize)) return false;
            continue;
        }
        tdstTexturePage& stPage = stDir.a_stPage[stPending.lFirst + j];
        stPage = tdstTexturePage{};
        stPage.ulFlags = uint32_t(lPageKind);
        stPage.lTextureCount = lTextures;
        stPage.p_stDescriptors = fn_p_stAllocTextureDescriptors(lTextures);
        // Raised before the allocation is tested, so that fn_vDrop also resets the page that
        // failed.
        stPending.lCount = j + 1;
        if (lTextures > 0 && !stPage.p_stDescriptors) { stPending.fn_vDrop(); return false; }
        for (int32_t i = 0; i < lTextures; ++i) {
            uint8_t a_uc[k_ulDescriptorSize];
            if (!fn_bReadDataFile(a_uc, long(sizeof a_uc))) { stPending.fn_vDrop(); return false; }
            tdstTextureDescriptor& D = stPage.p_stDescriptors[i];
            fn_vParseDescriptor(a_uc, D);
            // Palette numbers in the file start from the project's own first; the base places them
            // after those of the projects already loaded.
            D.lPalette += stDir.lPaletteBase;
            if (D.wSwapGroup != -1) {
                // The file's own group number is noted before it is shifted, so the count is that
                // of the distinct groups in this project alone.
                if (D.wSwapGroup >= 0 && D.wSwapGroup <= 255) stDistinct.set(size_t(D.wSwapGroup));
                // Swap groups end at 255: a project past them is ungrouped.
                const int32_t lGroup = int32_t(D.wSwapGroup) + g_lDistinctTextureIndexCount;
                // With 10 groups counted before, group 3 becomes 13, while 250 would become 260
                // and is set to -1.
                D.wSwapGroup = lGroup >= 0 && lGroup <= 255 ? int16_t(lGroup) : int16_t(-1);
                if (lGroup > 255) fn_p_vDebugTrace("texture swap group past 255: ungrouped");
            }
        }
    }

    for (int32_t j = 0; j < lPages; ++j) {
        if (!fn_bReadDataFile(a_ucTemp.data(), long(k_ulPageFileBytes))) { stPending.fn_vDrop(); return false; }
        if (bSkip) continue;
        uint32_t* p_ulImage = new (std::nothrow) uint32_t[k_ulPageTexels];
        if (!p_ulImage) { stPending.fn_vDrop(); return false; }
        stPending.a_p_ulImages.push_back(p_ulImage);
        // Three bytes per texel widen to one word, first byte lowest: 0x10, 0x20, 0x30 become
        // 0x00302010. The top byte stays 0.
        for (size_t t = 0; t < k_ulPageTexels; ++t)
            p_ulImage[t] = uint32_t(a_ucTemp[t * 3]) | uint32_t(a_ucTemp[t * 3 + 1]) << 8 |
                           uint32_t(a_ucTemp[t * 3 + 2]) << 16;
        stDir.a_p_ulPageImage[stPending.lFirst + j] = p_ulImage;
    }

    if (!bSkip) {
        // The list grows only when no empty entry was found; the check above made sure that there
        // is room.
        const int32_t lEntry = lFree >= 0 ? lFree : stList.lCount++;
        tdstTextureSet& stSet = stList.a_stSet[lEntry];
        stSet = tdstTextureSet{};
        std::snprintf(stSet.szName, sizeof stSet.szName, "%s", szSetName);
        stSet.lPaletteCount = lTotal;
        stSet.lFirstPage = stPending.lFirst;
        stSet.lPageCount = lPages;
        // Called only after every descriptor has been shifted, so the whole project is numbered
        // from one base.
        fn_vCountDistinctTextureIndices(int32_t(stDistinct.count()));
        for (int32_t j = 0; j < lPages; ++j) {
            tdstTexturePage& stPage = stDir.a_stPage[stPending.lFirst + j];
            // The flag is assumed and then withdrawn by the first texture with another side. Edges
            // are inclusive, so 0 to 63 is a side of 64; a page without textures keeps the flag.
            stPage.ulFlags |= k_ulPagePowerOfTwo;
            for (int32_t i = 0; i < stPage.lTextureCount; ++i) {
                const tdstTextureDescriptor& D = stPage.p_stDescriptors[i];
                if (!fn_bPowerOfTwoSide(D.lRight - D.lLeft + 1) || !fn_bPowerOfTwoSide(D.lBottom - D.lTop + 1))
                    stPage.ulFlags &= ~k_ulPagePowerOfTwo;
            }
        }
        // Takes bits 6 to 8 of the options: 0x140 gives 5.
        stSet.lQuality = int32_t((g_ulTrackOptions >> 6) & 7u);
        // At least one page's worth, so the engine gets a real buffer even for a project without
        // pages. It lives only for the call.
        std::vector<uint8_t> a_ucWork(std::max<size_t>(size_t(lPages), 1) * k_ulWorkBytesPerPage);
        fn_xCall3DEngine(g_st3DEngineDll.InitTxtPrjctDll, &stSet, a_ucWork.data());
        stPending.fn_vFreeImages();
        // The pages become part of the directory here. From now on a failure in the animated
        // records leaves them loaded.
        stDir.lPageCount += lPages;
        stDir.lPaletteBase += lTotal;
    }

    int32_t lAnimated = 0;
    // These records come after the hand-over because their frames are looked up in the engine by
    // set and name.
    if (!fn_bReadFieldS32(lAnimated)) return false;
    for (int32_t i = 0; i < lAnimated; ++i) {
        fn_vReadAnimatedTexture(nullptr, bSkip);
        // The reader returns nothing, so its outcome is picked up from the shared flag.
        if (!g_bComplete) return false;
    }
    return true;
}

} // namespace

void fn_vReadTextureProject(long lPageKind)
{
    // The animated records inside the section write the flag too; this assignment comes last and
    // holds for the whole project.
    g_bComplete = fn_bReadTextureProjectSection(lPageKind);
    if (!g_bComplete)
        fn_bRefuseDataFile("texture project cut short or out of range", "the game goes on without the textures it lacks");
}

void fn_vReadAnimatedTexture(char* szTextureName, bool bSkip)
{
    g_bComplete = fn_bReadAnimatedTextureRecord(szTextureName, bSkip);
}

namespace {

// The open skin file: its head, then its texture project.
void fn_vReadOpenSkinFile()
{
    int32_t lFirst = 0, lSecond = 0;
    uint8_t ucByte = 0;
    char szName[32];
    // If the head is cut short the project is not tried, and the flag stays false as both callers
    // set it. The file is closed either way.
    if (fn_bReadFieldS32(lFirst) && fn_bReadFieldS32(lSecond) && fn_bReadFieldU8(ucByte) &&
        fn_bReadDataString(szName, sizeof szName - 1))
        fn_vReadTextureProject(k_lPageKindWorld);
    fn_vCloseDataFile();
}

}  // namespace

void fn_vReadSkinFile(const char* szSkin)
{
    // Set first, so that each early return below counts as an incomplete read.
    g_bComplete = false;
    char szFile[k_lNameSize];
    const int iLength = std::snprintf(szFile, sizeof szFile, "%s.skn", szSkin ? szSkin : "");
    // A length of 256 or more means that the name was cut, and a cut name could open a different
    // file.
    if (!szSkin || iLength < 0 || size_t(iLength) >= sizeof szFile) return;
    fn_vSetDataDirectory(g_szCarDataDir);
    if (!fn_bOpenDataFileByName(szFile, k_ulSkinKey)) return;
    fn_vReadOpenSkinFile();
}

void fn_vReadGhostSkinFile()
{
    g_bComplete = false;
    fn_vSetDataDirectory(g_szCarDataDir);
    if (!fn_bOpenDataFile(k_lKindGhostSkin, k_ulGhostKey)) return;
    fn_vReadOpenSkinFile();
}

bool fn_bTextureProjectComplete()
{
    return g_bComplete;
}

void fn_vClearTextureProjectStatus()
{
    g_bComplete = true;
}
