// platform/menu/menu.h — our menu engine library, kvx\dll\menu.dll.
//
// It gives the game what the game relies on from its menu engine: the memory
// manager (modules, channels, blocks, allocation modes), the error manager,
// the timer library, the settings block, the two request queues and a menu
// session (engine start, start page, page stack, per-frame calls, the
// 640x480 16-bit page, the leave status). Its pages (main, race settings,
// track, car, options, control set-up, force feedback, network, start,
// quit) are drawn with its own bitmap font and
// worked with the keyboard, a pad or the mouse; a menu script can drive
// them too. When a time limit is asked for, it posts a quit request and sets
// the leave status once it runs out, so a scripted headless run ends.
//
// The script is the file named by the environment variable
// DASHMOOR_MENU_SCRIPT. It is read at the first menu session; every later
// session (after a race) goes on where the previous one left. The time limit
// in milliseconds is DASHMOOR_MENU_TIME_LIMIT (unset: none, the menus wait
// for the player); it counts on the game's clock from each session's start
// and applies with a script too.
//
// Script format: one command a line; blank lines and lines starting with #
// are skipped. A menu frame is one call of Menu_fn_vProcessGameToMenuRequests;
// commands run in order within a frame until one waits.
//
//   wait N                 let N menu frames pass
//   await CODE             wait until the game posts a request with CODE; the
//                          game's requests are looked at in the order they
//                          came, each by one await, so awaits in a row
//                          follow the game's posts in order
//   set FIELD VALUE        write a field of tdstMenuSettings, by its name
//                          (lChosenCar, lChosenTrack, ucGameKind, lNbOpponents,
//                          szPlayerName, ...); a text takes the rest of the line
//   post CODE [FIRST] [kind:position=value ...]
//                          post a menu-to-game request; FIRST is the integer
//                          at 4; kinds int, short, byte, real, text (a text
//                          takes the rest of the line) at a byte position of
//                          the 264-byte request
//   page N                 show page N
//   edit ID TEXT           give the focus to edit box ID holding TEXT
//   endedit                the edit box loses the focus
//   leave                  set the leave status; the session ends here
//   key NAME               press up, down, left, right, enter or escape on
//                          the page shown (or in the edit box that has the
//                          focus: enter keeps its text, escape drops it)
//   text TEXT              type TEXT into the edit box that has the focus
//   click X Y              click the mouse at (X, Y) of the page
//   press CODE             press the keyboard key of scan code CODE (0x39
//                          or 57: Space), as the game hands the menus its
//                          keys; the control set-up page binds it
//
// For instance, a single race on track 1 with car 0:
//
//   set ucGameKind 4
//   set lChosenCar 0
//   set lChosenTrack 1
//   wait 2
//   post 100001
//   leave
//   # back from the race: quit
//   post 100002
//   leave
//
// A script that cannot be read is reported on standard error, naming the
// line, and the session runs as without a script.
#pragma once

constexpr const char* k_szMenuScriptVariable = "DASHMOOR_MENU_SCRIPT";
constexpr const char* k_szMenuTimeLimitVariable = "DASHMOOR_MENU_TIME_LIMIT";
