// snd/src/sndplay.cpp — per-type load and unload of bank resources.
#include "sndplay.h"

#include "snddrv.h"
#include "snderr.h"

#include "byteio.h"

SndBool SND_fn_bLoadResource(const uint8_t* p_ucDescription, tdstSndResource* p_stRecord,
                             const uint8_t* p_ucDataBlock)
{
    uint32_t ulType = fn_ulGetU32(p_ucDescription, 4);
    p_stRecord->ulReserved = fn_ulGetU32(p_ucDescription, 0);
    p_stRecord->ulParam8 = fn_ulGetU32(p_ucDescription, 8);
    p_stRecord->ucVolume = fn_ucGetU8(p_ucDescription, 20);
    p_stRecord->ulParam24 = fn_ulGetU32(p_ucDescription, 24);
    p_stRecord->ucLoaded = 1;
    switch (ulType) {
    case 1: p_stRecord->ulType = 1; return SND_fn_bLoadResBinarySxd(p_ucDescription, p_stRecord, p_ucDataBlock);
    case 2: p_stRecord->ulType = 2; return SND_fn_bLoadResBinaryMidi(p_ucDescription, p_stRecord, p_ucDataBlock);
    case 3: p_stRecord->ulType = 3; return SND_fn_bLoadResBinaryCd(p_ucDescription, p_stRecord, p_ucDataBlock);
    case 5: // the older switch form: a switch without its field at 48
        fn_vPutU32(p_stRecord->a_ucDescription, 48, 0);
        p_stRecord->ulType = 8;
        return 1;
    case 4: case 6: case 8: case 9: case 10:
        // Composites keep their element tables in the bank's composite area.
        p_stRecord->ulType = ulType;
        return 1;
    default:
        p_stRecord->ulType = 0;
        p_stRecord->ucLoaded = 0;
        SND_fn_vDisplayError(E_uwSndInvalidResourceType, nullptr);
        return 0;
    }
}

void SND_fn_vUnLoadResource(tdstSndResource* p_stRecord)
{
    if (p_stRecord->ulType == 1) SND_fn_vUnLoadResSxd(p_stRecord);
    else if (p_stRecord->ulType == 2) SND_fn_vUnLoadResMidi(p_stRecord);
    p_stRecord->ulType = 0;
    p_stRecord->ucLoaded = 0;
}
