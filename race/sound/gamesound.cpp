// race/sound/gamesound.cpp — the game's sound start-up, object callbacks and
// close; see gamesound.h.
#include "gamesound.h"

#include "gamesound_internal.h"
#include "racesound.h"
#include "soundoptions.h"

#include "carbhv.h"
#include "datapath.h"
#include "fatal.h"
#include "hudfiles.h"
#include "movable.h"
#include "beacons.h"
#include "menusettings.h"
#include "options.h"
#include "sndbank.h"
#include "sndfile.h"
#include "sndlib.h"
#include "race.h"
#include "menudll.h"
#include "camera.h"
#include "sndobj.h"
#include "anim3d.h"
#include "win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Starts and closes the sound library and answers its callbacks about sounding objects and the
// listener. fn_vInitGameSound registers five object types that share one callback table, through
// which the library asks for place, speed, pitch, pan and volume. An object identifier holds its
// kind in the top four bits and an index, or two packed numbers, in the rest. The listener is
// worked out afresh from g_bSndMenuMode and the followed car at each question. g_lSndResult gates
// the whole: the close does nothing while it is -1 and puts it back to -1.
int32_t g_lSndResult = -1;
bool g_bSndMenuMode = true;
bool g_bSndMusicAllowed = true;
int32_t g_lSndTypeMusic = -1;
int32_t g_lSndTypeCar = -1;
int32_t g_lSndTypeCarEffect = -1;
int32_t g_lSndTypeAmbience = -1;
int32_t g_lSndTypeSpeaker = -1;
tdstSndVolumeLine* g_p_stSndMusicLine = nullptr;
tdstSndVolumeLine* g_p_stSndCarLine = nullptr;
tdstSndVolumeLine* g_p_stSndEffectLine = nullptr;
tdstSndVolumeLine* g_p_stSndSpeakerLine = nullptr;
int32_t g_lSndLastFactorCar = -1;

namespace {

// One in 16.16 fixed point.
constexpr int32_t k_lOne = 0x10000;
// Borrowed pointers, null for a free slot. They are read again each time the place is asked, so a
// registered vector must stay alive until its slot is forgotten or the table cleared.
const tdstVector3D* g_a_p_stSoundPositions[k_lSndPositionSlots];

// A non-null result guarantees p_stCar, which callers read without a test; p_stCarBehaviour may
// still be null.
const tdstJoueur* fn_p_stCarPlayer(int32_t lIndex)
{
    if (lIndex < 0 || lIndex >= k_lMaxCars) return nullptr;
    const tdstJoueur* p = &g_a_stJoueurs[lIndex];
    return p->p_stCar ? p : nullptr;
}

} // namespace

// Takes the first free slot and returns its number joined to the position kind, or -1 when the
// table is full. The same vector registered twice takes two slots, each to be forgotten by its own
// identifier.
int32_t fn_lRegisterSoundPosition(const tdstVector3D* p_stPosition)
{
    for (int32_t i = 0; i < k_lSndPositionSlots; ++i)
        if (!g_a_p_stSoundPositions[i]) {
            g_a_p_stSoundPositions[i] = p_stPosition;
            return SNDOBJ_POSITION | i;
        }
    return -1;
}

void fn_vForgetSoundPosition(int32_t lObject)
{
    const int32_t lSlot = lObject & ~int32_t(SNDOBJ_KIND_MASK);
    // The kind is compared too, so a car's identifier with the same low bits does not free a
    // position slot.
    if ((uint32_t(lObject) & SNDOBJ_KIND_MASK) == uint32_t(SNDOBJ_POSITION) && lSlot < k_lSndPositionSlots)
        g_a_p_stSoundPositions[lSlot] = nullptr;
}

void fn_vClearSoundPositions()
{
    for (const tdstVector3D*& p : g_a_p_stSoundPositions) p = nullptr;
}

// Both results start at zero and a case overwrites what it knows, so a bad index or a participant
// without a car reads as the origin at rest. The mask keeps lLow from being negative, which is why
// only upper bounds are tested for the table indexes. Either output may be null.
void fn_vGetSoundObjectPlace(int32_t lObject, tdstVector3D* p_stPosition, tdstVector3D* p_stSpeed)
{
    tdstVector3D stPos{}, stSpeed{};
    const int32_t lLow = lObject & 0x0FFFFFFF;
    switch (uint32_t(lObject) & SNDOBJ_KIND_MASK) {
    case uint32_t(SNDOBJ_CAR):
        if (const tdstJoueur* p = fn_p_stCarPlayer(lLow)) {
            stPos = p->p_stCar->stPosition;
            stSpeed = p->p_stCar->stVelocity;
        }
        break;
    case uint32_t(SNDOBJ_COLLIDABLE):
        if (g_p_stCollisionSummaries && lLow < g_lNbCollidables) stPos = g_p_stCollisionSummaries[lLow].stPosition;
        break;
    case uint32_t(SNDOBJ_POSITION):
        if (lLow < k_lSndPositionSlots && g_a_p_stSoundPositions[lLow]) stPos = *g_a_p_stSoundPositions[lLow];
        break;
    case uint32_t(SNDOBJ_LISTENER):
        if (!g_bSndMenuMode) {
            const tdstSndListenerPlace st = fn_stGetSoundListenerPlace();
            stPos = st.stPosition;
            stSpeed = st.stSpeed;
        }
        break;
    case uint32_t(SNDOBJ_BEACON):
        if (g_p_stBeacons && lLow < g_lNbBeacons) stPos = g_p_stBeacons[lLow].stA;
        break;
    // The car is in the high half and the point in the low half: 0x00030001 is the second point of
    // car 3.
    case uint32_t(SNDOBJ_CAR_PART):
        // The car's frame for the first point, its drawing point for the second.
        if (const tdstJoueur* p = fn_p_stCarPlayer(lLow >> 16)) {
            stPos = (lLow & 0xFFFF) == 0 ? p->p_stCar->stPosition : p->p_stCar->stWorldPosition;
            stSpeed = p->p_stCar->stVelocity;
        }
        break;
    case uint32_t(SNDOBJ_ANIMATED):
        fn_bGetAnimatedPointPosition(lLow >> 16, lLow & 0xFFFF, &stPos);
        break;
    case uint32_t(SNDOBJ_SPEAKER): {
        const int32_t lSpeaker = lLow;
        // Speakers 2 to 5 stand on a rectangle round the origin, in x and z: (-10, -15), (-10,
        // 15), (10, 15) and (10, -15). Speakers 0 and 1 stay at the origin and are told apart by
        // their pan in fn_vSndObjectFactors.
        if (lSpeaker >= 2 && lSpeaker <= 5) {
            stPos.x = (lSpeaker <= 3 ? -10 : 10) * k_lOne;
            stPos.z = (lSpeaker == 2 || lSpeaker == 5 ? -15 : 15) * k_lOne;
        }
        break;
    }
    default:
        break;
    }
    if (p_stPosition) *p_stPosition = stPos;
    if (p_stSpeed) *p_stSpeed = stSpeed;
}

namespace {

// The callback table takes one plain function per axis, so the axis is a template argument and the
// place is computed again for each of them.
template <int I>
SndReal fn_rObjectPosition(int32_t lObject)
{
    tdstVector3D st;
    fn_vGetSoundObjectPlace(lObject, &st, nullptr);
    return st[I];
}
template <int I>
SndReal fn_rObjectSpeed(int32_t lObject)
{
    tdstVector3D st;
    fn_vGetSoundObjectPlace(lObject, nullptr, &st);
    return st[I];
}
uint8_t fn_ucObjectFlag(int32_t) { return 0; }
int32_t fn_lObjectSwitch(int32_t, int32_t) { return 0; }
SndBool fn_bObjectAudible(int32_t, int32_t) { return 1; }

// The absolute value of INT32_MIN does not fit in 32 bits, so the largest value stands in for it.
SndReal fn_rAbs(int32_t l) { return l == INT32_MIN ? INT32_MAX : std::abs(l); }

// Which entry of the participant's 17-entry car event list the event is, -1 none.
int32_t fn_lCarEventEntry(const tdstJoueur* p, const tdstSndBinEvent* p_stEvent)
{
    const tdstCarBehaviour* p_stB = p->p_stCarBehaviour;
    if (!p_stB || !p_stB->p_stCarSounds || !p_stEvent) return -1;
    // The library hands over an event pointer, so each identifier is resolved and the pointers
    // compared. Entries of 0 or below are skipped, and the first match wins if an event is listed
    // twice.
    for (int32_t i = 0; i < k_lCarSoundEvents; ++i)
        if (p_stB->p_stCarSounds[i] > 0 && SND_fn_pGetBinEvent(p_stB->p_stCarSounds[i]) == p_stEvent) return i;
    return -1;
}

} // namespace

void fn_vSndObjectFactors(int32_t lObject, tdstSndBinEvent* p_stEvent, SndReal* p_rPitch, SndReal* p_rPan,
                          SndReal* p_rVolume)
{
    const uint32_t ulKind = uint32_t(lObject) & SNDOBJ_KIND_MASK;
    const int32_t lLow = lObject & 0x0FFFFFFF;
    const tdstJoueur* p_stCarPlayer = ulKind == uint32_t(SNDOBJ_CAR) ? fn_p_stCarPlayer(lLow) : nullptr;
    const tdstCarBehaviour* p_stB = p_stCarPlayer ? p_stCarPlayer->p_stCarBehaviour : nullptr;
    const int32_t lEntry = p_stB ? fn_lCarEventEntry(p_stCarPlayer, p_stEvent) : -1;
    // Remembered for the listener's volume below, which follows the engine speed of the last car
    // asked about.
    if (p_stB) g_lSndLastFactorCar = lLow;
    if (p_rPitch) {
        SndReal r = k_lOne;
        if (p_stB) {
            if (lEntry == 11) {
                const tdstCar* c = p_stCarPlayer->p_stCar;
                // Velocity along the car's front axis. The 64-bit products are shifted back to
                // 16.16, then scaled: 10.0 is 655360, times 9/4 is 1474560, and divided by 256
                // gives 5760. Moving backwards gives a negative value.
                int64_t llDot = (int64_t(c->stVelocity.x) * c->stOrientation.a_stRow[0].x +
                                 int64_t(c->stVelocity.y) * c->stOrientation.a_stRow[0].y +
                                 int64_t(c->stVelocity.z) * c->stOrientation.a_stRow[0].z) >> 16;
                r = SndReal(fn_llClampToInt32(llDot * 9 / 4 / 256));
            } else if (lEntry == 7) {
                // Engine speed divided by 512, with negative speeds held at 0: 1024000 gives 2000.
                r = p_stB->lDisplayEngineSpeed >> 9;
                if (r <= 0) r = 0;
            } else {
                // Multiplied in 64 bits and then clamped: a speed of 600000000 would give
                // 2400000000, so 2147483647 is used.
                r = SndReal(fn_llClampToInt32(int64_t(fn_rAbs(p_stB->lDisplayEngineSpeed)) * 4));
            }
        } else if (ulKind == uint32_t(SNDOBJ_CAR_PART)) {
            const tdstJoueur* p = fn_p_stCarPlayer(lLow >> 16);
            r = p && p->p_stCarBehaviour ? fn_rAbs(p->p_stCarBehaviour->lSpeed) : 0;
        }
        *p_rPitch = r;
    }
    if (p_rVolume) {
        SndReal r = 127 * k_lOne;
        if (p_stB && lEntry == 11) {
            // With bit 0x80 set the volume is full; otherwise the byte itself is the volume, so
            // 0x40 gives 64.0.
            const uint8_t uc = p_stB->ucSoundState;
            r = (uc & 0x80) ? 127 * k_lOne : int32_t(uc) * k_lOne;
        } else if (p_stB && lEntry == 13) {
            r = int32_t(uint8_t(p_stB->lSoundWord)) * k_lOne;
        } else if (ulKind == uint32_t(SNDOBJ_LISTENER)) {
            const tdstJoueur* p = fn_p_stCarPlayer(g_lSndLastFactorCar);
            const int32_t l = p && p->p_stCarBehaviour ? p->p_stCarBehaviour->lDisplayEngineSpeed : 0;
            // INT32_MIN, which has no positive counterpart, is read as silence here.
            r = l == INT32_MIN ? 0 : std::abs(l);
        }
        *p_rVolume = r;
    }
    if (p_rPan) {
        // Speakers 0 and 1 take the two ends of the pan range, 128 and 0; all other objects sit at
        // the middle, 64.
        if (ulKind == uint32_t(SNDOBJ_SPEAKER) && lLow == 0) *p_rPan = 128 * k_lOne;
        else if (ulKind == uint32_t(SNDOBJ_SPEAKER) && lLow == 1) *p_rPan = 0;
        else *p_rPan = 64 * k_lOne;
    }
}

// Filled by position, so the entries must keep the order of the structure's members.
const tdstSndObjectTypeCallbacks g_stSndGameTypeCallbacks = {
    {fn_rObjectPosition<0>, fn_rObjectPosition<1>, fn_rObjectPosition<2>},
    {fn_rObjectSpeed<0>, fn_rObjectSpeed<1>, fn_rObjectSpeed<2>},
    fn_ucObjectFlag,
    fn_vSndObjectFactors,
    fn_lObjectSwitch,
    fn_bObjectAudible,
};

tdstSndListenerPlace fn_stGetSoundListenerPlace()
{
    tdstSndListenerPlace st{};
    const tdstJoueur* p = g_bSndMenuMode ? nullptr : fn_p_stCarPlayer(fn_lCameraFollowedCar());
    if (p) {
        st.stPosition = p->p_stCar->stPosition;
        st.stSpeed = p->p_stCar->stVelocity;
        st.stFront = p->p_stCar->stOrientation.a_stRow[0];
        st.stUp = p->p_stCar->stOrientation.a_stRow[2];
        return st;
    }
    // In a race with no followed car the whole place is zero, front and up vectors included.
    if (!g_bSndMenuMode) return st;
    st.stFront = {-k_lOne, 0, 0};
    const bool bReverse = g_p_stMenuSettings && g_p_stMenuSettings->ucSwapSpeakers;
    // The front stays at -X, so turning the up vector over exchanges left and right. With
    // ucSwapSpeakers at 0, a 3D driver gets up along -Z and any other driver +Z; setting the
    // option reverses both.
    const bool bUp = fn_bIsSound3DDriver() ? bReverse : !bReverse;
    st.stUp = {0, 0, bUp ? k_lOne : -k_lOne};
    return st;
}

namespace {

// The microphone argument is ignored: every microphone given these callbacks would hear from the
// same place.
template <int I>
SndReal fn_rMicroPosition(tdstSndMicrophone*) { return fn_stGetSoundListenerPlace().stPosition[I]; }
template <int I>
SndReal fn_rMicroSpeed(tdstSndMicrophone*) { return fn_stGetSoundListenerPlace().stSpeed[I]; }
template <int I>
SndReal fn_rMicroFront(tdstSndMicrophone*) { return fn_stGetSoundListenerPlace().stFront[I]; }
template <int I>
SndReal fn_rMicroUp(tdstSndMicrophone*) { return fn_stGetSoundListenerPlace().stUp[I]; }
SndReal fn_rMicroUnused(tdstSndMicrophone*) { return 0; }

bool fn_bFileExists(const char* szPath)
{
    return GetFileAttributesA(szPath) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

const tdstSndMicroCallbacks g_stSndListenerCallbacks = {
    {fn_rMicroPosition<0>, fn_rMicroPosition<1>, fn_rMicroPosition<2>},
    {fn_rMicroSpeed<0>, fn_rMicroSpeed<1>, fn_rMicroSpeed<2>},
    {fn_rMicroFront<0>, fn_rMicroFront<1>, fn_rMicroFront<2>},
    {fn_rMicroUp<0>, fn_rMicroUp<1>, fn_rMicroUp<2>},
    fn_rMicroUnused,
};

void fn_vChooseSoundDataDirectory()
{
    char szDir[600], szFile[700];
    std::snprintf(szDir, sizeof szDir, "%sDatabin\\Resson\\", g_szInstallDir);
    std::snprintf(szFile, sizeof szFile, "%sBnk_17.bnm", szDir);
    // Finding this bank ends the search and leaves g_bSndMusicAllowed as fn_vInitGameSound set it.
    if (fn_bFileExists(szFile)) {
        SND_fn_vAddDataDirectory(szDir);
        return;
    }
    std::snprintf(szFile, sizeof szFile, "%sBnk_22.bnm", szDir);
    if (fn_bFileExists(szFile)) {
        SND_fn_vAddDataDirectory(szDir);
        char szIni[600], szValue[32] = "";
        std::snprintf(szIni, sizeof szIni, "%sDMR.ini", g_szInstallDir);
        // A missing file or key reads as NO, so with this bank music needs an explicit YES, in
        // upper or lower case.
        GetPrivateProfileStringA("PREFERENCES", "PlayMusic", "NO", szValue, sizeof szValue, szIni);
        g_bSndMusicAllowed = strcasecmp(szValue, "YES") == 0;
        if (!g_bSndMusicAllowed && strcasecmp(szValue, "NO") != 0)
            w32::fn_vSayIniValueOnce(szIni, "PREFERENCES", "PlayMusic", szValue,
                                     "is neither YES nor NO; the game takes it as NO");
    }
    // The CD directory is the installation itself: the library drops a
    // directory it already holds.
    if (!SND_fn_bIsDataDirectory(szDir)) SND_fn_vAddDataDirectory(szDir);
}

void fn_vInitGameSound()
{
    fn_vClearSoundPositions();
    // These are set again, not left to their initial values, so that a start-up after a close
    // begins from the same state.
    g_bSndMenuMode = true;
    g_bSndMusicAllowed = true;
    g_lSndLastFactorCar = -1;
    tdstSndInitParams stParams{g_hInstance, g_hMainWindow};
    g_lSndResult = SND_fn_iInitSoundLibrary(&stParams);
    SND_fn_vSetDopplerOnObjects(k_lOne);
    SND_fn_vSetMicrophoneCallbacks(&g_stSndListenerCallbacks);
    if (SND_fn_hCreateMicrophone() == C_hSndNoMicrophone)
        MessageBoxA(nullptr, "echec", "Création d'un micro", MB_OK);
    // The lines are created before the object types because each type is registered with the line
    // that scales it.
    g_p_stSndMusicLine = SND_fn_hCreateVolumeLine();
    g_p_stSndCarLine = SND_fn_hCreateVolumeLine();
    g_p_stSndEffectLine = SND_fn_hCreateVolumeLine();
    g_p_stSndSpeakerLine = SND_fn_hCreateVolumeLine();
    SND_fn_vSetVolumeLine(g_p_stSndSpeakerLine, 255);
    g_lSndTypeMusic = SND_fn_lRegisterObjectType(&g_stSndGameTypeCallbacks, g_p_stSndMusicLine);
    g_lSndTypeCar = SND_fn_lRegisterObjectType(&g_stSndGameTypeCallbacks, g_p_stSndCarLine);
    g_lSndTypeCarEffect = SND_fn_lRegisterObjectType(&g_stSndGameTypeCallbacks, g_p_stSndEffectLine);
    // Ambience shares the effect line with the car effects, so one volume setting drives both.
    g_lSndTypeAmbience = SND_fn_lRegisterObjectType(&g_stSndGameTypeCallbacks, g_p_stSndEffectLine);
    g_lSndTypeSpeaker = SND_fn_lRegisterObjectType(&g_stSndGameTypeCallbacks, g_p_stSndSpeakerLine);
    fn_vChooseSoundDataDirectory();
    fn_vOptionsNoOp();
    // Comes after the lines and types exist, since the volume setters do nothing on a null line.
    fn_vApplySoundOptions();
    fn_bReadMenuEvtBin();
}

void fn_vCloseGameSound()
{
    if (g_lSndResult == -1) return;
    SND_fn_vDesInitSoundLibrary();
    // From here the request functions in racesound.cpp return before they reach the closed
    // library.
    g_lSndResult = -1;
    g_lSndTypeMusic = g_lSndTypeCar = g_lSndTypeCarEffect = g_lSndTypeAmbience = g_lSndTypeSpeaker = -1;
    // The volume setters and getters test these pointers, so null keeps them off the closed
    // library.
    g_p_stSndMusicLine = g_p_stSndCarLine = g_p_stSndEffectLine = g_p_stSndSpeakerLine = nullptr;
    fn_vClearSoundPositions();
    fn_vClearEngineVoices();
}
