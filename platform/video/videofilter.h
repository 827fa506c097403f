// platform/video/videofilter.h — the keys the video renderer filter
// registers under HKEY_CLASSES_ROOT, shared with the game's check.
#pragma once

// The graph's codec and filter category, and our filter's class.
constexpr const char* k_szVideoFilterCategory = "CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}";
constexpr const char* k_szVideoFilterClass = "{5D1E7A30-2C4B-11D3-9A61-0040052A6B3E}";
// The version its file must carry.
constexpr const char* k_szVideoFilterVersion = "1.10";
