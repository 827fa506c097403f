// platform/menu/menukeep.cpp — the control set-up and force-feedback choices
// kept in DMR.ini between runs.
#include "menukeep.h"
#include "win32_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* k_szSection = "CONTROLS";

struct tdstKept {
    tdstMenuControlBinding a_stControls[k_lMenuControlActions];
    uint8_t ucForceFeedback;
    uint16_t uwStrength;
    int32_t a_lGains[4];
};
// Zeroed: the block's own state at load, so a first run with nothing
// changed writes nothing.
tdstKept s_stLast{};

tdstKept fn_stKeptOf(const tdstMenuSettings& st)
{
    tdstKept s{};
    std::memcpy(s.a_stControls, st.a_stControls, sizeof s.a_stControls);
    s.ucForceFeedback = st.ucForceFeedback;
    s.uwStrength = st.uwForceFeedbackStrength;
    std::memcpy(s.a_lGains, st.a_lForceFeedbackGains, sizeof s.a_lGains);
    return s;
}

bool fn_bSame(const tdstKept& a, const tdstKept& b)
{
    return std::memcmp(a.a_stControls, b.a_stControls, sizeof a.a_stControls) == 0 &&
           a.ucForceFeedback == b.ucForceFeedback && a.uwStrength == b.uwStrength &&
           std::memcmp(a.a_lGains, b.a_lGains, sizeof a.a_lGains) == 0;
}

std::string fn_szIniOf(const tdstMenuSettings& st)
{
    return std::string(st.p_szInstallDir) + "DMR.ini";
}

bool fn_bRead(const std::string& szIni, const char* szKey, char* szOut, DWORD ulSize)
{
    return GetPrivateProfileStringA(k_szSection, szKey, "", szOut, ulSize, szIni.c_str()) > 0;
}

void fn_vBadLine(const std::string& szIni, const char* szKey, const char* szText)
{
    w32::fn_vSayIniValueOnce(szIni.c_str(), k_szSection, szKey, szText,
                             "cannot be read; the game keeps its default set-up for it");
}

} // namespace

void fn_vReadKeptControls(tdstMenuSettings& st)
{
    s_stLast = fn_stKeptOf(st);
    if (!st.p_szInstallDir) return;
    const std::string szIni = fn_szIniOf(st);
    char sz[256];
    for (int32_t i = 0; i < k_lMenuControlActions; ++i) {
        const std::string szKey = "Action" + std::to_string(i + 1);
        if (!fn_bRead(szIni, szKey.c_str(), sz, sizeof sz)) continue;
        tdstMenuControlBinding s{};
        char cEnd = 0;
        // Seven whole numbers: device, joystick, axis, direction, inverted,
        // button (-1 none), key scan code (0 to 255).
        if (std::sscanf(sz, "%d %d %d %d %d %d %d %c", &s.lDevice, &s.lJoystick, &s.lAxis, &s.lAxisDirection, &s.lInverted,
                        &s.lButton, &s.lKeyScanCode, &cEnd) != 7 ||
            s.lKeyScanCode < 0 || s.lKeyScanCode > 255 || s.lJoystick < 0 || s.lJoystick >= k_lMenuInputDevicesMax ||
            s.lAxis < 0 || s.lAxis > 7 || s.lButton < -1 || s.lButton > 31) {
            fn_vBadLine(szIni, szKey.c_str(), sz);
            continue;
        }
        st.a_stControls[i] = s;
    }
    int iValue = 0;
    char cEnd = 0;
    if (fn_bRead(szIni, "ForceFeedback", sz, sizeof sz)) {
        if (std::sscanf(sz, "%d %c", &iValue, &cEnd) == 1 && (iValue == 0 || iValue == 1)) st.ucForceFeedback = uint8_t(iValue);
        else fn_vBadLine(szIni, "ForceFeedback", sz);
    }
    if (fn_bRead(szIni, "Strength", sz, sizeof sz)) {
        if (std::sscanf(sz, "%d %c", &iValue, &cEnd) == 1 && iValue >= 0 && iValue <= 100)
            st.uwForceFeedbackStrength = uint16_t(iValue);
        else fn_vBadLine(szIni, "Strength", sz);
    }
    if (fn_bRead(szIni, "Gains", sz, sizeof sz)) {
        int a_i[4];
        if (std::sscanf(sz, "%d %d %d %d %c", &a_i[0], &a_i[1], &a_i[2], &a_i[3], &cEnd) == 4 &&
            std::all_of(a_i, a_i + 4, [](int i) { return i >= 0 && i <= 100; }))
            std::copy(a_i, a_i + 4, st.a_lForceFeedbackGains);
        else fn_vBadLine(szIni, "Gains", sz);
    }
    s_stLast = fn_stKeptOf(st);
}

void fn_vKeepControls(const tdstMenuSettings& st)
{
    const tdstKept stNow = fn_stKeptOf(st);
    if (fn_bSame(stNow, s_stLast) || !st.p_szInstallDir) return;
    const std::string szIni = fn_szIniOf(st);
    char sz[128];
    bool bOk = true;
    for (int32_t i = 0; i < k_lMenuControlActions; ++i) {
        const tdstMenuControlBinding& s = st.a_stControls[i];
        std::snprintf(sz, sizeof sz, "%d %d %d %d %d %d %d", int(s.lDevice), int(s.lJoystick), int(s.lAxis),
                      int(s.lAxisDirection), int(s.lInverted), int(s.lButton), int(s.lKeyScanCode));
        bOk = WritePrivateProfileStringA(k_szSection, ("Action" + std::to_string(i + 1)).c_str(), sz, szIni.c_str()) && bOk;
    }
    std::snprintf(sz, sizeof sz, "%d", int(st.ucForceFeedback));
    bOk = WritePrivateProfileStringA(k_szSection, "ForceFeedback", sz, szIni.c_str()) && bOk;
    std::snprintf(sz, sizeof sz, "%d", int(st.uwForceFeedbackStrength));
    bOk = WritePrivateProfileStringA(k_szSection, "Strength", sz, szIni.c_str()) && bOk;
    std::snprintf(sz, sizeof sz, "%d %d %d %d", int(st.a_lForceFeedbackGains[0]), int(st.a_lForceFeedbackGains[1]),
                  int(st.a_lForceFeedbackGains[2]), int(st.a_lForceFeedbackGains[3]));
    bOk = WritePrivateProfileStringA(k_szSection, "Gains", sz, szIni.c_str()) && bOk;
    // A failed write is said once and tried again at the next change.
    if (!bOk) std::fprintf(stderr, "%s: the control choices could not be kept\n", szIni.c_str());
    s_stLast = stNow;
}
