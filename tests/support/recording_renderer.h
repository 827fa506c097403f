// tests/support/recording_renderer.h — what the recording renderer library
// logs and how a test reaches it. The library has every export of the
// renderer interface; each call is logged with copies of what the game
// passed, texture look-ups are answered from a table the test gives, and
// the frame routine runs the game's callbacks in the renderer's order. Its
// file name does not match "tessel*.dll", so renderer discovery never
// lists it.
#pragma once
#include "recording_renderer_path.h"
#include "render_interface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where a call was made: outside a frame, or inside one of the callbacks
// of Affichage3D.
enum eRecordedPhase : int32_t {
    E_PHASE_OUTSIDE,
    E_PHASE_BACKGROUND,
    E_PHASE_SCENE,
    E_PHASE_OBJECTS,
    E_PHASE_2D,
    E_PHASE_OVERLAY,
};

struct tdstRecordedCall {
    int32_t lSlot = -1;
    std::string szName;                   // the export's plain name ("DisplayTriangles")
    eRecordedPhase ePhase = E_PHASE_OUTSIDE;
    std::vector<int64_t> a_lInts;         // integers, then addresses of untyped pointers, in order
    std::vector<float> a_fFloats;
    std::vector<std::string> a_szTexts;   // a null string is logged as "(null)"
    std::optional<tdstViewport> stViewport;
    std::optional<tdstCameraFrame> stFrame;     // a frame argument, or the frame routine's context
    std::optional<tdstFogColor> stFogColour;
    std::optional<tdstProjectionParams> stProjection;
    std::vector<tdstVertex3D> a_stVertices;     // of the projection or the display object
    std::optional<tdstDisplayObject> stObject;
    std::vector<tdstTriangle> a_stTriangles;
    std::vector<tdstQuadrilatere> a_stQuads;
    // Per face, triangles then quadrilaterals: the texture mapping of a
    // textured face, slot -1 for the others.
    std::vector<tdstFaceUV> a_stFaceUV;
    std::vector<tdstVertexColor> a_stColours;   // one per object vertex
    std::vector<tdstSprite3D> a_stSprites;
    std::optional<tdstPoliceQuad> stPoliceQuad;
};

// One row of the texture table: Material2IdTextureDll(szSet, szName) answers
// lSlot (names compared without regard to case), IdTexture2AttrMapDll(lSlot)
// a descriptor carrying the name; anything else answers -1 or null.
struct tdstRecorderTexture {
    const char* szSet;
    const char* szName;
    int32_t lSlot;
};

// The library's extra exports.
#define DM_RECORDER_CALLS "_RecorderCalls@0"       // const std::vector<tdstRecordedCall>* ()
#define DM_RECORDER_CLEAR "_RecorderClear@0"       // void (): empty log, no textures, default caps
#define DM_RECORDER_TEXTURES "_RecorderTextures@8" // void (const tdstRecorderTexture*, int32_t)
#define DM_RECORDER_CAPS "_RecorderCaps@4"         // void (uint8_t): the capability byte Init3DEngine gives
using tdfn_p_stRecorderCalls = const std::vector<tdstRecordedCall>* (*)();
using tdfn_vRecorderClear = void (*)();
using tdfn_vRecorderTextures = void (*)(const tdstRecorderTexture*, int32_t);
using tdfn_vRecorderCaps = void (*)(uint8_t);


// Calls named szName, in order.
inline std::vector<const tdstRecordedCall*> fn_a_p_stCallsNamed(const std::vector<tdstRecordedCall>& a_stCalls,
                                                                 const std::string& szName)
{
    std::vector<const tdstRecordedCall*> a_p;
    for (const tdstRecordedCall& st : a_stCalls)
        if (st.szName == szName) a_p.push_back(&st);
    return a_p;
}
