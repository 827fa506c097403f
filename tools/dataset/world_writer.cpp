// tools/dataset/world_writer.cpp — the 3D world's data files, field by field.
#include "world_writer.h"

#include "byteio.h"
#include "datafile.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns the specs of the world's data files into bytes, each field in a fixed order and width. The
// put functions append one record to the caller's ByteWriter; the file functions make a writer of
// their own, chain those records and hand over its buffer. The output carries no tags or offsets,
// so a field added, dropped or reordered shifts everything behind it. Some lists are preceded by
// their count, others rely on a terminator or on a length known from elsewhere, and conditional
// parts hang on a flag or kind written before them.
void fn_vPutFixedText(ByteWriter& stOut, const std::string& szText, size_t ulSize)
{
    std::vector<char> a_c(ulSize, '\0');
    // At most ulSize - 1 characters are copied, so a zero always ends the field: a 40-character
    // name in a 32-byte field keeps its first 31. ulSize must be at least 1, or the subtraction
    // wraps round.
    std::memcpy(a_c.data(), szText.data(), std::min(szText.size(), ulSize - 1));
    stOut.bytes(a_c.data(), ulSize);
}

} // namespace

void fn_vPutDataString(ByteWriter& stOut, const std::string& szText)
{
    // The stored form goes out at its own length, with no count or padding added here, so records
    // holding such a string vary in size.
    const std::string szStored = fn_szEncodeDataString(szText.c_str());
    stOut.bytes(szStored.data(), szStored.size());
}

void fn_vPutObject3D(ByteWriter& stOut, const tdstObjectSpec& stObject)
{
    uint32_t ulTriangles = 0, ulQuads = 0;
    // Only kind 4 counts as a quadrilateral, so the two counts always add up to the number of
    // faces: kinds 3, 3, 4 and a marker give 3 and 1.
    for (const tdstFaceSpec& stFace : stObject.a_stFaces) (stFace.lKind == 4 ? ulQuads : ulTriangles) += 1;
    fn_vPutDataString(stOut, stObject.szName);
    stOut.u32(uint32_t(stObject.a_a_lVertices.size()));
    for (const auto& a_lVertex : stObject.a_a_lVertices)
        for (int32_t l : a_lVertex) stOut.s32(l);
    stOut.u32(uint32_t(stObject.a_stFaces.size()));
    stOut.u32(ulTriangles);
    // Two values share this word, so the quadrilateral count has to stay below 65536 to keep out
    // of the high half. Two quadrilaterals with a spare of 5 give 0x00050002.
    stOut.u32(ulQuads | uint32_t(stObject.uwQuadSpare) << 16);
    for (const tdstFaceSpec& stFace : stObject.a_stFaces) {
        // Every face takes 100 bytes whatever its kind: 32 of text, 4 of kind, 16 of vertices, 12
        // zeros, 32 of texture coordinates and 4 of flags. A triangle therefore still writes its
        // fourth vertex and coordinate pair.
        fn_vPutFixedText(stOut, stFace.szText, 32);
        stOut.s32(stFace.lKind);
        for (int32_t l : stFace.a_lVertex) stOut.s32(l);
        for (int i = 0; i < 12; ++i) stOut.u8(0);
        for (const auto& a_lUV : stFace.a_a_lUV) {
            stOut.s32(a_lUV[0]);
            stOut.s32(a_lUV[1]);
        }
        stOut.u32(stFace.ulFlags);
    }
    stOut.u32(stObject.ulRadius);
}

std::vector<uint8_t> fn_a_ucObject3D(const tdstObjectSpec& stObject)
{
    ByteWriter stOut;
    fn_vPutObject3D(stOut, stObject);
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucSectorsFile(const std::vector<tdstObjectSpec>& a_stSectors)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stSectors.size()));
    for (const tdstObjectSpec& stSector : a_stSectors) fn_vPutObject3D(stOut, stSector);
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucZonesFile(const std::vector<tdstZoneSpec>& a_stZones)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stZones.size()));
    for (const tdstZoneSpec& stZone : a_stZones) {
        stOut.s32(stZone.lSector);
        stOut.u32(stZone.ulListFlag);
        stOut.u32(stZone.ulFlags);
        // A zero list flag ends the record after three words, and lists filled in the spec are
        // dropped. With the flag set, empty lists still write their two zero counts.
        if (!stZone.ulListFlag) continue;
        stOut.u32(uint32_t(stZone.a_lNeighbours.size()));
        for (int32_t l : stZone.a_lNeighbours) stOut.s32(l);
        stOut.u32(uint32_t(stZone.a_lBackground.size()));
        for (int32_t l : stZone.a_lBackground) stOut.s32(l);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucGroundKindsFile(const std::vector<tdstGroundKindSpec>& a_stKinds)
{
    ByteWriter stOut;
    for (size_t i = 0; i < 10; ++i) {
        // The file has no count, so the number of records is fixed: specs past the tenth are
        // ignored. Each record is 16 + 4 + 24 = 44 bytes, the single byte being padded to four,
        // which makes 440 in all.
        const tdstGroundKindSpec stKind = i < a_stKinds.size() ? a_stKinds[i] : tdstGroundKindSpec{};
        for (int32_t l : stKind.a_lValues) stOut.s32(l);
        stOut.u8(stKind.ucByte);
        stOut.u8(0), stOut.u8(0), stOut.u8(0);
        for (int32_t l : stKind.a_lPairs) stOut.s32(l);
    }
    return stOut.take_buffer();
}

void fn_vPutTextureDescriptor(ByteWriter& stOut, const tdstTextureSpec& stTexture)
{
    // Offsets below are measured from here, as the writer may already hold other records.
    const size_t ulStart = stOut.pos();
    fn_vPutFixedText(stOut, stTexture.szName, 32);
    fn_vPutFixedText(stOut, stTexture.szSecondName, 32);
    fn_vPutFixedText(stOut, stTexture.szAnimationName, 32);
    // The three names fill bytes 0 to 95; these zeros bring the rectangle to byte 128, the index
    // to 144 and the colour key to 148.
    for (int i = 96; i < 128; ++i) stOut.u8(0);
    stOut.s32(stTexture.x0), stOut.s32(stTexture.y0), stOut.s32(stTexture.x1), stOut.s32(stTexture.y1);
    stOut.s32(stTexture.lIndex);
    stOut.u32(stTexture.ulColorKey);
    while (stOut.pos() - ulStart < 152) stOut.u8(0);
    stOut.u32(stTexture.ulFlags);
    while (stOut.pos() - ulStart < 164) stOut.u8(0);
    // This field starts at byte 164 and ends the record at 166, the value of
    // k_ulTextureDescriptorSize. Nothing pads it further, so the next descriptor starts unaligned.
    stOut.s16(stTexture.wIndex16);
}

void fn_vPutAnimatedTexture(ByteWriter& stOut, const tdstAnimatedTextureSpec& stAnimated)
{
    fn_vPutDataString(stOut, stAnimated.szName);
    stOut.u32(stAnimated.bPresent ? 1 : 0);
    // An absent texture consists of its name and a zero word only.
    if (!stAnimated.bPresent) return;
    fn_vPutDataString(stOut, stAnimated.szSetName);
    stOut.u8(stAnimated.ucKind);
    // The kind byte decides the layout of the rest; a kind other than 0 or 1 writes nothing more.
    // The frame names and the sequence have separate counts and may differ in length.
    if (stAnimated.ucKind == 1) {
        stOut.u32(uint32_t(stAnimated.a_szFrames.size()));
        for (const std::string& sz : stAnimated.a_szFrames) fn_vPutDataString(stOut, sz);
        stOut.s32(stAnimated.lPeriodMs);
        stOut.u32(uint32_t(stAnimated.a_lSequence.size()));
        for (int32_t l : stAnimated.a_lSequence) stOut.s32(l);
    } else if (stAnimated.ucKind == 0) {
        fn_vPutDataString(stOut, stAnimated.szScrolled);
        stOut.s32(stAnimated.lPeriodMs);
        stOut.s32(stAnimated.lDirection);
        stOut.s32(stAnimated.lSpeed);
    }
}

void fn_vPutTextureProject(ByteWriter& stOut, const tdstTextureProjectSpec& stProject)
{
    fn_vPutDataString(stOut, stProject.szName);
    stOut.u16(0);
    stOut.u32(uint32_t(stProject.a_stPages.size()));
    stOut.s32(stProject.lTotal);
    // The descriptors of all pages come first and the pixels of all pages after them, hence two
    // passes over the same list in the same order.
    for (const tdstPageSpec& stPage : stProject.a_stPages) {
        stOut.u32(uint32_t(stPage.a_stTextures.size()));
        for (const tdstTextureSpec& stTexture : stPage.a_stTextures) fn_vPutTextureDescriptor(stOut, stTexture);
    }
    for (const tdstPageSpec& stPage : stProject.a_stPages) {
        // Pixels are written without a size, so each page must be exactly 196608 bytes. The copy
        // is padded with zeros or cut to that, leaving the spec untouched.
        std::vector<uint8_t> a_ucPixels = stPage.a_ucPixels;
        a_ucPixels.resize(k_ulTexturePageBytes, 0);
        stOut.bytes(a_ucPixels.data(), a_ucPixels.size());
    }
    stOut.u32(uint32_t(stProject.a_stAnimated.size()));
    for (const tdstAnimatedTextureSpec& stAnimated : stProject.a_stAnimated) fn_vPutAnimatedTexture(stOut, stAnimated);
}

std::vector<uint8_t> fn_a_ucTextureProject(const tdstTextureProjectSpec& stProject)
{
    ByteWriter stOut;
    fn_vPutTextureProject(stOut, stProject);
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucSkinFile(const std::string& szName, const tdstTextureProjectSpec& stProject)
{
    ByteWriter stOut;
    stOut.u32(0), stOut.u32(0), stOut.u8(0);
    fn_vPutDataString(stOut, szName);
    fn_vPutTextureProject(stOut, stProject);
    return stOut.take_buffer();
}

void fn_vPutEventNodeList(ByteWriter& stOut, const std::vector<tdstEventNodeSpec>& a_stNodes)
{
    // The count has only 16 bits, so a list may hold at most 65535 nodes.
    stOut.u16(uint16_t(a_stNodes.size()));
    for (const tdstEventNodeSpec& stNode : a_stNodes) {
        stOut.s32(stNode.lAction);
        stOut.s32(stNode.lParameterSet);
        stOut.s32(stNode.lNext);
    }
}

namespace {

void fn_vPutInstance(ByteWriter& stOut, const tdstInstanceSpec& stInstance)
{
    stOut.s32(stInstance.lModel);
    stOut.u32(uint32_t(stInstance.a_stLinks.size()));
    // The links make the record's size vary: 56 bytes without links and 8 more for each one.
    for (const auto& [lNode, lValue] : stInstance.a_stLinks) stOut.s32(lNode), stOut.s32(lValue);
    for (int32_t l : stInstance.a_lPosition) stOut.s32(l);
    for (int32_t l : stInstance.a_lOrientation) stOut.s32(l);
}

} // namespace

std::vector<uint8_t> fn_a_ucDecorFile(const tdstDecorSpec& stDecor)
{
    ByteWriter stOut;
    fn_vPutEventNodeList(stOut, stDecor.a_stNodes);
    stOut.u32(uint32_t(stDecor.a_stModels.size()));
    for (const tdstDecorModelSpec& stModel : stDecor.a_stModels) {
        fn_vPutDataString(stOut, stModel.szSetName);
        fn_vPutObject3D(stOut, stModel.stObject);
        stOut.u8(stModel.bMovable ? 1 : 0);
        // A fixed model ends at its zero flag; its movable values and contacts are left out even
        // when the spec has them.
        if (!stModel.bMovable) continue;
        for (int32_t l : stModel.a_lMovable) stOut.s32(l);
        stOut.u32(uint32_t(stModel.a_a_lContacts.size()));
        for (const auto& a_lContact : stModel.a_a_lContacts)
            for (int32_t l : a_lContact) stOut.s32(l);
    }
    stOut.u32(uint32_t(stDecor.a_stCollidables.size()));
    for (const tdstInstanceSpec& stInstance : stDecor.a_stCollidables) fn_vPutInstance(stOut, stInstance);
    // The number of sector lists is not written. The outer vector must hold one list for each
    // sector, and a sector without objects still needs an empty one for its zero count.
    for (const auto& a_stList : stDecor.a_a_stSectorObjects) {
        stOut.u32(uint32_t(a_stList.size()));
        for (const tdstInstanceSpec& stInstance : a_stList) fn_vPutInstance(stOut, stInstance);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucTrackCamerasFile(const std::vector<tdstTrackCameraSpec>& a_stCameras,
                                             const std::vector<tdstCameraListSpec>& a_stLists)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stCameras.size()));
    for (const tdstTrackCameraSpec& stCamera : a_stCameras) {
        stOut.bytes(stCamera.a_ucPosition.data(), stCamera.a_ucPosition.size());
        for (int32_t l : stCamera.a_lAngles) stOut.s32(l);
    }
    stOut.u32(uint32_t(a_stLists.size()));
    for (const tdstCameraListSpec& stList : a_stLists) {
        stOut.s32(stList.lCamera);
        // The first array's length stands for all five. Shorter arrays are filled up with 0 and
        // longer ones cut: with lengths 3, 2, 3, 3, 3 the file gets 15 values, the second array's
        // third being 0.
        stOut.u16(uint16_t(stList.a_a_uwArrays[0].size()));
        for (const auto& a_uw : stList.a_a_uwArrays)
            for (size_t i = 0; i < stList.a_a_uwArrays[0].size(); ++i) stOut.u16(i < a_uw.size() ? a_uw[i] : 0);
        stOut.s32(stList.lLimit);
        for (const auto& stEntry : stList.a_stEntries) {
            stOut.s32(stEntry.lIndex), stOut.s32(stEntry.lFirst), stOut.s32(stEntry.lSecond);
            stOut.u8(stEntry.ucByte);
        }
        // The entries have no count; this one with index -1 closes them. It has the same 13 bytes
        // as a real entry, which must not use -1 as its index.
        stOut.s32(-1), stOut.s32(0), stOut.s32(0), stOut.u8(0);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucCameraModesFile(const std::vector<std::array<uint8_t, 28>>& a_a_ucModes)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_a_ucModes.size()));
    for (const auto& a_ucMode : a_a_ucModes) stOut.bytes(a_ucMode.data(), a_ucMode.size());
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucVertexLightingFile(const std::array<int32_t, 3>& a_lDirection,
                                               const std::vector<std::vector<std::array<uint8_t, 8>>>& a_a_stLights)
{
    ByteWriter stOut;
    for (int32_t l : a_lDirection) stOut.s32(l);
    stOut.u32(uint32_t(a_a_stLights.size()));
    // Only the number of sectors is written, not the entries in each, so every inner list has to
    // match its sector's vertex count and order.
    for (const auto& a_stSector : a_a_stLights)
        for (const auto& a_ucLight : a_stSector) stOut.bytes(a_ucLight.data(), a_ucLight.size());
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucParticleFile(const std::vector<tdstEmitterBlockSpec>& a_stBlocks, int32_t lTotal)
{
    // A total given by the caller is written as it is, even where it differs from the blocks' sum.
    if (lTotal < 0) {
        lTotal = 0;
        for (const auto& stBlock : a_stBlocks) lTotal += int32_t(stBlock.a_stEmitters.size());
    }
    ByteWriter stOut;
    stOut.s32(lTotal);
    for (const tdstEmitterBlockSpec& stBlock : a_stBlocks) {
        stOut.s32(stBlock.lOwnerKind);
        fn_vPutDataString(stOut, stBlock.szOwner);
        fn_vPutDataString(stOut, stBlock.szObject);
        stOut.u32(uint32_t(stBlock.a_stEmitters.size()));
        for (const tdstEmitterSpec& stEmitter : stBlock.a_stEmitters) {
            // Only owner kind 2 has a table, and its count is written even when the table is
            // empty; for other kinds a filled table is dropped.
            if (stBlock.lOwnerKind == 2) {
                stOut.u32(uint32_t(stEmitter.a_lTable.size()));
                for (int32_t l : stEmitter.a_lTable) stOut.s32(l);
            }
            // The point count goes before the emitter's four values, although the points
            // themselves follow them. Each point takes 28 * 4 + 32 = 144 bytes.
            stOut.u32(uint32_t(stEmitter.a_stPoints.size()));
            for (int32_t l : stEmitter.a_lValues) stOut.s32(l);
            for (const auto& stPoint : stEmitter.a_stPoints) {
                for (int32_t l : stPoint.a_lWords) stOut.s32(l);
                fn_vPutFixedText(stOut, stPoint.szTexture, 32);
            }
        }
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucHaloFile(const std::vector<tdstHaloBlockSpec>& a_stBlocks, int32_t lTotal)
{
    if (lTotal < 0) {
        lTotal = 0;
        for (const auto& stBlock : a_stBlocks) lTotal += int32_t(stBlock.a_stHalos.size());
    }
    ByteWriter stOut;
    stOut.s32(lTotal);
    for (const tdstHaloBlockSpec& stBlock : a_stBlocks) {
        stOut.s32(stBlock.lSector);
        stOut.u32(uint32_t(stBlock.a_stHalos.size()));
        // A block with a negative sector ends after its count. Its halos are not written, yet they
        // are included in that count and in a computed total.
        if (stBlock.lSector < 0) continue;
        for (const tdstHaloSpec& stHalo : stBlock.a_stHalos) {
            fn_vPutDataString(stOut, stHalo.szSetName);
            fn_vPutDataString(stOut, stHalo.szTexture);
            for (int32_t l : stHalo.a_lPosition) stOut.s32(l);
            for (float f : stHalo.a_fSize) stOut.f32(f);
            for (int32_t l : stHalo.a_lWords27) stOut.s32(l);
            stOut.s32(stHalo.lWord26);
            stOut.bytes(stHalo.a_ucCorner.data(), 4);
            stOut.bytes(stHalo.a_ucCentre.data(), 4);
        }
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucMemStatsFile(const std::vector<std::pair<std::string, uint32_t>>& a_stSizes)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stSizes.size()));
    for (const auto& [szName, ulSize] : a_stSizes) {
        // The name field is 256 bytes, so every entry takes 260 and a name keeps at most 255
        // characters.
        fn_vPutFixedText(stOut, szName, 256);
        stOut.u32(ulSize);
    }
    return stOut.take_buffer();
}
