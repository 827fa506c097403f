// tests/support/made_track.h — a default track, its generated geometry and
// race data, made once a process for the tests that compare with them
// (programs that link tools_dataset).
#pragma once
#include "race_writer.h"
#include "track_generator.h"

#include <optional>
#include <utility>

// The generator gives the same at every call; under the sanitizers
// making them was most of these tests' time.
struct tdstMadeTrack {
    tdstTrackDescription stTrack;
    tdstGeneratedTrack stGenerated;
    tdstRaceData stRace;
};
inline const tdstMadeTrack& fn_stMadeTrack(bool bHills)
{
    static std::optional<tdstMadeTrack> s_a_st[2];
    std::optional<tdstMadeTrack>& st = s_a_st[bHills ? 1 : 0];
    if (!st) {
        tdstMadeTrack stMade{bHills ? fn_stHillsTrack() : fn_stOvalTrack(), {}, {}};
        stMade.stGenerated = fn_stGenerateTrack(stMade.stTrack);
        stMade.stRace = fn_stGenerateRaceData(stMade.stTrack, stMade.stGenerated);
        st = std::move(stMade);
    }
    return *st;
}
