// tests/race/loaders/envfile_test.cpp — decor: models with their movable
// values and contacts, placed copies with their own contacts and links,
// spare collidables, the cap on collidables, event nodes, damaged files.
#include "byteio.h"
#include "envfile.h"
#include "eventnodes.h"
#include "loaders_fixture.h"
#include "movable.h"
#include "object3d.h"
#include "prisme.h"
#include "sector.h"
#include "eventactions.h"
#include "halo.h"
#include "particles.h"
#include "skid.h"
#include "trackgeom.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// 1.0 in 16.16 fixed point, so 4 * k_lOne is 4.0 units and k_lOne / 8 is 0.125.
constexpr int32_t k_lOne = 0x10000;

// Builds an object of one four-cornered face spanning x0 to x1 and 10.0 in y. The last corner is
// raised by 1.0 in z, so the plate is not flat. Vertex 1 lies at x1, which the mass-centring test
// relies on.
tdstObjectSpec Plate(const char* szName, int32_t x0, int32_t x1)
{
    tdstObjectSpec st;
    st.szName = szName;
    st.a_a_lVertices = {{x0, 0, 0}, {x1, 0, 0}, {x1, 10 * k_lOne, 0}, {x0, 10 * k_lOne, k_lOne}};
    tdstFaceSpec stFace;
    stFace.szText = "808080";
    stFace.a_lVertex = {0, 1, 2, 3};
    stFace.ulFlags = 1;
    st.a_stFaces = {stFace};
    return st;
}

// A post with its base from x = 0 to 4.0: its mass sits at x = 2.0 when its
// two contacts share it.
tdstDecorModelSpec Post()
{
    tdstDecorModelSpec st;
    st.stObject = Plate("post", 0, 4 * k_lOne);
    st.bMovable = true;
    // File order: mass, three values, hit points, friction. The loader reorders them: mass goes to
    // a_lMovable[0], friction (6) to [1], the values 3, 4, 5 to [2] to [4], and 17 to lHitPoints.
    st.a_lMovable = {2 * k_lOne, 3, 4, 5, 17, 6};
    // Each contact is radius, x, y, z and mass share. With equal shares at x = 1.0 and 3.0 the
    // centre of mass is 2.0; unequal shares would shift every position the tests expect.
    st.a_a_lContacts = {{k_lOne / 8, k_lOne, 0, 0, k_lOne}, {k_lOne / 8, 3 * k_lOne, 0, 0, k_lOne}};
    return st;
}

// The model without contacts: it must read back with a null contact pointer and a mass of zero,
// and so must its placed copies have no contacts.
tdstDecorModelSpec Sign()
{
    tdstDecorModelSpec st;
    st.szSetName = "night";
    st.stObject = Plate("sign", 0, k_lOne);
    return st;
}

// Each link is a pair of event node index and value. Index -1 makes a link that names no node but
// still carries its value.
tdstInstanceSpec At(int32_t lModel, int32_t x, int32_t y, int32_t z, std::vector<std::pair<int32_t, int32_t>> a_stLinks = {})
{
    tdstInstanceSpec st;
    st.lModel = lModel;
    st.a_lPosition = {x, y, z};
    st.a_stLinks = std::move(a_stLinks);
    return st;
}

// These two handlers only need distinct addresses, so that a node can be checked for the action it
// was bound to.
tdstEventNode* First(void*, tdstEventContext*, tdstEventNode*) { return nullptr; }
tdstEventNode* Second(void*, tdstEventContext*, tdstEventNode*) { return nullptr; }

// Sets up the sectors and event actions that the decor reader refers to, then lets each test write
// a decor file and read it back into the global tables.
class DecorTest : public TrackLoaderTest {
protected:
    // The sectors come first because placed contacts are assigned to them. Their data file is
    // closed before a test opens its decor file.
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        // Two sectors side by side, x 0..10.0 and 10.0..20.0.
        ASSERT_TRUE(WriteAndOpen(k_lSectorsKind, fn_a_ucSectorsFile({Plate("A", 0, 10 * k_lOne), Plate("B", 10 * k_lOne, 20 * k_lOne)})));
        ASSERT_TRUE(ReadBinRTE("day"));
        fn_vCloseDataFile();
        std::fill(std::begin(m_a_ucParameters), std::end(m_a_ucParameters), 0);
        g_a_stEventActions[0] = {"no parameters", 0, nullptr, First, 0, 0};
        // Event nodes count actions from 1, so action 2 means this entry. Its three sets of 4
        // bytes follow one leading block of 4: set s starts at (s + 1) * 4, which puts set 2 at
        // byte 12.
        g_a_stEventActions[1] = {"three sets of 4", 4, m_a_ucParameters, Second, 3, 0};
        g_lNbEventActions = 2;
    }
    tdstDecorSpec Decor()
    {
        tdstDecorSpec st;
        // A node is action, parameter set and next node. These three form the chain 0, 1, 2, ended
        // by -1.
        st.a_stNodes = {{1, 0, 1}, {2, 0, 2}, {2, 2, -1}};
        st.a_stModels = {Post(), Sign()};
        // The first post stands inside sector B, at x = 15.0. The second, at x = 50.0, is outside
        // both sectors and tries the fallback.
        st.a_stCollidables = {At(0, 15 * k_lOne, k_lOne, 0), At(0, 50 * k_lOne, 0, 0)};
        st.a_a_stSectorObjects = {{At(1, k_lOne, k_lOne, 0, {{0, 5}, {-1, 6}, {2, 7}})}, {}};
        return st;
    }
    // Writes the bytes as a decor file and returns the reader's result. The flag picks both the
    // kind written and the kind read, so the two must agree. A failed write gives -99, which the
    // callers' checks do not accept.
    int32_t Read(const std::vector<uint8_t>& a_uc, bool bReversed = false)
    {
        if (!Write(bReversed ? k_lDecorReversedKind : k_lDecorKind, a_uc)) return -99;
        return fn_bReadEnvBin(bReversed);
    }

    // Room for the leading block and three sets: (1 + 3) * 4 = 16 bytes.
    uint8_t m_a_ucParameters[16];
};

} // namespace

// Checks that the reader moves the whole model, not only its contacts, so that the centre of mass
// becomes the origin.
TEST_F(DecorTest, ModelsKeepTheirMovableValuesWithTheMassCentred)
{
    ASSERT_EQ(Read(fn_a_ucDecorFile(Decor())), k_lDecorRead);
    ASSERT_EQ(g_lNbDecorModels, 2);
    const tdstObject3D& stPost = *Objets_Decor[0];
    EXPECT_EQ(stPost.lKind, k_lObjectDecor);
    EXPECT_EQ(stPost.a_lMovable[0], 2 * k_lOne);   // mass
    EXPECT_EQ(stPost.a_lMovable[1], 6);            // friction, sixth in the file
    EXPECT_EQ((std::array<int32_t, 3>{stPost.a_lMovable[2], stPost.a_lMovable[3], stPost.a_lMovable[4]}),
              (std::array<int32_t, 3>{3, 4, 5}));
    EXPECT_EQ(stPost.lHitPoints, 17);
    ASSERT_EQ(stPost.lNbContacts, 2);
    // Centre of mass (1.0 + 3.0) / 2 moved to the origin.
    EXPECT_EQ(stPost.p_stContacts[0].stLocal, (tdstVector3D{-k_lOne, 0, 0}));
    EXPECT_EQ(stPost.p_stContacts[1].stLocal, (tdstVector3D{k_lOne, 0, 0}));
    EXPECT_EQ(stPost.p_stContacts[0].lRadius, k_lOne / 8);
    EXPECT_EQ(stPost.p_stContacts[0].lMassShare, k_lOne);
    // The vertices shift with the contacts: this corner goes from x = 4.0 to 2.0.
    EXPECT_EQ(stPost.p_stVertices[1].x, 2 * k_lOne);
    ASSERT_NE(stPost.p_stPrisme, nullptr);
    // The prism is that of the shifted shape, x from -2.0 to 2.0, hence centre 0 and half width
    // 2.0. Taken before the shift, its centre would be 2.0.
    EXPECT_EQ(stPost.p_stPrisme->lCentreX, 0);
    EXPECT_EQ(stPost.p_stPrisme->lHalfX, 2 * k_lOne);
    const tdstObject3D& stSign = *Objets_Decor[1];
    EXPECT_EQ(stSign.lNbContacts, 0);
    EXPECT_EQ(stSign.p_stContacts, nullptr);
    EXPECT_EQ(stSign.a_lMovable[0], 0);
}

TEST_F(DecorTest, CollidablesGetTheirOwnContactsSectorsAndSpares)
{
    ASSERT_EQ(Read(fn_a_ucDecorFile(Decor())), k_lDecorRead);
    ASSERT_EQ(g_lNbCollidables, 2);
    EXPECT_EQ(g_lNbMovableObjects, 2);
    // The movable objects are the collidables array itself, so a change made through one name
    // shows through the other.
    EXPECT_EQ(g_p_stMovableObjects, Objets_Collisionnables);
    const tdstObject3D& stIn = Objets_Collisionnables[0];
    EXPECT_EQ(stIn.lModelIndex, 0);
    EXPECT_EQ(stIn.stPosition, (tdstVector3D{15 * k_lOne, k_lOne, 0}));
    ASSERT_NE(stIn.p_stContacts, nullptr);
    // Each placed copy owns its contacts. Sharing the model's array would let one post overwrite
    // the sectors of another.
    EXPECT_NE(stIn.p_stContacts, Objets_Decor[0]->p_stContacts);
    // Contact positions stay relative to the object; placing the post at x = 15.0 does not add to
    // them. In the world the two contacts lie at 14.0 and 16.0.
    EXPECT_EQ(stIn.p_stContacts[1].stLocal, (tdstVector3D{k_lOne, 0, 0}));
    // Inside sector B; the second lies outside every sector: the first sector.
    EXPECT_EQ(stIn.p_stContacts[0].p_stSector, &g_a_stSectors[1]);
    EXPECT_EQ(stIn.p_stContacts[1].p_stSector, &g_a_stSectors[1]);
    EXPECT_EQ(Objets_Collisionnables[1].p_stContacts[0].p_stSector, &g_a_stSectors[0]);
    // The model keeps its own contacts untouched by the placing.
    EXPECT_EQ(Objets_Decor[0]->p_stContacts[0].p_stSector, nullptr);
    // Summaries beside the array.
    EXPECT_EQ(g_p_stCollisionSummaries[1].stPosition.x, 50 * k_lOne);
    EXPECT_EQ(g_p_stCollisionSummaries[1].lHitPoints, 17);
    EXPECT_EQ(g_p_stCollisionSummaries[1].stOrientation, k_stIdentityMatrix);
    // Ten spares, each with twenty contacts of its own from the start.
    for (int32_t k = 2; k < 2 + k_lSpareCollidables; ++k) {
        ASSERT_NE(Objets_Collisionnables[k].p_stContacts, nullptr) << k;
        Objets_Collisionnables[k].p_stContacts[k_lSpareContacts - 1].lRadius = 1;   // the sanitizer checks the size
    }
    // A sector object of a model without contacts has none.
    ASSERT_EQ(g_a_stSectors[0].lNbObjects, 1);
    EXPECT_EQ(g_a_stSectors[0].p_stObjects[0].p_stContacts, nullptr);
    EXPECT_STREQ(g_a_stSectors[0].p_stObjects[0].szName, "sign");
    EXPECT_EQ(g_a_stSectors[1].lNbObjects, 0);
}

TEST_F(DecorTest, LinksFollowInFileOrderAndNodesNameTheirActions)
{
    ASSERT_EQ(Read(fn_a_ucDecorFile(Decor())), k_lDecorRead);
    const tdstObject3D& stSign = g_a_stSectors[0].p_stObjects[0];
    const tdstEventLink* p_stFirst = stSign.p_stFirstLink;
    ASSERT_NE(p_stFirst, nullptr);
    const tdstEventLink* p_stSecond = p_stFirst->p_stNext;
    ASSERT_NE(p_stSecond, nullptr);
    const tdstEventLink* p_stThird = p_stSecond->p_stNext;
    ASSERT_NE(p_stThird, nullptr);
    EXPECT_EQ(p_stThird->p_stNext, nullptr);
    EXPECT_EQ(p_stFirst->p_stPrevious, nullptr);
    EXPECT_EQ(p_stThird->p_stPrevious, p_stSecond);
    EXPECT_EQ((std::array<int32_t, 3>{p_stFirst->lValue, p_stSecond->lValue, p_stThird->lValue}),
              (std::array<int32_t, 3>{5, 6, 7}));
    const tdstEventNode* a_stNodes = g_stDecorEventList.p_stNodes;
    EXPECT_EQ(p_stFirst->p_stNode, &a_stNodes[0]);
    // Index -1 leaves the node null, but the link keeps its place in the chain and its value.
    EXPECT_EQ(p_stSecond->p_stNode, nullptr);
    EXPECT_EQ(p_stThird->p_stNode, &a_stNodes[2]);
    // Size 0: no parameters; set 0 is the block's second set.
    EXPECT_EQ(a_stNodes[0].pfnHandler, &First);
    EXPECT_EQ(a_stNodes[0].p_vParameters, nullptr);
    EXPECT_EQ(a_stNodes[0].p_stNext, &a_stNodes[1]);
    EXPECT_EQ(a_stNodes[1].p_vParameters, m_a_ucParameters + 4);
    EXPECT_EQ(a_stNodes[2].p_vParameters, m_a_ucParameters + 12);
    EXPECT_EQ(a_stNodes[2].p_stNext, nullptr);
}

// A bad node does not refuse the file. It is dropped, and whatever names it, a previous node or an
// object's link, gets a null pointer instead.
TEST_F(DecorTest, InvalidEventNodesAreDroppedWhereverNamed)
{
    struct Case {
        const char* szWhat;
        tdstEventNodeSpec stNode;
    };
    const Case k_a_stCases[] = {
        {"action 0", {0, 0, -1}},
        {"action not registered", {3, 0, -1}},
        {"parameter set past the last", {2, 3, -1}},
        {"negative parameter set", {2, -1, -1}},
        {"next past the list", {1, 0, 2}},
        {"next below -1", {1, 0, -2}},
    };
    for (const Case& c : k_a_stCases) {
        tdstDecorSpec stDecor = Decor();
        // Node 0 is valid and names the node under test, as does the sign's link, so both kinds of
        // reference are checked. With two nodes, indices 0 and 1, a next of 2 is the first past
        // the list.
        stDecor.a_stNodes = {{1, 0, 1}, c.stNode};
        stDecor.a_a_stSectorObjects = {{At(1, k_lOne, k_lOne, 0, {{1, 9}})}, {}};
        ASSERT_EQ(Read(fn_a_ucDecorFile(stDecor)), k_lDecorRead) << c.szWhat;
        EXPECT_EQ(g_stDecorEventList.p_stNodes[0].p_stNext, nullptr) << c.szWhat;
        EXPECT_EQ(g_a_stSectors[0].p_stObjects[0].p_stFirstLink->p_stNode, nullptr) << c.szWhat;
        EXPECT_EQ(g_a_stSectors[0].p_stObjects[0].p_stFirstLink->lValue, 9) << c.szWhat;
    }
}

TEST_F(DecorTest, CollidablesBeyondSixtyFourAreReadAndDropped)
{
    tdstDecorSpec stDecor = Decor();
    stDecor.a_stCollidables.clear();
    // The remainder by 20 keeps x between 0 and 19.0, inside the two sectors. The link value i
    // marks each collidable, so entry 63 shows that the first 64 are kept in order and the last
    // six dropped.
    for (int32_t i = 0; i < 70; ++i) stDecor.a_stCollidables.push_back(At(0, (i % 20) * k_lOne, k_lOne, 0, {{0, i}}));
    ASSERT_EQ(Read(fn_a_ucDecorFile(stDecor)), k_lDecorRead);
    EXPECT_EQ(g_lNbCollidables, 64);
    EXPECT_EQ(Objets_Collisionnables[63].p_stFirstLink->lValue, 63);
    // The spares follow the 64 kept collidables, so the last one is checked at the far end of the
    // array.
    ASSERT_NE(Objets_Collisionnables[64 + k_lSpareCollidables - 1].p_stContacts, nullptr);
    // The file stays in step: the sector lists after them are whole.
    ASSERT_EQ(g_a_stSectors[0].lNbObjects, 1);
    EXPECT_EQ(g_a_stSectors[0].p_stObjects[0].p_stFirstLink->p_stNext->p_stNext->lValue, 7);
}

TEST_F(DecorTest, MissingDamagedAndRandomFilesLeaveNoDecor)
{
    EXPECT_EQ(fn_bReadEnvBin(false), k_lDecorMissing);
    // This good read, from the reversed kind, also leaves decor in place, so the refused files
    // below must clear it and not merely add nothing.
    ASSERT_EQ(Read(fn_a_ucDecorFile(Decor()), true), k_lDecorRead);
    EXPECT_EQ(g_lNbDecorModels, 2);

    struct Case {
        const char* szWhat;
        tdstDecorSpec stDecor;
    };
    std::vector<Case> a_stCases;
    a_stCases.push_back({"model index past the models", Decor()});
    a_stCases.back().stDecor.a_stCollidables[1].lModel = 2;
    a_stCases.push_back({"negative model index", Decor()});
    a_stCases.back().stDecor.a_a_stSectorObjects[0][0].lModel = -1;
    a_stCases.push_back({"event index past the list", Decor()});
    // There are three nodes, so 3 is the first index past the list. In a link this refuses the
    // whole file, whereas a bad index inside a node only drops that node.
    a_stCases.back().stDecor.a_a_stSectorObjects[0][0].a_stLinks[1].first = 3;
    a_stCases.push_back({"negative contact count", Decor()});
    a_stCases.push_back({"a model object refused", Decor()});
    // The plate has vertices 0 to 3, so 4 is the first invalid index.
    a_stCases.back().stDecor.a_stModels[1].stObject.a_stFaces[0].a_lVertex[0] = 4;
    for (Case& c : a_stCases) {
        std::vector<uint8_t> a_uc = fn_a_ucDecorFile(c.stDecor);
        if (std::string(c.szWhat) == "negative contact count") {
            // The post's seventh movable value: after the nodes, the count,
            // the set name, the object record and the movable flag.
            const size_t ulAt = 2 + 3 * 12 + 4 + 7 + fn_a_ucObject3D(Post().stObject).size() + 1 + 24;
            fn_vPutS32(a_uc.data(), ulAt, -1);
        }
        EXPECT_EQ(Read(a_uc), k_lDecorRefused) << c.szWhat;
        EXPECT_EQ(g_lNbDecorModels, 0) << c.szWhat;
        EXPECT_EQ(g_lNbCollidables, 0) << c.szWhat;
        // A refusal clears the pointer as well as the counts, and the sectors' object lists with
        // them.
        EXPECT_EQ(Objets_Collisionnables, nullptr) << c.szWhat;
        EXPECT_EQ(g_a_stSectors[0].lNbObjects, 0) << c.szWhat;
    }

    const std::vector<uint8_t> a_ucWhole = fn_a_ucDecorFile(Decor());
    // Cuts 1, 6, 11 and so on bytes from the end, so the file stops inside many different records.
    // Losing even the last byte is enough for a refusal.
    for (size_t ulCut = 1; ulCut < a_ucWhole.size(); ulCut += 5)
        EXPECT_EQ(Read(std::vector<uint8_t>(a_ucWhole.begin(), a_ucWhole.end() - long(ulCut))), k_lDecorRefused) << ulCut;
    // The fixed seed gives the same bytes on each run, so a failing index can be reproduced.
    std::mt19937 stRandom(127);
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> a_uc(64 + stRandom() % 512);
        for (uint8_t& uc : a_uc) uc = uint8_t(stRandom());
        EXPECT_EQ(Read(a_uc), k_lDecorRefused) << i;
    }
    // Random tails after a sound head: models and instances must not be made up.
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> a_uc(a_ucWhole.begin(), a_ucWhole.begin() + long(a_ucWhole.size() / 2));
        for (int k = 0; k < 200; ++k) a_uc.push_back(uint8_t(stRandom()));
        const int32_t lResult = Read(a_uc);
        // The random tail may happen to parse, so both results are accepted; what matters is that
        // the reader ends with one of them.
        EXPECT_TRUE(lResult == k_lDecorRefused || lResult == k_lDecorRead) << i;
    }
}
