# Run by the `play` target: starts the game from its install tree. A game
# that finds no display has said so in its one line (exit 1); the step then
# says how to run it and ends there, rather than as a failed build. Any other
# failure stays one.
#   cmake -DDM_GAME=<program> -DDM_GAME_DIR=<tree> -P DashmoorPlay.cmake
execute_process(COMMAND ${DM_GAME} WORKING_DIRECTORY ${DM_GAME_DIR} RESULT_VARIABLE dm_result)
if(dm_result EQUAL 1)
  message(NOTICE "The game could not find a display to show itself on. Run `cmake --workflow --preset play` "
                 "on a desktop (DISPLAY or WAYLAND_DISPLAY set), or run it headless from its tree:\n"
                 "    cd ${DM_GAME_DIR} && DASHMOOR_HOST=headless ./release")
elseif(NOT dm_result EQUAL 0)
  message(FATAL_ERROR "The game ended with ${dm_result}.")
endif()
