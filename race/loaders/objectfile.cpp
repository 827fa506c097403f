// race/loaders/objectfile.cpp — the object record reader.
#include "objectfile.h"
#include "loaders_internal.h"

#include "enginedll.h"
#include "fatal.h"
#include "object3d.h"
#include "halo.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Builds one 3D object from the open data file, in file order: name, vertices, face counts, face
// records and radius. A face record either fills the next triangle or quadrilateral and gets its
// colour or texture through the renderer, or is a marker that hands three vertex positions to the
// object's marker points. Vertices must be in place before the faces, whose indices are checked
// against the vertex count. A refusal can leave the object half filled, so it may be used only
// when the reader answers true.
constexpr int32_t k_lTriangle = 3, k_lQuad = 4;
constexpr size_t k_ulFaceTextSize = 32;

bool fn_bRefuse(const char* szWhy)
{
    fn_p_vDebugTrace(szWhy);
    return false;
}

// The indices are 32-bit words starting at byte 36 of the face record. Checking them here lets the
// callers narrow them to 16 bits or index the vertices directly. An object without vertices fails
// on the first index.
bool fn_bVertexIndicesValid(const tdstObject3D* p_stObject, const uint8_t* p_ucFace, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; ++i) {
        const int32_t lIndex = fn_lGetS32(p_ucFace, 36 + 4 * size_t(i));
        if (lIndex < 0 || lIndex >= p_stObject->wNbVertices) return false;
    }
    return true;
}

// The face's colour or texture, through the renderer when one is bound.
void fn_vInitFaceLook(void* p_vFace, uintptr_t& ulMapping, uint32_t ulFlags,
                      const char* szSetName, const char* szText, const uint8_t* p_ucFace, int32_t lCorners,
                      bool& bOk)
{
    // The same 32 bytes of text are a hexadecimal colour for FLAT and GOURAUD and a texture name
    // for TEXTURE and TEXGOU. Any other shading leaves the mapping at the zero it was allocated
    // with.
    switch (ulFlags & k_ulShadingMask) {
    case FLAT:
    case GOURAUD: {
        // Text that is not hexadecimal leaves the colour at 0, while "ff8000" gives 0xFF8000.
        unsigned int uiColour = 0;
        std::sscanf(szText, "%x", &uiColour);
        const int32_t lColour = int32_t(uiColour);
        ulMapping = uint32_t(uiColour);
        fn_xCall3DEngine(g_st3DEngineDll.InitFaceDll, p_vFace, nullptr, nullptr, lCorners, &lColour);
        break;
    }
    case TEXTURE:
    case TEXGOU: {
        tdstFaceUV* p_stUV = static_cast<tdstFaceUV*>(fn_p_vAlloc(uint32_t(fn_ulFaceUVSize(lCorners))));
        if (!p_stUV) {
            bOk = fn_bRefuse("Out of memory: texture coordinates");
            return;
        }
        p_stUV->lTextureSlot = -1;
        // The renderer call below passes the face but not this block, so the block's address is
        // stored in the face first.
        ulMapping = reinterpret_cast<uintptr_t>(p_stUV);
        int32_t a_lUV[8];
        // All eight words are read even for a triangle. They fill bytes 64 to 95, just before the
        // flags at 96, so the read stays inside the record.
        for (int i = 0; i < 8; ++i) a_lUV[i] = fn_lGetS32(p_ucFace, 64 + 4 * size_t(i));
        fn_xCall3DEngine(g_st3DEngineDll.InitFaceDll, p_vFace, szSetName, szText, lCorners,
                         static_cast<const int32_t*>(a_lUV));
        break;
    }
    default: break;
    }
}

} // namespace

// A name that matches neither marker is accepted without effect, so false means only a vertex
// index outside the object. The record's text must be terminated, which the object reader checks
// before it calls.
bool fn_vAddObjectMarker(tdstObject3D* p_stObject, const uint8_t* p_ucFaceRecord)
{
    const char* szName = reinterpret_cast<const char*>(p_ucFaceRecord);
    uint8_t ucTag;
    if (strcasecmp(szName, "smokfire") == 0)
        ucTag = 1;
    else if (strcasecmp(szName, "smoke") == 0)
        ucTag = 0;
    else
        return true;
    if (!fn_bVertexIndicesValid(p_stObject, p_ucFaceRecord, 3)) return false;
    const tdstVertex3D* a_st = p_stObject->p_stVertices;
    fn_vAddMarkerPoint(p_stObject, a_st[fn_lGetS32(p_ucFaceRecord, 36)], a_st[fn_lGetS32(p_ucFaceRecord, 40)],
                       a_st[fn_lGetS32(p_ucFaceRecord, 44)], ucTag);
    return true;
}

bool fn_vReadObject3D(tdstObject3D* p_stObject, const char* szSetName)
{
    p_stObject->lChromeTexture = -1;
    char szName[32];
    if (!fn_bReadDataString(szName, sizeof szName - 1)) return fn_bRefuse("Object: name cut short");
    std::memcpy(p_stObject->szName, szName, sizeof szName);

    uint32_t ulVertices;
    if (!fn_bReadFieldU32(ulVertices)) return fn_bRefuse("Object: vertex count cut short");
    // The renderer's arrays and the vertex colours hold this many.
    if (ulVertices > uint32_t(NB_MAX_POINTS)) return fn_bRefuse("Object: too many vertices");
    // NB_MAX_POINTS must not exceed 32767, or this narrowing would change the count.
    p_stObject->wNbVertices = int16_t(ulVertices);
    if (ulVertices) {
        p_stObject->p_stVertices = fn_p_AllocRecords<tdstVertex3D>(ulVertices);
        // The file carries no normals, so this array is still zero when the vertices have been
        // read.
        p_stObject->p_stVertexNormals = fn_p_AllocRecords<tdstVertex3D>(ulVertices);
        if (!p_stObject->p_stVertices || !p_stObject->p_stVertexNormals) return fn_bRefuse("Out of memory: vertices");
    }
    for (uint32_t v = 0; v < ulVertices; ++v) {
        uint8_t a_uc[12];
        if (!fn_bReadDataFile(a_uc, sizeof a_uc)) return fn_bRefuse("Object: vertices cut short");
        p_stObject->p_stVertices[v] = {fn_lGetS32(a_uc, 0), fn_lGetS32(a_uc, 4), fn_lGetS32(a_uc, 8)};
    }

    uint32_t ulFaces, ulTriangleWord, ulQuadWord;
    if (!fn_bReadFieldU32(ulFaces) || !fn_bReadFieldU32(ulTriangleWord) || !fn_bReadFieldU32(ulQuadWord))
        return fn_bRefuse("Object: face counts cut short");
    // Only the low halves are counts. A quadrilateral word of 0x00020005 means 5 quadrilaterals,
    // with 2 going to uwSpare; the upper half of the triangle word is dropped.
    const uint32_t ulTriangles = ulTriangleWord & 0xFFFFu, ulQuads = ulQuadWord & 0xFFFFu;
    p_stObject->uwSpare = uint16_t(ulQuadWord >> 16);
    // Every face record fills the next triangle or quadrilateral, or is a
    // marker counted among the triangles: the counts must hold them all.
    if (ulTriangles > 0x7FFF || ulQuads > 0x7FFF || ulFaces != ulTriangles + ulQuads)
        return fn_bRefuse("Object: face count and triangle and quadrilateral counts disagree");
    p_stObject->wNbTriangles = int16_t(ulTriangles);
    p_stObject->wNbQuads = int16_t(ulQuads);
    // A count of 0 keeps its pointer as it was, and the test below asks for memory only where
    // there are faces to hold.
    if (ulTriangles) p_stObject->p_stTriangles = fn_p_AllocRecords<tdstTriangle>(ulTriangles);
    if (ulQuads) p_stObject->p_stQuads = fn_p_AllocRecords<tdstQuadrilatere>(ulQuads);
    if ((ulTriangles && !p_stObject->p_stTriangles) || (ulQuads && !p_stObject->p_stQuads))
        return fn_bRefuse("Out of memory: faces");

    // Each kind has its own cursor, because triangles, quadrilaterals and markers may come in any
    // order.
    int32_t lNextTriangle = 0, lNextQuad = 0;
    for (uint32_t f = 0; f < ulFaces; ++f) {
        uint8_t a_ucFace[k_lFaceRecordSize];
        if (!fn_bReadDataFile(a_ucFace, sizeof a_ucFace)) return fn_bRefuse("Object: face cut short");
        // The text goes to sscanf and strcasecmp straight from the record, so its terminator must
        // lie within the first 32 bytes or they would run on into the binary fields.
        if (!std::memchr(a_ucFace, '\0', k_ulFaceTextSize)) return fn_bRefuse("Object: face text without its end");
        const char* szText = reinterpret_cast<const char*>(a_ucFace);
        const int32_t lKind = fn_lGetS32(a_ucFace, 32);
        const uint32_t ulFlags = fn_ulGetU32(a_ucFace, 96);
        bool bOk = true;
        if (lKind == k_lTriangle) {
            // The limit is the count as already lowered by the markers met so far, so triangles
            // and markers together cannot pass the number in the file.
            if (lNextTriangle >= p_stObject->wNbTriangles) return fn_bRefuse("Object: more triangles than counted");
            if (!fn_bVertexIndicesValid(p_stObject, a_ucFace, 3)) return fn_bRefuse("Object: vertex index outside");
            tdstTriangle& st = p_stObject->p_stTriangles[lNextTriangle++];
            for (int i = 0; i < 3; ++i) st.a_uwVertex[i] = uint16_t(fn_lGetS32(a_ucFace, 36 + 4 * size_t(i)));
            st.ulFlags = ulFlags;
            fn_vInitFaceLook(&st, st.ulMapping, ulFlags, szSetName, szText, a_ucFace, 3, bOk);
        } else if (lKind == k_lQuad) {
            if (lNextQuad >= p_stObject->wNbQuads) return fn_bRefuse("Object: more quadrilaterals than counted");
            if (!fn_bVertexIndicesValid(p_stObject, a_ucFace, 4)) return fn_bRefuse("Object: vertex index outside");
            tdstQuadrilatere& st = p_stObject->p_stQuads[lNextQuad++];
            for (int i = 0; i < 4; ++i) st.a_uwVertex[i] = uint16_t(fn_lGetS32(a_ucFace, 36 + 4 * size_t(i)));
            st.ulFlags = ulFlags;
            fn_vInitFaceLook(&st, st.ulMapping, ulFlags, szSetName, szText, a_ucFace, 4, bOk);
        } else {
            // Markers are counted among the triangles and do not stay faces.
            if (p_stObject->wNbTriangles <= lNextTriangle) return fn_bRefuse("Object: more markers than counted");
            // With 10 triangles counted and 2 markers among them, the count ends at 8 and the last
            // two allocated slots stay unused. Since the face total equals both counts together, a
            // loop that ends without refusal leaves each count equal to its cursor.
            --p_stObject->wNbTriangles;
            bOk = fn_vAddObjectMarker(p_stObject, a_ucFace) || fn_bRefuse("Object: marker vertex outside");
        }
        if (!bOk) return false;
    }

    uint32_t ulRadius;
    if (!fn_bReadFieldU32(ulRadius)) return fn_bRefuse("Object: radius cut short");
    p_stObject->lRadius = int32_t(ulRadius);
    // Runs once the vertices, faces and radius are in place, but before the vertex lights are
    // allocated, so it cannot count on them.
    fn_vInitObject3D(p_stObject);
    if (ulVertices) {
        p_stObject->p_stVertexLights = fn_p_AllocRecords<tdstVertexLight>(ulVertices);
        if (!p_stObject->p_stVertexLights) return fn_bRefuse("Out of memory: vertex lights");
    }
    return true;
}
