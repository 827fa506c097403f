// tests/support/carmodel_rig.h — a small car model built in memory for the
// collision tests and benchmark: three body parts (front, rear, left side)
// and four wheels, each with its box, the damage table's counts, the body
// points' box and the model's box; and the wheel display offsets.
#pragma once
#include "car.h"
#include "drivers.h"
#include "car3d.h"
#include "fixmath.h"
#include "movable.h"
#include "object3d.h"
#include "fixed_one.h"
#include "frameclock.h"

#include <cstring>
#include <deque>
#include <vector>

constexpr int32_t Fx(double d) { return int32_t(d * 65536.0); }

// Body parts: 0 the front, 1 the rear, 2 the left side; then the wheels.
struct CarModelRig {
    std::vector<uint8_t> a_ucData = std::vector<uint8_t>(k_lCarDataBlockSize, 0);
    std::deque<tdstObject3D> a_stParts;
    std::deque<Prisme> a_stBoxes;
    std::vector<tdstObject3D*> a_p_stParts;
    Prisme stCarBox{};
    tdst3DCar stModel{};

    void Part(const Prisme& stBox, const tdstVector3D& stPosition)
    {
        a_stBoxes.push_back(stBox);
        tdstObject3D& st = a_stParts.emplace_back();
        st.stOrientation = k_stIdentityMatrix;
        st.stPosition = stPosition;
        st.p_stPrisme = &a_stBoxes.back();
        a_p_stParts.push_back(&st);
    }
    static void Put32(std::vector<uint8_t>& a, int32_t lOffset, int32_t v) { std::memcpy(&a[size_t(lOffset)], &v, 4); }
    static void Put16(std::vector<uint8_t>& a, int32_t lOffset, int16_t v) { std::memcpy(&a[size_t(lOffset)], &v, 2); }

    CarModelRig()
    {
        Part({Fx(0.3), Fx(0.9), Fx(0.3), Fx(1.0), Fx(1.8), 0, Fx(0.3)}, {0, 0, 0});
        Part({Fx(0.3), Fx(0.9), Fx(0.3), Fx(1.0), Fx(-1.8), 0, Fx(0.3)}, {0, 0, 0});
        Part({Fx(1.4), Fx(0.15), Fx(0.3), Fx(1.5), 0, Fx(0.8), Fx(0.3)}, {0, 0, 0});
        for (int k = 0; k < 4; ++k) Part({Fx(0.3), Fx(0.1), Fx(0.3), Fx(0.43), 0, 0, 0}, {0, 0, 0});
        Put16(a_ucData, k_lCarDamageBodyCount, 3);
        Put16(a_ucData, k_lCarDamageWheelCount, 4);
        // Three levels in every variant of every entry.
        for (int32_t e = 0; e < 18; ++e) {
            const int32_t lEntry = e < 14 ? k_lCarDamageBodyEntries + e * k_lCarPartSlotSize
                                          : k_lCarDamageWheelEntries + (e - 14) * k_lCarPartSlotSize;
            for (int32_t v = 0; v < 6; ++v) Put32(a_ucData, lEntry + 12 + 52 * v, 3);
        }
        for (int32_t w = 0; w < 4; ++w) Put32(a_ucData, fn_lCarWheelObjectValueOffset(w), (3 + w) << 16);
        // The body points' box: half 2.0 x 1.0 x 0.5, depth 2.5, centre 0.5 up.
        const int32_t a_lBody[7] = {Fx(2), Fx(1), Fx(0.5), Fx(2.5), 0, 0, Fx(0.5)};
        for (int i = 0; i < 7; ++i) Put32(a_ucData, k_lCarBodyBoxOffset + 4 * i, a_lBody[i]);
        stCarBox = {Fx(2.1), Fx(1.0), Fx(0.6), Norme({Fx(2.1), Fx(1.0), Fx(0.6)}), 0, 0, Fx(0.4)};
        stModel.lNbParts = int32_t(a_p_stParts.size());
        stModel.pp_stStructure = a_p_stParts.data();
        stModel.p_ucData = a_ucData.data();
        stModel.p_stPrisme = &stCarBox;
    }
};

// The wheel display offsets: 0 front left, 1 rear left, 2 front right, 3 rear right.
constexpr tdstVector3D k_a_stWheelOffset[4] = {
    {Fx(1.3), Fx(0.8), 0}, {Fx(-1.3), Fx(0.8), 0}, {Fx(1.3), Fx(-0.8), 0}, {Fx(-1.3), Fx(-0.8), 0}};

// Participant i's car of the rig's model, level at p, heading along +x,
// moving at v, an opponent in the racer table.
inline tdstJoueur& fn_stPlaceRigCar(CarModelRig& stRig, int32_t i, const tdstVector3D& p, const tdstVector3D& v,
                                    tdstCarBehaviour* p_stBehaviour)
{
    tdstCar& stCar = g_a_stCars.a_stCar[i];
    stCar.p_st3DCar = &stRig.stModel;
    stCar.lCarIndex = i;
    stCar.p_stDamage = &g_a_stCarDamage[i];
    tdstCarDamage& stDamage = *stCar.p_stDamage;
    for (int32_t k = 0; k < k_lDamageParts; ++k) stDamage.a_stPart[k] = {{-1, -1, -1, -1}, 0, 0, 0, 0, 0};
    for (int32_t k = 0; k < 3; ++k) stDamage.a_stPart[k].a_wObject[0] = int16_t(k);
    for (int32_t w = 0; w < 4; ++w) stDamage.a_stPart[k_lFirstWheelDamagePart + w].a_wObject[0] = int16_t(3 + w);
    stCar.a_lWorldMatrix = k_stIdentityMatrix;
    stCar.stWorldPosition = p;
    for (int w = 0; w < 4; ++w) stCar.a_stWheelDisplay[w] = {k_stIdentityMatrix, k_a_stWheelOffset[w]};
    stCar.stDynamics = {};
    tdstCarDynamics& D = stCar.stDynamics;
    D.stPosition = p;
    D.stAxisX = {k_lOne, 0, 0};
    D.stAxisY = {0, k_lOne, 0};
    D.stAxisZ = {0, 0, k_lOne};
    D.stVelocity = v;
    D.lMass = Fx(1000);
    D.lInertiaX = Fx(500), D.lInertiaY = Fx(1500), D.lInertiaZ = Fx(1800);
    for (int w = 0; w < 5; ++w) {
        tdstWheelDynamics& W = D.a_stWheel[w];
        const tdstVector3D o = w < 4 ? k_a_stWheelOffset[w] : tdstVector3D{0, 0, -Fx(0.2)};
        W.stAnchorWorld = {p.x + o.x, p.y + o.y, p.z + o.z};
        W.stAnchorLocal = o;
        W.stAnchorVelocity = v;
        W.lRadius = Fx(0.3);
    }
    tdstJoueur& stPlayer = g_a_stJoueurs[i];
    stPlayer.p_stCar = &stCar;
    stPlayer.p_stCarBehaviour = p_stBehaviour;
    Table_Joueurs.a_stRacer[i].ucKind = RACER_AI;
    if (Table_Joueurs.ucTotal <= i) Table_Joueurs.ucTotal = uint8_t(i + 1);
    if (g_a_stCars.lCount <= i) g_a_stCars.lCount = i + 1;
    return stPlayer;
}

// A plain stand-in for the dynamics over one sub-step of dt: each car's
// velocity takes its collision force, its body and contacts move by the
// velocity, the force and torque are consumed and the world transform
// follows.
void fn_vUpdateCarWorldTransform(tdstCar* p_stCar);
inline void fn_vMoveRigCars(int32_t dt)
{
    for (int32_t i = 0; i < g_a_stCars.lCount; ++i) {
        tdstCarDynamics& D = g_a_stCars.a_stCar[i].stDynamics;
        for (int a = 0; a < 3; ++a) {
            const int64_t xDv = D.lMass ? int64_t(D.stExternalForce[a]) * dt * 65536 / D.lMass : 0;
            D.stVelocity[a] = fn_lWrapAdd(D.stVelocity[a], int32_t(xDv));
            const int32_t lMove = fn_lFixMul(D.stVelocity[a], dt);
            D.stPosition[a] = fn_lWrapAdd(D.stPosition[a], lMove);
            for (tdstWheelDynamics& W : D.a_stWheel) W.stAnchorWorld[a] = fn_lWrapAdd(W.stAnchorWorld[a], lMove);
        }
        D.stExternalForce = D.stExternalTorque = {0, 0, 0};
        for (tdstWheelDynamics& W : D.a_stWheel) W.stAnchorVelocity = D.stVelocity;
        fn_vUpdateCarWorldTransform(&g_a_stCars.a_stCar[i]);
    }
}

// A knockable cone of 20.0 at a position: four contact points of 5.0 at its
// base corners, the given box.
inline void fn_vMakeRigCone(tdstObject3D& st, tdstMovableContact* a_stContacts, Prisme* p_stBox,
                            const tdstVector3D& stPosition)
{
    st = tdstObject3D{};
    st.stOrientation = k_stIdentityMatrix;
    st.lKind = k_lObjectDecor;
    st.stPosition = stPosition;
    st.a_lMovable[k_iMovableMass] = Fx(20);
    st.a_lMovable[k_iMovableFriction] = Fx(0.05);
    for (int k = 2; k < 5; ++k) st.a_lMovable[k] = Fx(2);
    st.p_stPrisme = p_stBox;
    st.lNbContacts = 4;
    st.p_stContacts = a_stContacts;
    for (int k = 0; k < 4; ++k)
        a_stContacts[k] = {Fx(0.1), {(k & 1) ? Fx(0.2) : -Fx(0.2), (k & 2) ? Fx(0.2) : -Fx(0.2), -Fx(0.25)},
                           {0, 0, 0}, Fx(5), {0, 0, 0}, nullptr, 0};
}
