# Every test has a time limit of its own, so that a test that hangs fails fast, under its own
# name, instead of holding up the run for CTest's default 1500 s. The limit comes from the test's
# kind, in seconds, and leaves room for the sanitizer build on a loaded two-core machine:
#   unit             the code alone: no program started, no simulator
#   end-to-end       the real program in a terminal, a window, on a pty or pipes; the packaging
#   simulator        the firmware and the boot loaders in simavr
#   virtual-machine  the kernel's drivers in QEMU
#   page             a file of the page's tests in headless Chromium, its cases one after another
set(PELIMORA_TEST_TIMEOUT_unit 10)
set(PELIMORA_TEST_TIMEOUT_end-to-end 120)
set(PELIMORA_TEST_TIMEOUT_simulator 180)
set(PELIMORA_TEST_TIMEOUT_virtual-machine 300)
set(PELIMORA_TEST_TIMEOUT_page 300)

# Tests are added through the two functions below only: pelimora_check_test_timeouts, run once
# the whole project is read, fails the configuration naming any test added otherwise.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pelimora_check_test_timeouts
               ${CMAKE_SOURCE_DIR})

function(_pelimora_timeout_of kind out)
  if(NOT DEFINED PELIMORA_TEST_TIMEOUT_${kind})
    message(FATAL_ERROR "no test kind \"${kind}\" (tests/timeouts.cmake has unit, end-to-end, "
                        "simulator, virtual-machine and page)")
  endif()
  set(${out} ${PELIMORA_TEST_TIMEOUT_${kind}} PARENT_SCOPE)
endfunction()

# pelimora_discover_tests(TARGET KIND [PROPERTIES NAME VALUE...] [other gtest_discover_tests
# options]): each GoogleTest case of TARGET as one test, with the kind's time limit.
function(pelimora_discover_tests target kind)
  _pelimora_timeout_of(${kind} timeout)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" PROPERTIES)
  if(EMSCRIPTEN)
    # Under node, the whole executable is one test.
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT ${timeout} ${arg_PROPERTIES})
    set_property(GLOBAL APPEND PROPERTY PELIMORA_TIMED_TESTS ${target})
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${arg_UNPARSED_ARGUMENTS}
                       PROPERTIES TIMEOUT ${timeout} ${arg_PROPERTIES})
  set_property(GLOBAL APPEND PROPERTY PELIMORA_TIMED_TEST_TARGETS ${target})
endfunction()

# pelimora_add_test(KIND NAME NAME COMMAND... [other add_test options]): one test, with the
# kind's time limit.
function(pelimora_add_test kind)
  _pelimora_timeout_of(${kind} timeout)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" NAME "")
  add_test(NAME ${arg_NAME} ${arg_UNPARSED_ARGUMENTS})
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${timeout})
  set_property(GLOBAL APPEND PROPERTY PELIMORA_TIMED_TESTS ${arg_NAME})
endfunction()

# Fails naming each test of DIRECTORY and the folders below it that did not get its time limit
# from the functions above (add_test, gtest_discover_tests or gtest_add_tests called directly).
function(pelimora_check_test_timeouts directory)
  get_property(timed_tests GLOBAL PROPERTY PELIMORA_TIMED_TESTS)
  get_property(timed_targets GLOBAL PROPERTY PELIMORA_TIMED_TEST_TARGETS)
  get_property(tests DIRECTORY ${directory} PROPERTY TESTS)
  foreach(test ${tests})
    if(NOT test IN_LIST timed_tests)
      message(FATAL_ERROR "test ${test} has no time limit: add it with pelimora_add_test "
                          "(tests/timeouts.cmake)")
    endif()
  endforeach()
  # GoogleTest's discovery leaves one include file per call: TARGET[N]_include.cmake.
  get_property(includes DIRECTORY ${directory} PROPERTY TEST_INCLUDE_FILES)
  foreach(include ${includes})
    if(include MATCHES "/([^/]+)\\[[0-9]+\\]_include\\.cmake$"
       AND NOT CMAKE_MATCH_1 IN_LIST timed_targets)
      message(FATAL_ERROR "the tests of ${CMAKE_MATCH_1} have no time limit: discover them with "
                          "pelimora_discover_tests (tests/timeouts.cmake)")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    pelimora_check_test_timeouts(${subdirectory})
  endforeach()
endfunction()
