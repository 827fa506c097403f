/*
 * Exercises the TArray container through its own function pointers and its free functions: growth,
 * insertion, removal, sorting, searching, iteration and dumping. An ArrayHolder makes and fills an
 * array, the test changes it through calls that take that array as their first argument, and
 * fn_aContents copies out the live elements to compare with a literal. Elements are plain
 * uintptr_t values, which one test uses to carry heap pointers. Sorting and searching share the
 * comparison routine set in the array, so replacing it changes both.
 */
#include "tarray.h"

#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "netlog.h"
#include "tempdir.h"

namespace {

// Copies only the first m_ulNbr elements, so reserved but unused capacity never enters a
// comparison. With a freed buffer both ends are a null pointer plus 0, which gives an empty
// vector.
std::vector<uintptr_t> fn_aContents(const TArray* p_stArray)
{
    return std::vector<uintptr_t>(p_stArray->m_pElements, p_stArray->m_pElements + p_stArray->m_ulNbr);
}

// Ties one heap array to a scope, so it is deleted even when an ASSERT leaves the test early. The
// member initialiser runs before the constructor's body, which is why the values can be added
// straight away.
struct ArrayHolder {
    TArray* p = TArray_NewDefault();
    ~ArrayHolder() { TArray_Delete(p); }
    ArrayHolder(std::initializer_list<uintptr_t> a_ulValues)
    {
        for (uintptr_t ul : a_ulValues)
            p->pfnAdd(p, ul);
    }
};

using V = std::vector<uintptr_t>;

TEST(TArrayTest, GrowsInWholeChunks)
{
    ArrayHolder a{};
    EXPECT_EQ(a.p->m_ulNbr, 0);
    EXPECT_EQ(a.p->m_ulNbPossible, 10);
    EXPECT_EQ(a.p->m_ulChunkSize, 10);
    for (uintptr_t i = 1; i <= 10; ++i)
        a.p->pfnAdd(a.p, i);
    // Ten elements exactly fill the first chunk, so growth waits for the eleventh add, which takes
    // the capacity from 10 to 20.
    EXPECT_EQ(a.p->m_ulNbPossible, 10);
    a.p->pfnAdd(a.p, 11);
    EXPECT_EQ(a.p->m_ulNbPossible, 20);
    EXPECT_EQ(a.p->m_ulNbr, 11);
    EXPECT_EQ(a.p->pfnGetAt(a.p, 10), 11u);

    // Freed, then regrown from nothing.
    a.p->pfnRemoveAll(a.p);
    // Removing everything also gives the buffer back, so the next add has to allocate a whole
    // chunk again and not just raise the count.
    EXPECT_EQ(a.p->m_pElements, nullptr);
    EXPECT_EQ(a.p->m_ulNbPossible, 0);
    a.p->pfnAdd(a.p, 5);
    EXPECT_EQ(a.p->m_ulNbPossible, 10);
    EXPECT_EQ(fn_aContents(a.p), V{5});

    // A chunk below 1 grows one element at a time instead of dividing by 0.
    TArray* p_stOne = TArray_New(0);
    // An ASSERT, because the lines below read through the pointer.
    ASSERT_NE(p_stOne, nullptr);
    EXPECT_EQ(p_stOne->m_ulNbPossible, 1);
    TArray_Add(p_stOne, 1);
    TArray_Add(p_stOne, 2);
    EXPECT_EQ(p_stOne->m_ulNbPossible, 2);
    TArray_Delete(p_stOne);

    TArray stOnStack;
    // The struct itself lives on the stack, so its buffer is released with TArray_RemoveAll and
    // not TArray_Delete.
    TArray_Init(&stOnStack, 5);
    EXPECT_EQ(stOnStack.m_ulNbPossible, 5);
    TArray_RemoveAll(&stOnStack);
}

// A negative index i means position count + i. With three elements -1 gives 2, so the 9 lands
// before the 3; -3 gives 0, the front; -4 gives -1 and is refused. An index beyond the count
// appends.
TEST(TArrayTest, InsertCountsNegativeIndicesFromTheEndAndRefusesTheRest)
{
    struct Case { int32_t lIndex; V expected; };
    const Case k_aCases[] = {
        {-1, {1, 2, 9, 3}},    // before the last element
        {3, {1, 2, 3, 9}},     // at the count: appended
        {50, {1, 2, 3, 9}},
        {0, {9, 1, 2, 3}},
        {-3, {9, 1, 2, 3}},    // minus the count: the front
        {-4, {1, 2, 3}},       // further back: refused
        {INT32_MIN, {1, 2, 3}},
    };
    for (const Case& c : k_aCases) {
        // Each case starts from a new array, since an accepted insertion changes the count that
        // negative indices are measured from.
        ArrayHolder a{1, 2, 3};
        a.p->pfnInsertAt(a.p, 9, c.lIndex);
        EXPECT_EQ(fn_aContents(a.p), c.expected) << c.lIndex;
    }
}

// Unlike insertion, removing and reading do not count -1 from the end: here only 0 to 3 are valid.
// A refused read answers 0, so it cannot be told from a stored 0.
TEST(TArrayTest, RemovalsAndReadsOutsideTheArrayDoNothing)
{
    ArrayHolder a{4, 5, 4, 6};
    for (int32_t lIndex : {-1, 4, INT32_MIN, INT32_MAX}) {
        a.p->pfnRemoveAt(a.p, lIndex);
        EXPECT_EQ(a.p->pfnGetAt(a.p, lIndex), 0u) << lIndex;
    }
    EXPECT_EQ(fn_aContents(a.p), (V{4, 5, 4, 6}));
    a.p->pfnRemove(a.p, 4);   // the first equal value only
    EXPECT_EQ(fn_aContents(a.p), (V{5, 4, 6}));
    // No element equals 7, so this changes nothing; the next call then takes the 4 out of the
    // middle of {5, 4, 6}.
    a.p->pfnRemove(a.p, 7);
    a.p->pfnRemoveAt(a.p, 1);
    EXPECT_EQ(fn_aContents(a.p), (V{5, 6}));
    EXPECT_EQ(a.p->pfnGetAt(a.p, 1), 6u);
    EXPECT_EQ(a.p->pfnReserved(), 0);
    const uintptr_t ulZero = 0, ulSeven = 7;
    EXPECT_EQ(a.p->pfnKeyOf(&ulSeven), 7u);
    EXPECT_EQ(a.p->pfnIsZero(&ulZero), 1);
    EXPECT_EQ(a.p->pfnIsZero(&ulSeven), 0);
}

// Flips the sign of the default comparison so that larger values come first; equal values still
// give 0.
int fn_iDescending(const void* p_vA, const void* p_vB) { return -TArray_Compare(p_vA, p_vB); }

TEST(TArrayTest, SortedModeResortsAfterEveryChange)
{
    ArrayHolder a{30, 10, 20};
    a.p->pfnSortOn(a.p);
    EXPECT_EQ(fn_aContents(a.p), (V{10, 20, 30}));
    a.p->pfnAdd(a.p, 15);
    EXPECT_EQ(fn_aContents(a.p), (V{10, 15, 20, 30}));
    // The index 0 does not hold in sorted mode: the 40 is sorted to the end after the insertion.
    a.p->pfnInsertAt(a.p, 40, 0);
    EXPECT_EQ(fn_aContents(a.p), (V{10, 15, 20, 30, 40}));
    a.p->pfnSetCompare(a.p, fn_iDescending);   // takes effect at the next change
    // Index 0 still means the ascending order, so the 10 goes; only then are the remaining four
    // sorted with the new comparison.
    a.p->pfnRemoveAt(a.p, 0);
    EXPECT_EQ(fn_aContents(a.p), (V{40, 30, 20, 15}));
    a.p->pfnResetCompare(a.p);
    a.p->pfnSortOff(a.p);
    // With sorting off the 1 stays where it was appended. The restored default comparison shows
    // only at the explicit sort below.
    a.p->pfnAdd(a.p, 1);
    EXPECT_EQ(fn_aContents(a.p), (V{40, 30, 20, 15, 1}));
    a.p->pfnSort(a.p);
    EXPECT_EQ(fn_aContents(a.p), (V{1, 15, 20, 30, 40}));
}

TEST(TArrayTest, DefaultOrderIsUnsignedAndFindIsABinarySearch)
{
    // Values chosen to expose a wrong comparison: the first would be negative as a signed 32-bit
    // number, and the third has only zeros in its low 32 bits.
    ArrayHolder a{0xFFFFFFFFu, 1, (uintptr_t)1 << 40, 0};
    a.p->pfnSortOn(a.p);
    EXPECT_EQ(fn_aContents(a.p), (V{0, 1, 0xFFFFFFFFu, (uintptr_t)1 << 40}));
    EXPECT_EQ(a.p->pfnFind(a.p, 0xFFFFFFFFu), 0xFFFFFFFFu);
    // A search answers the element itself, and 0 when there is none.
    EXPECT_EQ(a.p->pfnFind(a.p, 2), 0u);

    ArrayHolder b{5, 1, 3};   // never sorted: the search misses 5
    // The middle element is 1, so a search for 1 hits it at once, while 5 is larger and is looked
    // for on the right, where it is not.
    EXPECT_EQ(b.p->pfnFind(b.p, 5), 0u);
    EXPECT_EQ(b.p->pfnFind(b.p, 1), 1u);
    // Without a comparison routine even a value that is present is not found.
    b.p->pfnSetCompare(b.p, nullptr);
    EXPECT_EQ(b.p->pfnFind(b.p, 1), 0u);
    ArrayHolder c{};
    EXPECT_EQ(c.p->pfnFind(c.p, 1), 0u);
}

struct tdstTask { int32_t lPriority; };

// The elements are themselves pointers, so the comparison receives pointers to pointers. Comparing
// instead of subtracting cannot overflow for far-apart priorities.
int fn_iByDescendingPriority(const void* p_vA, const void* p_vB)
{
    const auto* a = *static_cast<tdstTask* const*>(p_vA);
    const auto* b = *static_cast<tdstTask* const*>(p_vB);
    return a->lPriority > b->lPriority ? -1 : a->lPriority < b->lPriority ? 1 : 0;
}

TEST(TArrayTest, HoldsPointersAndFreesThem)
{
    ArrayHolder a{};
    // The comparison is set before sorting is turned on, so each add below already orders by
    // priority and not by address.
    a.p->pfnSetCompare(a.p, fn_iByDescendingPriority);
    a.p->pfnSortOn(a.p);
    for (int32_t lPriority : {11, 20, 0, 10}) {
        // The array takes these blocks over: pfnFreeAll releases them, so the test has no free of
        // its own.
        auto* p_stTask = static_cast<tdstTask*>(std::malloc(sizeof(tdstTask)));
        p_stTask->lPriority = lPriority;
        a.p->pfnAdd(a.p, reinterpret_cast<uintptr_t>(p_stTask));
    }
    std::vector<int32_t> a_lOrder;
    for (int32_t i = 0; i < a.p->m_ulNbr; ++i)
        a_lOrder.push_back(reinterpret_cast<tdstTask*>(a.p->pfnGetAt(a.p, i))->lPriority);
    EXPECT_EQ(a_lOrder, (std::vector<int32_t>{20, 11, 10, 0}));
    a.p->pfnFreeAll(a.p);   // the sanitizer reports any task left behind
    EXPECT_EQ(a.p->m_ulNbr, 0);
    EXPECT_EQ(a.p->m_pElements, nullptr);
}

// The user value carries the address of the sum. Returning the running total makes the last call's
// result equal to the whole sum.
intptr_t fn_lAddTo(uintptr_t ulElement, intptr_t lUser)
{
    auto* p_lSum = reinterpret_cast<intptr_t*>(lUser);
    *p_lSum += (intptr_t)ulElement;
    return *p_lSum;
}

// Both ends of the range are included: {1, 2} visits 2 and 4 and gives 6. A last index of -1 means
// the end, so {3, -1} visits only the 8.
TEST(TArrayTest, ForEachCallsTheRoutineOverARange)
{
    ArrayHolder a{1, 2, 4, 8};
    struct Case { int32_t lFirst, lLast; intptr_t lSum; };
    constexpr Case k_aCases[] = {
        {-1, -1, 15},   // the whole array
        {1, 2, 6},
        {3, -1, 8},
        {2, 1, 0},      // last before first
        {0, 4, 0},      // past the end: refused
        {-2, 1, 0},
    };
    for (const Case& c : k_aCases) {
        intptr_t lSum = 0;
        const intptr_t lResult = a.p->pfnForEach(a.p, fn_lAddTo, reinterpret_cast<intptr_t>(&lSum), c.lFirst, c.lLast);
        EXPECT_EQ(lSum, c.lSum) << c.lFirst << ".." << c.lLast;
        EXPECT_EQ(lResult, c.lSum);   // the last call's result
    }
    ArrayHolder b{};
    intptr_t lSum = 0;
    // With no element there is no call whose result could be returned, so the answer is 0.
    EXPECT_EQ(b.p->pfnForEach(b.p, fn_lAddTo, reinterpret_cast<intptr_t>(&lSum), -1, -1), 0);
}

TEST(TArrayTest, DumpWritesItsLinesToTheDebugLog)
{
    TempDir stDir("tarray");
    const std::filesystem::path oldDir = std::filesystem::current_path();
    // The log goes to a Log directory under the current one, so the test works inside the
    // temporary directory and moves back before that directory is removed.
    std::filesystem::current_path(stDir.path());
    NetLib_vLogDisableChannel(18);
    ArrayHolder a{0x2a, 0xdeadbeef};
    a.p->pfnDump(a.p, 18);   // disabled: nothing
    EXPECT_FALSE(std::filesystem::exists(stDir / "Log"));
    NetLib_vLogOpenChannel(18);
    a.p->pfnDump(a.p, 18);
    NetLib_vLogDisableChannel(18);
    std::filesystem::current_path(oldDir);

    char a_cThis[32];
    std::snprintf(a_cThis, sizeof a_cThis, "this = %" PRIxPTR, reinterpret_cast<uintptr_t>(a.p));
    const std::vector<std::string> a_szExpected = {
        "*** TArray dump (start) ***", a_cThis, "m_ulNbr = 2", "m_ulNbPossible = 10", "m_ulChunkSize = 10",
        "m_bSortIsOn = 0", "m_pElements:", "[0] = 2a", "[1] = deadbeef", "*** TArray dump (end) ***",
    };
    const std::string szAll = fn_szReadWholeFile(stDir / "Log" / "User 3.log");
    std::vector<std::string> a_szTexts;
    // Cuts the file into lines and keeps the text after the first '>'. Each line has to end in a
    // newline for ulStart to move on; a line without '>' is kept whole, since npos + 1 is 0.
    for (size_t ulStart = 0; ulStart < szAll.size();) {
        const size_t ulEnd = szAll.find('\n', ulStart);
        const std::string szLine = szAll.substr(ulStart, ulEnd - ulStart);
        a_szTexts.push_back(szLine.substr(szLine.find('>') + 1));
        ulStart = ulEnd + 1;
    }
    EXPECT_EQ(a_szTexts, a_szExpected);
}

TEST(TArrayTest, ReserveGrowAndTheCounterDecrement)
{
    ArrayHolder a{1, 2, 3};
    struct Step { const char* szWhat; int32_t lArg; int32_t lResult; int32_t lCapacity; bool bBuffer; };
    // The steps run in order on one array, each from the capacity the last one left. Growing
    // counts from the elements, not the capacity: 3 + 40 = 43 rounds up to 50, and the answer is
    // the 40 asked for.
    const Step a_stSteps[] = {
        {"reserve within the capacity", 7, 10, 10, true},
        {"reserve past it rounds to chunks", 21, 30, 30, true},
        {"grow by 40 beyond the count of 3", 40, 40, 50, true},
        {"grow by 0 keeps the capacity", 0, 0, 50, true},
        {"reserve 0 frees the buffer", 0, 0, 0, false},
        {"reserve -5 frees it too", -5, 0, 0, false},
    };
    for (const Step& stStep : a_stSteps) {
        SCOPED_TRACE(stStep.szWhat);
        // The label selects the routine: a text starting with "grow" calls TArray_Grow, the others
        // TArray_Reserve.
        const bool bGrow = std::string(stStep.szWhat).rfind("grow", 0) == 0;
        EXPECT_EQ(bGrow ? TArray_Grow(a.p, stStep.lArg) : TArray_Reserve(a.p, stStep.lArg), stStep.lResult);
        EXPECT_EQ(a.p->m_ulNbPossible, stStep.lCapacity);
        EXPECT_EQ(a.p->m_pElements != nullptr, stStep.bBuffer);
        if (stStep.bBuffer) {
            EXPECT_EQ(fn_aContents(a.p), (V{1, 2, 3}));
        }
    }
    // A growth the heap cannot give answers 0 and leaves the array as it was.
    ArrayHolder b{4};
    EXPECT_EQ(TArray_Grow(b.p, INT32_MAX), 0);
    EXPECT_EQ(b.p->m_ulNbPossible, 10);
    EXPECT_EQ(fn_aContents(b.p), V{4});

    // Pairs of a start value and the value after the call: only a positive counter goes down, 0
    // and negative ones stay.
    const int32_t a_lCounters[][2] = {{3, 2}, {1, 0}, {0, 0}, {-4, -4}};
    for (const auto& a_l : a_lCounters) {
        int32_t lCounter = a_l[0];
        EXPECT_EQ(TArray_DecrementCounter(&lCounter), a_l[1]) << a_l[0];
        EXPECT_EQ(lCounter, a_l[1]);
    }
}

} // namespace
