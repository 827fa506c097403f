// snd/src/sndplay.h — resources as the play core loads and unloads them.
#pragma once
#include "sndtypes.h"

// Writes the type into the record and hands the description to the loader
// of that type (the driver's for samples, MIDI and CD audio).
SndBool SND_fn_bLoadResource(const uint8_t* p_ucDescription, tdstSndResource* p_stRecord,
                             const uint8_t* p_ucDataBlock);
// The type's unload; the record's type becomes 0.
void SND_fn_vUnLoadResource(tdstSndResource* p_stRecord);
