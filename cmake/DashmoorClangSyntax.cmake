# The product compiled by clang too, where a build with another compiler has
# one installed: a break only clang sees (a language rule GCC lets pass, a
# warning only clang gives) shows in the test command, not at the next clang
# build. Each product object's own compile command from this build, given to
# clang with -fsyntax-only (no code made, no optimiser: a fraction of a
# compile), run by ninja from a folder of stamps in the build tree, so a
# later run checks again only what changed since.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  # Set by the test: DM_BUILD, DM_NINJA, DM_CXX, DM_CC (this build's
  # compilers), DM_CLANGXX, DM_CLANG, DM_JOBS; DM_SKIP a reason to skip.
  if(DM_SKIP)
    message("SKIPPED: ${DM_SKIP}")
    return()
  endif()
  execute_process(COMMAND ${DM_NINJA} -C ${DM_BUILD} -t commands
                  RESULT_VARIABLE rc OUTPUT_VARIABLE commands ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ninja could not list the build's commands (${rc}):\n${errors}")
  endif()
  string(REPLACE ";" "\\;" commands "${commands}")
  string(REPLACE "\n" ";" commands "${commands}")
  set(stamps ${DM_BUILD}/clang_syntax)
  string(CONCAT ninja "# Made by the clang_syntax test at each run.\n"
         "rule check\n  command = cd ${DM_BUILD} && $cmd -fsyntax-only -MD -MF $out.d -MT $out && touch $out\n"
         "  depfile = $out.d\n  deps = gcc\n  description = clang $in\n")
  set(count 0)
  foreach(line IN LISTS commands)
    # "[launcher] compiler flags -MD -MT obj -MF obj.d -o obj -c source"
    if(NOT line MATCHES " -o ([^ ]+\\.o) -c ([^ ]+)$")
      continue()
    endif()
    set(object ${CMAKE_MATCH_1})
    set(source ${CMAKE_MATCH_2})
    # The product: every folder but the tests, benchmarks and fuzz targets.
    if(NOT object MATCHES "^(.*)/CMakeFiles/" OR CMAKE_MATCH_1 MATCHES "^(tests|bench|fuzz)(/|$)")
      continue()
    endif()
    string(FIND "${line}" "${DM_CXX} " at)
    set(clang ${DM_CLANGXX})
    if(at LESS 0)
      string(FIND "${line}" "${DM_CC} " at)
      set(clang ${DM_CLANG})
      string(LENGTH "${DM_CC}" length)
    else()
      string(LENGTH "${DM_CXX}" length)
    endif()
    if(at LESS 0)
      continue()
    endif()
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${line}" ${at} -1 flags)
    string(REGEX REPLACE " -MD -MT [^ ]+ -MF [^ ]+" "" flags "${flags}")
    string(REGEX REPLACE " -o [^ ]+ -c [^ ]+$" "" flags "${flags}")
    # GCC's own options clang does not know (dm_unloadable).
    string(REPLACE " -fno-gnu-unique" "" flags "${flags}")
    string(REPLACE "$" "$$" flags "${flags}")
    string(REPLACE ":" "$:" stamp "${stamps}/${object}.ok")
    string(REPLACE ":" "$:" input "${source}")
    string(APPEND ninja "build ${stamp}: check ${input}\n"
                        "  cmd = ${clang} ${flags} -Wno-unknown-warning-option ${source}\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count LESS 10)
    message(FATAL_ERROR "only ${count} product files found among the build's commands")
  endif()
  file(WRITE ${stamps}/build.ninja "${ninja}")
  execute_process(COMMAND ${DM_NINJA} -C ${stamps} -k 0 -j ${DM_JOBS}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT rc EQUAL 0)
    # ninja's progress lines say nothing: the failures and what clang said.
    string(REGEX REPLACE "\\[[0-9]+/[0-9]+\\] clang [^\n]*\n" "" output "${output}")
    message(FATAL_ERROR "clang (${DM_CLANGXX}) does not compile the product:\n${output}")
  endif()
  message(STATUS "clang compiles all ${count} product files")
  return()
endif()

function(dm_add_clang_syntax_check)
  set(skip "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(skip "this build's compiler is clang: the build itself is the check")
  elseif(NOT CMAKE_GENERATOR MATCHES "Ninja")
    set(skip "the check reads the build's commands from Ninja; this build uses ${CMAKE_GENERATOR}")
  else()
    find_program(DM_CLANGXX NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
    find_program(DM_CLANG NAMES clang clang-19 clang-18 clang-17 clang-16 clang-15 clang-14)
    if(NOT DM_CLANGXX OR NOT DM_CLANG)
      set(skip "no clang installed: install clang (14 or newer) to see the product compile with it too")
    endif()
  endif()
  add_test(NAME clang_syntax
           COMMAND ${CMAKE_COMMAND} -DDM_BUILD=${PROJECT_BINARY_DIR} -DDM_NINJA=${CMAKE_MAKE_PROGRAM}
                   -DDM_CXX=${CMAKE_CXX_COMPILER} -DDM_CC=${CMAKE_C_COMPILER} -DDM_CLANGXX=${DM_CLANGXX}
                   -DDM_CLANG=${DM_CLANG} -DDM_JOBS=4 "-DDM_SKIP=${skip}" -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  # A first run compiles the whole product's headers (a few CPU minutes);
  # later runs only what changed.
  set_tests_properties(clang_syntax PROPERTIES LABELS unit RESOURCE_GROUPS cores:4 PROCESSORS 4 TIMEOUT 1200
                       SKIP_REGULAR_EXPRESSION "SKIPPED: ")
endfunction()
