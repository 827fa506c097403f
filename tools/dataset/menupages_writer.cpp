// tools/dataset/menupages_writer.cpp — the English labels of the menu pages.
#include "menupages_writer.h"
#include "dictionary_writer.h"

// Returns one dictionary section holding the English text of the menu pages, built anew on each
// call from a fixed table. Each entry pairs a key with the text shown for it, so a page can be
// reworded here without touching its key. The table covers plain labels, the names of numbered
// race values, the control and force-feedback pages, and the network page.
tdstDicFixtureSection fn_stMenuPagesDictionarySection()
{
    // The braces fill the section by position: first its two names, then the list of pairs, so the
    // order must follow the struct's fields. Some texts occur under two keys on purpose of their
    // place: "Track" stands under TRACK and NEXT_TRACK, "Nitro" under NITRO and CTRL_NITRO, and
    // changing one leaves the other as it was. The numbered keys end in the value they name, so
    // weather 4 is WTHR_4, "Rain", and difficulty 2 is DIFF_2, "Hard"; reordering the lines is
    // harmless, but renumbering a key gives its text to another value.
    return {"MENU", "Menu",
            {{"PLAY", "Play"},       {"QUIT", "Quit"},           {"MAIN", "Dashmoor"},
             {"NAME", "Name"},       {"SINGLE_RACE", "Single race"}, {"TIME_ATTACK", "Time attack"},
             {"CHAMPIONSHIP", "Championship"}, {"OPTIONS", "Options"}, {"RACE", "Race"},
             {"TRACK", "Track"},     {"CAR", "Car"},             {"OPPONENTS", "Opponents"},
             {"DIFFICULTY", "Difficulty"}, {"REVERSED", "Reversed"}, {"MIRRORED", "Mirrored"},
             {"WEATHER", "Weather"}, {"DAMAGE", "Damage"},       {"START", "Start"},
             {"OK", "OK"},           {"SKIN", "Skin"},           {"MUSIC", "Music"},
             {"ENGINES", "Engines"}, {"EFFECTS", "Effects"},     {"SPEAKERS", "Speaker test"},
             {"BACK", "Back"},       {"GO", "Go"},               {"QUIT_GAME", "Quit game"},
             {"NETWORK", "Network"}, {"NET_LAN", "LAN"},         {"NET_HOST", "Host"},
             {"NET_CREATE", "Create session"}, {"NET_FIND", "Find by address"}, {"NET_JOIN", "Join"},
             {"NET_READY", "Ready"}, {"NET_ONLINE", "Online service"},
             {"NEW_CHAMPIONSHIP", "New championship"}, {"NEXT_RACE", "Next race"}, {"NEXT_TRACK", "Track"},
             {"SHOP", "Shop"},       {"MONEY", "Money"},         {"TYRES", "Tyres"},
             {"PREPARATION", "Preparation"}, {"NITRO_BOTTLE", "Nitro bottle"}, {"PARTS", "Parts"},
             {"ASSISTANCE", "Assistance"}, {"NITRO", "Nitro"},   {"REPAIRS", "Repairs"},
             {"PRESET", "Preset"},   {"VOICES", "Voices"},       {"SOUND_3D", "3D sound"},
             {"PLAYER_SOUND", "Player sound"}, {"PLAY_SOUND", "Play sound"}, {"GHOST", "Ghost"},
             {"BEST_LAP", "Best lap"}, {"BEST_RACE", "Best race"}, {"PRICE", "Price"},
             {"PERFORMANCE", "Performance"}, {"MY_CARS", "My cars"},
             // The values the race page shows by name.
             {"WTHR_0", "Daylight"}, {"WTHR_1", "Cloudy"}, {"WTHR_2", "Night"}, {"WTHR_3", "Dusk"},
             {"WTHR_4", "Rain"}, {"WTHR_5", "Passing fog"}, {"WTHR_6", "Wet"},
             {"DIFF_0", "Easy"}, {"DIFF_1", "Medium"}, {"DIFF_2", "Hard"},
             {"KIND_0", "Single race"}, {"KIND_1", "Championship"},
             // The control set-up and force-feedback pages.
             {"CONTROLS", "Controls"}, {"CTRL_ACCELERATE", "Accelerate"}, {"CTRL_BRAKE", "Brake"},
             {"CTRL_LEFT", "Left"}, {"CTRL_RIGHT", "Right"}, {"CTRL_NITRO", "Nitro"}, {"CTRL_HANDBRAKE", "Handbrake"},
             {"CTRLGUP", "Gear up"}, {"CTRLGDN", "Gear down"}, {"CTRL_HORN", "Horn"},
             {"CTRL_DEFAULTS", "Defaults"}, {"CTRL_PRESS", "Press or move..."}, {"CTRL_SWAPPED", "Swapped with"},
             {"CTRLREF", "Escape pauses the race: refused"}, {"CTRLRST", "Defaults restored"},
             {"FORCE_FEEDBACK", "Force feedback"}, {"FF_STRENGTH", "Strength"}, {"FF_STEERING", "Steering"},
             {"FF_IMPACTS", "Impacts"}, {"FF_SURFACE", "Surface"}, {"FF_CENTRING", "Centring"},
             // The network page's address, race settings and chat.
             {"NET_ADDRESS", "Address"}, {"NET_RACE", "Race settings"}, {"NET_CHAT", "Chat"}, {"NET_SAY", "Say"},
             {"RACE_KIND", "Race kind"}}};
}
