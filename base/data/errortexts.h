// base/data/errortexts.h — the error dictionary's texts in English: what an
// error box says when the error dictionary cannot give its text (missing or
// damaged), and what the default data set writes into that dictionary.
#pragma once

struct tdstBuiltInErrorText {
    const char* szSection;
    const char* szKey;              // "" for the section's own text
    const char* szText;             // conversions match what the callers pass
};

inline constexpr tdstBuiltInErrorText k_a_stBuiltInErrorTexts[] = {
    {"TITLE", "", "Dashmoor"},
    {"TITLE", "FATAL", "Dashmoor Fatal error"},
    {"ERROR", "", "Error"},
    {"ERROR", "FATAL", "Dashmoor"},
    {"ERROR", "RUNNING", "Dashmoor is already running."},
    {"MEMORY", "", "Memory error"},
    {"MEMORY", "ALLOC", "Not enough memory for %s"},
    {"MEMORY", "ALLOCIN", "Not enough memory for %s in %s"},
    {"MEMORY", "STATIC", "Fixed limit exceeded: %s"},
    {"FILEIO", "", "File error"},
    {"FILEIO", "OPEN", "Cannot open %s"},
    {"FILEIO", "READ", "Wrong content or version: %s"},
    {"BINARY", "", "File error"},
    {"BINARY", "READBUF", "Cannot read %s"},
    {"BINARY", "WRITBUF", "Cannot write %s"},
    {"BINARY", "ALLOBUF", "No buffer for %s (%ld bytes)"},
    {"BINARY", "SEEK", "Cannot seek in %s"},
    {"BINARY", "WHEAD", "Cannot write the header of %s"},
    {"BINARY", "CHEKSUM", "Damaged file (checksum): %s"},
    {"CONC", "", "Race set-up error"},
    {"CONC", "QUAD", "No ground under a car"},
    {"CONC", "WHEEL", "A wheel is off the track"},
    {"CONC", "DEPART", "No starting place"},
    {"3D", "", "3D error"},
    {"3D", "NORM", "Normalising a zero vector"},
    {"3D", "TEXTURE", "Texture error"},
    {"EVENTS", "", "Event error"},
    {"EVENTS", "MISS_EV", "Missing event %s"},
    {"EVENTS", "UNK_DEV", "Unknown event %s"},
    {"MENU", "", "Menu error"},
    {"MENU", "MESSAGE", "%s"},
    {"CARBHV", "", "Car error"},
    {"CARBHV", "INIT", "Car behaviour set-up failed"},
    {"WARNING", "", "Warning"},
    {"WARNING", "KQNINST", "The online service is not installed"},
};
