// race/car/dynamics/surfaces.h — the ground kinds the contacts stand on: the
// track's table, handed over by its loader; a face's kind is bits 23-26 of
// its flags and kinds past the table use the first record.
#pragma once
#include <cstdint>

struct tdstGroundKind;

void fn_vSetSurfaceTable(const tdstGroundKind* a_stKinds, int32_t lCount);
// Null while no table is set.
const tdstGroundKind* fn_p_stSurfaceOfFace(uint32_t ulFaceFlags);
