// The game's table of menu engine entries, bound against our library.
#include "menudll_fixture.h"
#include "menudll_internal.h"
#include "menuengine.h"
#include "netmemory.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// The number after the @ is the size of the arguments in bytes, four for each int: Menu_fn_vGoTo
// takes three ints, so its name ends in @12. No library is needed here, since the names and bound
// flags come from the table's own description.
TEST(MenuDllNames, DecoratedNamesCarryTheArgumentBytes)
{
    struct Case { int lSlot; const char* szDecorated; bool bBound; };
    const Case a_stCases[] = {
        {0, "_Menu_fn_bInitMenu@20", true},
        {15, "_Menu_fn_vGoTo@12", true},
        {37, "_Zelt_fn_vSetZeltEngine@4", false},
        {94, "_Erm_fn_vUpdateLastErrorForModule@28", true},
        {110, "_Mmg_fn_vLockAlloaction@0", false},
        {126, "_TMR_fn_wInitLibrary@0", true},
        {127, "_MRC_fn_vPrintBigFileInfos@4", false},
        {165, "_fn_vTimerGetCounter@8", false},
        {166, "_TDE_vChangeSuperObjetCoordinates@12", true},
        {169, "_TDE_fn_ucGetRBGFormat@0", true},
    };
    for (const Case& stCase : a_stCases) {
        EXPECT_STREQ(fn_szMenuDllDecoratedName(stCase.lSlot), stCase.szDecorated);
        EXPECT_EQ(fn_bMenuDllSlotIsBound(stCase.lSlot), stCase.bBound) << stCase.szDecorated;
    }
}

// The count in a queue is taken as a claim, not a fact: anything above the 30 records reads as 30
// and a negative count as 0, so a loop over the result stays inside the records.
TEST(MenuRequests, QueueCountIsClampedToTheRecords)
{
    struct Case { int32_t lCount; int32_t lUsable; };
    // The pair 30 and 31 sits on both sides of the limit, and -1 would turn huge if it were read
    // as unsigned.
    const Case a_stCases[] = {{0, 0}, {7, 7}, {30, 30}, {31, 30}, {100000, 30}, {-1, 0}};
    tdstMenuRequestQueue stQueue{};
    for (const Case& stCase : a_stCases) {
        stQueue.lCount = stCase.lCount;
        EXPECT_EQ(fn_lMenuRequestQueueCount(&stQueue), stCase.lUsable) << stCase.lCount;
    }
    EXPECT_EQ(fn_lMenuRequestQueueCount(nullptr), 0);
}

TEST(MenuRequests, FieldsOutsideTheRecordAreRefused)
{
    tdstMenuRequest stRequest{};
    fn_vSetMenuRequestInt(stRequest, 8, 0x01020304);
    // The int would take bytes 261 to 264, and the record's last byte is 263, so 260 is the last
    // offset that fits.
    fn_vSetMenuRequestInt(stRequest, 261, 7); // would run past the end
    fn_vSetMenuRequestInt(stRequest, -4, 7);
    EXPECT_EQ(fn_lGetMenuRequestInt(stRequest, 8), 0x01020304);
    EXPECT_EQ(fn_lGetMenuRequestInt(stRequest, 261), 0);
    // The record started zeroed, so a zero here shows that neither refused write reached the code.
    EXPECT_EQ(stRequest.lCode, 0);
    // A text is cut at the record's end and always ended.
    std::string szLong(400, 'a');
    fn_vSetMenuRequestText(stRequest, 200, szLong.c_str());
    char szOut[400];
    fn_vGetMenuRequestText(stRequest, 200, szOut, sizeof(szOut));
    // From offset 200 to the record's end at 264 there are 64 bytes: 63 letters and the
    // terminating zero.
    EXPECT_EQ(std::strlen(szOut), 63u);
}

// SetUp has already bound the table. The comparison works both ways: an empty slot that should be
// bound fails, and so does a filled one that should not.
TEST_F(MenuDllTest, BindingFillsExactlyTheBoundSlots)
{
    int lFilled = 0;
    for (int lSlot = 0; lSlot < k_lMenuDllSlots; ++lSlot) {
        EXPECT_EQ(g_stMenuDll.a_p_vEntry[lSlot] != nullptr, fn_bMenuDllSlotIsBound(lSlot)) << fn_szMenuDllEntryName(lSlot);
        lFilled += g_stMenuDll.a_p_vEntry[lSlot] ? 1 : 0;
    }
    EXPECT_EQ(lFilled, 128);
    EXPECT_TRUE(g_stMenuDll.bBound);
}

// Stands in for GetProcAddress and finds no name, so a binding that asks it for entries would
// leave empty slots behind.
void* fn_p_vFindNothing(HMODULE, const char*)
{
    return nullptr;
}

// SetUp made the first binding. With the lookup swapped for one that finds nothing, a second
// binding that resolved names again would show up as a changed table.
TEST_F(MenuDllTest, SecondBindingLeavesTheTableAsTheFirstMadeIt)
{
    tdstMenuDll stFirst = g_stMenuDll;
    fn_vSetMenuDllLookup(fn_p_vFindNothing);
    fn_vBindMenuEngine(m_hMenu);
    EXPECT_EQ(std::memcmp(&stFirst, &g_stMenuDll, sizeof(tdstMenuDll)), 0);
}

// Declared ahead of its definition because InitAfterCloseEqualsFirstInit installs it before that
// point.
[[noreturn]] void fn_vThrowFatal(const char* szText);

// What the binding's init leaves, compared as a whole.
struct tdstMenuBindingView {
    bool bBound;
    int lEntries;
    uint8_t ucGameChannel, ucNetChannel;
    uint64_t ullStartupBlock;
    const char* szInstallDir;
    HWND hWindow;
    const char* szMasterFile;
    uint32_t ulEngineValue0;
    // The defaulted comparison goes member by member, so the two strings are compared by address
    // and not by text.
    bool operator==(const tdstMenuBindingView&) const = default;
};

tdstMenuBindingView fn_stViewMenuBinding()
{
    int lEntries = 0;
    for (void* p_vEntry : g_stMenuDll.a_p_vEntry)
        lEntries += p_vEntry ? 1 : 0;
    // The values are matched to the view's fields by position, so a new field needs its value at
    // the same place here.
    return {g_stMenuDll.bBound, lEntries, g_ucQ7rChannel, fn_ucNetMemoryChannel(),
            fn_ulGameMemoryBlockSize(k_ucGameMemoryStartup), g_stMenuEngineSources.szInstallDir,
            g_stMenuEngineSources.hWindow, g_stMenuEngineInit.szMasterFile, g_stMenuEngineInit.ulValue0};
}

TEST_F(MenuDllTest, InitAfterCloseEqualsFirstInit)
{
    // SetUp leaves the table bound, so the baseline has to be taken after another init.
    fn_vInitMenuDll();
    const tdstMenuBindingView stFirst = fn_stViewMenuBinding();
    EXPECT_FALSE(stFirst.bBound);
    // 255 is the channel's value while no network block is reserved.
    EXPECT_EQ(stFirst.ucNetChannel, 255);

    // A run's worth of state: bound, memory started, the network block
    // reserved, the engine record built, other hooks and scale.
    fn_vBindMenuEngine(m_hMenu);
    fn_vInitMemoryManager(nullptr);
    ASSERT_EQ(fn_ucReserveNetMemory(4096), 0);
    fn_vSetGameMemoryBlockScale(7);
    g_stMenuEngineSources = tdstMenuEngineSources{".\\", ".\\", "English", ".\\", nullptr,
                                                  reinterpret_cast<HWND>(1), nullptr};
    fn_vBuildMenuEngineInit();
    fn_vSetMenuDllLookup(fn_p_vFindNothing);
    fn_vSetMenuDllFatalHandler(fn_vThrowFatal);
    // Without this check the test could pass on a run that changed nothing.
    ASSERT_NE(fn_stViewMenuBinding(), stFirst);

    fn_vInitMenuDll();
    EXPECT_EQ(fn_stViewMenuBinding(), stFirst);
    // A repeated init, with nothing to undo, must give the same state too.
    fn_vInitMenuDll();
    EXPECT_EQ(fn_stViewMenuBinding(), stFirst);
    // The lookup is GetProcAddress again: every bound name is found.
    fn_vBindMenuEngine(m_hMenu);
    EXPECT_EQ(fn_stViewMenuBinding().lEntries, 128);
}

TEST_F(MenuDllTest, NullModuleBindsNothing)
{
    fn_vInitMenuDll();
    fn_vBindMenuEngine(nullptr);
    // The table counts as bound even though each slot stays empty, so bBound alone does not tell
    // that an entry can be called.
    EXPECT_TRUE(g_stMenuDll.bBound);
    for (void* p_vEntry : g_stMenuDll.a_p_vEntry)
        EXPECT_EQ(p_vEntry, nullptr);
}

// A library that lacks one name: the real one with _Menu_fn_vGoTo@12 hidden.
void* fn_p_vFindAllButGoTo(HMODULE hModule, const char* szName)
{
    if (std::strcmp(szName, "_Menu_fn_vGoTo@12") == 0)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(hModule, szName));
}

// Leaves the failing call by an exception, so the test can catch the report and go on instead of
// ending the process.
[[noreturn]] void fn_vThrowFatal(const char* szText)
{
    throw std::runtime_error(szText);
}

TEST_F(MenuDllTest, MissingNameLeavesItsSlotEmptyAndTheCallReportsIt)
{
    // The init has to come first: it clears SetUp's binding, which a second binding would leave as
    // it is, and it would also put GetProcAddress back over a lookup set earlier.
    fn_vInitMenuDll();
    fn_vSetMenuDllLookup(fn_p_vFindAllButGoTo);
    testing::internal::CaptureStderr();
    fn_vBindMenuEngine(m_hMenu);
    std::string szReport = testing::internal::GetCapturedStderr();
    EXPECT_NE(szReport.find("_Menu_fn_vGoTo@12"), std::string::npos);
    EXPECT_NE(szReport.find("menu.dll"), std::string::npos) << "the report names the library's file";

    EXPECT_EQ(g_stMenuDll.a_p_vEntry[15], nullptr);
    // The neighbours are still filled, so a missing name neither shifts the later entries nor ends
    // the binding.
    EXPECT_NE(g_stMenuDll.a_p_vEntry[14], nullptr);
    EXPECT_NE(g_stMenuDll.a_p_vEntry[16], nullptr);

    fn_vSetMenuDllFatalHandler(fn_vThrowFatal);
    try {
        Menu_fn_vGoTo(1, 2, 3);
        ADD_FAILURE() << "the call went on";
    } catch (const std::runtime_error& stError) {
        EXPECT_NE(std::string(stError.what()).find("Menu_fn_vGoTo"), std::string::npos) << stError.what();
    }
    // The slots that are there still work.
    EXPECT_NE(Menu_fn_pstGetPage(), nullptr);
}

TEST_F(MenuDllTest, EmptySlotStopsTheGameByDefault)
{
    // The threadsafe style starts the test program afresh for the child, which runs the fixture
    // and this body again up to the EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_stMenuDll.a_p_vEntry[50] = nullptr;
    // No fatal handler is set, so the default one must end the process with code 255 and name the
    // entry on stderr.
    EXPECT_EXIT(Menu_fn_vExit(), testing::ExitedWithCode(255), "Menu_fn_vExit");
}

TEST_F(MenuDllTest, StubsPassArgumentsAndResultsThrough)
{
    // Three different values, so arguments passed in the wrong order would show in the page.
    Menu_fn_vGoTo(7, 2, 3);
    tdstMenuPage* p_stPage = Menu_fn_pstGetPage();
    ASSERT_NE(p_stPage, nullptr);
    EXPECT_EQ(p_stPage->lPageId, 7);
    EXPECT_EQ(p_stPage->lArea, 2);
    EXPECT_EQ(p_stPage->lObject, 3);
    EXPECT_EQ(Menu_fn_lGetPageID(), 7);

    TDE_fn_vSetRBGFormat(1);
    EXPECT_EQ(TDE_fn_ucGetRBGFormat(), 1);
}

} // namespace
