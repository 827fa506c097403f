// platform/menu/menukeep.cpp — the player's choices kept in DMR.ini between
// runs: the control set-up and force feedback, the sound levels and the
// player's name.
#include "menukeep.h"
#include "menupages.h"
#include "win32_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* k_szSection = "CONTROLS";
constexpr const char* k_szSoundSection = "SOUND";
constexpr const char* k_szPlayerSection = "PLAYER";
// The sound page's lines, in the block's order of volume and mute.
constexpr const char* k_a_szSoundKeys[3] = {"Music", "Engines", "Effects"};

struct tdstKept {
    tdstMenuControlBinding a_stControls[k_lMenuControlActions];
    uint8_t ucForceFeedback;
    uint16_t uwStrength;
    int32_t a_lGains[4];
    int32_t a_lVolumes[3], a_lMuted[3];
    char szName[32];
};

int32_t* fn_p_lVolume(tdstMenuSettings& st, int32_t lLine)
{
    int32_t* a_p_l[3] = {&st.lMusicVolume, &st.lCarVolume, &st.lEffectsVolume};
    return a_p_l[lLine];
}
int32_t* fn_p_lMuted(tdstMenuSettings& st, int32_t lLine)
{
    int32_t* a_p_l[3] = {&st.lMusicMuted, &st.lCarMuted, &st.lEffectsMuted};
    return a_p_l[lLine];
}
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
    tdstMenuSettings& stMutable = const_cast<tdstMenuSettings&>(st);
    for (int32_t l = 0; l < 3; ++l) {
        s.a_lVolumes[l] = *fn_p_lVolume(stMutable, l);
        s.a_lMuted[l] = *fn_p_lMuted(stMutable, l);
    }
    std::snprintf(s.szName, sizeof s.szName, "%.*s", int(sizeof s.szName - 1), st.szPlayerName);
    return s;
}

bool fn_bSameControls(const tdstKept& a, const tdstKept& b)
{
    return std::memcmp(a.a_stControls, b.a_stControls, sizeof a.a_stControls) == 0 &&
           a.ucForceFeedback == b.ucForceFeedback && a.uwStrength == b.uwStrength &&
           std::memcmp(a.a_lGains, b.a_lGains, sizeof a.a_lGains) == 0;
}

bool fn_bSameSound(const tdstKept& a, const tdstKept& b)
{
    return std::memcmp(a.a_lVolumes, b.a_lVolumes, sizeof a.a_lVolumes) == 0 &&
           std::memcmp(a.a_lMuted, b.a_lMuted, sizeof a.a_lMuted) == 0;
}

// A name goes into the file only as a line of plain printable signs.
bool fn_bPlainName(const char* szName)
{
    for (const char* p = szName; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) > 0x7E) return false;
    return szName[0] != '\0' && szName[0] != ' ' && szName[std::strlen(szName) - 1] != ' ';
}

std::string fn_szIniOf(const tdstMenuSettings& st)
{
    return std::string(st.p_szInstallDir) + "DMR.ini";
}

bool fn_bRead(const std::string& szIni, const char* szKey, char* szOut, DWORD ulSize, const char* szSection = k_szSection)
{
    return GetPrivateProfileStringA(szSection, szKey, "", szOut, ulSize, szIni.c_str()) > 0;
}

void fn_vBadLine(const std::string& szIni, const char* szKey, const char* szText, const char* szSection = k_szSection)
{
    w32::fn_vSayIniValueOnce(szIni.c_str(), szSection, szKey, szText,
                             "cannot be read; the game keeps its default for it");
}

} // namespace

void fn_vReadKeptChoices(tdstMenuSettings& st)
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
    // Each sound line: its volume (0-255, as the sound page steps it) and
    // whether it is muted.
    for (int32_t l = 0; l < 3; ++l) {
        if (!fn_bRead(szIni, k_a_szSoundKeys[l], sz, sizeof sz, k_szSoundSection)) continue;
        int iVolume = 0, iMuted = 0;
        if (std::sscanf(sz, "%d %d %c", &iVolume, &iMuted, &cEnd) == 2 && iVolume >= 0 && iVolume <= 255 &&
            (iMuted == 0 || iMuted == 1)) {
            *fn_p_lVolume(st, l) = iVolume;
            *fn_p_lMuted(st, l) = iMuted;
        } else {
            fn_vBadLine(szIni, k_a_szSoundKeys[l], sz, k_szSoundSection);
        }
    }
    // The name a lobby launched the game with stands for this run.
    if (st.szPlayerName[0] == '\0' && fn_bRead(szIni, "Name", sz, sizeof sz, k_szPlayerSection)) {
        if (std::strlen(sz) < sizeof st.szPlayerName && fn_bPlainName(sz))
            std::snprintf(st.szPlayerName, sizeof st.szPlayerName, "%.31s", sz);
        else fn_vBadLine(szIni, "Name", sz, k_szPlayerSection);
    }
    // A player who never typed a name is not given one in the file.
    fn_vNameThePlayer(st);
    s_stLast = fn_stKeptOf(st);
}

void fn_vKeepChoices(const tdstMenuSettings& st)
{
    const tdstKept stNow = fn_stKeptOf(st);
    if (!st.p_szInstallDir) return;
    const bool bControls = !fn_bSameControls(stNow, s_stLast), bSound = !fn_bSameSound(stNow, s_stLast);
    const bool bName = std::strcmp(stNow.szName, s_stLast.szName) != 0;
    if (!bControls && !bSound && !bName) return;
    // Each group goes in only when it changed: a name a lobby gave this run
    // is not written for a volume moved.
    const std::string szIni = fn_szIniOf(st);
    char sz[128];
    bool bOk = true;
    for (int32_t i = 0; bControls && i < k_lMenuControlActions; ++i) {
        const tdstMenuControlBinding& s = st.a_stControls[i];
        std::snprintf(sz, sizeof sz, "%d %d %d %d %d %d %d", int(s.lDevice), int(s.lJoystick), int(s.lAxis),
                      int(s.lAxisDirection), int(s.lInverted), int(s.lButton), int(s.lKeyScanCode));
        bOk = WritePrivateProfileStringA(k_szSection, ("Action" + std::to_string(i + 1)).c_str(), sz, szIni.c_str()) && bOk;
    }
    if (bControls) {
        std::snprintf(sz, sizeof sz, "%d", int(st.ucForceFeedback));
        bOk = WritePrivateProfileStringA(k_szSection, "ForceFeedback", sz, szIni.c_str()) && bOk;
        std::snprintf(sz, sizeof sz, "%d", int(st.uwForceFeedbackStrength));
        bOk = WritePrivateProfileStringA(k_szSection, "Strength", sz, szIni.c_str()) && bOk;
        std::snprintf(sz, sizeof sz, "%d %d %d %d", int(st.a_lForceFeedbackGains[0]), int(st.a_lForceFeedbackGains[1]),
                      int(st.a_lForceFeedbackGains[2]), int(st.a_lForceFeedbackGains[3]));
        bOk = WritePrivateProfileStringA(k_szSection, "Gains", sz, szIni.c_str()) && bOk;
    }
    for (int32_t l = 0; bSound && l < 3; ++l) {
        std::snprintf(sz, sizeof sz, "%d %d", int(stNow.a_lVolumes[l]), int(stNow.a_lMuted[l]));
        bOk = WritePrivateProfileStringA(k_szSoundSection, k_a_szSoundKeys[l], sz, szIni.c_str()) && bOk;
    }
    if (bName && fn_bPlainName(stNow.szName))
        bOk = WritePrivateProfileStringA(k_szPlayerSection, "Name", stNow.szName, szIni.c_str()) && bOk;
    // A failed write is said once and tried again at the next change.
    if (!bOk) std::fprintf(stderr, "%s: the player's choices could not be kept\n", szIni.c_str());
    s_stLast = stNow;
}
