// tools/dataset/collision_decor.cpp — walls and knockable crates of the
// default tracks.
#include "collision_decor.h"

namespace {

constexpr int32_t k_lOne = 0x10000;
constexpr uint32_t k_ulFaceCollisionBit = 1u << 31;
constexpr uint32_t k_ulFaceSparkBit = 1u << 20;
constexpr uint32_t k_ulGroundKindMask = 15u << 23;
constexpr uint32_t k_ulFaceGroundBit = 1u << 27;

tdstDecorModelSpec fn_stCrate()
{
    tdstDecorModelSpec st;
    st.stObject = fn_stBox("crate", "wall", k_ulShadeTextured, k_lOne / 3, 2 * k_lOne / 3);
    st.bMovable = true;
    // File order: mass, inertias about x, y, z, hit points, friction.
    st.a_lMovable = {8 * k_lOne, 2 * k_lOne, 2 * k_lOne, 2 * k_lOne, 20 * k_lOne, 1000};
    for (int32_t i = 0; i < 4; ++i)
        st.a_a_lContacts.push_back({k_lOne / 8, (i & 1) ? k_lOne / 4 : -k_lOne / 4, (i & 2) ? k_lOne / 4 : -k_lOne / 4,
                                    0, 2 * k_lOne});
    return st;
}

} // namespace

void fn_vAddCollisionDecor(tdstGeneratedTrack& stTrack)
{
    for (int32_t s = 0; s < stTrack.lRoadSectors && s < int32_t(stTrack.a_stSectors.size()); ++s)
        for (tdstFaceSpec& stFace : stTrack.a_stSectors[size_t(s)].a_stFaces)
            if (stFace.lKind == 4 && (stFace.ulFlags & k_ulGroundKindMask) == fn_ulGroundKindFlags(2))
                stFace.ulFlags |= k_ulFaceCollisionBit | k_ulFaceSparkBit;
            else if (stFace.lKind == 4 && (stFace.ulFlags & k_ulGroundKindMask) <= fn_ulGroundKindFlags(1))
                stFace.ulFlags |= k_ulFaceGroundBit;   // road and verge: what knocked objects come to rest on
    for (int iReversed = 0; iReversed < 2; ++iReversed) {
        tdstDecorSpec& stDecor = stTrack.a_stDecor[iReversed];
        const int32_t lModel = int32_t(stDecor.a_stModels.size());
        stDecor.a_stModels.push_back(fn_stCrate());
        // Beside a cone of every other placed one, a little further out.
        const size_t ulCones = stDecor.a_stCollidables.size();
        for (size_t c = 0; c < ulCones; c += 2) {
            tdstInstanceSpec stCrate = stDecor.a_stCollidables[c];
            stCrate.lModel = lModel;
            stCrate.a_stLinks.clear();
            stCrate.a_lPosition[1] += 2 * k_lOne;
            stDecor.a_stCollidables.push_back(stCrate);
        }
    }
}
