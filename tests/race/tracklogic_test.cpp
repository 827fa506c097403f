// tests/race/tracklogic_test.cpp — beacon crossings, event chains and their
// vocabulary, laps, checkpoints and ranking.
#include "beacons.h"
#include "car.h"
#include "carcatalogue.h"
#include "drivers.h"
#include "eventactions.h"
#include "laps.h"
#include "options.h"
#include "random.h"
#include "raceend.h"
#include "replay.h"
#include "forcefeedback.h"
#include "hudhooks.h"
#include "raceevents.h"
#include "racenet.h"
#include "raceevents.h"
#include "championship.h"

#include <algorithm>
#include "sndobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One unit in 16.16 fixed point, so 10 * F is 10.0 and a bare + 1 or + 32 is a raw step of
// 1/65536. The largest product in these tests, 7200 * F for two hours, is 471,859,200 and still
// fits an int32_t.
constexpr int32_t F = 65536;

// Corners stA and stB are the two ends of the gate's foot, and stE stands above stA to give the
// height. The value initialisation leaves both event chains null, so a gate runs nothing until a
// test hangs a node on p_stPositive or p_stNegative.
tdstBalise GateAcrossX()
{
    // A gate in the plane x = 10, from y = 0 to y = 20, z 0..5; N along +x.
    tdstBalise B{};
    B.stA = {10 * F, 0, 0};
    B.stB = {10 * F, 20 * F, 0};
    B.stE = {10 * F, 0, 5 * F};
    B.stN = {F, 0, 0};
    return B;
}

// The same layout turned a quarter: stA to stB runs along x and stN along y. It lets the crossing
// test be checked where the free coordinate along the gate is x instead of y.
tdstBalise GateAcrossY()
{
    // A gate in the plane y = 10, from x = 0 to x = 20.
    tdstBalise B{};
    B.stA = {0, 10 * F, 0};
    B.stB = {20 * F, 10 * F, 0};
    B.stE = {0, 10 * F, 5 * F};
    B.stN = {0, F, 0};
    return B;
}

// The result is 1 along N, -1 against it and 0 for no crossing. A start on the plane counts and an
// end on it does not, so a path cut exactly at the gate counts once: 5 to 10 gives 0, then 10 to
// 15 gives 1. The tolerance of 32 raw steps, about 0.0005 units, applies along the gate only. The
// diagonals meet x = 10 halfway: from y 0 to 20 that is y = 10, inside; from y 10 to 40 it is y =
// 25, past the end at 20.
TEST(BeaconCrossing, TableOfMoves)
{
    // Along N: from the side N points away from to the side it points to.
    const tdstBalise X = GateAcrossX();
    const tdstBalise Y = GateAcrossY();
    struct {
        const char* szCase;
        const tdstBalise* p_stGate;
        tdstVector3D P0, P1;
        int expected;
    } a_stCases[] = {
        {"parallel to the plane", &X, {5 * F, 1 * F, F}, {5 * F, 19 * F, F}, 0},
        {"along N through the gate", &X, {5 * F, 10 * F, F}, {15 * F, 10 * F, F}, 1},
        {"against N through the gate", &X, {15 * F, 10 * F, F}, {5 * F, 10 * F, F}, -1},
        {"starts on the plane, moves along N", &X, {10 * F, 10 * F, F}, {15 * F, 10 * F, F}, 1},
        {"ends on the plane from the negative side", &X, {15 * F, 10 * F, F}, {10 * F, 10 * F, F}, 0},
        {"ends on the plane from the positive side", &X, {5 * F, 10 * F, F}, {10 * F, 10 * F, F}, 0},
        {"32 raw beyond the end counts", &X, {5 * F, 20 * F + 32, F}, {15 * F, 20 * F + 32, F}, 1},
        {"33 raw beyond the end misses", &X, {5 * F, 20 * F + 33, F}, {15 * F, 20 * F + 33, F}, 0},
        {"32 raw before the start counts", &X, {5 * F, -32, F}, {15 * F, -32, F}, 1},
        {"33 raw before the start misses", &X, {5 * F, -33, F}, {15 * F, -33, F}, 0},
        {"above the gate", &X, {5 * F, 10 * F, 5 * F + 1}, {15 * F, 10 * F, 5 * F + 1}, 0},
        {"at the top edge", &X, {5 * F, 10 * F, 5 * F}, {15 * F, 10 * F, 5 * F}, 1},
        {"below the gate: no tolerance on z", &X, {5 * F, 10 * F, -1}, {15 * F, 10 * F, -1}, 0},
        {"gate across y axis: through", &Y, {10 * F, 5 * F, F}, {10 * F, 15 * F, F}, 1},
        {"gate across y axis: beyond x", &Y, {30 * F, 5 * F, F}, {30 * F, 15 * F, F}, 0},
        {"diagonal through, crossing point interpolated", &X, {0, 0, F}, {20 * F, 20 * F, F}, 1},
        {"diagonal crossing point past the end", &X, {0, 10 * F, F}, {20 * F, 40 * F, F}, 0},
    };
    for (const auto& c : a_stCases)
        EXPECT_EQ(fn_lBeaconCrossing(c.p_stGate, c.P0, c.P1), c.expected) << c.szCase;
}

// Records the chains run: each handler appends its mark.
std::string g_szTrace;
// Stands in for a real action: it leaves one character in the trace and hands control to the next
// node. The parameter points at that character; a node without parameters shows up as '?', so a
// lost parameter is visible in the compared string.
tdstEventNode* Mark(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode)
{
    g_szTrace += p_vParameters ? *static_cast<const char*>(p_vParameters) : '?';
    return p_stNode->p_stNext;
}
// A test that does not hold returns the node where the chain goes on. The skipping itself is left
// to the engine's own helper, so the cases below check that helper and not a copy of it.
tdstEventNode* Fails(void*, tdstEventContext*, tdstEventNode* p_stNode) { return fn_p_stSkipTestedBlock(p_stNode); }
// A test that holds simply goes on to the next node, which in the specs below is usually the
// block's '('. The block handlers then have to leave out the else part by themselves.
tdstEventNode* Holds(void*, tdstEventContext*, tdstEventNode* p_stNode) { return p_stNode->p_stNext; }

// A chain in one node array; "ABC" marks, '(' DEBUT-COND, '|' Sinon,
// ')' FIN-COND, '-' failing test, '+' passing test, '!' Rupture.
struct Chain {
    // Builds one node per character, linked in order with null at the end. The nodes point into
    // the object's own vector and string, so a Chain has to be used where it was built: the nodes
    // of a copy would still link to the first object's nodes and marks.
    explicit Chain(const char* szSpec)
    {
        const size_t n = std::strlen(szSpec);
        // Both containers get their final size before an address is taken from them. Growing the
        // vector or reassigning the string inside the loop could move the storage and leave the
        // links and marks dangling.
        m_a_stNodes.resize(n);
        m_szMarks.assign(szSpec);
        for (size_t i = 0; i < n; ++i) {
            tdstEventNode& st = m_a_stNodes[i];
            st.p_stNext = i + 1 < n ? &m_a_stNodes[i + 1] : nullptr;
            switch (szSpec[i]) {
            case '(': st.pfnHandler = fn_p_stEventBeginBlock; break;
            case ')': st.pfnHandler = fn_p_stEventEndBlock; break;
            case '|': st.pfnHandler = fn_p_stEventElse; break;
            case '!': st.pfnHandler = fn_p_stEventBreak; break;
            case '-': st.pfnHandler = Fails; break;
            case '+': st.pfnHandler = Holds; break;
            default: st.pfnHandler = Mark; st.p_vParameters = &m_szMarks[i];
            }
        }
    }
    // Starts at the first node with an empty trace and a zeroed context, and returns a copy of the
    // marks. The trace is shared by the whole file, so without the clear the marks of an earlier
    // chain would stand in front.
    std::string Run()
    {
        g_szTrace.clear();
        tdstEventContext stContext{};
        fn_vRunEventChain(m_a_stNodes.data(), &stContext);
        return g_szTrace;
    }
    std::vector<tdstEventNode> m_a_stNodes;
    std::string m_szMarks;
};

// Each spec is run and its marks are compared. In "-(X+(P|Q)R|Y)Z" the failing test has to pass
// over the inner '|' and ')' because they belong to the nested block; it goes on after the outer
// '|', which gives "YZ". In "+(X+(P|Q)R|Y-(S|T))Z" the if part gives X, P and R, and the outer '|'
// then jumps over Y and its nested block to Z.
TEST(EventChains, BlocksTestsAndBreak)
{
    struct {
        const char* szChain;
        const char* szRun;
    } a_stCases[] = {
        {"-(X|Y)Z", "YZ"},
        {"+(X|Y)Z", "XZ"},
        {"-(X)Z", "Z"},
        {"+(X)Z", "XZ"},
        {"-(X+(P|Q)R|Y)Z", "YZ"},        // a nested block in a skipped if part goes whole
        {"+(X-(P|Q)R|Y)Z", "XQRZ"},
        {"+(X+(P|Q)R|Y-(S|T))Z", "XPRZ"},
        {"-(X|Y-(S|T)U)Z", "YTUZ"},
        {"AB!C", "AB"},
        {"-X(Y)Z", "Z"},                 // the test skips to its block past other nodes
        {"-XY", ""},                     // no block after a failing test ends the chain
    };
    for (const auto& c : a_stCases)
        EXPECT_EQ(Chain(c.szChain).Run(), c.szRun) << c.szChain;
}

// The last node is linked back to the first, so only the runner's own limit can end the chain.
// With the three nodes registered as the main list the limit is 3 and the trace is "ABC"; once the
// list is put back, the same nodes belong to no list and run k_lMaxEventNodes steps.
TEST(EventChains, ALoopingChainStopsAfterItsListLength)
{
    Chain stChain("ABC");
    stChain.m_a_stNodes[2].p_stNext = &stChain.m_a_stNodes[0];
    tdstEventList stList{stChain.m_a_stNodes.data(), 3};
    const tdstEventList stSaved = g_stMainEventList;
    g_stMainEventList = stList;
    EXPECT_EQ(stChain.Run(), "ABC");
    g_stMainEventList = stSaved;
    // Outside any list: at most the largest list's length.
    EXPECT_EQ(stChain.Run().size(), size_t(k_lMaxEventNodes));
}

// Fires every beacon near the start point, in array order, with the car as
// owner and the beacon's tag.
std::vector<int32_t> g_a_lFired;
// Notes the beacon's place in the array, found by pointer difference from g_p_stBeacons, times the
// crossing direction. Beacon 1 crossed backward gives -1, while beacon 0 gives 0 either way, so
// its direction cannot be read from the list. It also checks what every fired beacon has to carry:
// a source tag with 3 in the top four bits, and car 0 as owner.
tdstEventNode* Fired(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    g_a_lFired.push_back(int32_t(static_cast<tdstBalise*>(p_stContext->p_vSource) - g_p_stBeacons) * p_stContext->cDirection);
    EXPECT_EQ(p_stContext->ulSourceTag >> 28, 3u);
    EXPECT_EQ(p_stContext->p_vOwner, &g_a_stCars.a_stCar[0]);
    return p_stNode->p_stNext;
}

// Three beacons on the same plane are crossed by one move, and the order of firing has to follow
// the array. The third is moved about to find the edge of the nearness rule, which looks only at
// the distance from the move's start to the corners stA and stB.
TEST(BeaconCrossing, NearBeaconsFireInArrayOrder)
{
    tdstEventNode stNode{Fired, nullptr, nullptr};
    tdstBalise a_stBeacons[3] = {GateAcrossX(), GateAcrossX(), GateAcrossX()};
    // The same node hangs on both sides, so a crossing in either direction is noted. The node has
    // no successor, so each crossing runs exactly one handler.
    for (tdstBalise& B : a_stBeacons) B.p_stPositive = B.p_stNegative = &stNode;
    // Beacon 2 is the same gate seen from farther corners: A at 100.0
    // Manhattan from the start (not near), B at 100.0 (near).
    a_stBeacons[2].stA = {10 * F, -85 * F, 0};
    // From the start (5, 10) this corner is 5 + 95 = 100.0 away. The start also lies 1.0 above the
    // corner, so the sum comes to exactly 100.0 only because the height is left out.
    a_stBeacons[2].stB = {10 * F, 105 * F, 0};
    a_stBeacons[2].stE = {10 * F, -85 * F, 5 * F};
    tdstBalise* p_stSaved = g_p_stBeacons;
    const int32_t lSaved = g_lNbBeacons;
    g_p_stBeacons = a_stBeacons;
    g_lNbBeacons = 3;
    g_a_lFired.clear();
    fn_vCheckBeaconCrossings(&g_a_stCars.a_stCar[0], {5 * F, 10 * F, F}, {15 * F, 10 * F, F});
    EXPECT_EQ(g_a_lFired, (std::vector<int32_t>{0, 1, 2}));
    // A 100.0 from the start, B farther: not near.
    a_stBeacons[2].stB = {10 * F, 106 * F, 0};
    // The list is emptied before each crossing, since the handler only appends. This one goes from
    // x = 15 back to 5, so beacon 1 is expected as -1.
    g_a_lFired.clear();
    fn_vCheckBeaconCrossings(&g_a_stCars.a_stCar[0], {15 * F, 10 * F, F}, {5 * F, 10 * F, F});
    EXPECT_EQ(g_a_lFired, (std::vector<int32_t>{0, -1}));
    // A within 100.0 (99.99...): near through A.
    a_stBeacons[2].stA = {10 * F, -85 * F + 1, 0};
    g_a_lFired.clear();
    fn_vCheckBeaconCrossings(&g_a_stCars.a_stCar[0], {5 * F, 10 * F, F}, {15 * F, 10 * F, F});
    EXPECT_EQ(g_a_lFired, (std::vector<int32_t>{0, 1, 2}));
    g_p_stBeacons = p_stSaved;
    g_lNbBeacons = lSaved;
}

// Registers the action table before each test and clears it afterwards. The tests overwrite
// handlers, sizes and parameter pointers in the table, some of them with addresses of their own
// local arrays, so no entry may live on into the next test.
class Vocabulary : public ::testing::Test {
protected:
    void SetUp() override { fn_vRegisterEventActions(); }
    void TearDown() override { fn_vClearEventActions(); }
};

// The order ignores case: "FIN-COND" stands between "Fige Anim" and "Freeze Anim", where a plain
// byte comparison would put it before both. Numbers start at 1 and indices at 0, so "DEBUT-COND"
// has index 19 and number 20.
TEST_F(Vocabulary, SortedNumberingOfAllActions)
{
    // An ASSERT and not an EXPECT, because the loop below reads 54 entries and would run past the
    // registered ones if the count were smaller.
    ASSERT_EQ(g_lNbEventActions, 54);
    const char* a_szSorted[54] = {
        "...Sinon...", "? Concurrent", "? Joueur", "? Proba Unique", "? Tour", "Active Macro", "Aff Env OFF", "Aff Env ON",
        "All Macros OFF", "All Macros ON", "Arret Anim", "Bloque Anim", "Camera Fin", "Camera Libre", "Camera Plafond",
        "Camera Vue", "Checkpoint", "Copilote", "Create Obj", "DEBUT-COND", "Degats Off", "Degats On", "Deplace Anim",
        "Desactive Macro", "Echange Macros", "Fige Anim", "FIN-COND", "Freeze Anim", "Init Macro", "Lance Anim",
        "Launch Sector Anim", "Macro", "N-Chrono Inter", "N-Chrono Tour", "P-Chrono Inter", "P-Chrono Tour", "Pre-Radar",
        "Radar", "Reinit Anim", "Relance Anim", "Remplace Macro", "Reset Car", "Reverb Off", "Reverb On", "Shortcut",
        "Signalisation", "Sound", "Stop Anim", "StopSignalisation", "Tunnel Entree", "Tunnel Sortie", "Wrong-Way OFF",
        "Wrong-Way ON", "}}} (Rupture)"};
    for (int32_t i = 0; i < 54; ++i) {
        EXPECT_STREQ(g_a_stEventActions[i].szName, a_szSorted[i]) << i + 1;
        EXPECT_EQ(fn_lEventActionNumber(a_szSorted[i]), i + 1);
    }
    EXPECT_EQ(g_a_stEventActions[fn_lFindActionByName("Copilote")].lParameterSize, 556);
    EXPECT_EQ(fn_lFindActionByName("debut-cond"), 19);
    // A name that is not found returns the number of entries, one past the last index, so a caller
    // has to compare with the count before indexing. The searches by handler report a miss
    // differently: a null pointer for the entry and -1 for the index.
    EXPECT_EQ(fn_lFindActionByName("No Such"), 54);
    EXPECT_EQ(g_a_stEventActions[19].pfnHandler, fn_p_stEventBeginBlock);
    EXPECT_EQ(fn_lFindActionIndexByHandler(fn_p_stEventBreak), 53);
    EXPECT_EQ(fn_p_stFindActionByHandler(Mark), nullptr);
    EXPECT_EQ(fn_lFindActionIndexByHandler(Mark), -1);
}

// Registering a known name, in any case, rewrites its entry in place: "macro" changes the entry
// "Macro" at index 31 and the count stays 54. Six new names fill the table from 54 to 60.
TEST_F(Vocabulary, ReRegistrationReplacesAndAddsNoEntry)
{
    ASSERT_TRUE(fn_vRegisterAction("macro", 12, Mark));
    EXPECT_EQ(g_lNbEventActions, 54);
    EXPECT_EQ(g_a_stEventActions[31].lParameterSize, 12);
    EXPECT_EQ(g_a_stEventActions[31].pfnHandler, Mark);
    // The table holds 60 entries; a 61st is refused.
    static const char* a_szMore[] = {"M1", "M2", "M3", "M4", "M5", "M6"};
    for (const char* sz : a_szMore) EXPECT_TRUE(fn_vRegisterAction(sz, 0, Mark));
    EXPECT_EQ(g_lNbEventActions, 60);
    EXPECT_FALSE(fn_vRegisterAction("M7", 0, Mark));
    // The full table still takes this call, because "m6" matches "M6" and needs no new entry.
    EXPECT_TRUE(fn_vRegisterAction("m6", 4, Mark));
}

// Parameter sets are numbered from 1, with record 0 in front of them: with two sets of 16 bytes,
// set 2 starts at byte 32 and the array needs three records. Numbers past the last set and
// negative ones give null. Clearing a list sets its node count to zero and keeps the array;
// resetting it drops the pointer as well.
TEST_F(Vocabulary, ParameterSetsAndTrackCounters)
{
    tdstEventAction& stRadar = g_a_stEventActions[fn_lFindActionByName("Radar")];
    uint8_t a_ucSets[3 * 16] = {};
    stRadar.p_ucParameters = a_ucSets;
    stRadar.lNbParameterSets = 2;
    stRadar.lUseCount = 5;
    EXPECT_EQ(fn_p_vGetEventParams(&stRadar, 2), a_ucSets + 32);
    EXPECT_EQ(fn_p_vGetEventParams(&stRadar, 3), nullptr);
    EXPECT_EQ(fn_p_vGetEventParams(&stRadar, -1), nullptr);
    fn_vResetEventTypes();
    EXPECT_EQ(stRadar.lUseCount, 0);
    tdstEventNode a_stNodes[2] = {};
    tdstEventList stList{a_stNodes, 2};
    fn_vClearEventList(&stList);
    EXPECT_EQ(stList.uwNbNodes, 0);
    EXPECT_EQ(stList.p_stNodes, a_stNodes);
    fn_vResetEventList(&stList);
    EXPECT_EQ(stList.p_stNodes, nullptr);
}

// Runs a second generator from the same seed beside the game's and foretells each answer. The two
// stay in step only if every test draws exactly one number. The comparison is "remainder <= p", so
// a chance of p holds for p + 1 of the 100 remainders: 99 holds in all 400 rounds, and 0 still
// holds now and then, about 4 times in 400.
TEST_F(Vocabulary, ChanceTestFollowsTheSeededGenerator)
{
    for (int32_t p : {0, 42, 99}) {
        int32_t lHeld = 0;
        fn_vSRand(7);
        uint32_t ulState = 7;
        for (int i = 0; i < 400; ++i) {
            tdstEventNode a_stNodes[2] = {};
            // No block follows the test in this short chain, so a test that holds returns the
            // second node and one that fails has to return something else. The comparison with
            // &a_stNodes[1] tells them apart.
            a_stNodes[0].p_stNext = &a_stNodes[1];
            const bool bExpected = fn_lRandomStep(&ulState) % 100 <= p;
            const bool bHeld = fn_p_stEventTestChance(&p, nullptr, &a_stNodes[0]) == &a_stNodes[1];
            EXPECT_EQ(bHeld, bExpected);
            lHeld += bHeld;
        }
        if (p == 99) {
            EXPECT_EQ(lHeld, 400);
        }
        if (p == 0) {
            EXPECT_LT(lHeld, 20);
        }
    }
}

// Macros name nodes of the main list: node 0 marks 'M', node 1 marks 'N'.
TEST_F(Vocabulary, MacrosOnOffSwappedReplacedAndReset)
{
    char a_cMarks[2] = {'M', 'N'};
    tdstEventNode a_stMain[2] = {{Mark, &a_cMarks[0], nullptr}, {Mark, &a_cMarks[1], nullptr}};
    g_stMainEventList = {a_stMain, 2};
    tdstEventAction& stMacro = g_a_stEventActions[fn_lFindActionByName("Macro")];
    // Record 0 is the unused one in front, so macro 1 starts on node 0 and macro 2 on node 1. Both
    // fields of a set begin with the same node number; "Init Macro" can bring back the first node
    // after a swap only because the set keeps it apart from the one in use.
    tdstMacroParams a_stMacros[3] = {{}, {0, 0}, {1, 1}};
    stMacro.p_ucParameters = reinterpret_cast<uint8_t*>(a_stMacros);
    stMacro.lNbParameterSets = 2;

    // Runs a single macro node that lies outside the main list and returns the marks of the
    // sub-chain it started. An empty string means that the macro did nothing.
    auto Run = [&](tdstMacroParams* p_stMacro) {
        g_szTrace.clear();
        tdstEventNode stNode{fn_p_stEventMacro, p_stMacro, nullptr};
        tdstEventContext stContext{};
        fn_vRunEventChain(&stNode, &stContext);
        return g_szTrace;
    };
    // Calls a handler directly with two numbers as its parameter set. The set and the node live on
    // the stack for the length of the call, and the returned node is ignored because no chain
    // follows. Actions on one macro get 0 as the second number.
    auto Do = [&](tdfn_p_stEventHandler pfn, int32_t a, int32_t b) {
        int32_t a_l[2] = {a, b};
        tdstEventNode stNode{pfn, a_l, nullptr};
        pfn(a_l, nullptr, &stNode);
    };
    EXPECT_EQ(Run(&a_stMacros[1]), "M");
    Do(fn_p_stEventMacroOff, 1, 0);
    EXPECT_EQ(Run(&a_stMacros[1]), "");
    Do(fn_p_stEventMacroOn, 1, 0);
    EXPECT_EQ(Run(&a_stMacros[1]), "M");
    // The swap exchanges the nodes in use: macro 1 now runs N and macro 2 runs M, hence "NM".
    Do(fn_p_stEventMacroSwap, 1, 2);
    EXPECT_EQ(Run(&a_stMacros[1]) + Run(&a_stMacros[2]), "NM");
    Do(fn_p_stEventMacroOn, 1, 0);   // on already: stays swapped
    EXPECT_EQ(Run(&a_stMacros[1]), "N");
    Do(fn_p_stEventMacroInit, 1, 0);
    EXPECT_EQ(Run(&a_stMacros[1]), "M");
    // Both macros run M at this point: macro 2 still has node 0 from the swap, and only macro 1
    // was set back by "Init Macro".
    Do(fn_p_stEventMacroReplace, 2, 1);
    EXPECT_EQ(Run(&a_stMacros[1]), "M");
    Do(fn_p_stEventMacroReplace, 1, 2);
    EXPECT_EQ(Run(&a_stMacros[2]), "M");
    fn_p_stEventAllMacrosOff(nullptr, nullptr, nullptr);
    EXPECT_EQ(Run(&a_stMacros[1]) + Run(&a_stMacros[2]), "");
    // Switching everything off and on again brings each macro back to its own first node, so the
    // result is "MN" and nothing of the swap and replacements is left.
    fn_p_stEventAllMacrosOn(nullptr, nullptr, nullptr);
    EXPECT_EQ(Run(&a_stMacros[1]) + Run(&a_stMacros[2]), "MN");
    // Sets and nodes that are not there do nothing.
    Do(fn_p_stEventMacroOff, 3, 0);
    Do(fn_p_stEventMacroSwap, 0, 1);
    // Node 5 does not exist in a main list of two nodes, so this set must run nothing and leave
    // the two real macros as they were.
    tdstMacroParams stBad{5, 5};
    EXPECT_EQ(Run(&stBad), "");
    EXPECT_EQ(Run(&a_stMacros[1]) + Run(&a_stMacros[2]), "MN");
    // A macro whose sub-chain runs itself ends within the list's length.
    tdstEventNode a_stSelf[2] = {{fn_p_stEventMacro, &a_stMacros[1], nullptr}, {Mark, &a_cMarks[1], nullptr}};
    // Macro 1 names node 0 of the main list, and node 0 is now the macro node itself, so each run
    // of the macro starts the same macro again. The test can end only if the nesting is bounded;
    // at most two marks are accepted, the length of the list.
    a_stSelf[0].p_stNext = &a_stSelf[1];
    g_stMainEventList = {a_stSelf, 2};
    g_szTrace.clear();
    tdstEventContext stContext{};
    fn_vRunEventChain(&a_stSelf[0], &stContext);
    EXPECT_LE(g_szTrace.size(), 2u);
    // The list points at arrays on this test's stack, so it is emptied before they go out of
    // scope.
    g_stMainEventList = {};
}

} // namespace

namespace {

// Three racers on a fresh ranking with the clock at zero. Most tests feed crossings straight to
// the lap logic through Pass, with the time given by hand, so no beacon, car or frame is involved.
// The return value of a crossing is 0 when it counts and -1 when it is refused.
class Laps : public ::testing::Test {
protected:
    void SetUp() override
    {
        Table_Joueurs = tdstRacerTable{};
        Table_Joueurs.ucTotal = 3;
        g_stGameMode = {};
        g_lRaceClock = 0;
        for (tdstLapRecord& st : g_a_stLapRecords) {
            st = tdstLapRecord{};
            // Zero is a real pass time, that of the start line at the green light, so an empty
            // slot has to be -1. The index runs over five laps of four checkpoints: i = 7 is lap
            // 1, checkpoint 3.
            for (int32_t i = 0; i < 20; ++i) st.a_lPass[i / 4][i % 4] = -1;
            st.lArcadeTime = -1;
        }
        // Comes last because the ranking is built from the racer count and game mode set above.
        fn_vInitRaceRanking();
    }
    void TearDown() override
    {
        Table_Joueurs = tdstRacerTable{};
        g_stGameMode = {};
        g_lRaceClock = 0;
    }
    // Racer r passes checkpoints in order at the given times (seconds).
    int32_t Pass(int32_t r, int32_t k, int32_t lSeconds) { return fn_lOnCheckpointCrossed(r, k, lSeconds * F, 0); }
    // One full lap of 40 seconds with 10-second splits; the racer must already have crossed the
    // start line at lStart. A failed ASSERT in here leaves only this helper, and the calling test
    // goes on.
    void Lap(int32_t r, int32_t lStart)
    {
        for (int32_t k = 1; k <= 3; ++k) ASSERT_EQ(Pass(r, k, lStart + k * 10), 0);
        ASSERT_EQ(Pass(r, 0, lStart + 40), 0);
    }
};

// The first pass at the start line opens lap 0 without counting a lap. Laps then run 0 to 40 s and
// 40 to 80 s. The first gives a best lap of 40 s but no best split; the second gives the split of
// 10 s, from the line at 40 s to checkpoint 1 at 50 s.
TEST_F(Laps, FirstCrossingOrderAndBestTimes)
{
    EXPECT_EQ(g_lRaceLaps, 5);   // a track without laps races five
    EXPECT_EQ(Pass(0, 1, 1), -1);   // the start line is expected first
    EXPECT_EQ(Pass(0, 0, 0), 0);
    EXPECT_EQ(g_a_stRaceProgress[0].lLaps, 0);
    EXPECT_EQ(g_a_stRaceProgress[0].a_lPass[0][0], 0);
    EXPECT_EQ(g_a_stRaceProgress[0].a_lBest[0], k_lNoBestTime);
    EXPECT_EQ(Pass(0, 2, 5), -1);   // checkpoint 2 right after the start line
    EXPECT_EQ(g_a_stRaceProgress[0].lLastCheckpoint, 0);
    // The refused time still lands in the lap record's row.
    EXPECT_EQ(g_a_stLapRecords[0].a_lPass[0][2], 5 * F);
    Lap(0, 0);
    // First-lap splits never become best splits; the first lap time does.
    EXPECT_EQ(g_a_stRaceProgress[0].a_lBest[1], k_lNoBestTime);
    EXPECT_EQ(g_a_stRaceProgress[0].a_lBest[0], 40 * F);
    EXPECT_EQ(g_a_p_stRanking.p_stBestLap, &g_a_stRaceProgress[0]);
    Lap(0, 40);
    EXPECT_EQ(g_a_stRaceProgress[0].a_lBest[1], 10 * F);
    EXPECT_EQ(g_a_stLapRecords[0].lCurrentLap, 2);
    EXPECT_EQ(g_a_stLapRecords[0].a_lPass[2][0], 80 * F);
    int32_t lLaps, lCheckpoint, lTime, lFinished;
    EXPECT_EQ(fn_lGetRaceProgress(0, &lLaps, &lCheckpoint, &lTime, &lFinished), 0);
    EXPECT_EQ(lLaps, 2);
    EXPECT_EQ(lTime, 80 * F);
    // A racer who has not crossed the line yet gives -1, but the finished flag is still written
    // and has to read 0.
    EXPECT_EQ(fn_lGetRaceProgress(1, &lLaps, &lCheckpoint, &lTime, &lFinished), -1);
    EXPECT_EQ(lFinished, 0);
}

// Follows racer 2 as the leader through a whole five-lap race and looks at the ranking on the way.
// Equal times keep the order of arrival: racers 1 and 0 both pass at 11 s, racer 1 was entered
// first and stays in front, although racer 0 has the lower slot.
TEST_F(Laps, RankingTiesAndTheRaceEnd)
{
    for (int32_t r = 0; r < 3; ++r) ASSERT_EQ(Pass(r, 0, 0), 0);
    // Racer 2 passes checkpoint 1 first, racers 0 and 1 together later: the
    // one ranked first stays ahead on a tie.
    ASSERT_EQ(Pass(2, 1, 10), 0);
    ASSERT_EQ(Pass(1, 1, 11), 0);
    ASSERT_EQ(Pass(0, 1, 11), 0);
    EXPECT_EQ(g_a_p_stRanking.p_stLeader, &g_a_stRaceProgress[2]);
    EXPECT_EQ(g_a_stRaceProgress[1].lPosition, 1);
    EXPECT_EQ(g_a_stRaceProgress[0].lPosition, 2);
    EXPECT_EQ(g_a_p_stRanking.a_p_stOrder[2], &g_a_stRaceProgress[0]);
    // Five laps: over when the leader passes checkpoint 3 with laps 4.
    for (int32_t k = 2; k <= 3; ++k) ASSERT_EQ(Pass(2, k, 10 + k * 10), 0);
    ASSERT_EQ(Pass(2, 0, 40), 0);
    // The line at 40 s made it one lap; these three bring the leader to four laps at 160 s, the
    // start of its last lap.
    for (int32_t l = 1; l < 4; ++l) Lap(2, 40 * l);
    for (int32_t k = 1; k <= 2; ++k) ASSERT_EQ(Pass(2, k, 160 + k * 10), 0);
    EXPECT_EQ(g_a_p_stRanking.bRaceOver, 0);
    // The race counts as over here, one checkpoint before the line, while the leader itself is
    // still racing. Its state changes to finished only with the crossing at 200 s, and the number
    // of racers still racing then falls from 3 to 2.
    ASSERT_EQ(Pass(2, 3, 190), 0);
    EXPECT_EQ(g_a_p_stRanking.bRaceOver, 1);
    EXPECT_EQ(g_a_stRaceProgress[2].lState, k_lStateRacing);
    ASSERT_EQ(Pass(2, 0, 200), 0);
    EXPECT_EQ(g_a_stRaceProgress[2].lState, k_lStateFinished);
    EXPECT_EQ(g_lRacersRacing, 2);
    EXPECT_EQ(g_a_p_stRanking.lLastFinisher, 2);
    EXPECT_EQ(Pass(2, 1, 210), -1);   // finished: no more crossings
    // Racer 1 at its start line: one lap and more behind the leader.
    ASSERT_EQ(Pass(1, 2, 250), 0);
    ASSERT_EQ(Pass(1, 3, 260), 0);
    ASSERT_EQ(Pass(1, 0, 270), 0);
    EXPECT_EQ(g_a_stRaceProgress[1].lRacerAhead, 2);
    // The leader has 5 laps and racer 1 has just completed its first, so it is 4 behind. With
    // whole laps between them the gap is given as -1 and not as a time.
    EXPECT_EQ(g_a_stRaceProgress[1].lLapsBehind, 4);
    EXPECT_EQ(g_a_stRaceProgress[1].lGapAhead, -1);
}

// Racers level at the race's end (timed out side by side on the grid):
// ranked as their keys come in, their order follows that arrival; ranked
// anew, it is their slot order however they came.
TEST_F(Laps, RankedAnewLevelRacersStandInSlotOrderWhateverOrderTheyCameIn)
{
    // Reads the order by following the links from the leader to the last racer, so it checks the
    // chain itself and not only the position numbers.
    auto fn_a_lOrder = [] {
        std::vector<int32_t> a_l;
        for (const tdstRaceProgress* p = g_a_p_stRanking.p_stLeader; p; p = p->p_stBehind) a_l.push_back(p->lIndex);
        return a_l;
    };
    const std::vector<int32_t> a_lArrivals[2] = {{0, 1, 2}, {2, 1, 0}};
    std::vector<int32_t> a_lAsTheyCame[2];
    for (int32_t e = 0; e < 2; ++e) {
        fn_vInitRaceRanking();
        // Each racer gets the same finish key and is sorted in at once, the way keys come in
        // during a race. The two arrival orders therefore give two different rankings, until the
        // rebuild puts both in slot order.
        for (int32_t r : a_lArrivals[e]) {
            g_a_stRaceProgress[r].lFinishKey = 10;
            fn_vResortRanking(r);
        }
        a_lAsTheyCame[e] = fn_a_lOrder();
        fn_vRebuildRanking();
        EXPECT_EQ(fn_a_lOrder(), (std::vector<int32_t>{0, 1, 2}));
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(g_a_stRaceProgress[r].lPosition, r);
    }
    EXPECT_NE(a_lAsTheyCame[0], a_lAsTheyCame[1]) << "the arrival order shows without the new ranking";
    // Values still rank first: a smaller key ahead, a lap more further ahead.
    g_a_stRaceProgress[2].lFinishKey = 5;
    // Laps weigh more than the finish key: racer 1 leads with key 10 although racer 2 has 5.
    // Behind it the keys decide, so racer 2 comes before racer 0.
    g_a_stRaceProgress[1].lLaps = 0;
    g_a_stRaceProgress[1].lLastCheckpoint = 0;
    fn_vRebuildRanking();
    EXPECT_EQ(fn_a_lOrder(), (std::vector<int32_t>{1, 2, 0}));
}

// The leader is still on lap 0 of five, so the lap count cannot be what ends the race at
// checkpoint 3; only the two hours can.
TEST_F(Laps, AfterTwoHoursTheLeadersCheckpointThreeEndsTheRace)
{
    ASSERT_EQ(Pass(0, 0, 0), 0);
    for (int32_t k = 1; k <= 2; ++k) ASSERT_EQ(Pass(0, k, k), 0);
    g_lRaceClock = k_lRaceOverClock;
    ASSERT_EQ(Pass(0, 3, 7200), 0);
    EXPECT_EQ(g_a_p_stRanking.bRaceOver, 1);
}

// The lap record has room for five laps of pass times, while a race may be longer. The fields for
// the radars and the arcade clock are filled with 77, and twelve laps must leave them so: speed
// plus bonus stays 77 + 77 = 154. The progress record does hold the later laps, with the last line
// at 12 * 40 = 480 s.
TEST_F(Laps, TwelveLapsLeaveTheRadarWordsAlone)
{
    g_lRaceLaps = 12;
    tdstLapRecord& st = g_a_stLapRecords[0];
    for (int32_t i = 0; i < 3; ++i) st.a_lRadarSpeed[i] = st.a_lRadarBonus[i] = 77;
    st.lArcadeTime = 77;
    ASSERT_EQ(Pass(0, 0, 0), 0);
    for (int32_t l = 0; l < 12; ++l) Lap(0, 40 * l);
    EXPECT_EQ(g_a_stRaceProgress[0].lLaps, 12);
    EXPECT_EQ(g_a_stRaceProgress[0].a_lPass[12][0], 480 * F);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(st.a_lRadarSpeed[i] + st.a_lRadarBonus[i], 154);
    EXPECT_EQ(st.lArcadeTime, 77);
    EXPECT_EQ(st.a_lLapEnd[0], 0);
}

// Time attack keeps its own counters, and the lap count starts at -1 until the first start line. A
// checkpoint before that has no row to go to and is refused. Unlike in a race, the very first lap
// already sets the best split, 10 s here, along with the best lap of 40 s.
TEST_F(Laps, TimeAttackCountsRacerZeroOnly)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    // The fixture built the ranking while the mode was still the default, so it is reset once the
    // mode is time attack.
    fn_vResetRanking();
    EXPECT_EQ(g_stTimeAttack.lLaps, -1);
    EXPECT_EQ(Pass(1, 0, 0), -1);
    EXPECT_EQ(Pass(0, 1, 0), -1);   // no row before the first start line
    EXPECT_EQ(Pass(0, 0, 0), 0);
    Lap(0, 0);
    EXPECT_EQ(g_stTimeAttack.lLaps, 1);
    EXPECT_EQ(g_stTimeAttack.a_lBest[0], 40 * F);
    EXPECT_EQ(g_stTimeAttack.a_lBest[1], 10 * F);
    EXPECT_EQ(g_stTimeAttack.bBestSet, 1);
    EXPECT_EQ(g_a_stLapRecords[0].a_lPass[1][0], 40 * F);
}

// The HUD hears of the local player's first pass at each checkpoint of a
// lap and of each new lap, never of another racer's; "Camera Fin" goes
// through the HUD's handler.
TEST_F(Laps, TheLocalPlayersPassesAskTheHudForTheGaps)
{
    // Static, so that the hook below can write it without a capture; a lambda with captures does
    // not convert to a plain function pointer.
    static int32_t s_lEndCameraRacer = -1;
    fn_vClearRaceHudEvents();
    const tdstRaceHudHooks stSaved = g_stRaceHudHooks;
    g_stRaceHudHooks.pfnEventCameraFin = [](int32_t lFlags, int32_t lRacer) { s_lEndCameraRacer = lRacer; return lFlags; };
    Table_Joueurs.a_stRacer[0].ucKind = RACER_HUMAN;
    Table_Joueurs.a_stRacer[1].ucKind = RACER_AI;
    tdstBalise a_stGates[4] = {};
    const int32_t lOldInters = g_lNbInters;
    g_lNbInters = 4;
    // The event context carries only a beacon and a car. Linking each gate to its checkpoint slot
    // is what lets a crossing be traced back to a checkpoint number.
    for (int32_t k = 0; k < 4; ++k) g_a_stInters[k].p_stBalise = &a_stGates[k];
    // Crosses gate k with car r through the event handlers, unlike Pass, which calls the lap logic
    // directly. Gate 0 uses the start-line handler and the others the checkpoint handler. The
    // clock moves on by 10 s after each crossing, so that no two passes share a time.
    auto fn_vCross = [&](int32_t r, int32_t k) {
        g_a_stCars.a_stCar[r].lCarIndex = r;
        tdstEventContext stContext{};
        stContext.p_vSource = &a_stGates[k];
        stContext.p_vOwner = &g_a_stCars.a_stCar[r];
        if (k == 0) fn_p_stEventStartLine(nullptr, &stContext, nullptr);
        else fn_p_stEventCheckpoint(nullptr, &stContext, nullptr);
        g_lRaceClock += 10 * F;
    };
    struct {
        int32_t lRacer, k, lFlashes;
    } a_stSteps[] = {
        {0, 0, 0},   // the first start-line pass starts lap 0: no new lap
        {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 2, 2}, {0, 3, 3},
        {0, 0, 4},   // lap 1
        {0, 1, 5},
    };
    // The expected count is the running total since the events were cleared, not the flashes of
    // one step. Racer 1's two passes therefore repeat the 1 that racer 0 reached before them.
    for (const auto& c : a_stSteps) {
        fn_vCross(c.lRacer, c.k);
        EXPECT_EQ(fn_stRaceEvents().stHud.lCheckpointFlashes, c.lFlashes) << "racer " << c.lRacer << " at " << c.k;
    }
    tdstEventContext stContext{};
    stContext.p_vOwner = &g_a_stCars.a_stCar[1];
    fn_p_stEventEndCamera(nullptr, &stContext, nullptr);
    EXPECT_EQ(s_lEndCameraRacer, 1);
    g_lNbInters = lOldInters;
    g_stRaceHudHooks = stSaved;
    fn_vClearRaceHudEvents();
}

// A network championship's last lap driven on more nitro than the local
// racer brought ends the local race there, and the other machines hear of it.
TEST_F(Laps, TheLastLapOnOverdrawnNitroEndsTheLocalNetworkRace)
{
    const int32_t lOldLocal = g_lLocalRacer;
    struct {
        bool bNetwork;
        int8_t eMode;
        int32_t lUsedUnits;
        int32_t lResult, lFinishes;
    } a_stCases[] = {
        {true, GAMEMODE_CHAMPIONSHIP, 11, -1, 1},
        {true, GAMEMODE_CHAMPIONSHIP, 10, 0, 0},   // exactly what it brought
        {true, GAMEMODE_ARCADE, 11, 0, 0},
        {false, GAMEMODE_CHAMPIONSHIP, 11, 0, 0},
    };
    for (const auto& c : a_stCases) {
        // Called by hand because the fixture sets up once per test and this loop needs a fresh
        // ranking for each case. The race-end record, the network events and the lap count are not
        // put back by TearDown in the form needed here, so the loop sets them itself.
        SetUp();
        g_stRaceEnd = {};
        g_lLocalRacer = 0;
        fn_vClearRaceNetEvents();
        g_stGameMode.bNetwork = c.bNetwork;
        g_stGameMode.eGameMode = c.eMode;
        // Set after SetUp, since the set-up of the ranking chooses a lap count of its own. With
        // one lap, the second pass at the start line is the finish.
        g_lRaceLaps = 1;
        Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
        g_a_stPilots.a_stPilots[0] = tdstPilot{};
        // The nitro used is in 16.16 and the amount at the start in whole units. So 11 << 16
        // stands against 10 and is over, while 10 << 16 is exactly used up and still allowed.
        g_a_stPilots.a_stPilots[0].lNitroUsed = c.lUsedUnits << 16;
        Table_Joueurs.a_stRacer[0].p_stPilot = &g_a_stPilots.a_stPilots[0];
        Table_Joueurs.a_stRacer[0].lNitroAtStart = 10;
        ASSERT_EQ(Pass(0, 0, 0), 0);
        for (int32_t k = 1; k <= 3; ++k) ASSERT_EQ(Pass(0, k, k * 10), 0);
        EXPECT_EQ(Pass(0, 0, 40), c.lResult) << c.lUsedUnits << " " << int(c.eMode) << " " << c.bNetwork;
        EXPECT_EQ(g_stRaceEnd.lLocalRaceOver, c.lFinishes);
        const auto& a_stNews = fn_stRaceEvents().stNet.a_stEvents;
        // Counts the matching messages and does not just look for one, so that a finish sent twice
        // would fail as well.
        EXPECT_EQ(std::count_if(a_stNews.begin(), a_stNews.end(),
                                [](const tdstRaceNetEvent& st) {
                                    return st.eKind == RACE_NET_FINISH && st.lValue == k_lRaceNetLocalOver;
                                }),
                  c.lFinishes);
        EXPECT_EQ(g_a_stRaceProgress[0].lLaps, c.lResult < 0 ? 0 : 1) << "a refused crossing counts no lap";
    }
    g_stRaceEnd = {};
    g_lLocalRacer = lOldLocal;
    fn_vClearRaceNetEvents();
}

// The number of racers still racing may change only once per racer: the first call takes it from 3
// to 2, the second finds racer 1 already out and leaves it, and readmission brings it back to 3.
// While a racer is out, its crossings are refused.
TEST_F(Laps, OutReadmitAndTheEndCamera)
{
    fn_vRacerOut(1);
    EXPECT_EQ(g_a_stRaceProgress[1].lState, k_lStateOut);
    EXPECT_EQ(g_lRacersRacing, 2);
    fn_vRacerOut(1);
    EXPECT_EQ(g_lRacersRacing, 2);
    EXPECT_EQ(Pass(1, 0, 0), -1);
    fn_vReadmitRacer(1);
    EXPECT_EQ(g_lRacersRacing, 3);
    g_a_p_stRanking.bRaceOver = 1;
    // Racer 2 reaches the end camera with the race already marked as over, and it is then the one
    // the search for an end-camera racer has to return.
    fn_vSetEndCameraReached(2, 1);
    EXPECT_EQ(g_stEndCamera.lFirstOther, 2);
    EXPECT_EQ(fn_lFindEndCameraRacer(), 2);
}

} // namespace

#include "camera.h"
#include "radars.h"
#include "racesound.h"
#include "sound_request_probe.h"
#include "soundoptions.h"
#include "championship.h"

namespace {

// Finds the smallest raw speed that reads as lKmh on the radar. Adding 235929, one less than the
// divisor, rounds the division up; rounded down, the radar could read one km/h too little. For 100
// km/h the quotient is 1820441.4, so 1820442 is returned, about 27.78 units. The shift by 32 needs
// 64 bits. Both signs are checked, because a car rolling backward has to read the same.
int32_t SpeedOfKmh(int32_t lKmh)
{
    const int32_t lSpeed = int32_t(((int64_t(lKmh) << 32) + 235929) / 235930);
    EXPECT_EQ(fn_lRadarKmh(lSpeed), lKmh);
    EXPECT_EQ(fn_lRadarKmh(-lSpeed), lKmh);
    return lSpeed;
}

namespace {

// The track's five sound pairs (bank 0, events 40 to 44: checkpoint, time
// warning, radar, pre-radar, wrong way) and the current global sound 45.
void fn_vStageTrackSounds()
{
    // Even entries hold the bank and odd ones the event: i = 2 writes bank 0 and event 42 to
    // entries 4 and 5, and 42 is what the radar tests look for.
    for (int16_t i = 0; i < 5; ++i) {
        g_a_wTrackSoundParameters[2 * i] = 0;
        g_a_wTrackSoundParameters[2 * i + 1] = int16_t(40 + i);
    }
    g_lSndGlobalEventId = 45;
}
// Takes the staged numbers back, so that tests running later do not request these events.
void fn_vClearTrackSounds()
{
    for (int16_t& w : g_a_wTrackSoundParameters) w = 0;
    g_lSndGlobalEventId = 0;
}

} // namespace

// Puts three radars on beacons 0 to 2 and three pre-radars on beacons 3 to 5, and hangs a fourth
// pre-radar on the far side of beacon 6. The radar tables are collected from the beacons' chains,
// so nodes, parameters and beacon array all have to be in place before fn_vSetupRadars. Tests then
// drive cars over single beacons with Through and read the lap records, pilots, HUD events and
// sound requests.
class Radars : public ::testing::Test {
protected:
    void SetUp() override
    {
        Table_Joueurs = tdstRacerTable{};
        Table_Joueurs.ucTotal = 2;
        Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
        for (int32_t r = 0; r < 2; ++r) {
            g_a_stPilots.a_stPilots[r] = tdstPilot{};
            Table_Joueurs.a_stRacer[r].p_stPilot = &g_a_stPilots.a_stPilots[r];
            Table_Joueurs.a_stRacer[r].ucOptionBits = 4;
            g_a_stCars.a_stCar[r].lCarIndex = r;
            g_a_stLapRecords[r] = tdstLapRecord{};
            g_a_stLapRecords[r].lArcadeTime = -1;
        }
        g_stGameMode = {};
        g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
        // Makes racer 0 the watched one. What racer 1 does at a radar may count for its own
        // records but must not reach the HUD.
        g_a_stCameras[0].lFollowedCar = 0;
        fn_vStageTrackSounds();
        fn_vInitRaceRanking();
        for (int32_t i = 0; i < 3; ++i) {
            // Radar i has a limit of 90 km/h, a bonus of 1000 for being above it and 50 more for
            // each km/h over: 100 km/h earns 1000 + 10 * 50 = 1500.
            m_a_stRadars[i] = {i, 90, 1000, 50};
            m_a_stNodes[i] = {fn_p_stEventRadar, &m_a_stRadars[i], nullptr};
            m_a_stNodes[3 + i] = {fn_p_stEventPreRadar, nullptr, nullptr};
            m_a_stBeacons[i] = GateAcrossX();
            m_a_stBeacons[i].p_stPositive = &m_a_stNodes[i];
            m_a_stBeacons[3 + i] = GateAcrossX();
            m_a_stBeacons[3 + i].p_stPositive = &m_a_stNodes[3 + i];
        }
        m_a_stBeacons[6] = GateAcrossX();
        m_a_stBeacons[6].p_stNegative = &m_a_stNodes[3];   // a fourth pre-radar
        m_p_stSaved = g_p_stBeacons;
        m_lSaved = g_lNbBeacons;
        g_p_stBeacons = m_a_stBeacons;
        g_lNbBeacons = 7;
        // Emptied before the radars are set up and not after, because the set-up itself sends
        // cleared radar texts, which one of the tests looks for.
        fn_vClearRaceHudEvents();
        fn_vSetupRadars();
    }
    void TearDown() override
    {
        fn_vClearRaceHudEvents();
        fn_vClearTrackSounds();
        fn_vEndRadars();
        g_p_stBeacons = m_p_stSaved;
        g_lNbBeacons = m_lSaved;
        Table_Joueurs = tdstRacerTable{};
        g_stGameMode = {};
    }
    // Sets the car's speed and runs the beacon's positive chain with the context a crossing along
    // N would give. The geometry is left out, so a car can pass the beacons in whatever order a
    // test needs, even though they all stand in the same place.
    void Through(int32_t lRacer, int32_t lBeacon, int32_t lKmh)
    {
        g_a_stCars.a_stCar[lRacer].stDynamics.lSpeed = SpeedOfKmh(lKmh);
        tdstEventContext stContext{};
        stContext.p_vSource = &m_a_stBeacons[lBeacon];
        stContext.p_vOwner = &g_a_stCars.a_stCar[lRacer];
        stContext.cDirection = 1;
        fn_vRunEventChain(m_a_stBeacons[lBeacon].p_stPositive, &stContext);
    }
    tdstRadarParams m_a_stRadars[3];
    tdstEventNode m_a_stNodes[6];
    tdstBalise m_a_stBeacons[7];
    tdstBalise* m_p_stSaved = nullptr;
    int32_t m_lSaved = 0;
    SoundRequestProbe m_stSound;
};

TEST_F(Radars, CollectedAndBonusAboveTheLimit)
{
    EXPECT_EQ(g_stRadars.lCount, 3);
    EXPECT_EQ(g_stPreRadars.lCount, 3);   // the fourth is ignored
    EXPECT_EQ(g_stRadars.a_stRecords[1].a_lLapMarker[0], k_lRadarNeverPassed);
    g_a_stRaceProgress[0].lLaps = 0;
    Through(0, 0, 100);
    EXPECT_EQ(g_a_stLapRecords[0].a_lRadarBonus[0], 1500);
    EXPECT_EQ(g_a_stLapRecords[0].a_lRadarSpeed[0], SpeedOfKmh(100));
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].ucRadarPasses, 1);
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].a_lBestRadarBonuses[0], 1500);
    EXPECT_EQ(g_lLastRadar, 0);
    EXPECT_EQ(m_stSound.plays(42), 1) << "the radar sound";
    EXPECT_EQ(m_stSound.lastId(g_lSndTypeMusic), 42) << "a global sound";
    // 90 km/h: no bonus, not above the limit.
    g_a_stRaceProgress[1].lLaps = 0;
    Through(1, 0, 90);
    EXPECT_EQ(g_a_stLapRecords[1].a_lRadarBonus[0], 0);
    EXPECT_EQ(g_a_stPilots.a_stPilots[1].ucRadarPasses, 0);
    // Driving exactly at the limit earns nothing and counts no pass for the pilot, yet the speed
    // is still entered as the racer's best at this radar.
    EXPECT_EQ(g_stRadars.a_stRecords[0].a_lBest[1], 90);
}

// The watched racer's radars and pre-radars tell the HUD their speeds; the
// last texts of a step stand, a blink asked in it stays asked.
TEST_F(Radars, TheWatchedRacersRadarsTellTheHud)
{
    // A reference to the live events, so each check below sees what the latest crossing has
    // changed.
    const tdstRaceHudEvents& H = fn_stRaceEvents().stHud;
    EXPECT_TRUE(H.bRadarTexts && !H.lRadarLastSpeed && !H.lRadarNextSpeed && !H.bRadarBlink) << "cleared at the set-up";
    fn_vClearRaceHudEvents();
    g_a_stRaceProgress[0].lLaps = g_a_stRaceProgress[1].lLaps = 0;
    Through(1, 0, 120);
    EXPECT_FALSE(H.bRadarTexts) << "not the watched racer";
    struct Case {
        int32_t lBeacon, lKmh, lLast, lNext;
        bool bBlink, bMinimum;
    } k_a_stCases[] = {
        {0, 100, 100, 100, true, false},   // above the limit: the blink
        {1, 80, 80, 80, true, false},      // below it, in the same step
        {3, 0, 90, 100, true, true},       // the pre-radar: the limit and the best
    };
    // The events are not cleared between the cases, which makes them one step. That is why the
    // blink asked for at 100 km/h still stands after the radar passed at 80. The last case is the
    // pre-radar for radar 0: it shows the limit 90 and the best speed so far, 100.
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.lBeacon);
        Through(0, c.lBeacon, c.lKmh);
        EXPECT_TRUE(H.bRadarTexts);
        EXPECT_EQ(H.lRadarLastSpeed, c.lLast);
        EXPECT_EQ(H.lRadarNextSpeed, c.lNext);
        EXPECT_EQ(H.bRadarBlink, c.bBlink);
        EXPECT_EQ(H.bRadarMinimum, c.bMinimum);
    }
}

// A radar counts only in its turn, on the first three laps and in the right mode. Radar 1 at 120
// km/h is ignored at first; after radar 0 it counts and earns 1000 + 30 * 50 = 2500. The later
// passes at 150 km/h must leave the 95 of radar 0 standing.
TEST_F(Radars, OrderLapsAndModes)
{
    g_a_stRaceProgress[0].lLaps = 0;
    Through(0, 1, 120);   // radar 1 before radar 0 in this lap
    EXPECT_EQ(g_stRadars.a_stRecords[1].a_lLast[0], 0);
    Through(0, 0, 95);
    Through(0, 1, 120);
    EXPECT_EQ(g_stRadars.a_stRecords[1].a_lLast[0], 120);
    EXPECT_EQ(g_a_stLapRecords[0].a_lRadarBonus[1], 1000 + 30 * 50);
    g_a_stRaceProgress[0].lLaps = 3;   // the fourth lap: radars do not count
    Through(0, 0, 150);
    EXPECT_EQ(g_stRadars.a_stRecords[0].a_lLast[0], 95);
    g_a_stRaceProgress[0].lLaps = 1;
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    Through(0, 0, 150);
    EXPECT_EQ(g_stRadars.a_stRecords[0].a_lLast[0], 95);
    // A radar numbered beyond the racers' records is ignored.
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    // The handler reads the parameters through the node's pointer at every pass, so a number
    // changed after the set-up still takes effect. The three records are numbered 0 to 2, so 3 has
    // none and the last radar stays 1.
    m_a_stRadars[2].lNumber = 3;
    Through(0, 2, 150);
    EXPECT_EQ(g_lLastRadar, 1);
}

// Announcements follow the same turn-taking: entry 1 is refused until entry 0 has been announced,
// and a refused one makes no sound, hence two sounds for three crossings by racer 0. Passing the
// last radar clears the marks, so that the next lap announces again.
TEST_F(Radars, PreRadarsAnnounceInTurnAndRearmAtTheLastRadar)
{
    g_a_stRaceProgress[0].lLaps = 0;
    // Unsorted keys without routes: the entries keep the beacons' order.
    Through(0, 4, 0);   // entry 1 before entry 0: nothing
    EXPECT_EQ(g_stPreRadars.a_stEntries[1].lAnnounced, 0);
    Through(0, 3, 0);
    Through(0, 4, 0);
    EXPECT_EQ(g_stPreRadars.a_stEntries[0].lAnnounced, 1);
    EXPECT_EQ(g_stPreRadars.a_stEntries[1].lAnnounced, 1);
    EXPECT_EQ(m_stSound.plays(43), 2) << "the pre-radar sound";
    Through(1, 5, 0);   // not the local racer
    EXPECT_EQ(g_stPreRadars.a_stEntries[2].lAnnounced, 0);
    Through(0, 0, 100);
    Through(0, 1, 100);
    Through(0, 2, 100);   // the last radar re-arms them
    EXPECT_EQ(g_stPreRadars.a_stEntries[0].lAnnounced, 0);
}

// The triple is start value, minimum and step. The clock given is start + 1 - step * lap, held at
// the minimum: 31, 26, 21, then 16 raised to 20, and 20 again. A second pass in the same lap
// changes nothing.
TEST_F(Radars, CheckpointClockShrinksToItsMinimum)
{
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    fn_vResetCheckpointBonuses();
    tdstCheckpointParams stGate{};
    stGate.lNumber = 2;
    stGate.a_lTriples[0][0][0] = 30;
    stGate.a_lTriples[0][0][1] = 20;
    stGate.a_lTriples[0][0][2] = 5;
    tdstEventNode stNode{fn_p_stEventCheckpointBonus, &stGate, nullptr};
    tdstEventContext stContext{};
    stContext.p_vOwner = &g_a_stCars.a_stCar[0];
    tdstLapRecord& stLap = g_a_stLapRecords[0];
    const int32_t a_lExpected[] = {31, 26, 21, 20, 20};
    for (int32_t l = 0; l < 5; ++l) {
        stLap.lCurrentLap = l;
        const int32_t lBefore = g_a_stPilots.a_stPilots[0].lCheckpointTime;
        // What was left on the clock before the gate is credited to the pilot. The first pass
        // finds -1, no clock yet, and credits nothing; the next four credit 31, 26, 21 and 20, the
        // total checked after the loop.
        const int32_t lCredit = stLap.lArcadeTime < 0 ? 0 : stLap.lArcadeTime;
        fn_vRunEventChain(&stNode, &stContext);
        EXPECT_EQ(stLap.lArcadeTime, a_lExpected[l] << 16) << l;
        // The first pass has no clock to credit.
        EXPECT_EQ(g_a_stPilots.a_stPilots[0].lCheckpointTime - lBefore, lCredit) << l;
        fn_vRunEventChain(&stNode, &stContext);   // once a lap
        EXPECT_EQ(stLap.lArcadeTime, a_lExpected[l] << 16) << l;
    }
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].lCheckpointTime, (31 + 26 + 21 + 20) << 16);
    stGate.lNumber = 16;   // no record for it
    // Lap 9 has not paid yet, so the once-a-lap rule is not what holds the clock at 20; it is the
    // gate number without a record.
    stLap.lCurrentLap = 9;
    fn_vRunEventChain(&stNode, &stContext);
    EXPECT_EQ(stLap.lArcadeTime, 20 << 16);
    EXPECT_EQ(g_p_vLastCheckpointBonus, &stGate);
}

// The car's class, byte 1 of its catalogue entry, picks one of two triples, with the change
// between 3 and 4. A car without an entry is treated like class 0. Step and minimum are zero here,
// so the clock is just the start value plus one: 31 or 51.
TEST_F(Radars, TheCarsClassChoosesTheCheckpointClock)
{
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    tdstCheckpointParams stGate{};
    stGate.lNumber = 1;
    stGate.a_lTriples[0][0][0] = 30;     // classes 0-3
    stGate.a_lTriples[1][0][0] = 50;     // classes 4 and above
    tdstEventNode stNode{fn_p_stEventCheckpointBonus, &stGate, nullptr};
    tdstEventContext stContext{};
    stContext.p_vOwner = &g_a_stCars.a_stCar[0];
    tdstCarCatalogueEntry stEntry{};
    const struct {
        bool bEntry;
        uint8_t ucClass;
        int32_t lClock;
    } a_stCases[] = {{false, 0, 31}, {true, 0, 31}, {true, 3, 31}, {true, 4, 51}, {true, 12, 51}};
    int32_t lLap = 0;   // a new lap each time: the gate pays once a lap
    for (const auto& c : a_stCases) {
        // Forgets the gate's earlier payment, so that each case starts like a first pass.
        fn_vResetCheckpointBonuses();
        stEntry.a_ucBytes[1] = c.ucClass;
        g_a_stCars.a_stCar[0].p_stCatalogueEntry = c.bEntry ? &stEntry : nullptr;
        g_a_stLapRecords[0].lCurrentLap = lLap++;
        fn_vRunEventChain(&stNode, &stContext);
        EXPECT_EQ(g_a_stLapRecords[0].lArcadeTime, c.lClock << 16) << c.bEntry << ' ' << int(c.ucClass);
    }
    // The entry is a local variable, so the global car must not keep its address after the test.
    g_a_stCars.a_stCar[0].p_stCatalogueEntry = nullptr;
}

} // namespace

#include "anim3d.h"
#include "gamethread.h"
#include "zoneactions.h"
#include "movable.h"
#include "object3d.h"
#include "sector.h"

namespace {

// Gives the actions two blank animated objects in place of the first two real ones, which are put
// back afterwards. Racer 0 is a human and racer 1 an opponent, because several actions answer to
// players only. Object 0 alone has a placement, which the tests that move something need.
class ZoneActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        Table_Joueurs = tdstRacerTable{};
        Table_Joueurs.ucTotal = 2;
        g_stGameMode = {};
        for (int32_t r = 0; r < 2; ++r) {
            g_a_stCars.a_stCar[r].lCarIndex = r;
            g_a_stJoueurs[r].ulFlags = r == 0 ? k_ulParticipantHuman : k_ulParticipantAI;
        }
        fn_vInitRaceRanking();
        m_lSavedAnims = g_lNbAnims3D;
        g_lNbAnims3D = 2;
        m_a_stSaved[0] = g_a_stAnims3D[0];
        m_a_stSaved[1] = g_a_stAnims3D[1];
        g_a_stAnims3D[0] = tdstAnim3D{};
        g_a_stAnims3D[1] = tdstAnim3D{};
        g_a_stAnims3D[0].p_stPlacement = &m_stPlacement;
    }
    void TearDown() override
    {
        g_a_stAnims3D[0] = m_a_stSaved[0];
        g_a_stAnims3D[1] = m_a_stSaved[1];
        g_lNbAnims3D = m_lSavedAnims;
        Table_Joueurs = tdstRacerTable{};
        g_a_stJoueurs[0].ulFlags = g_a_stJoueurs[1].ulFlags = 0;
        g_a_stJoueurs[0].lWrongWay = g_a_stJoueurs[1].lWrongWay = 0;
    }
    // Runs one handler as a chain of a single node. The owner tells it which racer set it off; the
    // object is given only for actions that work on the animation carrying the event, and stays
    // null for those that find theirs by index.
    void Run(tdfn_p_stEventHandler pfn, void* p_vParameters, int32_t lRacer, tdstAnim3D* p_stObject = nullptr)
    {
        tdstEventNode stNode{pfn, p_vParameters, nullptr};
        tdstEventContext stContext{};
        stContext.p_vOwner = &g_a_stCars.a_stCar[lRacer];
        stContext.p_stObject = p_stObject;
        fn_vRunEventChain(&stNode, &stContext);
    }
    // The parameter record of the indexed actions, as far as the tests need it: enable and index
    // first, then the lap byte at offset 4 + 4 + 34 = 42. The handlers get it as raw memory, so
    // the size check guards the layout against a changed member.
    struct IndexedSet {
        int32_t lEnable, lIndex;
        uint8_t a_ucRest[34];
        uint8_t ucLap, ucPad;
    };
    static_assert(sizeof(IndexedSet) == 44);
    tdstAnimPlacement m_stPlacement{};
    tdstAnim3D m_a_stSaved[2];
    int32_t m_lSavedAnims = 0;
};

// Each call moves the object by one step. With n = 4 the first two calls take 2 off x and the next
// two add it again, so the object ends where it began; the fifth call moves nothing and sets the
// step counter back to 0. With n = 1 there is no outward half: the single call adds 2, and x stays
// there.
TEST_F(ZoneActions, ShakeMovesOutAndBack)
{
    for (int32_t n : {4, 1}) {
        g_lShakeStep = 0;
        m_stPlacement.stPosition = {};
        int32_t a_lSet[3] = {2, 3, n};
        std::vector<int32_t> a_lX;
        for (int32_t i = 0; i < n + 1; ++i) {
            Run(fn_p_stEventShakeAnim, a_lSet, 0, &g_a_stAnims3D[0]);
            a_lX.push_back(m_stPlacement.stPosition.x / F);
        }
        if (n == 4) {
            EXPECT_EQ(a_lX, (std::vector<int32_t>{-2, -4, -2, 0, 0}));
        }
        if (n == 1) {
            EXPECT_EQ(a_lX, (std::vector<int32_t>{2, 2}));
        }
        EXPECT_EQ(g_lShakeStep, 0);
    }
}

// The lap in the set counts from 1 and the racer's laps from 0, so ucLap = 2 acts while lLaps is
// 1. Starting clears the stopped and hold flags but keeps k_ulAnimEventBit, which belongs to the
// players-only mark; ending clears that bit too and leaves just the stopped flag.
TEST_F(ZoneActions, IndexedObjectsByLapAndPlayer)
{
    IndexedSet stSet{};
    stSet.lEnable = 1;
    stSet.lIndex = 1;
    stSet.ucLap = 2;
    g_a_stRaceProgress[0].lLaps = 0;
    Run(fn_p_stEventStartAnimAt, &stSet, 0);
    EXPECT_EQ(g_a_stAnims3D[1].ulFlags, 0u);
    g_a_stRaceProgress[0].lLaps = 1;   // on its second lap
    g_a_stAnims3D[1].ulFlags = k_ulAnimStopped | k_ulAnimHold | k_ulAnimEventBit;
    Run(fn_p_stEventStartAnimAt, &stSet, 1);   // an opponent: players only
    EXPECT_EQ(g_a_stAnims3D[1].ulFlags, k_ulAnimStopped | k_ulAnimHold | k_ulAnimEventBit);
    Run(fn_p_stEventStartAnimAt, &stSet, 0);
    EXPECT_EQ(g_a_stAnims3D[1].ulFlags, k_ulAnimStarted | k_ulAnimEventBit);
    Run(fn_p_stEventEndAnimAt, &stSet, 0);
    EXPECT_EQ(g_a_stAnims3D[1].ulFlags, k_ulAnimStopped);   // the players-only bit goes too
    // The two objects have indices 0 and 1, so 2 is the first one outside. The call has to return
    // without touching an object; the flags of object 1 are compared at the end.
    stSet.lIndex = 2;   // beyond the track's objects
    Run(fn_p_stEventBlockAnimAt, &stSet, 0);
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    stSet.lIndex = 1;
    Run(fn_p_stEventBlockAnimAt, &stSet, 0);
    EXPECT_EQ(g_a_stAnims3D[1].ulFlags, k_ulAnimStopped);
}

// "Create Obj" in the race frame: the running animation stops and its
// movable object takes over where the current key holds it, in the sector
// there, moving with the set's velocity and marked active.
TEST_F(ZoneActions, CreateObjectLaunchesTheAnimationsMovableObject)
{
    fn_vRegisterEventActions();
    const int32_t lAction = fn_lFindActionByName("Create Obj");
    ASSERT_GE(lAction, 0);
    EXPECT_EQ(g_a_stEventActions[lAction].pfnHandler, fn_p_stEventCreateObject);
    tdstObject3D a_stMovables[2] = {};
    tdstMovableContact a_stContacts[2] = {};
    // The object at index 1 is used and not the one at 0, so that the active mark is shown to go
    // to the right slot of the array.
    a_stMovables[1].p_stContacts = a_stContacts;
    a_stMovables[1].lNbContacts = 2;
    tdstObject3D* p_stSavedArray = Objets_Collisionnables;
    const int32_t lSavedCount = g_lNbMovableObjects;
    Objets_Collisionnables = a_stMovables;
    g_lNbMovableObjects = 2;
    g_a_bMovableActive[1] = 0;
    tdstSector* p_stSavedSectors = g_a_stSectors;
    const int32_t lSavedSectors = g_lNbSectors;
    // An empty sector holds no point, so the search for the object's place fails and the first
    // sector is taken for both contacts.
    tdstSector stFirst{};
    g_a_stSectors = &stFirst;
    g_lNbSectors = 1;
    tdstA3DTransform stKey{{F, 2 * F, 0}, {{{F, 0, 0}, {0, F, 0}, {0, 0, F}}}};
    // The base of the animation. The key's offset (1, 2, 0) is turned by the quarter turn below to
    // (-2, 1, 0) and added to (10, 0, 3), which puts the object at (8, 1, 3).
    m_stPlacement.stPosition = {10 * F, 0, 3 * F};
    m_stPlacement.stOrientation = {{{0, -F, 0}, {F, 0, 0}, {0, 0, F}}};   // a quarter turn
    tdstAnim3D& stAnim = g_a_stAnims3D[0];
    stAnim.p_stCurrent = &stKey;
    stAnim.p_vCollisionObject = &a_stMovables[1];
    stAnim.ulFlags = k_ulAnimStarted | k_ulAnimLoop;
    const int32_t a_lVelocity[3] = {0, 0, 5 * F};
    const uint8_t ucState = g_ucGameState;
    g_ucGameState = GAME_STATE_MENU_ENTER;   // outside the race frame: nothing
    Run(fn_p_stEventCreateObject, const_cast<int32_t*>(a_lVelocity), 0, &stAnim);
    EXPECT_EQ(stAnim.ulFlags, k_ulAnimStarted | k_ulAnimLoop);
    EXPECT_EQ(g_a_bMovableActive[1], 0);
    g_ucGameState = GAME_STATE_RACE;
    Run(fn_p_stEventCreateObject, const_cast<int32_t*>(a_lVelocity), 0, &stAnim);
    g_ucGameState = ucState;
    EXPECT_EQ(stAnim.ulFlags, k_ulAnimStopped);
    const tdstObject3D& O = a_stMovables[1];
    EXPECT_NEAR(O.stPosition.x, 8 * F, 1);   // (1, 2) turned to (-2, 1), then moved to the base
    EXPECT_NEAR(O.stPosition.y, F, 1);
    EXPECT_NEAR(O.stPosition.z, 3 * F, 1);
    EXPECT_EQ(O.stOrientation.at(0, 0), F);
    EXPECT_EQ(O.stOrientation.at(0, 1), -F);
    EXPECT_EQ(O.stOrientation.at(2, 2), 2 * F);
    EXPECT_EQ(O.stVelocity, (tdstVector3D{0, 0, 5 * F}));
    EXPECT_EQ(a_stContacts[0].p_stSector, &stFirst);   // no sector holds the point: the first
    EXPECT_EQ(a_stContacts[1].p_stSector, &stFirst);
    EXPECT_EQ(g_a_bMovableActive[1], 1);
    // The active mark, the object array and the sector array are global, and the arrays point at
    // locals of this test, so all of them are put back before it ends.
    g_a_bMovableActive[1] = 0;
    Objets_Collisionnables = p_stSavedArray;
    g_lNbMovableObjects = lSavedCount;
    g_a_stSectors = p_stSavedSectors;
    g_lNbSectors = lSavedSectors;
}

// A reset turns the low half of the flags from 0100 into 1011 and leaves the upper half alone. The
// three actions together then set bit 2 and clear bits 1 and 3, which gives 0101 and so 0xF5. For
// the wrong-way switch, -1 means that the check is off for this racer, and 0 that it is on with no
// warning.
TEST_F(ZoneActions, ZoneFlagsAndWrongWaySwitches)
{
    g_a_stPlayerZones[0].ucFlags = 0xF4;
    fn_vResetPlayerZones();
    EXPECT_EQ(g_a_stPlayerZones[0].ucFlags, 0xFB);
    EXPECT_EQ(g_a_stPlayerZones[0].lCameraHeightLimit, INT32_MAX);
    Run(fn_p_stEventTunnelIn, nullptr, 0);
    Run(fn_p_stEventDamageOff, nullptr, 0);
    Run(fn_p_stEventEnvMapOff, nullptr, 0);
    EXPECT_EQ(g_a_stPlayerZones[0].ucFlags, 0xF5);
    Run(fn_p_stEventWrongWayOff, nullptr, 1);
    EXPECT_EQ(g_a_stJoueurs[1].lWrongWay, -1);
    Run(fn_p_stEventWrongWayOn, nullptr, 1);
    EXPECT_EQ(g_a_stJoueurs[1].lWrongWay, 0);
    // Stopping and holding set separate flags, so the second action must not wipe out the first;
    // both are expected at the end, and nothing more.
    g_a_stAnims3D[0].ulFlags = 0;
    Run(fn_p_stEventStopAnim, nullptr, 0, &g_a_stAnims3D[0]);
    Run(fn_p_stEventBlockAnim, nullptr, 0, &g_a_stAnims3D[0]);
    Run(fn_p_stEventFreezeAnim, nullptr, 0, &g_a_stAnims3D[0]);   // not in the race frame
    EXPECT_EQ(g_a_stAnims3D[0].ulFlags, k_ulAnimStopped | k_ulAnimHold);
}

} // namespace

#include "menudll.h"
#include "menusettings.h"
#include "routes.h"
#include "shortcuts.h"

#include <memory>

namespace {

// Replaces four routes by routes of one block with one point: the home route 0, route 19 just
// below the shortcuts, route 20 as the only shortcut and route 21 just past it. With a single
// point per route, a cursor seated on a route can stand in only one place, which makes its
// position easy to check.
class ShortcutActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Just the four routes that the tests overwrite are saved. The arrays are indexed by route
        // number, which is why they have 30 places for four routes in use.
        for (int32_t r : {0, 19, 20, 21}) m_a_stSaved[r] = g_a_stRoutes[r];
        m_lSavedShortcuts = g_lNbShortcuts;
        for (int32_t r : {0, 19, 20, 21}) {
            m_a_stPoints[r] = tdstRoutePoint{};
            m_a_stBlocks[r] = tdstRouteBlock{};
            m_a_stBlocks[r].ucNbPoints = 1;
            m_a_stBlocks[r].p_stFirst = m_a_stBlocks[r].p_stLast = &m_a_stPoints[r];
            g_a_stRoutes[r] = tdstRoute{};
            g_a_stRoutes[r].lNbBlocks = 1;
            g_a_stRoutes[r].p_stBlocks = &m_a_stBlocks[r];
            g_a_stRoutes[r].p_stPoints = &m_a_stPoints[r];
            g_a_stRoutes[r].lNbPoints = 1;
        }
        g_lNbShortcuts = 1;   // shortcut 20 only
        fn_vResetReturnRoutes();
        g_a_stCars.a_stCar[0].lCarIndex = 0;
        g_a_stJoueurs[0].ulFlags = k_ulParticipantHuman;
        g_a_stJoueurs[0].lRouteIndex = 0;
        g_a_stJoueurs[0].p_stCar = &g_a_stCars.a_stCar[0];
        g_a_stCameras[0].lFollowedCar = 0;
    }
    void TearDown() override
    {
        for (int32_t r : {0, 19, 20, 21}) g_a_stRoutes[r] = m_a_stSaved[r];
        g_lNbShortcuts = m_lSavedShortcuts;
        fn_vResetReturnRoutes();
        g_a_stJoueurs[0] = tdstJoueur{};
        for (int32_t& l : g_a_bShortcutOpen) l = 0;
    }
    void Run(tdfn_p_stEventHandler pfn, void* p_vParameters)
    {
        tdstEventNode stNode{pfn, p_vParameters, nullptr};
        tdstEventContext stContext{};
        stContext.p_vOwner = &g_a_stCars.a_stCar[0];
        fn_vRunEventChain(&stNode, &stContext);
    }
    tdstRoute m_a_stSaved[30];
    tdstRouteBlock m_a_stBlocks[30];
    tdstRoutePoint m_a_stPoints[30];
    int32_t m_lSavedShortcuts = 0;
};

// Entering stores the route the player came from and seats the cursor on the shortcut; leaving
// goes back to the stored route and sets the store to -1. Numbers on either side of the shortcuts
// must not change the player's route.
TEST_F(ShortcutActions, EnterLeaveAndBounds)
{
    for (int32_t r : {19, 21}) {   // a main trajectory, one past the shortcuts
        tdstShortcutParams stSet{r, 1, 1};
        Run(fn_p_stEventShortcut, &stSet);
        EXPECT_EQ(g_a_stJoueurs[0].lRouteIndex, 0) << r;
    }
    EXPECT_EQ(g_a_bShortcutOpen[21], 1);   // marked even so: the route has blocks
    // The extra bit 0x100 must not disturb the choice: the action still has to find shortcut 20.
    tdstShortcutParams stEnter{0x100 | 20, 1, 1};
    Run(fn_p_stEventShortcut, &stEnter);
    EXPECT_EQ(g_a_stJoueurs[0].lRouteIndex, 20);
    EXPECT_EQ(g_a_cReturnRoute[0], 0);
    EXPECT_EQ(g_a_stJoueurs[0].stRouteCursor.p_stPoint, &m_a_stPoints[20]);
    EXPECT_EQ(g_a_bShortcutOpen[20], 1);
    tdstShortcutParams stLeave{20, 0, 0};
    Run(fn_p_stEventShortcut, &stLeave);
    EXPECT_EQ(g_a_stJoueurs[0].lRouteIndex, 0);
    EXPECT_EQ(g_a_cReturnRoute[0], -1);
    // The player is put on the shortcut by hand while the stored return route is still -1, so the
    // second leave has nowhere to send a human and leaves the route as it is.
    g_a_stJoueurs[0].lRouteIndex = 20;   // a second leave finds no return route
    Run(fn_p_stEventShortcut, &stLeave);
    EXPECT_EQ(g_a_stJoueurs[0].lRouteIndex, 20);
    g_a_stJoueurs[0].ulFlags = k_ulParticipantAI;   // an opponent goes home anyway
    fn_vLeaveShortcut(&g_a_stJoueurs[0], -1, nullptr);
    EXPECT_EQ(g_a_stJoueurs[0].lRouteIndex, 0);
}

TEST_F(ShortcutActions, SoundBeaconsRequestTheirEventsOnTheirObjects)
{
    SoundRequestProbe stSound;
    ASSERT_TRUE(stSound.ready());
    const int32_t lSavedAnims = g_lNbAnims3D;
    const tdstAnim3D stSavedAnim = g_a_stAnims3D[2];
    // Three objects make index 2 valid, and that is the object named in the sets below.
    g_lNbAnims3D = 3;
    g_a_stAnims3D[2] = tdstAnim3D{};
    g_a_stAnims3D[2].ulFlags = 1u << 3;   // shown
    g_lSndVoiceCount = 12;

    // Global music at the listener; remembered for the sound options.
    tdstSoundBeaconParams stGlobal{5, 0, 0, 0, 0};
    Run(fn_p_stEventSound, &stGlobal);
    EXPECT_EQ(stSound.plays(5), 1);
    EXPECT_EQ(stSound.lastId(g_lSndTypeMusic), 5);
    EXPECT_EQ(g_lSndGlobalEventId, 5);
    // Music off: the global sound is only remembered, the ambience plays.
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    // Muted, though the volume is 100, so it is the mute switch that turns the music off here. The
    // settings belong to this test; the global pointer to them is set to null again below, and
    // without settings the music counts as on.
    p_stSettings->lMusicMuted = 1;
    p_stSettings->lMusicVolume = 100;
    g_p_stMenuSettings = p_stSettings.get();
    tdstSoundBeaconParams stSilentGlobal{6, 0, 0, 0, 0}, stAmbience{7, 5, 0, 0, 0};
    Run(fn_p_stEventSound, &stSilentGlobal);
    Run(fn_p_stEventSound, &stAmbience);
    EXPECT_EQ(stSound.plays(6), 0);
    EXPECT_EQ(g_lSndGlobalEventId, 6);
    EXPECT_EQ(stSound.plays(7), 1);
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 7);
    EXPECT_EQ(g_lSndAmbienceEventId, 7);
    g_p_stMenuSettings = nullptr;
    Run(fn_p_stEventSound, &stAmbience);   // music on: remembered only
    EXPECT_EQ(stSound.plays(7), 1);

    // The stops, at the listener and on the sound beacon.
    tdstSoundBeaconParams stStopGlobal{8, 2, 0, 0, 0}, stStopLocal{9, 3, 4, 0, 0};
    // A stop is also a request for an event, so it shows up as the last event of its sound type.
    Run(fn_p_stEventSound, &stStopGlobal);
    Run(fn_p_stEventSound, &stStopLocal);
    EXPECT_EQ(stSound.lastId(g_lSndTypeMusic), 8);
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 9);

    // Sounds of the animated object: kind 4 for any car, kind 7 for the
    // watched one; kind 4 needs 12 voices and leaves out two events.
    tdstSoundBeaconParams stObject{10, 4, 0, 2, 1}, stStopObject{11, 7, 0, 2, 0}, stSkipped{0x90032, 4, 0, 2, 0};
    // One voice short of the 12 that kind 4 needs. The request is dropped and not kept for later:
    // once 12 voices are there, the next call makes the count 1 and not 2.
    g_lSndVoiceCount = 11;
    Run(fn_p_stEventSound, &stObject);
    EXPECT_EQ(stSound.plays(10), 0);
    g_lSndVoiceCount = 12;
    Run(fn_p_stEventSound, &stObject);
    Run(fn_p_stEventSound, &stSkipped);
    EXPECT_EQ(stSound.plays(10), 1);
    EXPECT_EQ(stSound.plays(0x32), 0);
    // With car 1 watched, car 0 can still set off kind 4, while kind 7 and the global stop are
    // silent. So event 10 goes up to 2, event 11 stays at 0 and event 8 stays at the 1 it had
    // before.
    g_a_stCameras[0].lFollowedCar = 1;   // another car is watched
    Run(fn_p_stEventSound, &stObject);
    Run(fn_p_stEventSound, &stStopObject);
    Run(fn_p_stEventSound, &stStopGlobal);
    EXPECT_EQ(stSound.plays(10), 2) << "kind 4 acts for any car";
    EXPECT_EQ(stSound.plays(11), 0);
    EXPECT_EQ(stSound.plays(8), 1);
    g_a_stCameras[0].lFollowedCar = 0;
    Run(fn_p_stEventSound, &stStopObject);
    EXPECT_EQ(stSound.plays(11), 1);
    g_a_stAnims3D[2].ulFlags = 0;   // hidden: no object sound
    Run(fn_p_stEventSound, &stStopObject);
    EXPECT_EQ(stSound.plays(11), 1);

    // The voice count, the remembered events and the object table are global, so they are set back
    // for the tests that follow.
    g_lSndVoiceCount = 0;
    g_lSndGlobalEventId = g_lSndAmbienceEventId = 0;
    g_a_stAnims3D[2] = stSavedAnim;
    g_lNbAnims3D = lSavedAnims;
}

} // namespace

#include "aidriver.h"
#include "cursors.h"
#include "fixmath.h"

namespace {

// A straight main trajectory along +x, 40 points one unit apart in blocks of
// 10, distance index falling from 40 to 1 (the start line between the last
// point and the first).
class Cursors : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vBuildFixedTables();   // the velocity is normalised
        m_stSaved = g_a_stRoutes[0];
        m_bSavedLoaded = g_bRoutesLoaded;
        for (int32_t i = 0; i < 40; ++i) {
            m_a_stPoints[i] = tdstRoutePoint{};
            m_a_stPoints[i].stPosition = {i * F, 0, 0};
            m_a_stPoints[i].stDirection = {F, 0, 0};
            m_a_stPoints[i].uwDistance = uint16_t(40 - i);
            m_a_stPoints[i].uwLink = uint16_t(i);
        }
        for (int32_t b = 0; b < 4; ++b) {
            m_a_stBlocks[b] = tdstRouteBlock{};
            m_a_stBlocks[b].ucNbPoints = 10;
            m_a_stBlocks[b].p_stFirst = &m_a_stPoints[b * 10];
            m_a_stBlocks[b].p_stLast = &m_a_stPoints[b * 10 + 9];
            // Next and previous close the four blocks to a ring: block 3 is followed by 0, and (b
            // + 3) % 4 makes 3 the one before block 0. Walks over the start line rely on these
            // links.
            m_a_stBlocks[b].p_stNext = &m_a_stBlocks[(b + 1) % 4];
            m_a_stBlocks[b].p_stPrevious = &m_a_stBlocks[(b + 3) % 4];
        }
        g_a_stRoutes[0] = tdstRoute{4, 4, 40, m_a_stBlocks, m_a_stPoints, 40};
        g_bRoutesLoaded = true;
        Table_Joueurs = tdstRacerTable{};
        Table_Joueurs.ucTotal = 2;
        g_stGameMode = {};
        fn_vInitRaceRanking();
        // Car 5 is not in this race, so what happens only for the watched racer stays out of these
        // tests.
        g_a_stCameras[0].lFollowedCar = 5;   // neither racer watched
        for (int32_t r = 0; r < 2; ++r) {
            g_a_stJoueurs[r] = tdstJoueur{};
            g_a_stJoueurs[r].p_stCar = &g_a_stCars.a_stCar[r];
            g_a_stCars.a_stCar[r].lCarIndex = r;
        }
    }
    void TearDown() override
    {
        g_a_stRoutes[0] = m_stSaved;
        g_bRoutesLoaded = m_bSavedLoaded;
        for (int32_t r = 0; r < 2; ++r) g_a_stJoueurs[r] = tdstJoueur{};
        Table_Joueurs = tdstRacerTable{};
    }
    // A cursor names a block and a point, and the two must agree: At(25) is block 2 and point 25.
    // A point set by hand with the wrong block would upset the walks.
    tdstRouteCursor At(int32_t i) { return {&m_a_stBlocks[i / 10], &m_a_stPoints[i]}; }
    tdstRoute m_stSaved{};
    bool m_bSavedLoaded = false;
    tdstRoutePoint m_a_stPoints[40];
    tdstRouteBlock m_a_stBlocks[4];
};

// The nearest point is looked for in whole units, and the first one found wins a tie. Positions
// past the end give the last point, so x = 200 seats on point 39. With no blocks there is nothing
// to seat on and the search returns false.
TEST_F(Cursors, SeatingAtBlockBoundariesAndTies)
{
    tdstRouteCursor c{};
    struct {
        int32_t x;   // 16.16
        int32_t lPoint;
    } a_stCases[] = {
        {10 * F, 10},            // on a block's first point: that block
        {10 * F - F / 2, 9},     // just before it: a tie of whole units, the first found (block 0's last)
        {9 * F, 9},
        {0, 0},
        {39 * F, 39},
        {200 * F, 39},
    };
    for (const auto& t : a_stCases) {
        ASSERT_TRUE(fn_lFindNearestRoutePoint({t.x, 0, 0}, &c, m_a_stBlocks, 4)) << t.x;
        EXPECT_EQ(c.p_stPoint, &m_a_stPoints[t.lPoint]) << t.x;
        EXPECT_EQ(c.p_stBlock, &m_a_stBlocks[t.lPoint / 10]) << t.x;
    }
    EXPECT_FALSE(fn_lFindNearestRoutePoint({0, 0, 0}, &c, m_a_stBlocks, 0));
    fn_vSeatCursorFullScan({25 * F, F / 2, 0}, &c, 0);
    EXPECT_EQ(c.p_stPoint, &m_a_stPoints[25]);
    tdstRouteBlock* p_stHint = &m_a_stBlocks[3];   // three blocks from the last wrap to the first
    // Starting from block 3, the search covers blocks 3, 0 and 1. Point 12 lies in block 1, the
    // last of them, and the hint is moved there for the next search.
    fn_vSeatCursorNearBlock(&c, 12 * F, 0, &p_stHint, 0);
    EXPECT_EQ(p_stHint, &m_a_stBlocks[1]);
    EXPECT_EQ(c.p_stPoint, &m_a_stPoints[12]);
}

TEST_F(Cursors, StartLineAndOnRoadOrder)
{
    // Racer 1 drives over the line with its cursor still on index 10.
    g_a_stJoueurs[1].stRouteCursor = At(30);
    // Crossing the line puts the cursor on the route's first point at once. It stood on point 30,
    // ten before the end, and left there it would show the racer at the end of a lap it has
    // already completed.
    fn_vOnRoadStartLine(1, true);
    EXPECT_EQ(g_a_stJoueurs[1].stRouteCursor.p_stPoint, &m_a_stPoints[0]);
    g_a_stJoueurs[0].stRouteCursor = At(20);
    g_a_stRaceProgress[0].lLaps = g_a_stRaceProgress[1].lLaps = 0;
    g_a_stRaceProgress[0].lLastCheckpoint = g_a_stRaceProgress[1].lLastCheckpoint = 1;
    // Racer 1 is ahead on the road at point 25 (smaller index).
    g_a_stJoueurs[1].stRouteCursor = At(25);
    // Laps and last checkpoint are equal, so the distance index decides: point 25 has index 15 and
    // point 20 has 20, and the smaller one is ahead.
    fn_vRaceOrderMoveUp(1);
    EXPECT_EQ(fn_lGetRacerPosition(1), 0);
    // The argument is a position and not a racer. The order is now racer 1, racer 0, and both ends
    // wrap round: after position 0 comes racer 0, before position 0 comes the last one, again
    // racer 0, and after position 1 comes racer 1.
    EXPECT_EQ(fn_lRacerAtNextPosition(0), 0);
    EXPECT_EQ(fn_lRacerAtPreviousPosition(0), 0);
    EXPECT_EQ(fn_lRacerAtNextPosition(1), 1);
    // A lapped car cannot pass a car one lap up.
    g_a_stRaceProgress[1].lLaps = 0;
    g_a_stRaceProgress[0].lLaps = 1;
    fn_vInitRaceRanking();
    // The laps are written once more because the set-up of the ranking in the line above starts
    // the racers' progress afresh. Racer 1 is still closer to the line on the road, yet one lap
    // down it has to stay at position 1.
    g_a_stRaceProgress[0].lLaps = 1;
    g_a_stRaceProgress[1].lLaps = 0;
    fn_vRaceOrderMoveUp(1);
    EXPECT_EQ(fn_lGetRacerPosition(1), 1);
}

// The follow-up walks to the last point the car has reached (a point up to
// 3.0 ahead counts as reached) and never over the start line; a human's
// progress cursor keeps the old place while a wheel touches the ground, and
// another block clears an opponent's branch choice.
TEST_F(Cursors, FollowUpStopsBehindTheCarAndAtTheStartLine)
{
    tdstAIDriver stAI{};
    struct {
        uint32_t ulFlags;
        int32_t lFrom;
        int32_t lCarX;       // whole units
        int32_t lTo;
        bool bProgressKept;  // the progress cursor became the old cursor
    } a_stCases[] = {
        {k_ulParticipantAI, 20, 25, 28, true},
        {k_ulParticipantAI, 20, 20, 23, true},
        {k_ulParticipantAI, 20, 10, 20, false},   // behind its cursor: no move
        {k_ulParticipantAI, 37, 45, 39, true},    // the line (index 40 next) stops the walk
        {k_ulParticipantHuman, 20, 30, 33, true}, // within 20.0 of the old point
        {k_ulParticipantHuman, 10, 35, 38, false},
        {k_ulParticipantHuman | k_ulParticipantRemote, 10, 35, 38, true},
    };
    // The car's place plus the 3.0 ahead gives the goal: from point 20 with the car at 25 the
    // cursor stops on 28. A local human's old point becomes the progress cursor only when it is
    // near enough: 20 against a car at 30 is 10 away and kept, 10 against 35 is 25 away and not
    // kept. Opponents and remote players keep it without that limit.
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(testing::Message() << c.ulFlags << " " << c.lFrom << " " << c.lCarX);
        tdstJoueur& J = g_a_stJoueurs[0];
        J.ulFlags = c.ulFlags;
        J.p_stAIDriver = &stAI;
        stAI.bBranchDecided = 1;
        J.stRouteCursor = At(c.lFrom);
        J.stProgressCursor = {};
        // One touching wheel is enough for the progress cursor to follow; the part after the loop
        // clears this contact and expects the cursor to stay empty.
        g_a_stCars.a_stCar[0].stDynamics.a_stWheel[2].bContact = 1;
        const bool bMoved = fn_bStepCursorForward(&J, &J.stRouteCursor, {c.lCarX * F, 0, 0});
        EXPECT_EQ(bMoved, c.lTo != c.lFrom);
        EXPECT_EQ(J.stRouteCursor.p_stPoint, &m_a_stPoints[c.lTo]);
        EXPECT_EQ(J.stRouteCursor.p_stBlock, &m_a_stBlocks[c.lTo / 10]);
        EXPECT_EQ(J.stProgressCursor.p_stPoint, c.bProgressKept ? &m_a_stPoints[c.lFrom] : nullptr);
        // The choice of branch belongs to a block. Going from point 20 to 28 stays in block 2 and
        // keeps it, while 20 to 33 enters block 3 and clears it.
        EXPECT_EQ(stAI.bBranchDecided, c.lTo / 10 != c.lFrom / 10 ? 0 : 1);
    }
    // No wheel on the ground: the progress cursor stays.
    g_a_stCars.a_stCar[0].stDynamics.a_stWheel[2].bContact = 0;
    tdstJoueur& J = g_a_stJoueurs[0];
    J.ulFlags = k_ulParticipantAI;
    J.stRouteCursor = At(20);
    J.stProgressCursor = {};
    EXPECT_TRUE(fn_bStepCursorForward(&J, &J.stRouteCursor, {25 * F, 0, 0}));
    EXPECT_EQ(J.stProgressCursor.p_stPoint, nullptr);
    // The driver record is local to this test, so the global participant must not keep pointing at
    // it.
    J.p_stAIDriver = nullptr;
}

// The look-ahead walk stops on the first point at the wanted distance; with
// the forward stepper the opponent's target is pulled back onto it.
TEST_F(Cursors, LookAheadReachesTheWantedDistance)
{
    tdstAIDriver stAI{};
    tdstJoueur& J = g_a_stJoueurs[0];
    J.p_stAIDriver = &stAI;
    J.stRouteCursor = At(2);
    g_a_stCars.a_stCar[0].stDynamics.stPosition = {2 * F, 0, 0};
    // The wanted distance is given as a square: 5.5 * 5.5 = 30.25 in 16.16. From the car at x = 2,
    // point 7 gives 25 and is too close, and point 8 gives 36 and ends the walk. The target is
    // then set at exactly 5.5 units, x = 7.5.
    const int64_t llWanted = int64_t(5.5 * 5.5 * F);
    const tdstVector3D* p_stPoint = fn_p_stLookAhead(&J, fn_vStepRouteCursor, llWanted);
    EXPECT_EQ(p_stPoint, &m_a_stPoints[8].stPosition);
    EXPECT_EQ(J.stLookAheadCursor.p_stPoint, &m_a_stPoints[8]);
    EXPECT_EQ(stAI.stTarget.x, 7 * F + F / 2);   // 6.0 reached, 5.5 wanted
    EXPECT_EQ(stAI.stTarget.y, 0);
    // Backward: the point only, the target stays.
    J.stRouteCursor = At(20);
    g_a_stCars.a_stCar[0].stDynamics.stPosition = {20 * F, 0, 0};
    EXPECT_EQ(fn_p_stLookAhead(&J, fn_vStepRouteCursorBack, llWanted), &m_a_stPoints[14].stPosition);
    EXPECT_EQ(stAI.stTarget.x, 7 * F + F / 2);
    // Nothing wanted: the cursor's own point.
    EXPECT_EQ(fn_p_stLookAhead(&J, fn_vStepRouteCursor, 0), &m_a_stPoints[20].stPosition);
    EXPECT_EQ(stAI.stTarget.x, 20 * F);
    J.p_stAIDriver = nullptr;
}

// A warning needs both the car's nose and its motion to point against the route. Turned round but
// still rolling forward, as in a spin, the car gets none. Once the velocity is reversed too, the
// flag goes to 1, the cursor walks back with the car and the warning sound is requested one time,
// however often the check runs.
TEST_F(Cursors, WrongWayNeedsFacingAndRollingBackward)
{
    g_stGameMode.bWrongWayOption = 1;
    SoundRequestProbe stSound;
    ASSERT_TRUE(stSound.ready());
    fn_vStageTrackSounds();
    g_bWrongWaySound = 0;
    tdstJoueur& J = g_a_stJoueurs[0];
    tdstCar& C = g_a_stCars.a_stCar[0];
    J.stRouteCursor = At(20);
    C.stDynamics.stPosition = {19 * F, 0, 0};
    C.stOrientation = {{{-F, 0, 0}, {0, -F, 0}, {0, 0, F}}};   // facing backward
    C.stDynamics.stVelocity = {F, 0, 0};                         // still rolling forward
    fn_vCheckWrongWay(0);
    EXPECT_EQ(J.lWrongWay, 0);
    EXPECT_EQ(g_bWrongWaySound, 0);
    C.stDynamics.stVelocity = {-F, 0, 0};
    fn_vCheckWrongWay(0);
    EXPECT_EQ(J.lWrongWay, 1);
    // Back while the car is within 3.0 of the point before: 19, 18, 17.
    EXPECT_EQ(J.stRouteCursor.p_stPoint, &m_a_stPoints[17]);
    EXPECT_EQ(g_bWrongWaySound, 1);
    fn_vCheckWrongWay(0);   // the warning is asked for once
    EXPECT_EQ(stSound.plays(44), 1);
    // With the flag at -1 the check must leave it alone, but a warning already sounding has to
    // end. Ending it requests the track's global sound again, event 45, in place of the warning.
    J.lWrongWay = -1;   // a stretch between "Wrong-Way OFF" and "Wrong-Way ON"
    fn_vCheckWrongWay(0);
    EXPECT_EQ(J.lWrongWay, -1);
    EXPECT_EQ(g_bWrongWaySound, 0);
    EXPECT_EQ(stSound.plays(45), 1);
    EXPECT_EQ(stSound.lastId(g_lSndTypeMusic), 45) << "the global sound at the listener again";
    J.lWrongWay = 0;
    // The car is still facing and rolling backward, so only the running finish countdown can be
    // what keeps the flag and the sound at 0.
    g_stRaceEnd.lFinishCountdown = 60 << 16;   // after the race end has begun nothing is given
    fn_vCheckWrongWay(0);
    EXPECT_EQ(J.lWrongWay, 0);
    EXPECT_EQ(g_bWrongWaySound, 0);
    g_stRaceEnd = tdstRaceEnd{};
    g_stGameMode = {};
    fn_vClearTrackSounds();
}

} // namespace

namespace {

// Calls the condition handlers one by one and looks at the node they return. With one human in the
// race, racer 0 is the player and racer 1 an opponent, and the two tests must give opposite
// answers for both.
TEST(EventChains, LapAndPlayerTests)
{
    Table_Joueurs = tdstRacerTable{};
    Table_Joueurs.ucHumans = 1;
    g_a_stCars.a_stCar[0].lCarIndex = 0;
    g_a_stCars.a_stCar[1].lCarIndex = 1;
    // Builds a test followed by an empty block and a final node. A test that holds returns the
    // block's first node; one that fails skips the block and returns something else. Inside this
    // function the name hides the handler Holds used for the chains above.
    auto Holds = [](tdfn_p_stEventHandler pfn, void* p_vParameters, int32_t lRacer) {
        tdstEventNode a_stNodes[4] = {};
        a_stNodes[0] = {pfn, p_vParameters, &a_stNodes[1]};
        a_stNodes[1] = {fn_p_stEventBeginBlock, nullptr, &a_stNodes[2]};
        a_stNodes[2] = {fn_p_stEventEndBlock, nullptr, &a_stNodes[3]};
        tdstEventContext stContext{};
        stContext.p_vOwner = &g_a_stCars.a_stCar[lRacer];
        return pfn(p_vParameters, &stContext, &a_stNodes[0]) == &a_stNodes[1];
    };
    EXPECT_TRUE(Holds(fn_p_stEventTestPlayer, nullptr, 0));
    EXPECT_FALSE(Holds(fn_p_stEventTestPlayer, nullptr, 1));
    EXPECT_FALSE(Holds(fn_p_stEventTestOpponent, nullptr, 0));
    EXPECT_TRUE(Holds(fn_p_stEventTestOpponent, nullptr, 1));
    // One bit per lap of the owner, from lap 0, the laps past 31 on bit 31.
    uint32_t ulMask = (1u << 2) | (1u << 31);
    const struct {
        int32_t lLap;
        bool bHolds;
    } a_stCases[] = {{0, false}, {2, true}, {3, false}, {31, true}, {40, true}};
    for (const auto& c : a_stCases) {
        g_a_stLapRecords[0].lCurrentLap = c.lLap;
        EXPECT_EQ(Holds(fn_p_stEventTestLap, &ulMask, 0), c.bHolds) << c.lLap;
    }
    g_a_stLapRecords[0] = tdstLapRecord{};
    Table_Joueurs = tdstRacerTable{};
}

// Three cars driven along scripted paths round a square track of four gates
// (start line and three checkpoints): every move runs the beacons' chains.
struct TrackScenario {
    // The gates and nodes are members because the global beacon and checkpoint tables point at
    // them for the whole of Run, so the object has to outlive the race it drives.
    tdstBalise a_stGates[4];
    tdstEventNode a_stNodes[4];
    std::vector<int32_t> Run()
    {
        Table_Joueurs = tdstRacerTable{};
        Table_Joueurs.ucTotal = 3;
        g_stGameMode = {};
        g_lRaceClock = 0;
        fn_vRegisterEventActions();
        // The handlers are taken from the table by name, so the run also covers the link from the
        // vocabulary to the lap logic.
        tdfn_p_stEventHandler pfnInter = g_a_stEventActions[fn_lFindActionByName("P-Chrono Inter")].pfnHandler;
        tdfn_p_stEventHandler pfnTour = g_a_stEventActions[fn_lFindActionByName("P-Chrono Tour")].pfnHandler;
        // Gates across the x axis at x = 0 (start), 100, 200, 300 on the road y 0..20.
        for (int32_t k = 0; k < 4; ++k) {
            tdstBalise& B = a_stGates[k];
            B = tdstBalise{};
            B.stA = {k * 100 * F, 0, 0};
            B.stB = {k * 100 * F, 20 * F, 0};
            B.stE = {k * 100 * F, 0, 5 * F};
            B.stN = {F, 0, 0};   // crossed along N when driving towards +x
            // Gate 0 gets the lap action and the other three the checkpoint action; each gate is
            // also entered in the checkpoint table, from which a handler finds its number.
            a_stNodes[k] = {k == 0 ? pfnTour : pfnInter, nullptr, nullptr};
            B.p_stPositive = &a_stNodes[k];
            g_a_stInters[k] = tdstInter{};
            g_a_stInters[k].p_stBalise = &B;
        }
        g_lNbInters = 4;
        tdstBalise* p_stSavedBeacons = g_p_stBeacons;
        const int32_t lSavedCount = g_lNbBeacons;
        g_p_stBeacons = a_stGates;
        g_lNbBeacons = 4;
        // Called with the checkpoint count already at 4, since this reset also checks that count.
        fn_vResetRaceClock();
        fn_vInitRaceRanking();
        // Comes after the ranking's set-up, which picks a number of laps itself; written earlier,
        // the 3 could be lost.
        g_lRaceLaps = 3;
        // A lap runs from x = -10 to x = 390, then the car jumps back (the
        // straight of a long loop). Speeds: 3.0, 2.9 and 2.8 units a step.
        const int32_t a_lSpeed[3] = {3 * F, 3 * F - F / 10, 3 * F - F / 5};
        // Starting 10 units before the line makes the first crossing open lap 0. Three laps are
        // then 1210 units; the slowest car needs about 433 steps of 2.8, well within the limit of
        // 1000.
        int32_t a_lX[3] = {-10 * F, -10 * F, -10 * F};
        std::vector<int32_t> a_lTrace;
        bool bOverSeen = false;
        for (int32_t lStep = 0; lStep < 1000 && g_lRacersRacing > 0; ++lStep) {
            // The clock moves before the cars, so all crossings in one step carry the same time.
            // At 3.0 units per step of 0.1 s a lap of 400 units takes about 13.3 s.
            g_lRaceClock += F / 10;
            for (int32_t r = 0; r < 3; ++r) {
                if (g_a_stRaceProgress[r].lState != k_lStateRacing) continue;
                // The cars keep to lanes at y = 5, 8 and 11, all of them inside the gates' 0 to
                // 20.
                const tdstVector3D P0 = {a_lX[r], (5 + 3 * r) * F, F};
                int32_t lNext = a_lX[r] + a_lSpeed[r];
                tdstVector3D P1 = {lNext, P0.y, F};
                fn_vCheckBeaconCrossings(&g_a_stCars.a_stCar[r], P0, P1);
                // The jump back happens after the crossings were checked and is not itself checked
                // as a move. Otherwise the car would run through all four gates backward between x
                // = 390 and -10.
                if (lNext > 390 * F) lNext -= 400 * F;
                a_lX[r] = lNext;
            }
            // Looked at only in the step where the race is first over. The leader is then on its
            // last lap past checkpoint 3, about 1110 units from its start. Racer 1 has come some
            // 1073 and so has two laps as well.
            if (g_a_p_stRanking.bRaceOver && !bOverSeen) {
                bOverSeen = true;
                const tdstRaceProgress* L = g_a_p_stRanking.p_stLeader;
                EXPECT_EQ(L->lIndex, 0);
                EXPECT_EQ(L->lLaps, 2);
                EXPECT_EQ(L->lLastCheckpoint, 3);
                EXPECT_EQ(g_a_stRaceProgress[1].lLaps, 2);
            }
        }
        EXPECT_TRUE(bOverSeen);
        for (int32_t r = 0; r < 3; ++r) {
            const tdstRaceProgress& R = g_a_stRaceProgress[r];
            EXPECT_EQ(R.lState, k_lStateFinished) << r;
            EXPECT_EQ(R.lLaps, 3) << r;
            EXPECT_EQ(R.lPosition, r) << r;
            EXPECT_EQ(R.lOnRoadPosition, r) << r;
            EXPECT_EQ(g_a_stLapRecords[r].lCurrentLap, 3) << r;
            for (int32_t l = 0; l < 3; ++l)
                for (int32_t k = 0; k < 4; ++k) EXPECT_GE(g_a_stLapRecords[r].a_lPass[l][k], 0) << r << l << k;
            // Each racer adds four best times and sixteen pass times, 60 numbers in all. A
            // difference in any crossing's time between two runs shows up in this list.
            a_lTrace.push_back(R.a_lBest[0]);
            for (int32_t k = 1; k < 4; ++k) a_lTrace.push_back(R.a_lBest[k]);
            for (int32_t l = 0; l <= 3; ++l)
                for (int32_t k = 0; k < 4; ++k) a_lTrace.push_back(R.a_lPass[l][k]);
        }
        // Faster cars lap faster.
        EXPECT_LT(g_a_stRaceProgress[0].a_lBest[0], g_a_stRaceProgress[1].a_lBest[0]);
        EXPECT_LT(g_a_stRaceProgress[1].a_lBest[0], g_a_stRaceProgress[2].a_lBest[0]);
        EXPECT_EQ(g_a_p_stRanking.lLastFinisher, 2);
        EXPECT_EQ(g_a_p_stRanking.p_stBestLap, &g_a_stRaceProgress[0]);
        // The beacon table pointed into this object, so the earlier one is put back and the
        // checkpoint count is set to zero before the object can go.
        g_p_stBeacons = p_stSavedBeacons;
        g_lNbBeacons = lSavedCount;
        g_lNbInters = 0;
        fn_vClearEventActions();
        Table_Joueurs = tdstRacerTable{};
        return a_lTrace;
    }
};

// Runs the same race twice in one process. Equal traces show that the first race leaves nothing
// behind that changes the second, and that nothing in it depends on chance.
TEST(TrackScenario, ThreeCarsDriveThreeLapsTheSameTwice)
{
    // The lap logic finds a racer by the car's index, and Run itself does not set it.
    for (int32_t r = 0; r < 3; ++r) g_a_stCars.a_stCar[r].lCarIndex = r;
    TrackScenario stFirst, stSecond;
    const std::vector<int32_t> a_lFirst = stFirst.Run();
    const std::vector<int32_t> a_lSecond = stSecond.Run();
    EXPECT_EQ(a_lFirst, a_lSecond);
}

} // namespace

#include "animsector.h"
#include "sector.h"

namespace {

// Two sectors share the name "gate", and the later one has to be started while the first stays
// still. The action looks at the lap too, which counts from 1 in the set: 2 means that lLaps is 1.
TEST(SectorAnimAction, TheLastSectorOfTheNameOnItsLap)
{
    static tdstAnimatedSector s_a_stAnim[2];
    tdstSector a_stSectors[3] = {};
    std::strcpy(a_stSectors[0].szName, "gate");
    std::strcpy(a_stSectors[1].szName, "gate");
    std::strcpy(a_stSectors[2].szName, "plain");
    a_stSectors[0].p_stAnimation = &s_a_stAnim[0];
    a_stSectors[1].p_stAnimation = &s_a_stAnim[1];
    tdstSector* p_stSaved = g_a_stSectors;
    const int32_t lSaved = g_lNbSectors;
    g_a_stSectors = a_stSectors;
    g_lNbSectors = 3;
    const uint8_t ucState = g_ucGameState;
    g_ucGameState = GAME_STATE_RACE;
    Table_Joueurs = tdstRacerTable{};
    Table_Joueurs.ucTotal = 1;
    fn_vInitRaceRanking();
    g_a_stRaceProgress[0].lLaps = 0;
    g_a_stCars.a_stCar[0].lCarIndex = 0;
    uint8_t a_ucSet[32];
    // The record is 30 bytes of name and 2 bytes of lap. With all 30 filled there is no closing
    // zero, so the name has to be cut at 30 and not read on into the lap. It matches no sector,
    // and nothing may start.
    std::memset(a_ucSet, 'x', 30);   // a name that fills the record: not terminated in the file
    const uint16_t uwLap = 2;
    std::memcpy(a_ucSet + 30, &uwLap, 2);
    tdstEventContext stContext{};
    stContext.p_vOwner = &g_a_stCars.a_stCar[0];
    fn_p_stEventLaunchSectorAnim(a_ucSet, &stContext, nullptr);
    // Five bytes, so the closing zero goes with the name; the rest of the field still holds 'x'
    // and must not count.
    std::memcpy(a_ucSet, "gate", 5);
    fn_p_stEventLaunchSectorAnim(a_ucSet, &stContext, nullptr);   // lap 1: not its lap
    EXPECT_EQ(s_a_stAnim[1].lRunning, 0);
    g_a_stRaceProgress[0].lLaps = 1;
    fn_p_stEventLaunchSectorAnim(a_ucSet, &stContext, nullptr);
    EXPECT_EQ(s_a_stAnim[0].lRunning, 0);
    EXPECT_EQ(s_a_stAnim[1].lRunning, 1);
    std::memcpy(a_ucSet, "plain", 6);   // no animated-sector block: only traced
    fn_p_stEventLaunchSectorAnim(a_ucSet, &stContext, nullptr);
    g_ucGameState = ucState;
    g_a_stSectors = p_stSaved;
    g_lNbSectors = lSaved;
    Table_Joueurs = tdstRacerTable{};
}

} // namespace

namespace {

// Four checkpoints are accepted and the clock goes from 99 to 0; a fifth ends the program with
// code 255. EXPECT_EXIT runs that call in a child process, so the test program goes on and can set
// the count back to zero.
TEST(RaceClock, MoreThanFourCheckpointsStopTheRaceStart)
{
    g_lRaceClock = 99;
    g_lNbInters = 4;
    fn_vResetRaceClock();
    EXPECT_EQ(g_lRaceClock, 0);
    g_lNbInters = 5;
    EXPECT_EXIT(fn_vResetRaceClock(), ::testing::ExitedWithCode(255), "");
    g_lNbInters = 0;
}

} // namespace
