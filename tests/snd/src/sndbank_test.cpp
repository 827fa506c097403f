/*
 * Checks how sound banks are read, looked up, unloaded and refused. A test builds a bank image
 * with BankWriter, puts it in a temporary data directory as bnk_<number>.BNM, and loads it either
 * alone or in a pass of start, requests and end. It then looks events and resources up by
 * identifier and compares the error boxes recorded on the way. The fixture counts the library's
 * live memory blocks before and after, so each test also fails if a bank leaves memory behind.
 */
#include "snd_bank_writer.h"
#include "snd_box_recorder.h"
#include "snd_test_paths.h"

#include "byteio.h"
#include "sndmem.h"
#include "tempdir.h"

#include <gtest/gtest.h>

namespace {

class SndBankTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes;
    TempDir m_stTemp{"sndbank"};

    void SetUp() override
    {
        fn_vBindEveryDriverGroupToNothing();
        SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
        // Taken last in the set-up, so anything the calls above keep allocated belongs to the
        // baseline.
        m_lLiveBlocks = SND_fn_lGetLiveBlocks();
    }
    void TearDown() override
    {
        // Tests may finish with banks still loaded; they have to go before the blocks are counted.
        SND_fn_vDesInitBankSnd();
        EXPECT_EQ(SND_fn_lGetLiveBlocks(), m_lLiveBlocks); // nothing leaked
    }

    // The number chosen here is the one the load asks for: write(3, ...) makes bnk_3.BNM. Writing
    // a number again replaces its file.
    void write(int iBank, const std::string& szBytes)
    {
        m_stTemp.write("bnk_" + std::to_string(iBank) + ".BNM", szBytes);
    }
    void write(int iBank, const BankWriter& stWriter) { write(iBank, stWriter.buildString()); }

    // A bank of three sound events on three samples.
    static BankWriter fn_stSmallBank()
    {
        BankWriter stWriter;
        for (int i = 0; i < 3; ++i) {
            // Two 16-bit values make 4 bytes a sample, so the three fill a 12-byte sample block.
            // Tests below rely on that size and on event i naming resource i.
            int iRes = stWriter.addPcmSample({int16_t(i), int16_t(i + 1)});
            stWriter.addEvent({1, iRes, 0, 0, 0, 0, 0});
        }
        return stWriter;
    }

    int32_t m_lLiveBlocks = 0;
};

// Bank in the upper 16 bits, index in the lower: fn_lId(2, 1) is 0x00020001. An index above 0xFFFF
// would spill into the bank.
int32_t fn_lId(int iBank, int iIndex) { return (iBank << 16) | iIndex; }

TEST_F(SndBankTest, WriterLaysOutHeaderTablesAndBlocks)
{
    BankWriter stWriter;
    stWriter.addEvent({2, 0x00010002, 3, 4, 5, 6, 7});
    tdaResourceDescription aDesc{};
    fn_vPutDescriptionU32(aDesc, 4, 3);
    stWriter.addResource(aDesc);
    stWriter.a_ucComposite = {0xC0};
    stWriter.a_ucSample = {0x5A, 0xA5};
    std::vector<uint8_t> a_ucBytes = stWriter.build();
    // A 44-byte header, 32 bytes for the event, 92 for the resource, then one composite byte and
    // two sample bytes: 171 in all, with no padding.
    ASSERT_EQ(a_ucBytes.size(), 44u + 32 + 92 + 1 + 2);
    // The event table starts at 44 with one event, the resource table at 44 + 32 = 76 with one
    // resource. The blocks follow at 76 + 92 = 168, so 169 is where the composite byte ends and
    // 171 where the sample bytes end.
    const uint32_t a_ulHeader[] = {0, 44, 1, 76, 1, 169, 169, 169, 171, 171, 171};
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(fn_ulGetU32(a_ucBytes.data(), 4 * i), a_ulHeader[i]) << i;
    // The writer puts a zero word before the seven values given to addEvent, which makes 8 x 4 =
    // 32 bytes.
    const uint32_t a_ulEvent[] = {0, 2, 0x00010002, 3, 4, 5, 6, 7};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(fn_ulGetU32(a_ucBytes.data(), 44 + 4 * i), a_ulEvent[i]) << i;
    EXPECT_EQ(fn_ulGetU32(a_ucBytes.data(), 76 + 4), 3u);
    EXPECT_EQ(a_ucBytes[168], 0xC0);
    EXPECT_EQ(a_ucBytes[169], 0x5A);
    EXPECT_EQ(a_ucBytes[170], 0xA5);
}

TEST_F(SndBankTest, IdentifiersNameBankAndIndex)
{
    BankWriter stWriter;
    // The third value carries the event's own index, so a lookup that lands on the wrong record
    // shows.
    for (int i = 0; i < 6; ++i) stWriter.addEvent({3, -1, i, 0, 0, 0, 0});
    write(18, stWriter);
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(18));
    // 0x0012 is bank 18 and 0x0005 the sixth event.
    tdstSndBinEvent* p_stEvent = SND_fn_pGetBinEvent(0x00120005);
    ASSERT_NE(p_stEvent, nullptr);
    EXPECT_EQ(p_stEvent->lParam12, 5);
    EXPECT_EQ(SND_fn_lGetEventIdentifier(p_stEvent), 0x00120005);
    EXPECT_EQ(SND_fn_pGetBinEvent(0x00120006), nullptr); // past the end
    EXPECT_EQ(SND_fn_pGetBinEvent(0x00130000), nullptr); // bank not listed
    EXPECT_EQ(SND_fn_pGetBinEvent(-1), nullptr);
    EXPECT_EQ(SND_fn_iGetNumberOfEventInBank(18), 6);
    EXPECT_EQ(SND_fn_iGetNumberOfEventInBank(19), 0);
    EXPECT_TRUE(SND_fn_bLoadBinaryBank(18)); // ready already
    EXPECT_EQ(SND_fn_iGetNumberOfBanks(), 1);
    EXPECT_TRUE(SND_fn_bUnLoadBinaryBank(18));
    // The first unload took the bank off the list, so there is nothing left to unload.
    EXPECT_FALSE(SND_fn_bUnLoadBinaryBank(18));
    EXPECT_EQ(SND_fn_pGetBinEvent(0x00120005), nullptr);
}

TEST_F(SndBankTest, PassesLoadWhatIsAskedAndUnloadTheRest)
{
    write(1, fn_stSmallBank());
    write(2, fn_stSmallBank());
    SND_fn_bStartLoadBanks();
    SND_fn_bInitBank(1);
    // The count below stays at two banks despite three requests.
    SND_fn_bInitBank(1); // asked twice, read once
    SND_fn_bInitBank(2);
    SND_fn_bEndLoadBanks();
    EXPECT_EQ(SND_fn_iGetNumberOfBanks(), 2);
    ASSERT_NE(SND_fn_pGetBinRes(fn_lId(1, 2)), nullptr);

    // Asked again in the next pass: kept as it is, not read again.
    write(1, "damaged");
    // The file no longer holds a bank, so the event found after this pass can only come from the
    // copy in memory. Bank 2 is not requested and therefore goes.
    SND_fn_bStartLoadBanks();
    SND_fn_bInitBank(1);
    SND_fn_bEndLoadBanks();
    EXPECT_EQ(SND_fn_iGetNumberOfBanks(), 1);
    EXPECT_NE(SND_fn_pGetBinEvent(fn_lId(1, 0)), nullptr);
    EXPECT_EQ(SND_fn_pGetBinEvent(fn_lId(2, 0)), nullptr);

    // A pass with no request unloads every bank.
    SND_fn_bStartLoadBanks();
    SND_fn_bEndLoadBanks();
    EXPECT_EQ(SND_fn_iGetNumberOfBanks(), 0);
    EXPECT_TRUE(m_stBoxes.errors().empty());
}

TEST_F(SndBankTest, GroupsKeepTheBanksOtherGroupsAskFor)
{
    write(1, fn_stSmallBank());
    write(2, fn_stSmallBank());
    // Bank 2 is requested for group 1, whose requests the later pass of group 0 must leave alone.
    SND_fn_bStartLoadBanks2(0);
    SND_fn_bInitBank2(1, 0);
    SND_fn_bInitBank2(2, 1);
    SND_fn_bEndLoadBanks();
    // Starting group 0 again drops its request for bank 1, and none follows, so the end of the
    // pass unloads that bank.
    SND_fn_bStartLoadBanks2(0); // a new pass of group 0 only
    SND_fn_bEndLoadBanks();
    EXPECT_EQ(SND_fn_pGetBinEvent(fn_lId(1, 0)), nullptr);
    EXPECT_NE(SND_fn_pGetBinEvent(fn_lId(2, 0)), nullptr);
}

TEST_F(SndBankTest, ReferencesBetweenBanksResolveOnlyWhileTheOtherBankIsLoaded)
{
    BankWriter stFirst;
    stFirst.addEvent({1, fn_lId(2, 1), 0, 0, 0, 0, 0}); // a sample of bank 2
    stFirst.addEvent({2, fn_lId(2, 0), 0, 0, 0, 0, 0}); // an event of bank 2
    stFirst.addEvent({1, -1, 0, 0, 0, 0, 0});           // no resource
    write(1, stFirst);
    write(2, fn_stSmallBank());
    SND_fn_bStartLoadBanks();
    SND_fn_bInitBank(1);
    SND_fn_bInitBank(2);
    SND_fn_bEndLoadBanks();
    tdstSndBinEvent* p_stEvent = SND_fn_pGetBinEvent(fn_lId(1, 0));
    ASSERT_NE(p_stEvent, nullptr);
    // lParam8 still holds the identifier, not a pointer, so the target is looked up anew at each
    // use.
    EXPECT_EQ(SND_fn_pGetBinRes(p_stEvent->lParam8), SND_fn_pGetBinRes(fn_lId(2, 1)));
    // Two failed lookups would also compare equal above, so the result must be shown to exist.
    EXPECT_NE(SND_fn_pGetBinRes(p_stEvent->lParam8), nullptr);
    EXPECT_EQ(SND_fn_pGetBinEvent(SND_fn_pGetBinEvent(fn_lId(1, 1))->lParam8), SND_fn_pGetBinEvent(fn_lId(2, 0)));
    EXPECT_EQ(SND_fn_pGetBinRes(SND_fn_pGetBinEvent(fn_lId(1, 2))->lParam8), nullptr);

    // Bank 2 goes: bank 1's references now lead nowhere instead of into freed memory.
    SND_fn_bUnLoadBinaryBank(2);
    EXPECT_EQ(SND_fn_pGetBinRes(SND_fn_pGetBinEvent(fn_lId(1, 0))->lParam8), nullptr);
    EXPECT_EQ(SND_fn_pGetBinEvent(SND_fn_pGetBinEvent(fn_lId(1, 1))->lParam8), nullptr);
}

TEST_F(SndBankTest, OlderHeaderHasNoAdpcmBlock)
{
    BankWriter stWriter = fn_stSmallBank();
    stWriter.bOldHeader = true;
    write(4, stWriter);
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(4));
    const tdstSndBank* p_stBank = SND_fn_pGetBank(4);
    // The older header is two 32-bit fields shorter: 44 - 8 = 36.
    EXPECT_EQ(p_stBank->lEventTableOffset, 36);
    // Three samples of two 16-bit values: 3 x 2 x 2 = 12 bytes.
    EXPECT_EQ(p_stBank->a_ulBlockSizes[E_iSndBlockSample], 12u); // ends at header field 32
    EXPECT_EQ(p_stBank->a_ulBlockSizes[E_iSndBlockAdpcm], 0u);
    EXPECT_EQ(SND_fn_pGetBinEvent(fn_lId(4, 2))->lParam8, 2);
}

TEST_F(SndBankTest, UnknownResourceTypeAndEventKindAreReported)
{
    BankWriter stWriter = fn_stSmallBank();
    tdaResourceDescription aDesc{};
    // The word at byte 4 of a description is its type, and 7 is one the loader does not accept.
    fn_vPutDescriptionU32(aDesc, 4, 7);
    stWriter.addResource(aDesc);
    // The small bank already fills indexes 0 to 2, so both the bad event and the bad resource get
    // index 3.
    stWriter.addEvent({12, 99, 0, 0, 0, 0, 0});
    write(5, stWriter);
    // The same image under two numbers: bank 5 goes through a pass, bank 6 is loaded alone, and
    // the two outcomes differ.
    write(6, stWriter);

    SND_fn_bStartLoadBanks();
    SND_fn_bInitBank(5);
    SND_fn_bEndLoadBanks();
    // The pass keeps the bank, the bad record is emptied, the others load.
    ASSERT_NE(SND_fn_pGetBank(5), nullptr);
    EXPECT_EQ(SND_fn_pGetBank(5)->ulState, E_ulSndBankReady);
    EXPECT_EQ(SND_fn_pGetBinRes(fn_lId(5, 3))->ulType, 0u);
    EXPECT_EQ(SND_fn_pGetBinRes(fn_lId(5, 0))->ulType, 1u);
    EXPECT_EQ(SND_fn_pGetBinEvent(fn_lId(5, 3))->lParam8, 99); // kept raw
    // The comparison includes the order: the event is reported before the resource.
    EXPECT_EQ(m_stBoxes.errors(),
              (std::vector<std::string>{" Invalid type of Sound Event ", " Invalid type of Sound Resource "}));
    // Loaded alone the same bank fails and leaves the list.
    EXPECT_FALSE(SND_fn_bLoadBinaryBank(6));
    EXPECT_EQ(SND_fn_pGetBank(6), nullptr);
}

TEST_F(SndBankTest, MissingBankIsReportedAndTheOthersStillLoad)
{
    write(1, fn_stSmallBank());
    std::string szExpected = fn_szWindowsPath(m_stTemp.path()) + "\\";
    SND_fn_bStartLoadBanks();
    // The missing bank is asked for first, to show that its failure does not stop the request
    // after it.
    SND_fn_bInitBank(9);
    SND_fn_bInitBank(1);
    SND_fn_bEndLoadBanks();
    EXPECT_EQ(SND_fn_pGetBank(9), nullptr);
    EXPECT_NE(SND_fn_pGetBinEvent(fn_lId(1, 0)), nullptr);
    // One missing file gives two reports, first from the search of the data directories, then from
    // the open.
    EXPECT_EQ(m_stBoxes.errors(), (std::vector<std::string>{
                                      "Cannot open file: File bnk_9.BNM cannot be found in any DataDirectory",
                                      "Cannot open file: bnk_9.BNM"}));
}

TEST_F(SndBankTest, DamagedBanksAreRefusedWhole)
{
    struct Case {
        const char* szName;
        void (*pfnDamage)(std::vector<uint8_t>&);
    };
    // Each row spoils one thing in a bank of 44 + 3 x 32 + 3 x 92 + 12 = 428 bytes. The header
    // size 40 fits neither the 44-byte nor the 36-byte form, and a fourth resource would need 92
    // bytes where 12 are left.
    const Case a_stCases[] = {
        {"odd header size", [](std::vector<uint8_t>& a) { fn_vPutU32(a.data(), 4, 40); }},
        {"too many events", [](std::vector<uint8_t>& a) { fn_vPutU32(a.data(), C_ulBankEventCount, 0x10000000); }},
        {"too many resources", [](std::vector<uint8_t>& a) { fn_vPutU32(a.data(), C_ulBankResourceCount, 4); }},
        {"resources before the header", [](std::vector<uint8_t>& a) { fn_vPutU32(a.data(), C_ulBankResourceOffset, 8); }},
        {"blocks out of order", [](std::vector<uint8_t>& a) { fn_vPutU32(a.data(), C_ulBankSampleOffset, 50); }},
        {"blocks past the end", [](std::vector<uint8_t>& a) {
             // All block bounds move by the same 1000, so they stay in order and the bank is wrong
             // only in reaching past the end of the file.
             for (size_t i = 20; i <= 40; i += 4) fn_vPutU32(a.data(), i, fn_ulGetU32(a.data(), i) + 1000);
         }},
        {"truncated", [](std::vector<uint8_t>& a) { a.resize(a.size() - 3); }},
        {"shorter than a header", [](std::vector<uint8_t>& a) { a.resize(20); }},
        {"sample data past its block", [](std::vector<uint8_t>& a) {
             // Skips the header, three events and two descriptions to byte 16 of the third
             // description. Offset 100 lies outside the 12-byte sample block.
             fn_vPutU32(a.data(), 44 + 3 * 32 + 2 * 92 + 16, 100); // third sample's data offset
         }},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        // Built afresh for each case, so one damage does not carry over into the next.
        std::vector<uint8_t> a_ucBytes = fn_stSmallBank().build();
        stCase.pfnDamage(a_ucBytes);
        write(3, std::string(a_ucBytes.begin(), a_ucBytes.end()));
        // Emptied so that the single error expected below belongs to this case.
        m_stBoxes.clear();
        EXPECT_FALSE(SND_fn_bLoadBinaryBank(3));
        EXPECT_EQ(SND_fn_pGetBank(3), nullptr);
        EXPECT_EQ(m_stBoxes.errors().size(), 1u);
        // Checked here as well as in TearDown, so that a leak is reported under the name of its
        // case.
        EXPECT_EQ(SND_fn_lGetLiveBlocks(), m_lLiveBlocks);
    }
}

TEST_F(SndBankTest, CompositeElementTablesMustLieInTheCompositeArea)
{
    // The resource type, the byte in its description where the element count stands, and the bytes
    // one element takes.
    struct Case { uint32_t ulType, ulCountOffset, ulElementSize; };
    const Case a_stCases[] = {{4, 40, 16}, {5, 32, 8}, {6, 24, 36}, {8, 32, 8}, {9, 28, 20}, {10, 24, 12}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.ulType);
        // The table has room for exactly two elements, so a count of 2 just fits and 3 is one too
        // many: for type 4 that is 48 bytes wanted and 32 present.
        for (uint32_t ulCount : {2u, 3u}) {
            BankWriter stWriter;
            stWriter.addComposite(c.ulType, c.ulCountOffset, ulCount, std::vector<uint8_t>(2 * c.ulElementSize));
            write(3, stWriter);
            EXPECT_EQ(SND_fn_bLoadBinaryBank(3), ulCount == 2);
            SND_fn_bUnLoadBinaryBank(3);
        }
    }
    BankWriter stOld;
    stOld.addComposite(5, 32, 1, std::vector<uint8_t>(8));
    write(3, stOld);
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(3));
    EXPECT_EQ(SND_fn_pGetBinRes(fn_lId(3, 0))->ulType, 8u); // the older switch loads as a switch
    // With no events, the composite area starts right after the 44-byte header and one 92-byte
    // description, and the resource points at its table there.
    EXPECT_EQ(SND_fn_pGetBinRes(fn_lId(3, 0))->p_ucData, SND_fn_pGetBank(3)->p_ucMain + 44 + 92);
}

TEST_F(SndBankTest, FailedAllocationLeavesTheBankUnloaded)
{
    write(1, fn_stSmallBank());
    // Zero allocations may succeed, so the very first one of the load fails.
    SND_fn_vFailAllocationsAfter(0);
    EXPECT_FALSE(SND_fn_bLoadBinaryBank(1));
    SND_fn_vFailAllocationsAfter(C_lSndNeverFailAllocations);
    EXPECT_EQ(SND_fn_iGetNumberOfBanks(), 0);
    // The failed attempt must leave no trace that blocks a second load of the same bank.
    EXPECT_TRUE(SND_fn_bLoadBinaryBank(1));
}

// Whichever allocation of the load fails, the bank is gone and nothing it
// had taken stays behind; the load then succeeds.
TEST_F(SndBankTest, AllocationFailingAtAnyStepOfTheLoadLeavesNothingBehind)
{
    write(1, fn_stSmallBank());
    // Each round lets one more allocation succeed, which moves the failure one step further into
    // the load, until a round gets through and ends the loop.
    for (int32_t lSucceeding = 0;; ++lSucceeding) {
        SCOPED_TRACE(lSucceeding);
        // Bounds the loop, which would otherwise run on if the load kept failing for another
        // reason.
        ASSERT_LT(lSucceeding, 32) << "the load never succeeded";
        SND_fn_vFailAllocationsAfter(lSucceeding);
        bool bLoaded = SND_fn_bLoadBinaryBank(1);
        // Lifted at once, so that nothing after the load meets the forced failure.
        SND_fn_vFailAllocationsAfter(C_lSndNeverFailAllocations);
        if (bLoaded) break;
        EXPECT_EQ(SND_fn_iGetNumberOfBanks(), 0);
        EXPECT_EQ(SND_fn_pGetBank(1), nullptr);
        EXPECT_EQ(SND_fn_lGetLiveBlocks(), m_lLiveBlocks);
    }
    EXPECT_NE(SND_fn_pGetBinRes(fn_lId(1, 0)), nullptr);
}

TEST_F(SndBankTest, RemapLooksAtTheLowEightBitsOfTheIndex)
{
    // Entry {bank 3, 1 pair, pairs 12 bytes on}, pair {index 5 -> 0x00070001}.
    ByteWriter w;
    // The entry is three 32-bit words, which puts its pair at byte 12, the value in the third
    // word.
    w.u32(3);
    w.u32(1);
    w.u32(12);
    w.u32(5);
    w.u32(0x00070001);
    std::vector<uint8_t> a_ucTable = w.take_buffer();
    EXPECT_EQ(SND_fn_lRemapEvent(0x00030005), -1); // no table
    SND_fn_vSetEventRemapTable(a_ucTable.data());
    // Counts the bank entries, not the pairs inside them.
    SND_fn_vSetEventRemapCount(1);
    EXPECT_EQ(SND_fn_lRemapEvent(0x00030005), 0x00070001);
    // The index is 0x0105; its low eight bits are 5, so it finds the same pair as the line above.
    EXPECT_EQ(SND_fn_lRemapEvent(0x00030105), 0x00070001);
    // The bank has an entry but index 6 has no pair; on the next line bank 4 has no entry at all.
    // Both give -1, as a missing table does.
    EXPECT_EQ(SND_fn_lRemapEvent(0x00030006), -1);
    EXPECT_EQ(SND_fn_lRemapEvent(0x00040005), -1);
}

} // namespace
