// race/loaders/objectfile.h — one object record of a data file into a
// tdstObject3D: vertices, faces with their colours or textures, marker
// faces turned into marker points.
#pragma once
#include <cstdint>

struct tdstObject3D;

constexpr long k_lFaceRecordSize = 100;

// Reads one object record from the open data file into the zeroed object
// and prepares it; szSetName is the texture set its faces use. False (with
// a trace) when the record is cut short, counts more vertices than the
// renderer holds, has faces that disagree with its counts, a vertex index
// outside its vertices or a face text without its end, or memory runs out:
// the object is then unusable and its data set refused.
bool fn_vReadObject3D(tdstObject3D* p_stObject, const char* szSetName);

// A marker face named "smokfire" (tag 1) or "smoke" (tag 0), in any case,
// becomes a marker point from its first three vertices; other markers are
// ignored. False when a used vertex index lies outside the object.
bool fn_vAddObjectMarker(tdstObject3D* p_stObject, const uint8_t* p_ucFaceRecord);
