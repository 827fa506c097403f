// base/tarray/tarray.cpp — the TArray container. Buffers come from the C
// runtime heap, not from the game's memory channel.
#include "tarray.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include <cstdarg>
#include <cstdio>

namespace {

// Makes room for n elements in whole chunks; n <= 0 frees the buffer. False
// when the buffer could not grow (it is then left as it was).
bool fn_bGrowToHold(TArray* p_stArray, int64_t n)
{
    if (n <= 0) {
        TArray_RemoveAll(p_stArray);
        return true;
    }
    if (p_stArray->m_ulNbPossible >= n)
        return true;
    const int64_t xChunk = p_stArray->m_ulChunkSize;
    // Rounded up to whole chunks, in 64 bits so the sum cannot overflow: with a chunk of 10, n =
    // 11 gives (11 + 9) / 10 * 10 = 20.
    const int64_t xCapacity = (n + xChunk - 1) / xChunk * xChunk;
    if (xCapacity > INT32_MAX)
        return false;
    const size_t ulBytes = (size_t)xCapacity * sizeof(uintptr_t);
    // The result goes to a local first because a failed realloc returns null and keeps the old
    // block, which m_pElements must still own.
    void* p_vBuffer = p_stArray->m_pElements ? std::realloc(p_stArray->m_pElements, ulBytes)
                                             : std::calloc((size_t)xCapacity, sizeof(uintptr_t));
    if (!p_vBuffer)
        return false;
    p_stArray->m_pElements = static_cast<uintptr_t*>(p_vBuffer);
    p_stArray->m_ulNbPossible = (int32_t)xCapacity;
    return true;
}

// Runs after an element is added, inserted or removed by index, so with sorting on an index held
// by a caller may then name another element.
void fn_vSortIfOn(TArray* p_stArray)
{
    if (p_stArray->m_bSortIsOn)
        TArray_Sort(p_stArray);
}

} // namespace

TArray* TArray_New(int32_t lChunkSize)
{
    auto* p_stArray = static_cast<TArray*>(std::malloc(sizeof(TArray)));
    return p_stArray ? TArray_Init(p_stArray, lChunkSize) : nullptr;
}

TArray* TArray_NewDefault() { return TArray_New(10); }

TArray* TArray_Init(TArray* p_stArray, int32_t lChunkSize)
{
    p_stArray->m_ulNbr = 0;
    p_stArray->m_ulChunkSize = lChunkSize > 0 ? lChunkSize : 1;   // growth needs a positive step
    p_stArray->m_ulNbPossible = 0;
    p_stArray->m_pElements = nullptr;
    // Growth reads the chunk size, capacity and buffer, so those fields must be set first. If it
    // fails the array keeps capacity 0, and the next add tries again.
    fn_bGrowToHold(p_stArray, p_stArray->m_ulChunkSize);
    p_stArray->m_bSortIsOn = 0;
    p_stArray->m_pfnCompare = TArray_Compare;
    p_stArray->pfnKeyOf = TArray_KeyOf;
    p_stArray->pfnIsZero = TArray_IsZero;
    p_stArray->pfnAdd = TArray_Add;
    p_stArray->pfnInsertAt = TArray_InsertAt;
    p_stArray->pfnRemove = TArray_Remove;
    p_stArray->pfnRemoveAt = TArray_RemoveAt;
    p_stArray->pfnRemoveAll = TArray_RemoveAll;
    p_stArray->pfnFreeAll = TArray_FreeAll;
    p_stArray->pfnGetAt = TArray_GetAt;
    p_stArray->pfnSetCompare = TArray_SetCompare;
    p_stArray->pfnResetCompare = TArray_ResetCompare;
    p_stArray->pfnSort = TArray_Sort;
    p_stArray->pfnSortOff = TArray_SortOff;
    p_stArray->pfnSortOn = TArray_SortOn;
    p_stArray->pfnFind = TArray_Find;
    p_stArray->pfnReserved = TArray_Reserved;
    p_stArray->pfnForEach = TArray_ForEach;
    p_stArray->pfnDump = TArray_Dump;
    return p_stArray;
}

void TArray_Delete(TArray* p_stArray)
{
    if (!p_stArray)
        return;
    // Frees the buffer and the record but not what the elements point to; TArray_FreeAll must run
    // first for that. The record itself must come from malloc, as in TArray_New.
    std::free(p_stArray->m_pElements);
    std::free(p_stArray);
}

uintptr_t TArray_KeyOf(const uintptr_t* p_ulElement) { return *p_ulElement; }

int32_t TArray_IsZero(const uintptr_t* p_ulElement) { return *p_ulElement == 0 ? 1 : 0; }

void TArray_Add(TArray* p_stArray, uintptr_t ulValue)
{
    if (!fn_bGrowToHold(p_stArray, (int64_t)p_stArray->m_ulNbr + 1))
        return;
    p_stArray->m_pElements[p_stArray->m_ulNbr++] = ulValue;
    fn_vSortIfOn(p_stArray);
}

void TArray_InsertAt(TArray* p_stArray, uintptr_t ulValue, int32_t lIndex)
{
    const int32_t lCount = p_stArray->m_ulNbr;
    // A negative index counts back from the end: with 5 elements, -1 becomes 4 and inserts before
    // the last one, while -6 stays negative.
    int64_t xIndex = lIndex;
    if (xIndex < 0)
        xIndex += lCount;
    if (xIndex < 0)
        return;   // before the first element: refused
    // An index past the end appends, so no gap of unset slots can form.
    if (xIndex >= lCount) {
        TArray_Add(p_stArray, ulValue);
        return;
    }
    if (!fn_bGrowToHold(p_stArray, (int64_t)lCount + 1))
        return;
    // Taken after growing, since realloc may have moved the buffer.
    uintptr_t* p_ulAt = p_stArray->m_pElements + xIndex;
    // The ranges overlap, hence memmove; with 5 elements and index 2, three move up one slot.
    std::memmove(p_ulAt + 1, p_ulAt, (size_t)(lCount - xIndex) * sizeof(uintptr_t));
    *p_ulAt = ulValue;
    ++p_stArray->m_ulNbr;
    fn_vSortIfOn(p_stArray);
}

void TArray_Remove(TArray* p_stArray, uintptr_t ulValue)
{
    // Matches the raw value, not the compare routine, and stops at the first match, so later
    // duplicates stay.
    for (int32_t i = 0; i < p_stArray->m_ulNbr; ++i)
        if (p_stArray->m_pElements[i] == ulValue) {
            TArray_RemoveAt(p_stArray, i);
            return;
        }
}

void TArray_RemoveAt(TArray* p_stArray, int32_t lIndex)
{
    if (lIndex < 0 || lIndex >= p_stArray->m_ulNbr)
        return;
    uintptr_t* p_ulAt = p_stArray->m_pElements + lIndex;
    std::memmove(p_ulAt, p_ulAt + 1, (size_t)(p_stArray->m_ulNbr - lIndex - 1) * sizeof(uintptr_t));
    --p_stArray->m_ulNbr;
    fn_vSortIfOn(p_stArray);
}

void TArray_RemoveAll(TArray* p_stArray)
{
    std::free(p_stArray->m_pElements);
    p_stArray->m_pElements = nullptr;
    p_stArray->m_ulNbr = 0;
    // Capacity drops to zero together with the pointer, so the next add allocates a new buffer
    // instead of writing through null.
    p_stArray->m_ulNbPossible = 0;
}

void TArray_FreeAll(TArray* p_stArray)
{
    // Each element must be a heap pointer or 0, which free ignores; the same pointer stored twice
    // would be freed twice.
    for (int32_t i = 0; i < p_stArray->m_ulNbr; ++i)
        std::free(reinterpret_cast<void*>(p_stArray->m_pElements[i]));
    p_stArray->pfnRemoveAll(p_stArray);
}

uintptr_t TArray_GetAt(const TArray* p_stArray, int32_t lIndex)
{
    // 0 also stands for an index out of range, so a stored 0 looks the same to the caller.
    return lIndex >= 0 && lIndex < p_stArray->m_ulNbr ? p_stArray->m_pElements[lIndex] : 0;
}

// Does not reorder the elements; after a change of routine, sort again before TArray_Find, which
// relies on the order matching it. Null disables both sorting and finding.
void TArray_SetCompare(TArray* p_stArray, TArrayCompare pfnCompare) { p_stArray->m_pfnCompare = pfnCompare; }

void TArray_ResetCompare(TArray* p_stArray) { p_stArray->m_pfnCompare = TArray_Compare; }

void TArray_Sort(TArray* p_stArray)
{
    if (p_stArray->m_pfnCompare && p_stArray->m_ulNbr > 1)
        std::qsort(p_stArray->m_pElements, (size_t)p_stArray->m_ulNbr, sizeof(uintptr_t), p_stArray->m_pfnCompare);
}

void TArray_SortOff(TArray* p_stArray) { p_stArray->m_bSortIsOn = 0; }

void TArray_SortOn(TArray* p_stArray)
{
    if (p_stArray->m_bSortIsOn)
        return;
    p_stArray->m_bSortIsOn = 1;
    TArray_Sort(p_stArray);
}

uintptr_t TArray_Find(const TArray* p_stArray, uintptr_t ulKey)
{
    if (p_stArray->m_ulNbr == 0 || !p_stArray->m_pfnCompare)
        return 0;
    // The key is passed as if it were an element, so one routine serves both sorting and
    // searching. The stored element is returned, which under a custom compare may differ from the
    // key.
    const void* p_vFound = std::bsearch(&ulKey, p_stArray->m_pElements, (size_t)p_stArray->m_ulNbr,
                                        sizeof(uintptr_t), p_stArray->m_pfnCompare);
    return p_vFound ? *static_cast<const uintptr_t*>(p_vFound) : 0;
}

int32_t TArray_Reserved() { return 0; }

int32_t TArray_Reserve(TArray* p_stArray, int32_t n)
{
    // The caller gets the capacity, not a success flag, and can compare it with n. Zero or less
    // frees the buffer and drops the contents.
    fn_bGrowToHold(p_stArray, n);
    return p_stArray->m_ulNbPossible;
}

int32_t TArray_Grow(TArray* p_stArray, int32_t lExtra)
{
    return fn_bGrowToHold(p_stArray, (int64_t)p_stArray->m_ulNbr + lExtra) ? lExtra : 0;
}

int32_t TArray_DecrementCounter(int32_t* p_lCounter)
{
    if (*p_lCounter > 0)
        --*p_lCounter;
    return *p_lCounter;
}

intptr_t TArray_ForEach(TArray* p_stArray, TArrayForEachRoutine pfnRoutine, intptr_t lUser, int32_t lFirst,
                        int32_t lLast)
{
    const int32_t lCount = p_stArray->m_ulNbr;
    if (lCount == 0 || !pfnRoutine)
        return 0;
    // -1 stands for the first or last index: with 5 elements, (-1, -1) visits 0 to 4.
    if (lFirst == -1)
        lFirst = 0;
    if (lLast == -1)
        lLast = lCount - 1;
    if (lFirst < 0 || lLast >= lCount || lLast < lFirst)
        return 0;
    intptr_t lResult = 0;
    // The bounds are fixed before the first call, so the routine must not remove elements. Only
    // the last call's result is kept.
    for (int32_t i = lFirst; i <= lLast; ++i)
        lResult = pfnRoutine(p_stArray->m_pElements[i], lUser);
    return lResult;
}

namespace {

// The debug log the dumps go to; the network library's log installs itself
// when it opens a channel, so this container needs nothing above it.
TArray_tdfnLogLine s_pfnDumpLog = nullptr;

void fn_vDumpLine(int32_t lChannel, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
void fn_vDumpLine(int32_t lChannel, const char* szFormat, ...)
{
    if (s_pfnDumpLog == nullptr)
        return;
    char szLine[128];
    va_list args;
    va_start(args, szFormat);
    // Text longer than 127 characters is cut, still terminated.
    std::vsnprintf(szLine, sizeof szLine, szFormat, args);
    va_end(args);
    s_pfnDumpLog(lChannel, szLine);
}

}  // namespace

void TArray_vSetDumpLog(TArray_tdfnLogLine pfnLogLine)
{
    s_pfnDumpLog = pfnLogLine;
}

void TArray_Dump(const TArray* p_stArray, int32_t lChannel)
{
    fn_vDumpLine(lChannel, "*** TArray dump (start) ***");
    fn_vDumpLine(lChannel, "this = %" PRIxPTR, reinterpret_cast<uintptr_t>(p_stArray));
    fn_vDumpLine(lChannel, "m_ulNbr = %i", p_stArray->m_ulNbr);
    fn_vDumpLine(lChannel, "m_ulNbPossible = %i", p_stArray->m_ulNbPossible);
    fn_vDumpLine(lChannel, "m_ulChunkSize = %i", p_stArray->m_ulChunkSize);
    fn_vDumpLine(lChannel, "m_bSortIsOn = %i", p_stArray->m_bSortIsOn);
    fn_vDumpLine(lChannel, "m_pElements:");
    for (int32_t i = 0; i < p_stArray->m_ulNbr; ++i)
        fn_vDumpLine(lChannel, "[%i] = %" PRIxPTR, i, p_stArray->m_pElements[i]);
    fn_vDumpLine(lChannel, "*** TArray dump (end) ***");
}

int TArray_Compare(const void* p_vA, const void* p_vB)
{
    const uintptr_t a = *static_cast<const uintptr_t*>(p_vA);
    const uintptr_t b = *static_cast<const uintptr_t*>(p_vB);
    // Compared rather than subtracted, because an unsigned difference can be too wide for int and
    // lose its sign.
    return a < b ? -1 : a > b ? 1 : 0;
}
