// race/setup/hudfeed.h — what the HUD shows, taken from the race: the
// track's part at race start (mini-map route, track file, unit and mode),
// the watched car and the racers' progress once a frame before the HUD draws.
#pragma once

void fn_vFeedHudTrackState();
void fn_vFeedHudRaceState();
