// ui/hudscript.h — HUD layout scripts: the text form in Data\Scripts\*.rst
// (one section per region and screen layout) and the binary tables at the
// end of the track's HUD dressing. Both fill the element tables of
// hudtables.h, both views alike.
#pragma once
#include "hudtables.h"

#include <cstdint>
#include <cstddef>

constexpr int32_t k_lHudScriptLineSize = 512;

// "Data\Scripts\" and the name with its extension changed to "rsb"
// (binary) or "rst" (text), bounded by ulSize.
void fn_vScriptFileName(const char* szName, bool bBinary, char* szPath, size_t ulSize);
// Reads the section "[<REGION>_<LAYOUT>]" of the text form up to "[STOP]":
// 0 when the terminator was reached, -1 for a missing file, a missing
// section or an end of file before the terminator. Region 0 "europe";
// layout 0 "full" (one player), 1 "split".
int32_t fn_lReadHudScript(const char* szName, int32_t lRegion, int32_t lLayout);
// Collects the distinct "TYPO..." words (at most 8 characters) of the whole
// text file into the HUD font names, at most eight; their number.
int32_t fn_lCollectHudFonts(const char* szName);
// One element line ("<kind> <name> <fields>"): >= 0 when taken, < 0 refused.
int32_t fn_lReadHudElementLine(const char* szLine);

// Per kind: empty the table, parse the fields after a name, find by name
// (case ignored, -1 when absent).
void fn_vResetHudTexts();
void fn_vResetHudFrames();
void fn_vResetHudFocusBoxes();
void fn_vResetHudFades();
void fn_vResetHudWinclips();
void fn_vResetHudLangages();
// The five tables a script read starts from (the language labels stay).
void fn_vResetHudTables();
int32_t fn_lParseHudText(const char* szName, const char* szFields);
int32_t fn_lParseHudFrame(const char* szName, const char* szFields);
int32_t fn_lParseHudFocusBox(const char* szName, const char* szFields);
int32_t fn_lParseHudFade(const char* szName, const char* szFields);
int32_t fn_lParseHudWinclip(const char* szName, const char* szFields);
int32_t fn_lParseHudLangage(const char* szName, const char* szFields);
int32_t fn_lFindHudText(const char* szName);
int32_t fn_lFindHudFrame(const char* szName);
int32_t fn_lFindHudFocusBox(const char* szName);
int32_t fn_lFindHudFade(const char* szName);
int32_t fn_lFindHudWinclip(const char* szName);
int32_t fn_lFindHudLangage(const char* szName);

// The binary tables of the open data file, in file order, each a count and
// its records: the count of records taken, -1 when the file ends first or a
// count is negative. Records past a table's limit are read through.
int32_t fn_lReadHudFadesBinary();
int32_t fn_lReadHudFramesBinary();
int32_t fn_lReadHudFocaboxesBinary();
int32_t fn_lReadHudWinclipsBinary();
int32_t fn_lReadHudLangagesBinary();
int32_t fn_lReadHudTextsBinary();
