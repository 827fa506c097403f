// tests/race/loaders/carsmooth_test.cpp — a car's smoothed normals: the
// staged cars' SmoothAng.bin, cut-short and missing files keeping the
// computed normals; the race's chrome and environment maps by part name.
#include "loaders_fixture.h"

#include "ambience.h"
#include "car.h"
#include "car3d.h"
#include "car_writer.h"
#include "carcatalogue.h"
#include "cargraphic.h"
#include "carsmooth.h"
#include "enginedll.h"
#include "fixture_tree.h"
#include "win32_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks that a car's smoothed normals replace the computed ones part by part, and that the
// environment maps and flags suit each part's name. LoadCar puts a model in car slot 0, Normals
// copies its current normals, and a test compares such copies from before and after a read. The
// car slot points at the fixture's own catalogue entry, so TearDown clears the car records before
// the fixture goes away. It also empties the engine's function table, where one test installs its
// own look-up.
class CarSmoothTest : public CarFolderTest {
protected:
    void SetUp() override
    {
        CarFolderTest::SetUp();
        fn_vClearCarRecords();
    }
    void TearDown() override
    {
        fn_vClearCarRecords();
        g_st3DEngineDll = {};
        CarFolderTest::TearDown();
    }
    // Car slot 0 with the default model of the folder, prepared normals.
    tdstCar& LoadCar(const std::string& szFolder)
    {
        tdstCar& stCar = g_a_stCars.a_stCar[0];
        tdst3DCar* p_st3DCar = nullptr;
        EXPECT_TRUE(fn_vReadCarGraphicBin(szFolder.c_str(), &p_st3DCar, "red"));
        // The catalogue entry carries the folder name, and a car without an entry gets no smoothed
        // normals, so both pointers below are needed.
        std::snprintf(m_stEntry.szFolder, sizeof m_stEntry.szFolder, "%s", szFolder.c_str());
        stCar.p_st3DCar = p_st3DCar;
        stCar.p_stCatalogueEntry = &m_stEntry;
        g_a_stCars.lCount = 1;
        return stCar;
    }
    // Copies the normals out by part and vertex. The reader changes them in place, so a pointer to
    // them would not keep the earlier state for comparison.
    static std::vector<tdstPartNormals> Normals(const tdstCar& stCar)
    {
        std::vector<tdstPartNormals> a_st;
        for (int32_t p = 0; p < stCar.p_st3DCar->lNbParts; ++p) {
            const tdstObject3D* p_stPart = stCar.p_st3DCar->pp_stStructure[p];
            tdstPartNormals a_stPart;
            for (int32_t v = 0; v < p_stPart->wNbVertices; ++v) {
                const tdstVertex3D& n = p_stPart->p_stVertexNormals[v];
                a_stPart.push_back({n.x, n.y, n.z});
            }
            a_st.push_back(a_stPart);
        }
        return a_st;
    }
    tdstCarCatalogueEntry m_stEntry{};
};

TEST_F(CarSmoothTest, StagedCarsReadTheirSmoothedNormals)
{
    RunFrom(fn_GetStagedGameDir());
    for (const tdstDefaultCar& stDefault : fn_a_stDefaultCars()) {
        SCOPED_TRACE(stDefault.szFolder);
        tdstCar& stCar = LoadCar(stDefault.szFolder);
        const std::vector<tdstPartNormals> a_stComputed = Normals(stCar);
        const std::vector<tdstPartNormals> a_stSmooth = fn_a_stSmoothNormals(fn_stDefaultCarModel(stDefault));
        // If the computed normals already equalled the smoothed ones, the check below would pass
        // without anything having been read.
        ASSERT_NE(a_stComputed, a_stSmooth) << "the file must change something";
        fn_vReadCarSmoothNormals(&stCar);
        EXPECT_EQ(Normals(stCar), a_stSmooth);
    }
}

TEST_F(CarSmoothTest, CutShortOrMissingFilesKeepTheComputedNormals)
{
    RunFrom(fn_GetStagedGameDir());
    const tdstDefaultCar stDefault = fn_a_stDefaultCars()[0];
    const std::vector<tdstPartNormals> a_stSmooth = fn_a_stSmoothNormals(fn_stDefaultCarModel(stDefault));
    // The staged car's model in a folder of the test, with its own files.
    const std::filesystem::path folder = CarFolder("Short");
    // Only the model is written at first, so the first read finds no file of normals.
    ASSERT_TRUE(fn_bWriteDataFileFixture(folder, 0L, fn_ulDataKindKey(0),
                                         fn_a_ucCarModelFile(fn_stDefaultCarModel(stDefault))));
    RunFrom(m_stDir.path());

    tdstCar& stCar = LoadCar("Short");
    const std::vector<tdstPartNormals> a_stComputed = Normals(stCar);
    fn_vReadCarSmoothNormals(&stCar);
    EXPECT_EQ(Normals(stCar), a_stComputed) << "no file";

    // Cut inside the third part: the first two take the file's normals.
    std::vector<uint8_t> a_uc = fn_a_ucSmoothNormalsFile(a_stSmooth);
    // The header takes 8 bytes and each normal 12, three words of 4. The extra 12 bytes leave one
    // normal of the third part, and a part that is not complete must keep its computed normals.
    size_t ulCut = 8 + 12 * (a_stSmooth[0].size() + a_stSmooth[1].size()) + 12;
    a_uc.resize(ulCut);
    ASSERT_TRUE(fn_bWriteDataFileFixture(folder, k_lSmoothNormalsKind, fn_ulDataKindKey(k_lSmoothNormalsKind), a_uc));
    fn_vReadCarSmoothNormals(&stCar);
    std::vector<tdstPartNormals> a_stExpected = a_stComputed;
    a_stExpected[0] = a_stSmooth[0];
    a_stExpected[1] = a_stSmooth[1];
    EXPECT_EQ(Normals(stCar), a_stExpected);

    // Only the header: nothing changes.
    a_uc.resize(8);
    ASSERT_TRUE(fn_bWriteDataFileFixture(folder, k_lSmoothNormalsKind, fn_ulDataKindKey(k_lSmoothNormalsKind), a_uc));
    fn_vReadCarSmoothNormals(&stCar);
    // The two parts smoothed by the previous read stay smoothed: a file without normals does not
    // bring the computed ones back.
    EXPECT_EQ(Normals(stCar), a_stExpected);

    // No model or catalogue entry: nothing read, nothing broken.
    tdstCar stEmpty{};
    fn_vReadCarSmoothNormals(&stEmpty);
    fn_vReadCarSmoothNormals(nullptr);
}

// Takes the place of the engine's texture look-up. The three expected pairs of set and name have
// different numbers and the rest give -1, so a wrong set or name shows up in the checks.
int32_t fn_lSlotOf(const char* szSet, const char* szName)
{
    const std::string sz = std::string(szSet) + "/" + szName;
    if (sz == "blue/mapchrome") return 11;
    if (sz == "day/mapenv") return 21;
    if (sz == "night/mapenv") return 22;
    return -1;
}

TEST_F(CarSmoothTest, EnvironmentMapsBySetAndAmbienceFlagsByPartName)
{
    RunFrom(fn_GetStagedGameDir());
    g_st3DEngineDll.Material2IdTextureDll = fn_lSlotOf;
    for (int32_t lNight : {0, 1}) {
        SCOPED_TRACE(lNight);
        tdstCar& stCar = LoadCar(fn_a_stDefaultCars()[0].szFolder);
        // The chrome map is looked up in the car's own texture set, while the environment map
        // comes from the "day" or "night" set chosen by the ambience.
        std::strcpy(stCar.szTextureSet, "blue");
        tdstAmbience stAmbience{};
        stAmbience.lNight = lNight;
        g_stAmbience.p_stCurrent = &stAmbience;
        fn_vSetCarEnvironmentMaps();
        // The ambience is a local of this loop, so the global pointer to it is cleared before it
        // goes out of scope.
        g_stAmbience.p_stCurrent = nullptr;
        for (int32_t p = 0; p < stCar.p_st3DCar->lNbParts; ++p) {
            const tdstObject3D* p_stPart = stCar.p_st3DCar->pp_stStructure[p];
            SCOPED_TRACE(p_stPart->szName);
            EXPECT_EQ(p_stPart->lChromeTexture, 11);
            EXPECT_EQ(p_stPart->lEnvTexture, lNight ? 22 : 21);
            const std::string szName = p_stPart->szName;
            // Keeps the low four flag bits. The mask 0xD in the checks then leaves out bit 1,
            // whose value is not tested.
            const uint32_t ulBits = p_stPart->ulFlags & 0xFu;
            // The part "int" has bit 0 alone, the shadow and names starting with "roue" have none
            // of the three bits, and the other parts have bits 2 and 3.
            if (szName == "int") {
                EXPECT_EQ(ulBits & 0xDu, 1u);
            } else if (szName == "shadow" || szName.rfind("roue", 0) == 0) {
                EXPECT_EQ(ulBits & 0xDu, 0u);
            } else {
                EXPECT_EQ(ulBits & 0xDu, 0xCu);
            }
        }
        // fn_vReadCarSmoothNormals is not called in this test, so the smoothed normals can only
        // come from setting the maps.
        EXPECT_EQ(Normals(stCar), fn_a_stSmoothNormals(fn_stDefaultCarModel(fn_a_stDefaultCars()[0])))
            << "smoothed normals read on the way";
    }
}

} // namespace
