// tests/race/sound/reverb_test.cpp — the tunnels' "Reverb On" and "Reverb Off"
// actions over the default race bank: the watched car's crossing switches
// the wave driver's effect on and off through bank 8's events 3 and 4 and
// sets the car's reverb flag; another car's crossing changes nothing.
#include "game_sound_fixture.h"

#include "eventactions.h"
#include "shortcuts.h"
#include "sound_writer.h"

namespace {

class ReverbActions : public GameSoundTest {
protected:
    void SetUp() override
    {
        GameSoundTest::SetUp();
        const std::vector<uint8_t> a_uc = fn_a_ucRaceCommonBank({fn_a_wTone(440, 50), fn_a_wNoise(50, 7)});
        m_stTemp.write("bnk_8.BNM", std::string(a_uc.begin(), a_uc.end()));
        SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
        m_lSavedFollowed = g_a_stCameras[0].lFollowedCar;
    }
    void TearDown() override
    {
        g_a_stCameras[0].lFollowedCar = m_lSavedFollowed;
        for (int32_t i : {0, 1}) g_a_stJoueurs[i] = tdstJoueur{};
        GameSoundTest::TearDown();
    }
    // The action crossed by participant lCar's car.
    void Cross(tdfn_p_stEventHandler pfn, int32_t lCar)
    {
        int32_t lUnread = 0;
        tdstEventNode stNode{pfn, &lUnread, nullptr};
        tdstEventContext stContext{};
        stContext.p_vOwner = g_a_stJoueurs[lCar].p_stCar;
        fn_vRunEventChain(&stNode, &stContext);
    }
    // The effect parameters the driver was handed since the last call.
    std::vector<int32_t> Effects()
    {
        std::vector<int32_t> a_l;
        for (const tdstFakeCall& st : g_stFakeDriver.a_stCalls)
            if (st.szName == "effect") a_l.push_back(st.lHandle);
        g_stFakeDriver.a_stCalls.clear();
        return a_l;
    }
    int32_t m_lSavedFollowed = 0;
};

} // namespace

TEST_F(ReverbActions, TheWatchedCarSwitchesTheDriversEffectThroughBankEight)
{
    start();
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(8));
    for (int32_t i : {0, 1}) car(i, {});
    g_a_stCameras[0].lFollowedCar = 0;

    struct Step {
        tdfn_p_stEventHandler pfn;
        int32_t lCar;
        std::vector<int32_t> a_lEffects;   // what the driver is handed
        int32_t lReverb;                   // the watched car's flag after
    };
    const Step a_stSteps[] = {
        {fn_p_stEventReverbOn, 0, {k_a_lReverbEffects[0]}, 1},
        {fn_p_stEventReverbOff, 1, {}, 1},   // another car leaves a tunnel
        {fn_p_stEventReverbOff, 0, {k_a_lReverbEffects[1]}, 0},
        {fn_p_stEventReverbOn, 1, {}, 0},
    };
    for (size_t i = 0; i < std::size(a_stSteps); ++i) {
        const Step& s = a_stSteps[i];
        Cross(s.pfn, s.lCar);
        EXPECT_EQ(Effects(), s.a_lEffects) << "step " << i;
        EXPECT_EQ(m_a_stBehaviour[0].lReverbOn, s.lReverb) << "step " << i;
        EXPECT_EQ(m_a_stBehaviour[1].lReverbOn, 0) << "step " << i;
    }
    EXPECT_EQ(SND_fn_pGetLastEventOfType(0), SND_fn_pGetBinEvent(0x80004)) << "requested on every object, type 0";
}
