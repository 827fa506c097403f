// race/startintro.cpp — the start overlay's phases and its frame stream.
#include "startintro.h"

#include "fatal.h"
#include "stub_race.h"
#include "timing.h"

#include <algorithm>
#include <cstdlib>
#include <string>

tdstStartIntro g_stStartIntro = {};
uint8_t g_ucStartIntroPhase = 0;
tdstStartIntroHooks g_stStartIntroHooks = {};

namespace {

const char k_szStreamPath[] = "Databin\\Textures\\StartIntro.565";

void fn_vShow(const uint8_t* p_uc)
{
    if (g_stStartIntroHooks.pfnShowFrame) g_stStartIntroHooks.pfnShowFrame(p_uc);
}

// The platform's paths are Windows paths; the stream is opened as the data
// layer opens its files, with the separators of this system.
FILE* fn_p_stOpenStream()
{
    std::string szPath = k_szStreamPath;
    for (char& c : szPath)
        if (c == '\\') c = '/';
    return std::fopen(szPath.c_str(), "rb");
}

} // namespace

void fn_vResetStartIntro()
{
    tdstStartIntro& st = g_stStartIntro;
    if (st.p_stFile) std::fclose(st.p_stFile);
    std::free(st.p_ucBuffer);
    st = tdstStartIntro{};
    st.lFirstFrame = 99999;
    st.lLastLoaded = -1;
    st.lSize = 1;
}

void fn_vArmStartIntro()
{
    g_lStartSequenceState = 1;
    g_ucStartIntroPhase = 1;
    fn_vResetStartIntro();
}

void fn_vUpdateStartIntro()
{
    tdstStartIntro& st = g_stStartIntro;
    switch (g_ucStartIntroPhase) {
    case 1: {
        st.bFirstSound = false;
        st.p_ucBuffer = static_cast<uint8_t*>(std::calloc(k_lStartIntroBufferFrames, k_lStartIntroFrameBytes));
        st.p_stFile = fn_p_stOpenStream();
        if (!st.p_stFile) {
            const std::string szText = std::string(k_szStreamPath) + " is unavailable.";
            fn_vFatalErrorText("FILEIO", "OPEN", szText.c_str());
        }
        const size_t ulRead = std::fread(st.p_ucBuffer, 1, size_t(k_lStartIntroBufferFrames) * k_lStartIntroFrameBytes, st.p_stFile);
        (void)ulRead;
        st.lFirstFrame = 0;
        st.lLastLoaded = k_lStartIntroBufferFrames - 1;
        g_ucStartIntroPhase = 2;
        break;
    }
    case 2:
        if (!g_stGameMode.bNetwork) g_ucStartIntroPhase = 3;
        break;
    case 3: {
        st.lElapsed += g_lFrameDelta;
        const int32_t T = st.lElapsed;
        if (st.lFrame >= k_lStartIntroFrames) {
            g_lStartSequenceState = 0;
            fn_vResetStartIntro();
            g_ucStartIntroPhase = 4;
            return;
        }
        if (T < k_lStartIntroGrowth) {
            if (st.lSize == 1) fn_vShow(st.p_ucBuffer);
            // At least one pixel: a very short first frame must not divide by zero.
            st.lSize = std::max<int32_t>(int32_t(int64_t(T) * k_lStartIntroSize / k_lStartIntroGrowth), 1);
            st.lFlip = int32_t((int64_t(T) * st.lSize * 3 / k_lStartIntroGrowth) % st.lSize);
            return;
        }
        st.lSize = st.lFlip = k_lStartIntroSize;
        if (!st.bFirstSound) {
            st.bFirstSound = true;
            if (g_stStartIntroHooks.pfnFirstSound) g_stStartIntroHooks.pfnFirstSound();
        }
        const int32_t lFrame = (T - k_lStartIntroGrowth) / k_lStartIntroFrameTime;
        if (lFrame <= st.lFrame) return;
        st.lFrame = lFrame;
        if (lFrame >= k_lStartIntroFrames) {
            if (g_stStartIntroHooks.pfnEndSound) g_stStartIntroHooks.pfnEndSound();
            return;
        }
        if (lFrame > st.lLastLoaded) {
            const int32_t lCount = std::min(k_lStartIntroBufferFrames, k_lStartIntroFrames - lFrame);
            if (lFrame > st.lLastLoaded + 1)
                std::fseek(st.p_stFile, long(lFrame - st.lLastLoaded - 1) * k_lStartIntroFrameBytes, SEEK_CUR);
            const size_t ulRead = std::fread(st.p_ucBuffer, 1, size_t(lCount) * k_lStartIntroFrameBytes, st.p_stFile);
            (void)ulRead;
            st.lFirstFrame = lFrame;
            st.lLastLoaded = lFrame + k_lStartIntroBufferFrames - 1;
            fn_vShow(st.p_ucBuffer);
        } else {
            fn_vShow(st.p_ucBuffer + size_t(lFrame - st.lFirstFrame) * k_lStartIntroFrameBytes);
        }
        break;
    }
    default:
        break;
    }
}

void fn_vStartIntroQuad(int32_t lWidth, int32_t a_lCorners[4][2])
{
    const int32_t s = g_stStartIntro.lSize, f = g_stStartIntro.lFlip;
    const int32_t x0 = (lWidth - s) / 2, y0 = (k_lStartIntroSize - s) / 2 + 60;
    const int32_t a[4][2] = {{x0, y0 + s - f}, {x0, y0 + f}, {x0 + s, y0 + f}, {x0 + s, y0 + s - f}};
    for (int i = 0; i < 4; ++i) a_lCorners[i][0] = a[i][0], a_lCorners[i][1] = a[i][1];
}
