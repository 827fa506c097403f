// platform/snddrv/sndtypes.h — the records shared by the sound library and the
// sound-driver libraries (they include this header, never link the library).
#pragma once
#include <cstdint>

#include "win32_types.h"

typedef int32_t SndReal;      // 16.16, 0x10000 = 1.0
typedef int32_t SndRealTwin;  // two 8.8 values: first high, second low
typedef int32_t SndBool;      // 32-bit boolean of the driver interface

struct SndVector {
    SndReal x;
    SndReal y;
    SndReal z;
};

// {near distance, maximum distance}
struct tdstSndRollOff {
    SndReal rNear;
    SndReal rMax;
};

struct tdstSndInitParams {
    HINSTANCE hProgramInstance;
    HWND hMainWindow;
};

// End callbacks take a pointer-sized argument: every caller and driver is ours.
typedef void (*SND_tdpfnEndCallback)(uintptr_t ulArgument);

constexpr uint8_t C_ucSnd3DPanGiven = 0x01;
constexpr uint8_t C_ucSnd3DNoDoppler = 0x02;
constexpr uint8_t C_ucSnd3DVolumeGiven = 0x04;
constexpr uint8_t C_ucSnd3DSplits = 0x08;
constexpr uint8_t C_ucSnd3DRollOff = 0x10;
constexpr uint8_t C_ucSnd3DOwner = 0x20;

// The head of the 3D description of one sound; lMicroCount x {handle,
// audible}, the roll-off pair and the owner follow it in the same block.
struct tdstSnd3DParams {
    SndReal rPitch;
    uint8_t ucVolume;
    uint8_t ucPan;
    uint8_t ucReserved;
    uint8_t ucObjectFlag;
    SndReal a_rPosition[3];
    SndReal a_rSpeed[3];
    uint8_t ucFlags;
    uint8_t a_ucReserved[3];
    int32_t lMicroCount;
};
static_assert(sizeof(tdstSnd3DParams) == 40);

struct tdstSndMicroParams {
    SndReal a_rPosition[3];
    SndReal a_rSpeed[3];
    SndReal a_rFront[3];
    SndReal a_rUp[3];
};

constexpr uint32_t C_ulSndResDescriptionSize = 88;
constexpr uint32_t C_ulSndResRecordSize = 92;   // in the bank file
constexpr uint32_t C_ulSndEventRecordSize = 32; // in the bank file

// A resource of a loaded bank. The stored description is kept whole so the
// loader of each type (and the driver of types 1-3) reads its own fields.
struct tdstSndResource {
    uint32_t ulReserved;
    uint32_t ulType;                   // 0 once unloaded or refused
    uint32_t ulParam8;
    uint8_t ucVolume;
    uint8_t ucLoaded;
    uint32_t ulParam24;
    uint8_t a_ucDescription[C_ulSndResDescriptionSize];
    // The data block chosen at load (sample, MPEG, ADPCM or MIDI block, or
    // the composite area); valid only while the bank is being loaded.
    const uint8_t* p_ucData;
    uint32_t ulDataSize;
    void* pvDriverData;                // the driver's own loaded form
    int32_t lLastChoice;               // random resources: the member drawn last
};

// A sound held in memory, turned into a sample resource at run time.
struct tdstSndWaveDescription {
    uint16_t uwFormatTag;              // 1 PCM
    uint32_t ulFrameCount;
    uint16_t uwBits;
    uint16_t uwChannels;
    uint32_t ulSampleRate;
};

// An event of a loaded bank. References stay identifiers and are resolved
// when used, so unloading one bank leaves nothing in another dangling.
struct tdstSndBinEvent {
    uint32_t ulReserved;
    int32_t lKind;
    int32_t lParam8;   // resource / event identifier or parameter, -1 none
    int32_t lParam12;
    int32_t lParam16;
    int32_t lParam20;
    int32_t lStopOnKill;
    int32_t lFollow;
    // Events built at run time name their resource or event directly.
    tdstSndResource* p_stResource;
    tdstSndBinEvent* p_stEvent;
};
