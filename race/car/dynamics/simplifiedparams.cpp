// race/car/dynamics/simplifiedparams.cpp — the simplified simulation's records
// and simuparam.ini.
#include "simplifiedparams.h"

#include "car.h"
#include "win32_file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Holds one simulation record per player slot and a single shared parameter set. Initialisation
// resets the records, ties each to its player and route cursor, then loads the parameters:
// built-in defaults first, the ini file over them. The text of the delta-t function becomes line
// segments that the factor lookup evaluates. Separate helpers snapshot a car into a state and
// create or free records on the heap.
tdstCarSimu g_a_stCarSimu[22];
tdstCarSimuParams g_stCarSimuParams;

void fn_vResetCarSimuState(tdstCarSimuState* p_stState)
{
    if (p_stState) *p_stState = tdstCarSimuState{};
}

// Everything but the flag bits in k_uwSimuKeptFlags returns to its initial value, the player
// pointer included, so an owner has to be set again after this call.
void fn_vResetCarSimu(tdstCarSimu* p_stSimu)
{
    if (!p_stSimu) return;
    const uint16_t uwKept = uint16_t(p_stSimu->uwFlags & k_uwSimuKeptFlags);
    *p_stSimu = tdstCarSimu{};
    p_stSimu->uwFlags = uwKept;
}

int32_t fn_vInitCarSimu()
{
    for (int32_t i = 0; i < 22; ++i) {
        tdstCarSimu& S = g_a_stCarSimu[i];
        fn_vResetCarSimu(&S);
        S.p_stJoueur = &g_a_stJoueurs[i];
        // Both cursors are copied from the player, whose route cursor must already be set when
        // this runs.
        S.stReceived.stCursor = S.stMeeting.stCursor = g_a_stJoueurs[i].stRouteCursor;
    }
    fn_vSetCarSimuDefaults();
    return 0;
}

void fn_vSetCarSimuDefaults()
{
    tdstCarSimuParams& P = g_stCarSimuParams;
    P.lLateralStep = 16384;
    P.lLateralGranularity = 81920;
    P.ucMinimumCurveType = 1;
    P.lOverTimedTrigger = 196608;
    P.lOverTimedCounter = 229376;
    P.lDummyAccel = 13107;
    P.lMaxLatMarginPdst = 262144;
    P.lMaxDistForLatTarget = 20;
    P.lDistanceTest = 63302;
    P.lDotProdTest = 63302;
    for (tdstDeltaTSegment& s : P.a_stDeltaT) s = {};
    P.ucNbDeltaT = 0;
    // Comes last so that the file wins over the values above. Parameters not assigned here get
    // theirs from the reader's own defaults.
    fn_vReadSimuParamIni();
}

void fn_vLowerCaseBuffer(char* szBuffer, int32_t lLength)
{
    // The cast to uint8_t matters: tolower is undefined for negative values, which a signed char
    // above 127 would give. A null buffer ends the loop at once.
    for (int32_t i = 0; szBuffer && i < lLength; ++i) szBuffer[i] = char(std::tolower(uint8_t(szBuffer[i])));
}

// Turns a list of numbers, four per segment as x1 y1 x2 y2, into slopes and intercepts. Old
// segments are cleared first, so null or "undefined" text leaves an empty table and a factor of 1.
void fn_vParseDeltaTFunctions(const char* szFunctions, tdstCarSimuParams* p_stParams)
{
    if (!p_stParams) return;
    for (tdstDeltaTSegment& s : p_stParams->a_stDeltaT) s = {};
    p_stParams->ucNbDeltaT = 0;
    if (!szFunctions) return;
    std::string sz(szFunctions);
    // Lower-casing lets "Undefined" in any case match the test below.
    fn_vLowerCaseBuffer(sz.data(), int32_t(sz.size()));
    if (sz == "undefined") return;
    std::vector<float> a_f;
    const char* p = sz.c_str();
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* q = p;
        while (*q && *q != ' ') ++q;
        // Only spaces separate numbers, and strtof yields 0 for a word that is no number, which
        // still takes its place in the group of four.
        a_f.push_back(std::strtof(std::string(p, q).c_str(), nullptr));
        p = q;
    }
    // Whole segments only; more than 8 are left out, and a vertical one
    // (no finite slope) is skipped.
    for (size_t i = 0; i + 4 <= a_f.size() && p_stParams->ucNbDeltaT < k_lMaxDeltaTSegments; i += 4) {
        tdstDeltaTSegment s{a_f[i], a_f[i + 1], a_f[i + 2], a_f[i + 3], 0.0f, 0.0f};
        if (s.fX2 == s.fX1) continue;
        // For "0 1 2 0" the slope is (0 - 1) / (2 - 0) = -0.5 and the intercept 1, so a gap of 1
        // gives the factor 0.5.
        s.fSlope = (s.fY2 - s.fY1) / (s.fX2 - s.fX1);
        s.fIntercept = s.fY1 - s.fX1 * s.fSlope;
        p_stParams->a_stDeltaT[p_stParams->ucNbDeltaT++] = s;
    }
}

// The first segment ending beyond the gap is used, so segments must be listed by rising x2. Its
// start is not tested: a gap before x1 extends the line backwards. Past the last end, or with an
// empty table, the factor is 1.
float fn_fDeltaTTableFactor(const tdstCarSimuParams& stParams, float fGap)
{
    for (int32_t i = 0; i < stParams.ucNbDeltaT && i < k_lMaxDeltaTSegments; ++i)
        if (stParams.a_stDeltaT[i].fX2 > fGap) return fGap * stParams.a_stDeltaT[i].fSlope + stParams.a_stDeltaT[i].fIntercept;
    return 1.0f;
}

void fn_vReadSimuParamIni()
{
    const char* F = k_szSimuParamFile;
    char szFunctions[256] = {};
    // A missing file or key yields "undefined", hence an empty table. Text over 255 characters is
    // cut, which can shorten or drop the last numbers.
    GetPrivateProfileStringA("DELTA_T", "Functions", "undefined", szFunctions, sizeof szFunctions, F);
    szFunctions[sizeof szFunctions - 1] = 0;
    fn_vParseDeltaTFunctions(szFunctions, &g_stCarSimuParams);
    tdstCarSimuParams& P = g_stCarSimuParams;
    // Negative values are read as written.
    auto I = [&](const char* szSection, const char* szKey, int32_t lDefault) {
        // The API returns an unsigned value; the cast restores the sign of a negative entry.
        return int32_t(GetPrivateProfileIntA(szSection, szKey, lDefault, F));
    };
    P.lLateralStep = I("CARSIMU", "LateralStep", 16384);
    P.lLateralGranularity = I("CARSIMU", "LateralGranularity", 81920);
    // Only the low 8 bits are kept, so 256 in the file would become 0.
    P.ucMinimumCurveType = uint8_t(I("CARSIMU", "MinimumCurveType", 1));
    P.lOverTimedTrigger = I("CARSIMU", "OverTimedTrigger", 196608);
    P.lOverTimedCounter = I("CARSIMU", "OverTimedCounter", 229376);
    P.lDummyAccel = I("CARSIMU", "DummyAccel", 13107);
    P.lMaxLatMarginPdst = I("CARSIMU", "MaxLatMarginPdst", 262144);
    P.lMaxDistForLatTarget = I("CARSIMU", "MaxDistForLatTarget", 20);
    P.lDistanceTest = I("MecaToPlaq", "DistanceTest", 63302);
    P.lDotProdTest = I("MecaToPlaq", "DotProdTest", 63302);
    // From here on several values have no counterpart in fn_vSetCarSimuDefaults; the default in
    // the call is the only one they have.
    P.lMecaToPlaqStabCounter = I("MecaToPlaq", "MecaToPlaqStabCounter", 65536);
    P.lTakeDirToTargetLoose = I("MecaToPlaq", "TakeDirToTargetLoose", 196608);
    P.lMecaToPlaqMsgPeriodTolerance = I("MecaToPlaq", "MsgPeriodTolerance", 300);
    P.lPlaqToMecaMsgPeriodTolerance = I("PlaqToMeca", "MsgPeriodTolerance", 300);
    P.lPlaq2MecaExtrapolTolerance = I("PlaqToMeca", "Plaq2MecaExtrapolTolerance", 100);
    P.lPdstTimeHack = I("MecaToPlaq", "PdstTimeHack", 655360);
    // Profile section names ignore case, so this is the same section as CARSIMU above.
    P.lBrakeTime = I("CarSimu", "BrakeTime", 5599);
    P.lTakeShortcut = I("CarSimu", "TakeShortcut", 0);
    P.lShortcutDistTest1 = I("CarSimu", "ShortcutDistTest1", 983040);
    P.lShortcutDistTest2 = I("CarSimu", "ShortcutDistTest2", 655360);
    P.lShortcutDotProdTest = I("CarSimu", "ShortcutDotProdTest", 0);
    P.lCoherenceAdjustLimit = I("PlaqSimu", "CoherenceAdjustLimit", 50);
    P.ucSimuDynamicDecision = uint8_t(I("PlaqSimu", "SimuDynamicDecision", 0));
    P.ucForceDynamicDecision = uint8_t(I("CarSimu", "ForceDynamicDecision", 0));
    // The file must spell this key as written here, or the default of 85196 (about 1.3 in 16.16)
    // applies.
    P.lMaxAdjustedDeltaT = I("MecaSimu", "MaxAdjustedDelatT", 85196);
    P.lTypeOfSimu = I("CARSIMU", "TypeOfSimu", 3);
    P.lEndOfRaceCorrection = I("MecaSimu", "EndOfRaceCorrection", 0);
}

// Copies the car's present motion and route place into a state; the state's other fields are left
// as they were. A player without a car changes nothing.
void fn_vInitCarSimuFromCar(tdstCarSimuState* p_stState, const tdstJoueur* p_stPlayer)
{
    if (!p_stState || !p_stPlayer || !p_stPlayer->p_stCar) return;
    const tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    p_stState->stPosition = D.stPosition;
    p_stState->stDirection = D.stAxisX;
    p_stState->lSpeed = D.lSpeed;
    p_stState->lRoute = p_stPlayer->lRouteIndex;
    p_stState->stCursor = p_stPlayer->stRouteCursor;
}

// The caller owns the record and must release it with fn_vFreeCarSimu. It has no player until one
// is assigned.
tdstCarSimu* fn_p_stAllocCarSimu()
{
    tdstCarSimu* p = new tdstCarSimu{};
    fn_vResetCarSimu(p);
    return p;
}
// Accepts null, but never an element of g_a_stCarSimu, which was not created by new.
void fn_vFreeCarSimu(tdstCarSimu* p_stSimu) { delete p_stSimu; }
tdstCarSimuState* fn_p_stAllocCarSimuState() { return new tdstCarSimuState{}; }
void fn_vFreeCarSimuState(tdstCarSimuState* p_stState) { delete p_stState; }
