# Build helpers shared by every folder.

# Run as a script (the source tree guard's tests), under the project's policies.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
endif()

# Adds every folder holding a CMakeLists.txt. Each such folder is one target
# and owns only its own files: a parent never adds or globs into a child
# folder that has a CMakeLists.txt of its own.
function(dm_add_source_folders)
  file(GLOB_RECURSE lists RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/*/CMakeLists.txt)
  set(dirs "")
  foreach(f IN LISTS lists)
    get_filename_component(d ${f} DIRECTORY)
    if(d MATCHES "^(build|\\.git|cmake)(/|$)")
      continue()
    endif()
    if(NOT BUILD_TESTING AND d MATCHES "^tests(/|$)")
      continue()
    endif()
    list(APPEND dirs ${d})
  endforeach()
  list(SORT dirs)
  # The software rasteriser is the build's longest compile by minutes and
  # needs nothing built before it: added first, ninja starts it first, not
  # behind a few hundred others, so it ends no later than the rest.
  if("platform/softraster" IN_LIST dirs)
    list(REMOVE_ITEM dirs platform/softraster)
    list(PREPEND dirs platform/softraster)
  endif()
  foreach(d IN LISTS dirs)
    add_subdirectory(${d})
  endforeach()
endfunction()

# A library the game unloads and loads again must really leave: GCC marks
# some template statics "unique", which keeps a library loaded for good, so
# dm_unloadable(target PRIVATE|PUBLIC) turns that off. Other compilers have
# no such mark and need nothing.
function(dm_unloadable target scope)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} ${scope} -fno-gnu-unique)
  endif()
endfunction()

# Places a program or library in the install tree under the name the game
# loads it by, e.g. dm_stage(menu_dll "kvx/dll/menu.dll") or dm_stage(release "release").
function(dm_stage target relpath)
  get_filename_component(dir ${relpath} DIRECTORY)
  get_filename_component(name ${relpath} NAME)
  get_target_property(type ${target} TYPE)
  set(out ${DM_GAME_DIR})
  if(dir)
    set(out ${DM_GAME_DIR}/${dir})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${out}
    LIBRARY_OUTPUT_DIRECTORY ${out})
  # Everything staged finds the staged libraries (libdmwin32.so, glide3x.dll
  # at the top of the tree) through $ORIGIN only, never the build path, so a
  # copied tree runs from where it lies.
  file(RELATIVE_PATH up ${out} ${DM_GAME_DIR})
  if(up)
    set(rpath "$ORIGIN/${up}")
  else()
    set(rpath "$ORIGIN")
  endif()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${rpath}")
  # Installed at the same place in the installed tree, $ORIGIN unchanged.
  set(dest ${DM_INSTALL_GAME_DIR})
  if(dir)
    set(dest ${DM_INSTALL_GAME_DIR}/${dir})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${dest} LIBRARY DESTINATION ${dest})
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set_property(GLOBAL APPEND PROPERTY DM_STAGED_LIBRARIES ${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY DM_STAGED_TARGETS ${target})
endfunction()

# One test program for a folder of tests: dm_add_test(NAME core_tests
#   SOURCES a_test.cpp ... LIBS core_byteio ... [SERIAL] [UNITY] [STAGED [targets...]]
#   [LABELS unit] [SUITES "<labels>=<gtest filter>" ...])
# STAGED alone: the tests run the staged install tree (programs, libraries
# and the default data set), so the program waits for all of it; STAGED
# with targets: it reads only those staged parts (e.g. dm_dataset menu_dll).
# Without STAGED the program waits only for what it links.
# Labels pick quick subsets (ctest -L unit): `unit` (no staged programs run,
# no network, no real-time wait), `game` (runs the staged tree or races on
# it), `net` (processes over loopback or a namespace), `e2e` (whole-game
# scenarios). A program's tests take LABELS, else the folder's
# DM_TEST_LABELS, else `game` with the whole staged tree and `unit`
# without. SUITES gives the tests a gtest filter picks other labels, e.g.
# SUITES "net,game=ReleaseNetworkPages.*:NetPeers.*".
function(dm_add_test)
  cmake_parse_arguments(T "SERIAL;UNITY" "NAME;TIMEOUT;COST" "SOURCES;LIBS;STAGED;LABELS;SUITES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/dies_with_runner.cpp
                            ${PROJECT_SOURCE_DIR}/tests/support/private_home.cpp)
  target_link_libraries(${T_NAME} PRIVATE tests_support GTest::gtest GTest::gtest_main ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES ENABLE_EXPORTS ON)
  # Every test runs in a process of its own, and in the sanitizer build a
  # position-independent test program spends a quarter of its start fixing
  # up its own addresses; linked at a fixed address it has none to fix.
  target_link_options(${T_NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-no-pie>)
  # Test code itself compiles fastest unoptimised (the product is at -O1).
  target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:Debug>:-O0> $<$<CONFIG:Debug>:-g>)
  if(T_UNITY)
    dm_test_compile_units(${T_NAME})
  endif()
  set(whole_tree FALSE)
  if("STAGED" IN_LIST T_KEYWORDS_MISSING_VALUES)
    set(whole_tree TRUE)
    # Staged targets of folders added later are known only at the end.
    set_property(GLOBAL APPEND PROPERTY DM_STAGED_TEST_TARGETS ${T_NAME})
  elseif(T_STAGED)
    add_dependencies(${T_NAME} ${T_STAGED})
  endif()
  if(NOT T_LABELS)
    set(T_LABELS ${DM_TEST_LABELS})
  endif()
  if(NOT T_LABELS AND whole_tree)
    set(T_LABELS game)
  elseif(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Tests stay headless on a desktop too; a test that wants the SDL host
  # asks for it itself.
  # SERIAL: tests that time a whole program against a display run alone, so
  # a loaded machine cannot starve them.
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  # COST: tests known to run long start first where ctest has no timings
  # of its own yet (a fresh clone), so they do not end the run alone.
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  dm_add_source_tree_guard()
  # One discovery per label group: each group's filter, then the rest.
  set(rest "")
  foreach(group IN LISTS T_SUITES)
    if(NOT group MATCHES "^([a-z,]+)=(.+)$")
      message(FATAL_ERROR "dm_add_test(${T_NAME}): SUITES entry \"${group}\" is not <labels>=<gtest filter>")
    endif()
    string(REPLACE "," ";" labels "${CMAKE_MATCH_1}")
    set(filter "${CMAKE_MATCH_2}")
    dm_discover_tests(${T_NAME} "${filter}" "${labels}" ${T_TIMEOUT} ${serial} ${T_COST})
    if(rest)
      string(APPEND rest ":")
    endif()
    string(APPEND rest "${filter}")
  endforeach()
  if(rest)
    set(rest "-${rest}")
  endif()
  dm_discover_tests(${T_NAME} "${rest}" "${T_LABELS}" ${T_TIMEOUT} ${serial} ${T_COST})
  set_property(GLOBAL APPEND PROPERTY DM_TEST_TARGETS ${T_NAME})
endfunction()

# UNITY: the program's test files compile several to a unit, so the test
# framework's headers and templates (most of a test file's compile, the more
# so with the sanitizers) are parsed and generated once a unit, not once a
# file. Only for files whose own names (anonymous namespaces, statics) do
# not meet; DM_TEST_UNITY=OFF compiles every file alone.
option(DM_TEST_UNITY "Compile the test files of the UNITY test programs several to a unit" ON)
function(dm_test_compile_units target)
  if(DM_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A unit includes the test files, so GCC takes their fixtures in anonymous
    # namespaces for a header's and warns of every test class built on them.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

option(DM_TEST_UNIT_SUITES "Run the unit tests a suite to a process, not a test to a process" ON)
set(DM_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/DashmoorSuites.cmake)

# The tests of a program a gtest filter picks (all of them: ""), with labels.
# The labels are set once the tests are listed at the run (a list does not
# pass whole through the discovery's properties).
function(dm_discover_tests target filter labels timeout serial cost)
  set(filter_args "")
  if(filter)
    set(filter_args TEST_FILTER "${filter}")
  endif()
  get_property(groups TARGET ${target} PROPERTY DM_TEST_GROUPS)
  if(NOT groups)
    set(groups 0)
  endif()
  math(EXPR groups "${groups} + 1")
  set_property(TARGET ${target} PROPERTY DM_TEST_GROUPS ${groups})
  set(list_var ${target}_${groups}_TESTS)
  if(DM_TEST_UNIT_SUITES AND labels STREQUAL "unit")
    # Unit tests: a suite to a process (DashmoorSuites.cmake).
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_suites.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
      "set(DM_EXE [==[$<TARGET_FILE:${target}>]==])
set(DM_FILTER [==[${filter}]==])
set(DM_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(DM_LABELS ${labels})
set(DM_TIMEOUT ${timeout})
set(DM_SERIAL ${serial})
set(DM_COST ${cost})
set(DM_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${list_var}_suites_list.cmake]==])
include([==[${DM_SUITES_SCRIPT}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    return()
  endif()
  # The discovery hands its properties on as one flat list: a value that is
  # a list itself splits there and pairs every later name with the wrong
  # value (RUN_SERIAL, COST and the source tree fixture were lost so). These
  # tests have run with the headless host alone; a menu time limit is for
  # each run to set, as the lobby and network games sit in the menus longer.
  # The player's folder is the folder each test works in: the tests see the
  # files the game writes where they put its tree (a test of the player's
  # folder names one of its own).
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter_args} TEST_LIST ${list_var}
                       PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "DASHMOOR_HOST=headless"
                                  ENVIRONMENT_MODIFICATION "DASHMOOR_USER_DIR=set:." RUN_SERIAL ${serial}
                                  COST ${cost} FIXTURES_REQUIRED dm_source_tree RESOURCE_GROUPS cores:1
                                 # A test that calls GTEST_SKIP counts as skipped in ctest's summary.
                                 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_labels.cmake)
  file(WRITE ${script} "if(${list_var})\n  set_tests_properties(\${${list_var}} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The tests of a program that run for minutes, each with the seconds it
# takes alone: dm_test_costs(e2e_tests "Suite.Test=200" ...), after its
# dm_add_test. Where ctest has no timings of its own yet (a fresh clone) it
# starts the costliest first; a long test started late ends the run alone.
# A name no longer listed is passed over.
function(dm_test_costs target)
  # The names the program's discoveries listed (ctest knows no if(TEST)).
  get_property(groups TARGET ${target} PROPERTY DM_TEST_GROUPS)
  set(listed "")
  foreach(group RANGE 1 ${groups})
    string(APPEND listed " \${${target}_${group}_TESTS}")
  endforeach()
  set(text "cmake_policy(PUSH)\ncmake_policy(SET CMP0057 NEW)\nset(dm_listed${listed})\n")
  foreach(entry IN LISTS ARGN)
    if(NOT entry MATCHES "^([^=]+)=([0-9]+)$")
      message(FATAL_ERROR "dm_test_costs(${target}): \"${entry}\" is not <test>=<seconds>")
    endif()
    string(APPEND text "if([==[${CMAKE_MATCH_1}]==] IN_LIST dm_listed)\n"
                       "  set_tests_properties([==[${CMAKE_MATCH_1}]==] PROPERTIES COST ${CMAKE_MATCH_2})\nendif()\n")
  endforeach()
  string(APPEND text "cmake_policy(POP)\n")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_costs.cmake)
  file(WRITE ${script} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Every test writes below its own temporary folder, never into the source
# tree: one test notes the tree's untracked and ignored files before the
# run, another after it fails naming what is new. The build folders and
# what lies inside ignored folders that were already there (caches) do
# not count. Added once, with the first test program.
function(dm_add_source_tree_guard)
  get_property(added GLOBAL PROPERTY DM_SOURCE_TREE_GUARD)
  if(added)
    return()
  endif()
  set_property(GLOBAL PROPERTY DM_SOURCE_TREE_GUARD TRUE)
  set(skip build)
  file(RELATIVE_PATH bin ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(bin AND NOT bin MATCHES "^\\.\\.(/|$)")
    list(APPEND skip ${bin})
  endif()
  # Commas, not a list: a test's command line would split the list.
  list(JOIN skip "," skip)
  set(step ${CMAKE_COMMAND} -DDM_TREE=${PROJECT_SOURCE_DIR} -DDM_TREE_SKIP=${skip}
           -DDM_TREE_LIST=${PROJECT_BINARY_DIR}/source_tree_before.txt)
  add_test(NAME source_tree_before COMMAND ${step} -DDM_TREE_STEP=before -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  add_test(NAME source_tree_after COMMAND ${step} -DDM_TREE_STEP=after -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set_tests_properties(source_tree_before PROPERTIES FIXTURES_SETUP dm_source_tree
                       SKIP_REGULAR_EXPRESSION "source tree not checked" RESOURCE_GROUPS cores:1 LABELS unit)
  set_tests_properties(source_tree_after PROPERTIES FIXTURES_CLEANUP dm_source_tree
                       SKIP_REGULAR_EXPRESSION "source tree not checked" RESOURCE_GROUPS cores:1 LABELS unit)
endfunction()

# Every target of a folder and of the folders below it.
function(dm_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    dm_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The source tree's untracked files, one by one, and its ignored files and
# folders, a folder wholly ignored as one entry; "unchecked" where git
# cannot tell (no git, not a checkout).
function(dm_source_tree_entries out)
  find_program(git git)
  if(NOT git)
    set(${out} unchecked PARENT_SCOPE)
    return()
  endif()
  set(specs .)
  string(REPLACE "," ";" skip "${DM_TREE_SKIP}")
  foreach(s IN LISTS skip)
    list(APPEND specs ":(exclude)${s}")
  endforeach()
  execute_process(COMMAND ${git} -C ${DM_TREE} status --porcelain --untracked-files=all -- ${specs}
                  RESULT_VARIABLE rc1 OUTPUT_VARIABLE untracked ERROR_QUIET)
  execute_process(COMMAND ${git} -C ${DM_TREE} status --porcelain --ignored -- ${specs}
                  RESULT_VARIABLE rc2 OUTPUT_VARIABLE ignored ERROR_QUIET)
  if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
    set(${out} unchecked PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\n" ";" untracked "${untracked}")
  string(REPLACE "\n" ";" ignored "${ignored}")
  list(FILTER untracked INCLUDE REGEX "^\\?\\? ")
  list(FILTER ignored INCLUDE REGEX "^!! ")
  set(${out} ${untracked} ${ignored} PARENT_SCOPE)
endfunction()

# Run as a script by the guard's two tests (dm_add_source_tree_guard).
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED DM_TREE_STEP)
  dm_source_tree_entries(now)
  if(DM_TREE_STEP STREQUAL "before")
    list(JOIN now "\n" text)
    file(WRITE ${DM_TREE_LIST} "${text}\n")
    if(now STREQUAL "unchecked")
      message("source tree not checked: git cannot list ${DM_TREE}")
    endif()
    return()
  endif()
  if(now STREQUAL "unchecked" OR NOT EXISTS ${DM_TREE_LIST})
    message("source tree not checked: nothing to compare for ${DM_TREE}")
    return()
  endif()
  file(STRINGS ${DM_TREE_LIST} before)
  if(before STREQUAL "unchecked")
    message("source tree not checked: git could not list ${DM_TREE} before the run")
    return()
  endif()
  if(before)
    list(REMOVE_ITEM now ${before})
  endif()
  if(now)
    list(TRANSFORM now REPLACE "^.. " "  ")
    list(JOIN now "\n" text)
    message(FATAL_ERROR "The run left files in the source tree ${DM_TREE}:\n${text}")
  endif()
endif()
