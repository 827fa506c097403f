# Every test carries at least one of the labels the README lists (the
# paragraph "Every test carries labels: ..."), so `ctest -L` picks it: one
# test lists those that carry none and fails naming them.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  file(READ ${DM_README} readme)
  string(FIND "${readme}" "Every test carries labels:" at)
  if(at LESS 0)
    message(FATAL_ERROR "${DM_README} no longer says which labels every test carries")
  endif()
  string(SUBSTRING "${readme}" ${at} -1 readme)
  string(FIND "${readme}" "\n\n" end)
  string(SUBSTRING "${readme}" 0 ${end} paragraph)
  string(REGEX MATCHALL "`[a-z0-9]+`" labels "${paragraph}")
  list(TRANSFORM labels REPLACE "`" "")
  list(REMOVE_DUPLICATES labels)
  if(NOT labels)
    message(FATAL_ERROR "no labels in the README's paragraph:\n${paragraph}")
  endif()
  list(JOIN labels "|" any)
  # -LE leaves out every test with one of them: what is left has none.
  execute_process(COMMAND ${DM_CTEST} -N -LE "^(${any})$" WORKING_DIRECTORY ${DM_BUILD}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests (${rc}):\n${errors}")
  endif()
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" unlabelled "${listed}")
  if(unlabelled)
    list(JOIN unlabelled "\n  " text)
    message(FATAL_ERROR "These tests carry none of the README's labels (${labels}):\n  ${text}")
  endif()
  message(STATUS "every test carries one of: ${labels}")
  return()
endif()

function(dm_add_test_labels_check)
  add_test(NAME test_labels COMMAND ${CMAKE_COMMAND} -DDM_README=${PROJECT_SOURCE_DIR}/README.md
           -DDM_BUILD=${PROJECT_BINARY_DIR} -DDM_CTEST=${CMAKE_CTEST_COMMAND} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set_tests_properties(test_labels PROPERTIES LABELS unit RESOURCE_GROUPS cores:1 TIMEOUT 120)
endfunction()
