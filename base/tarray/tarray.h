// base/tarray/tarray.h — a growable array of pointer-sized values (numbers or
// pointers) carrying its own table of operations, optionally kept sorted by a
// compare routine. The multiplayer layer keeps its lists in these.
#pragma once
#include <cstdint>

struct TArray;

// (pointer to a key or element, pointer to an element) -> -1, 0, 1, like qsort.
using TArrayCompare = int (*)(const void* p_vA, const void* p_vB);
// (element, user value) -> the routine's result.
using TArrayForEachRoutine = intptr_t (*)(uintptr_t ulElement, intptr_t lUser);

struct TArray {
    int32_t m_ulNbr;              // element count
    uintptr_t* m_pElements;       // null while there is no buffer
    int32_t m_ulChunkSize;        // growth step in elements
    int32_t m_ulNbPossible;       // capacity in elements
    int32_t m_bSortIsOn;
    TArrayCompare m_pfnCompare;
    // The operations, in slot order.
    uintptr_t (*pfnKeyOf)(const uintptr_t* p_ulElement);
    int32_t (*pfnIsZero)(const uintptr_t* p_ulElement);
    void (*pfnAdd)(TArray* p_stArray, uintptr_t ulValue);
    void (*pfnInsertAt)(TArray* p_stArray, uintptr_t ulValue, int32_t lIndex);
    void (*pfnRemove)(TArray* p_stArray, uintptr_t ulValue);
    void (*pfnRemoveAt)(TArray* p_stArray, int32_t lIndex);
    void (*pfnRemoveAll)(TArray* p_stArray);
    void (*pfnFreeAll)(TArray* p_stArray);
    uintptr_t (*pfnGetAt)(const TArray* p_stArray, int32_t lIndex);
    void (*pfnSetCompare)(TArray* p_stArray, TArrayCompare pfnCompare);
    void (*pfnResetCompare)(TArray* p_stArray);
    void (*pfnSort)(TArray* p_stArray);
    void (*pfnSortOff)(TArray* p_stArray);
    void (*pfnSortOn)(TArray* p_stArray);
    uintptr_t (*pfnFind)(const TArray* p_stArray, uintptr_t ulKey);
    int32_t (*pfnReserved)();
    intptr_t (*pfnForEach)(TArray* p_stArray, TArrayForEachRoutine pfnRoutine, intptr_t lUser, int32_t lFirst,
                           int32_t lLast);
    void (*pfnDump)(const TArray* p_stArray, int32_t lChannel);
};

// Null when out of memory.
TArray* TArray_New(int32_t lChunkSize);
TArray* TArray_NewDefault();   // chunk 10
TArray* TArray_Init(TArray* p_stArray, int32_t lChunkSize);
void TArray_Delete(TArray* p_stArray);

uintptr_t TArray_KeyOf(const uintptr_t* p_ulElement);
int32_t TArray_IsZero(const uintptr_t* p_ulElement);
// An add or insert that cannot grow the buffer leaves the array unchanged.
void TArray_Add(TArray* p_stArray, uintptr_t ulValue);
// A negative index counts from the end; at or past the end appends; below
// minus the count is refused.
void TArray_InsertAt(TArray* p_stArray, uintptr_t ulValue, int32_t lIndex);
void TArray_Remove(TArray* p_stArray, uintptr_t ulValue);
void TArray_RemoveAt(TArray* p_stArray, int32_t lIndex);   // outside 0..count-1: nothing
void TArray_RemoveAll(TArray* p_stArray);                   // frees the buffer
void TArray_FreeAll(TArray* p_stArray);                     // frees every element, then the buffer
uintptr_t TArray_GetAt(const TArray* p_stArray, int32_t lIndex);   // outside 0..count-1: 0
void TArray_SetCompare(TArray* p_stArray, TArrayCompare pfnCompare);
void TArray_ResetCompare(TArray* p_stArray);
void TArray_Sort(TArray* p_stArray);
void TArray_SortOff(TArray* p_stArray);
void TArray_SortOn(TArray* p_stArray);
// Binary search: right only on a sorted array. The element or 0.
uintptr_t TArray_Find(const TArray* p_stArray, uintptr_t ulKey);
int32_t TArray_Reserved();
// First -1 means 0, last -1 the last element; other indices outside the array
// do nothing. Returns the last call's result (0 when none).
intptr_t TArray_ForEach(TArray* p_stArray, TArrayForEachRoutine pfnRoutine, intptr_t lUser, int32_t lFirst,
                        int32_t lLast);
// Writes the record and its elements to a debug-log channel, through the
// log line writer installed by the debug log (none: the dump is dropped).
using TArray_tdfnLogLine = void (*)(int32_t lChannel, const char* szText);
void TArray_vSetDumpLog(TArray_tdfnLogLine pfnLogLine);
void TArray_Dump(const TArray* p_stArray, int32_t lChannel);
// Capacity for n elements (in whole chunks); n <= 0 frees the buffer and
// gives 0. Returns the capacity afterwards (unchanged when growth failed).
int32_t TArray_Reserve(TArray* p_stArray, int32_t n);
// Room for lExtra elements beyond the count: lExtra, or 0 when the buffer
// could not grow.
int32_t TArray_Grow(TArray* p_stArray, int32_t lExtra);
// Decrements a counter that is above 0; returns its value afterwards.
int32_t TArray_DecrementCounter(int32_t* p_lCounter);
// The default order: values compared as unsigned numbers.
int TArray_Compare(const void* p_vA, const void* p_vB);
