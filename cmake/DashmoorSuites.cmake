# Read by ctest when it loads the tests (a test folder's include file): the
# unit tests of one program run a suite to a process, not a test to a
# process. A sanitised test program takes longer to start than most unit
# tests take to run, and a suite shares its fixtures' set-up anyway.
#
# Set by the include file: DM_EXE, DM_FILTER (a gtest filter, may be empty),
# DM_WORKDIR, DM_LABELS, DM_TIMEOUT, DM_SERIAL, DM_COST, DM_LIST (the cache
# of the listing, remade whenever the program is newer).
if(NOT EXISTS "${DM_EXE}")
  get_filename_component(name "${DM_EXE}" NAME)
  add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
  set_tests_properties("${name}_NOT_BUILT" PROPERTIES LABELS "${DM_LABELS}")
  return()
endif()
if(NOT EXISTS "${DM_LIST}" OR "${DM_EXE}" IS_NEWER_THAN "${DM_LIST}")
  set(filter_arg "")
  if(DM_FILTER)
    set(filter_arg "--gtest_filter=${DM_FILTER}")
  endif()
  execute_process(COMMAND "${DM_EXE}" --gtest_list_tests ${filter_arg}
                  WORKING_DIRECTORY "${DM_WORKDIR}" TIMEOUT 60
                  RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${DM_EXE} could not list its tests (${rc}):\n${errors}")
  endif()
  # "Suite." lines, then "  Test" lines; "  # ..." parameter notes dropped.
  string(REPLACE ";" "\\;" listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  +#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      # Suites by their place in the list: two names may make one identifier.
      list(LENGTH suites id)
      list(APPEND suites "${suite}")
      set(tests_${id} "")
    elseif(line MATCHES "^  +([^ ].*)$" AND suite)
      list(APPEND tests_${id} "${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(text "")
  set(id 0)
  foreach(suite IN LISTS suites)
    # The suite's own tests by name, so a filter that picked some of them
    # runs just those.
    list(LENGTH tests_${id} count)
    list(JOIN tests_${id} ":" tests)
    # Each of its tests has the time a test alone has; the longest suites
    # start first where ctest has no timings of its own yet.
    math(EXPR timeout "${DM_TIMEOUT} * ${count}")
    math(EXPR cost "${DM_COST} + ${count}")
    string(APPEND text
      "add_test([==[${suite}.*]==] [==[${DM_EXE}]==] [==[--gtest_filter=${tests}]==])\n"
      "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${DM_WORKDIR}]==]"
      " TIMEOUT ${timeout} RUN_SERIAL ${DM_SERIAL} COST ${cost} FIXTURES_REQUIRED dm_source_tree RESOURCE_GROUPS cores:1"
      " LABELS [==[${DM_LABELS}]==]"
      " ENVIRONMENT [==[DASHMOOR_HOST=headless;DASHMOOR_MENU_TIME_LIMIT=30000;DASHMOOR_USER_DIR=.]==])\n")
    math(EXPR id "${id} + 1")
  endforeach()
  file(WRITE "${DM_LIST}" "${text}")
endif()
include("${DM_LIST}")
