// Damaged banks, drawn from a fixed seed: a bank holding every resource type
// and event kind has some of its fields overwritten with extreme values, is
// loaded, has every event requested on a moving object, is played through a
// few frames and member ends, and is unloaded. Under the sanitizers any
// overflow or stray read stops the run; after every unload no voice is left.
#include "snd_library_fixture.h"
#include "snd_real_one.h"

#include "snd_internal.h"

#include <climits>
#include <cstring>
#include <random>

namespace {

// The bank number enters both the ids packed by fn_lId and the file name written for the loader,
// so the two must agree.
constexpr int32_t C_lBank = 3;

// One generator feeds both the damage and the answers the callbacks give while the library plays.
// An extra draw anywhere, even one more callback call, therefore shifts every later bank.
std::mt19937 g_stDraw;

const int32_t k_a_lExtremes[] = {0,       1,          -1,         127,        128,        255,
                                 INT32_MIN, INT32_MAX, 0x40000000, 0x3FFFFFFF, -0x40000000, 0x7FFFFFFE,
                                 C_rOne,  -C_rOne,     0x00FF00FF, 0x7FFF7FFF, int32_t(0x80008000)};

// The distribution includes both of its ends, so an index equal to the table's size can come up.
// With 17 entries the index runs from 0 to 17, and 17 yields a fresh 32-bit draw instead of a
// table value.
int32_t fn_lExtreme()
{
    std::uniform_int_distribution<size_t> stPick(0, std::size(k_a_lExtremes));
    size_t i = stPick(g_stDraw);
    return i < std::size(k_a_lExtremes) ? k_a_lExtremes[i] : int32_t(g_stDraw());
}

// The moving object: every value it reports is drawn again each call.
SndReal fn_rAnywhere(int32_t) { return fn_lExtreme(); }
// A value is drawn only for a pointer that is not null, so the outputs the library asks for also
// decide how far the generator advances.
void fn_vAnyFactors(int32_t, tdstSndBinEvent*, SndReal* p_rPitch, SndReal* p_rPan, SndReal* p_rVolume)
{
    if (p_rPitch) *p_rPitch = fn_lExtreme();
    if (p_rPan) *p_rPan = fn_lExtreme();
    if (p_rVolume) *p_rVolume = fn_lExtreme();
}
// Gives -1, 0, 1 or 2. The cast comes before the subtraction, so a remainder of 0 becomes -1 and
// does not wrap as unsigned.
int32_t fn_lAnySwitchValue(int32_t, int32_t) { return int32_t(g_stDraw() % 4) - 1; }

// Flattens the elements into consecutive 32-bit fields with no padding or count. Two elements of
// four fields give 32 bytes, and the caller passes the element count to addComposite separately.
std::vector<uint8_t> fn_a_ucElements(std::initializer_list<std::vector<int32_t>> a_a_lElements)
{
    std::vector<uint8_t> a_uc;
    for (const std::vector<int32_t>& a_l : a_a_lElements)
        for (int32_t l : a_l) {
            uint8_t a_ucField[4];
            fn_vPutU32(a_ucField, 0, uint32_t(l));
            a_uc.insert(a_uc.end(), a_ucField, a_ucField + 4);
        }
    return a_uc;
}

// Samples 0 and 1 (looping), then one resource of each composite type over
// them, and events of every kind on those resources.
BankWriter fn_stWholeBank()
{
    BankWriter stBank;
    stBank.addPcmSample({100, 200, 300});
    stBank.addPcmSample({-100, -200}, 11025, 2, true);
    // These ids assume the samples are resources 0 and 1, so both must be added before any
    // composite.
    const int32_t s0 = fn_lId(C_lBank, 0), s1 = fn_lId(C_lBank, 1);
    int iSequence = stBank.addComposite(4, 40, 2, fn_a_ucElements({{0, 0, 0, s0}, {0, 0, 0, s1}}));
    for (size_t ulOffset : {24u, 28u, 32u, 36u})
        fn_vPutDescriptionU32(stBank.a_aResources[size_t(iSequence)], ulOffset, ulOffset == 28 ? 0 : 1);
    int iSplits = stBank.addComposite(
        6, 24, 2,
        fn_a_ucElements({{s0, 0, C_rOne, 2 * C_rOne, 3 * C_rOne, C_rOne, 127, 0, 0},
                         {s1, 2 * C_rOne, 3 * C_rOne, 4 * C_rOne, 5 * C_rOne, 2 * C_rOne, 100, 0, 0}}));
    int iSwitch = stBank.addComposite(8, 32, 2, fn_a_ucElements({{s0, 0}, {s1, 1}}));
    fn_vPutDescriptionU32(stBank.a_aResources[size_t(iSwitch)], 40, 1);
    fn_vPutDescriptionU32(stBank.a_aResources[size_t(iSwitch)], 44, 1);
    int iOldSwitch = stBank.addComposite(5, 32, 1, fn_a_ucElements({{s1, 0}}));
    int iList = stBank.addComposite(9, 28, 3, fn_a_ucElements({{s0, 1, 0, 2, 0}, {s1, 0, 1, 0, 1}, {s0, 0, 0, 0, 1}}));
    int iRandom = stBank.addComposite(10, 24, 2, fn_a_ucElements({{s0, C_rOne / 2, 0}, {s1, C_rOne / 2, 1}}));
    fn_vPutDescriptionU32(stBank.a_aResources[size_t(iRandom)], 28, uint32_t(C_rOne / 4));
    // Eight resources with five events each make 40 events; the seven added after the loop bring
    // the bank to 47.
    const int32_t a_lResources[] = {0, 1, iSequence, iSplits, iSwitch, iOldSwitch, iList, iRandom};
    for (int32_t lResource : a_lResources) {
        int32_t lId = fn_lId(C_lBank, lResource);
        stBank.addEvent({1, lId, C_rOne / 8, 0, 0, 0, 1});
        stBank.addEvent({6, lId, C_rOne, C_rOne / 2, C_rOne / 16, 1, 1});
        stBank.addEvent({7, lId, 2 * C_rOne, 0, 0, 0, 1});
        stBank.addEvent({8, lId, C_rOne, 64 * C_rOne, 0, 1, 0});
        stBank.addEvent({10, lId, 0x01000100, 0x00400000, 0x01004000, 0, 1});
    }
    int32_t lFirst = fn_lId(C_lBank, 0);
    stBank.addEvent({2, lFirst, 0, 0, 0, 0, 0});
    stBank.addEvent({4, lFirst, fn_lId(C_lBank, 1), 0, 0, 0, 0});
    stBank.addEvent({5, lFirst, fn_lId(C_lBank, 2), 0, 0, 0, 0});
    stBank.addEvent({3, -1, 0, 0, 0, 0, 0});
    stBank.addEvent({9, 7, 0, 0, 0, 0, 0});
    stBank.addEvent({11, 0, 90, 0, 0, 0, 0});
    stBank.addEvent({11, 1, 60, 0, 0, 0, 0});
    return stBank;
}

class SndDamagedBankTest : public SndLibraryTest {};

TEST_F(SndDamagedBankTest, RandomDamagedBanksLoadPlayAndUnloadCleanly)
{
    const std::vector<uint8_t> a_ucWhole = fn_stWholeBank().build();
    const uint32_t ulMainSize = fn_ulGetU32(a_ucWhole.data(), C_ulBankMpegOffset);
    const uint32_t ulResources = fn_ulGetU32(a_ucWhole.data(), C_ulBankResourceOffset);
    // Descriptions take 92 bytes each and the element data follows them: eight resources put it
    // 736 bytes after ulResources.
    const uint32_t ulComposite = ulResources + 92 * fn_ulGetU32(a_ucWhole.data(), C_ulBankResourceCount);
    // Every region must be non-empty and in order, because its width is the divisor of a remainder
    // below; a zero width would divide by zero and a reversed one would wrap to a huge range.
    ASSERT_TRUE(44 < ulResources && ulResources < ulComposite && ulComposite < ulMainSize &&
                ulMainSize <= a_ucWhole.size());
    tdstSndObjectTypeCallbacks stCallbacks{};
    for (int i = 0; i < 3; ++i) stCallbacks.a_pfnPosition[i] = stCallbacks.a_pfnSpeed[i] = fn_rAnywhere;
    stCallbacks.pfnFactors = fn_vAnyFactors;
    stCallbacks.pfnSwitchValue = fn_lAnySwitchValue;
    tdstSndVolumeLine* p_stLine = SND_fn_hCreateVolumeLine();
    int32_t lType = SND_fn_lRegisterObjectType(&stCallbacks, p_stLine);
    ASSERT_GE(lType, 0);
    SND_fn_hCreateMicrophone();

    // Seeded once, outside the loop: a failing bank is reached again only by running all the banks
    // before it.
    g_stDraw.seed(20261214);
    constexpr int C_iBanks = 2500;
    // Counts accepted banks; a loader that refused everything would otherwise pass without playing
    // a single event.
    int iLoaded = 0;
    for (int iBank = 0; iBank < C_iBanks; ++iBank) {
        // Each round damages a new copy, so damage never accumulates from one bank to the next.
        std::vector<uint8_t> a_ucBank = a_ucWhole;
        int iDamages = 1 + int(g_stDraw() % 6);
        for (int i = 0; i < iDamages; ++i) {
            // The events, the resource descriptions and the element data in
            // equal parts; now and then the header.
            uint32_t ulRegion = g_stDraw() % 13;
            const uint32_t a_ulFrom[] = {0, 44, ulResources, ulComposite};
            const uint32_t a_ulTo[] = {44, ulResources, ulComposite, ulMainSize};
            // Region 0 picks the header, 1 to 4 the events, 5 to 8 the descriptions and 9 to 12
            // the element data: one chance in 13 against four in 13 for each of the others.
            uint32_t r = ulRegion == 0 ? 0 : 1 + (ulRegion - 1) / 4;
            // Rounding down to a multiple of four overwrites a whole field instead of straddling
            // two: 44 plus a draw of 7 is 51, which becomes 48.
            uint32_t ulOffset = (a_ulFrom[r] + g_stDraw() % (a_ulTo[r] - a_ulFrom[r])) & ~3u;
            fn_vPutU32(a_ucBank.data(), ulOffset, uint32_t(fn_lExtreme()));
        }
        m_stTemp.write("bnk_" + std::to_string(C_lBank) + ".BNM",
                       std::string(reinterpret_cast<const char*>(a_ucBank.data()), a_ucBank.size()));
        // Refusing a damaged bank is a valid outcome, so the round just ends there.
        if (!SND_fn_bLoadBinaryBank(C_lBank)) continue;
        ++iLoaded;
        // The count comes from the library, since the damage may have hit the header.
        int32_t lEvents = SND_fn_iGetNumberOfEventInBank(C_lBank);
        for (int32_t i = 0; i < lEvents; ++i)
            SND_fn_lRequestEventOnObject(int32_t(g_stDraw() % 3), lType, SND_fn_pGetBinEvent(fn_lId(C_lBank, i)),
                                         0, nullptr);
        for (int iFrame = 0; iFrame < 3; ++iFrame) {
            SND_fn_vSetVolumeLine(p_stLine, fn_lExtreme());
            SND_fn_vUpdateSound3D();
            // Handles are collected first because ending a voice may make the library start
            // another, which would change the map during the walk.
            std::vector<int32_t> a_lPlaying;
            for (auto& [lHandle, stVoice] : g_stFakeDriver.m_stVoices)
                if (stVoice.bPlaying) a_lPlaying.push_back(lHandle);
            for (int32_t lHandle : a_lPlaying)
                if (g_stDraw() % 2) g_stFakeDriver.end(lHandle);
        }
        SND_fn_vStopAllSounds();
        ASSERT_TRUE(SND_fn_bUnLoadBinaryBank(C_lBank));
        // Checked after each unload, so a voice left behind is reported with the bank that caused
        // it.
        for (int32_t i = 0; i < C_iSndVoiceCount; ++i)
            ASSERT_EQ(SND_fn_pGetVoice(i)->ulFree, 1u) << "bank " << iBank << ", voice " << i;
        g_stFakeDriver.a_stCalls.clear();
        g_stFakeDriver.m_stVoices.clear();
        m_stBoxes.clear();
    }
    // Damage often leaves a bank loadable: the loop must have played many.
    EXPECT_GT(iLoaded, C_iBanks / 4);
}

} // namespace
