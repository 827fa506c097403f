// tests/race/loaders/animfiles_test.cpp — the animation files: the default
// tracks' marshal, barrier and animated sector, and damaged files refused
// whole.
#include "anim3d.h"
#include "anim_writer.h"
#include "animfiles.h"
#include "animsector.h"
#include "envfile.h"
#include "eventactions.h"
#include "loaders_fixture.h"
#include "movable.h"
#include "object3d.h"
#include "sector.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "racedata.h"
#include "options.h"
#include "cheats.h"
#include "drivers.h"
#include "track_generator.h"
#include "lighting.h"
#include "particles.h"
#include "trackfx.h"
#include "trackgeom.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Filled by the runner below, a plain function that has no test object to write to. It outlives a
// test, so it is cleared before each use.
std::vector<tdstAnim3D*> g_a_p_stRunFor;
// Stands in for the event runner and only notes whose chain is due, in firing order. The actions
// in the chain are not carried out, so no crate is launched while the animations are stepped.
void fn_vRecordChain(tdstEventNode*, tdstAnim3D* p_stAnim)
{
    g_a_p_stRunFor.push_back(p_stAnim);
}

class AnimFilesTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        // The nodes of the animation files name their actions, and these can be resolved only if
        // the actions are registered before the files are read.
        fn_vRegisterEventActions();
    }
    // The staged track's geometry and its event types' parameter sets (the
    // animations' nodes take theirs), as the level load reads them first.
    void UseStagedTrack(const char* szTrack, bool bReversed = false)
    {
        // The folder has to be set first, as both reads take their files from it. A failed ASSERT
        // leaves only this helper, not the test that called it.
        UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack);
        ASSERT_TRUE(fn_bReadEvBin(bReversed));
        ASSERT_TRUE(fn_vReadTrackGeometry());
    }
};

} // namespace

TEST_F(AnimFilesTest, TheDefaultTracksCarryAMarshalABarrierAndTheirAnimatedSector)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (bool bReversed : {false, true}) {
            SCOPED_TRACE(std::string(szTrack) + (bReversed ? " reversed" : ""));
            // The generator is run again to get the sector and crate numbers that the staged files
            // were made from, so the checks below compare against these and not against fixed
            // numbers.
            const tdstGeneratedTrack st = fn_stGenerateTrack(szTrack[0] == 'O' ? fn_stOvalTrack() : fn_stHillsTrack());
            UseStagedTrack(szTrack, bReversed);
            // The decor is read before the positions, which turn the launcher's object number into
            // a pointer into the table of collidable objects. Without the decor that pointer is
            // null.
            ASSERT_EQ(fn_bReadEnvBin(bReversed), k_lDecorRead);
            fn_vReadAnim3D(bReversed);
            ASSERT_EQ(g_lNb3DAnimModels, 2);
            ASSERT_EQ(g_lNb3DAnimations, 3);
            EXPECT_STREQ(g_ax_st3DAnimModels[0].szName, "marshal");
            ASSERT_EQ(g_ax_st3DAnimModels[0].lNbObjects, 2);
            EXPECT_EQ(g_ax_st3DAnimModels[0].pp_stObjects[1]->lKind, k_lObjectAnimation);
            EXPECT_NE(g_ax_st3DAnimModels[0].pp_stObjects[1]->p_stPrisme, nullptr);
            EXPECT_EQ(g_a_st3DAnimations[0].p_stA3D->wNbFrames, 10);
            // Times are in 1/65536 of a second, so at ten frames a second one frame lasts 65536 /
            // 10 = 6553, rounded down.
            EXPECT_EQ(g_a_st3DAnimations[0].lFrameDuration, 6553);
            EXPECT_EQ(g_a_st3DAnimations[1].p_stModel, &g_ax_st3DAnimModels[1]);
            // The file has both names in lower case, so finding the object by the capitalised
            // model name shows that case is ignored.
            EXPECT_EQ(fn_p_stFindAnimModelObject("MARSHAL", "flag"), g_ax_st3DAnimModels[0].pp_stObjects[1]);

            fn_vReadAnimPositions(bReversed);
            ASSERT_EQ(g_lNbAnims3D, 3);
            tdstAnim3D& stMarshal = g_a_stAnims3D[0];
            tdstAnim3D& stBarrier = g_a_stAnims3D[1];
            tdstAnim3D& stLauncher = g_a_stAnims3D[2];
            // The launcher throws the direction's first crate at its last frame.
            const int32_t lCrate = fn_lFirstCrate(st.a_stDecor[bReversed]);
            // Object numbers count from 1, so number n is entry n - 1 of the table. The check
            // keeps the index below from becoming negative.
            ASSERT_GT(lCrate, 0);
            EXPECT_EQ(stLauncher.p_vCollisionObject, &Objets_Collisionnables[lCrate - 1]);
            ASSERT_NE(stLauncher.p_stEventHead, nullptr);
            EXPECT_EQ(stLauncher.p_stEventHead->wFrame, 11) << "the last of its twelve frames";
            ASSERT_NE(stLauncher.p_stEventHead->p_stChain, nullptr);
            EXPECT_NE(stLauncher.p_stEventHead->p_stChain->p_vParameters, nullptr) << "a launch velocity";
            EXPECT_EQ(stMarshal.ulFlags, 0x91u);
            EXPECT_EQ(stMarshal.lNbEvents, 1);
            ASSERT_NE(stMarshal.p_stEventHead, nullptr);
            EXPECT_EQ(stMarshal.p_stEventHead->wFrame, 9);
            EXPECT_NE(stMarshal.p_stEventHead->p_stChain, nullptr) << "the node names a registered action";
            EXPECT_EQ(stMarshal.p_stPoints[1].lEnabled, 1);
            EXPECT_GE(stMarshal.p_stPlacement->a_wSector[0], 0) << "it stands in a sector";
            EXPECT_EQ(stBarrier.p_stEventHead->wFrame, 7) << "frame -1 is the last frame";
            EXPECT_EQ(stBarrier.ulFlags, 0x3u) << "held from the start";
            EXPECT_EQ(stBarrier.ucLight, 1);
            // Listed for the start line's sector and its two neighbours only.
            for (int32_t s = 0; s < st.lRoadSectors; ++s) {
                // The distance forward from the start sector around the closed road. The sector
                // count is added because the remainder of a negative number is negative in C++.
                // With 20 sectors and the start at 5, sector 4 gives (4 - 5 + 20) % 20 = 19, the
                // neighbour behind; 0 and 1 are the start itself and the one after it.
                const int32_t lFromStart = (s - st.lStartSector + st.lRoadSectors) % st.lRoadSectors;
                const bool bListed = lFromStart <= 1 || lFromStart == st.lRoadSectors - 1;
                // The table is flat, with k_lAnimsPerSector slots for each sector. A sector's
                // animations fill its slots from the first, and a slot without one is null.
                EXPECT_EQ(g_a_p_stSectorAnims[s * k_lAnimsPerSector], bListed ? &stMarshal : nullptr) << s;
                EXPECT_EQ(g_a_p_stSectorAnims[s * k_lAnimsPerSector + 1], bListed ? &stBarrier : nullptr) << s;
                EXPECT_EQ(g_a_p_stSectorAnims[s * k_lAnimsPerSector + 2], bListed ? &stLauncher : nullptr) << s;
            }

            // The oval animates the sector with its sign, the hills the one with the bridge. The
            // loop below runs over all sectors, so an animation attached to any other one fails
            // the test too.
            const int32_t lAnimated = szTrack[0] == 'O' ? st.lSignSector : st.lBridgeSector;
            ASSERT_GE(lAnimated, 0);
            for (int32_t s = 0; s < g_lNbSectors; ++s)
                EXPECT_EQ(g_a_stSectors[s].p_stAnimation != nullptr, s == lAnimated) << s;
            const tdstAnimatedSector& stBlock = *g_a_stSectors[lAnimated].p_stAnimation;
            EXPECT_EQ(stBlock.lCarriesCars, szTrack[0] == 'H' ? 1 : 0) << "the lift bridge carries the cars";
            EXPECT_EQ(stBlock.lNbKeys, szTrack[0] == 'H' ? 4 : 1);
            EXPECT_EQ(fn_lKeyAxis(stBlock.a_stKey[0].ulFlags), 2);

            // The marshal plays, fires its restart at its last frame and loops;
            // the barrier holds; the launcher has not fired yet.
            g_a_p_stRunFor.clear();
            fn_vSetTimedEventRunner(fn_vRecordChain);
            // Each step is 6554, just over the 6553 of a frame, so 25 steps play 25 frames. The
            // marshal's ten frames end at frame 9, which it reaches twice in that time, hence two
            // entries.
            for (int i = 0; i < 25; ++i) fn_vUpdateAnims3D(6554);
            EXPECT_EQ(g_a_p_stRunFor, (std::vector<tdstAnim3D*>{&stMarshal, &stMarshal}));
            // Twelve seconds in, past the start sequence, the launcher fires once.
            for (int i = 0; i < 100; ++i) fn_vUpdateAnims3D(6554);
            // The two loops make 125 steps of 6554, about 12.5 seconds. A count of exactly one
            // shows that the launcher neither fires early nor repeats.
            EXPECT_EQ(std::count(g_a_p_stRunFor.begin(), g_a_p_stRunFor.end(), &stLauncher), 1);
            // After all 125 steps the barrier is still at its first frame, so a held animation is
            // not advanced by the update.
            EXPECT_EQ(stBarrier.wCurrentFrame, 0);
        }
}

namespace {

// The default files of the oval with one thing changed.
struct Damage {
    // Names the case in failure messages. The loop also compares it with "cut short" to find the
    // case whose bytes are trimmed, so that text must stay the same in both places.
    const char* szWhat;
    // Gets a fresh copy of the default specification and makes one change in it, before the files
    // are written.
    std::function<void(tdstTrackAnimationsSpec&)> fnChange;
    // True where the damage is in the positions file: the models file is then still good and its
    // two models stay loaded.
    bool bModelsKept;
};

} // namespace

TEST_F(AnimFilesTest, DamagedFilesLeaveEmptyTables)
{
    const tdstGeneratedTrack st = fn_stGenerateTrack(fn_stOvalTrack());
    // The first three cases damage the models file, the rest the positions file. Index cases use
    // the first invalid value: with two models numbered 0 and 1, model 2 does not exist. The
    // sector lists count from 1, so there the size itself is still valid and size + 1 is the first
    // bad number.
    const std::vector<Damage> a_stCases = {
        {"model index", [](auto& s) { s.a_stAnimations[1].lModel = 2; }, false},
        {"transforms per frame", [](auto& s) {
             // The transforms are cut to ten to match one per frame over ten frames. The file is
             // then consistent in itself, and what is wrong is that the model has two objects.
             s.a_stAnimations[0].lPerFrame = 1;
             s.a_stAnimations[0].a_stTransforms.resize(10);
         }, false},
        {"31 models", [](auto& s) { s.a_stModels.resize(31, s.a_stModels[1]); }, false},
        {"animation index", [](auto& s) { s.stPositions.a_stObjects[1].lAnimation = int32_t(s.a_stAnimations.size()); }, true},
        {"193 objects", [](auto& s) { s.stPositions.a_stObjects.resize(193, s.stPositions.a_stObjects[1]); }, true},
        {"event node", [](auto& s) {
             // Nodes are numbered from 0, so their count is one past the last node.
             s.stPositions.a_stObjects[0].a_stEvents = {{int32_t(s.stPositions.a_stNodes.size()), 3}};
         }, true},
        {"negative collision object", [](auto& s) { s.stPositions.a_stObjects[0].lCollision = -1; }, true},
        {"object points", [](auto& s) { s.stPositions.a_stObjects[0].a_a_lPoints.resize(3); }, true},
        {"sector index", [](auto& s) { s.stPositions.a_stSectors[0].lSector = 999; }, true},
        {"101 keys", [](auto& s) { s.stPositions.a_stSectors[0].a_stKeys.resize(101); }, true},
        {"sector's object", [](auto& s) { s.stPositions.a_stSectors[0].a_lObjects[0] = int32_t(s.stPositions.a_stObjects.size()); }, true},
        {"per-sector number", [](auto& s) { s.stPositions.a_a_lSectorLists[0][3] = int32_t(s.stPositions.a_stObjects.size()) + 1; }, true},
        {"cut short", [](auto& s) { s.stPositions.a_a_lSectorLists.clear(); }, true},
    };
    UseStagedTrack("Oval");
    // The geometry and event types stay loaded from the staged track, and only the animation files
    // now come from the temporary folder. The two calls cannot be swapped, as UseStagedTrack sets
    // the folder itself.
    UseTrackFolder(m_stDir.path());
    {
        // Undamaged, the same files give every animated object, also without
        // the decor (time attack reads none): the launcher then has no crate.
        const tdstTrackAnimationsSpec stFiles = fn_stDefaultTrackAnimations(st);
        ASSERT_TRUE(Write(k_lAnimModelKind, fn_a_ucAnimModelFile(stFiles.a_stModels, stFiles.a_stAnimations)));
        ASSERT_TRUE(Write(k_lAnimPositionKind, fn_a_ucAnimPositionsFile(stFiles.stPositions)));
        fn_vClearDecor();
        fn_vReadAnim3D(false);
        fn_vReadAnimPositions(false);
        ASSERT_EQ(g_lNbAnims3D, 3);
        EXPECT_EQ(g_a_stAnims3D[2].p_vCollisionObject, nullptr);
    }
    for (const Damage& c : a_stCases) {
        SCOPED_TRACE(c.szWhat);
        // Built anew for each case, so that one case's damage does not carry over into the next
        // and hide what is being tested.
        tdstTrackAnimationsSpec stFiles = fn_stDefaultTrackAnimations(st);
        c.fnChange(stFiles);
        std::vector<uint8_t> a_ucPositions = fn_a_ucAnimPositionsFile(stFiles.stPositions);
        // Taking two bytes off the end makes the file stop in the middle of its data, after the
        // sector lists have already been left out. The models file of this case is whole.
        if (std::string(c.szWhat) == "cut short") a_ucPositions.resize(a_ucPositions.size() - 2);
        ASSERT_TRUE(Write(k_lAnimModelKind, fn_a_ucAnimModelFile(stFiles.a_stModels, stFiles.a_stAnimations)));
        ASSERT_TRUE(Write(k_lAnimPositionKind, a_ucPositions));
        fn_vReadAnim3D(false);
        EXPECT_EQ(g_lNb3DAnimModels, c.bModelsKept ? 2 : 0);
        fn_vReadAnimPositions(false);
        // One bad entry drops the whole file, not just that entry. The undamaged read before the
        // loop left three animations, so zero also shows that a refused read clears what an
        // earlier one had filled in.
        EXPECT_EQ(g_lNbAnims3D, 0);
        for (int32_t s = 0; s < g_lNbSectors; ++s) ASSERT_EQ(g_a_stSectors[s].p_stAnimation, nullptr) << s;
        // The table may be absent after a refused read, so the loop tests the pointer before using
        // it. Slots fill from the first, so an empty first slot means an empty sector.
        for (int32_t s = 0; g_a_p_stSectorAnims && s < g_lNbSectors; ++s)
            ASSERT_EQ(g_a_p_stSectorAnims[s * k_lAnimsPerSector], nullptr) << s;
    }
    // The reversed files are missing here: no animation at all.
    fn_vReadAnim3D(true);
    // The last case left two models loaded, so zero here means that a missing file clears the
    // table instead of keeping the old contents.
    EXPECT_EQ(g_lNb3DAnimModels, 0);
}

TEST_F(AnimFilesTest, NoFramesPerSecondGivesAStillPoseAndAVariantTurnsItsModelOff)
{
    UseStagedTrack("Oval");
    UseTrackFolder(m_stDir.path());
    tdstTrackAnimationsSpec stFiles = fn_stDefaultTrackAnimations(fn_stGenerateTrack(fn_stOvalTrack()));
    // A rate of zero cannot be divided into a second. The frame duration becomes 0, which the
    // update has to treat as a still pose and not as frames that pass at once.
    stFiles.a_stAnimations[0].lFps = 0;
    stFiles.a_stAnimations[1].lVariant = 0;   // off in race mode 0
    ASSERT_TRUE(Write(k_lAnimModelKind, fn_a_ucAnimModelFile(stFiles.a_stModels, stFiles.a_stAnimations)));
    ASSERT_TRUE(Write(k_lAnimPositionKind, fn_a_ucAnimPositionsFile(stFiles.stPositions)));
    fn_vReadAnim3D(false);
    fn_vReadAnimPositions(false);
    ASSERT_EQ(g_lNbAnims3D, 3);
    EXPECT_EQ(g_a_st3DAnimations[0].lFrameDuration, 0);
    // Five steps of a full second each, enough to play the marshal's ten frames several times at
    // its usual rate.
    for (int i = 0; i < 5; ++i) fn_vUpdateAnims3D(0x10000);
    EXPECT_EQ(g_a_stAnims3D[0].wCurrentFrame, 0);
    // The count is still 3, so a model that is off keeps its place in the table and the numbers of
    // the others do not shift. Code that walks the table must expect a null object list.
    EXPECT_EQ(g_a_stAnims3D[1].pp_stObjects, nullptr) << "the barrier's model is off in this race mode";
}

TEST_F(AnimFilesTest, EmittersOfAnimationModelsFindTheirObjectAndKeepTheirFrameTable)
{
    UseStagedTrack("Oval");
    fn_vReadAnim3D(false);
    ASSERT_EQ(g_lNb3DAnimModels, 2);
    // Switched only after the models are read from the staged folder. The emitters are attached to
    // the objects of loaded models, so the models have to be there before the particle file is
    // read.
    UseTrackFolder(m_stDir.path());
    tdstEmitterSpec stEmitter;
    stEmitter.a_lValues = {1, 2, 3, 0};
    stEmitter.a_stPoints.resize(1);
    stEmitter.a_lTable = {1, 0, 1};
    // The first block matches the flag although its names are written in another case. The second
    // names an object the model does not have; it is passed over and the read still succeeds.
    ASSERT_TRUE(Write(30, fn_a_ucParticleFile({tdstEmitterBlockSpec{2, "Marshal", "FLAG", {stEmitter}},
                                               tdstEmitterBlockSpec{2, "marshal", "nobody", {stEmitter}}})));
    // A global that other tests share, so it is set here and not taken as found.
    g_lNightSwitch = 0;
    EXPECT_TRUE(fn_bReadParticleEmitters());
    const tdstObject3D& stFlag = *g_ax_st3DAnimModels[0].pp_stObjects[1];
    ASSERT_EQ(stFlag.lNbEmitters, 1);
    ASSERT_NE(stFlag.p_stEmitters[0].p_stFrameTable, nullptr);
    // The file's table gives a count of values per entry as numbers; the loaded one holds a byte
    // for each frame, here on, off, on.
    EXPECT_EQ(stFlag.p_stEmitters[0].p_stFrameTable->a_ucEmitting, (std::vector<uint8_t>{1, 0, 1}));
    // The marshal's other object stays without emitters, so the block with the unknown name was
    // not given to the model's first object instead.
    EXPECT_EQ(g_ax_st3DAnimModels[0].pp_stObjects[0]->lNbEmitters, 0);
}
