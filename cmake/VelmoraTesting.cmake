# velmora_add_test(<name> SOURCES <files...> [LIBS <targets...>] [XVFB] [TIMEOUT <s>] [PARTS <n>])
#
# Every test executable links the real project libraries it names and the
# compiled resources. Tests run with the offscreen platform unless XVFB is given, in
# which case they run under xvfb-run for real rendering.
# Paths to the project's test servers are handed in as compile definitions:
#   VELMORA_FAKE_DEVICE, VELMORA_FAKE_DISCOVERY, VELMORA_RTSP_SERVER
#
# With PARTS n (n > 1) the program runs as n CTest entries, <name>_1of<n>
# ... <name>_<n>of<n>, each told its part by VELMORA_TEST_PART=<k>/<n>; its
# source ends with VELMORA_TEST_MAIN (tests/common/testparts.h), which gives
# each part its share of the cases.
# Properties of such a test go to every entry: velmora_test_entries lists
# them.
#
# TIMEOUT (default VELMORA_TEST_TIMEOUT) is each entry's CTest limit, and Qt
# Test's limit for one function as well: see velmora_test_timeout.
set(VELMORA_TOOL_TARGETS "fake-device;fake-discovery;rtsp-server" CACHE INTERNAL "")

# A limit guards against a hang only: it holds what an entry takes with two
# busy loops per core beside the suite, sanitizer build included, twice over.
# A sanitized test (velmora_sanitized_test) takes four to seven times as long
# as in the main pass (the sanitizers' own cost, and twice as many tests at
# once): there its limit is VELMORA_SANITIZED_TIME_FACTOR times as long. A
# program whose entries still come near their limits gets more parts, not a
# longer limit. tools/velmora test prints the entries nearest their limits.
set(VELMORA_TEST_TIMEOUT 300)
set(VELMORA_SANITIZED_TIME_FACTOR 3)

function(velmora_add_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT;PARTS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_resources Qt5::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  foreach(tool IN LISTS VELMORA_TOOL_TARGETS)
    if(TARGET ${tool})
      string(TOUPPER "${tool}" def)
      string(REPLACE "-" "_" def "${def}")
      target_compile_definitions(${name} PRIVATE VELMORA_${def}="$<TARGET_FILE:${tool}>")
      add_dependencies(${name} ${tool})
    endif()
  endforeach()
  target_compile_definitions(${name} PRIVATE VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

  set(entries ${name})
  if(T_PARTS AND T_PARTS GREATER 1)
    # A program with QTEST_MAIN would run every case in every part.
    set(parted_main "")
    foreach(src IN LISTS T_SOURCES)
      if(NOT parted_main)
        file(STRINGS ${src} parted_main REGEX "^VELMORA_TEST_MAIN\\(" LIMIT_COUNT 1)
      endif()
    endforeach()
    if(NOT parted_main)
      message(FATAL_ERROR "${name} asks for ${T_PARTS} parts, but its source has no VELMORA_TEST_MAIN line "
                          "(tests/common/testparts.h)")
    endif()
    set(entries "")
    foreach(part RANGE 1 ${T_PARTS})
      list(APPEND entries ${name}_${part}of${T_PARTS})
    endforeach()
  endif()
  set_target_properties(${name} PROPERTIES VELMORA_TEST_ENTRIES "${entries}")

  set(part 0)
  foreach(entry IN LISTS entries)
    if(T_XVFB)
      add_test(NAME ${entry} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${entry} COMMAND ${name})
      set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    math(EXPR part "${part} + 1")
    if(T_PARTS AND T_PARTS GREATER 1)
      set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT "VELMORA_TEST_PART=${part}/${T_PARTS}")
    endif()
  endforeach()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${VELMORA_TEST_TIMEOUT})
  endif()
  velmora_test_timeout(${name} ${T_TIMEOUT})
endfunction()

# velmora_test_entries(<name> <variable>)
#
# Sets <variable> to the CTest entries of the test program <name>: <name>
# itself, or its parts. A property that an extra.cmake sets on a test goes to
# all of them:
#   velmora_test_entries(ui_main_playbackroad entries)
#   set_tests_properties(${entries} PROPERTIES RESOURCE_LOCK rtsp_port_554)
function(velmora_test_entries name variable)
  get_target_property(entries ${name} VELMORA_TEST_ENTRIES)
  if(NOT entries)
    message(FATAL_ERROR "${name} is no test program of velmora_add_test")
  endif()
  set(${variable} ${entries} PARENT_SCOPE)
endfunction()

# velmora_test_timeout(<name> <seconds>)
#
# The CTest limit of every entry of <name> (times VELMORA_SANITIZED_TIME_FACTOR
# when the test is sanitized, before or after this call), and Qt Test's
# limit for one test function (QTEST_FUNCTION_TIMEOUT, 300 s unless set) the
# same: one guard, CTest's, which also names the entry that ran out.
function(velmora_test_timeout name seconds)
  set_target_properties(${name} PROPERTIES VELMORA_TEST_TIMEOUT ${seconds})
  get_target_property(sanitized ${name} VELMORA_SANITIZED)
  if(sanitized)
    math(EXPR seconds "${seconds} * ${VELMORA_SANITIZED_TIME_FACTOR}")
  endif()
  math(EXPR ms "${seconds} * 1000")
  velmora_test_entries(${name} entries)
  foreach(entry IN LISTS entries)
    get_test_property(${entry} ENVIRONMENT environment)
    if(environment)
      list(FILTER environment EXCLUDE REGEX "^QTEST_FUNCTION_TIMEOUT=")
    else()
      set(environment "")
    endif()
    list(APPEND environment "QTEST_FUNCTION_TIMEOUT=${ms}")
    set_tests_properties(${entry} PROPERTIES TIMEOUT ${seconds} ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# velmora_sanitized_test(<name>)
#
# In the sanitizer build (VELMORA_SANITIZE, cmake/VelmoraSanitizers.cmake),
# puts the test into the target velmora_sanitized_tests and the label
# "sanitize". A memory fault, undefined behaviour or a leak ends the test
# with the sanitizer's report, which names functions, files and lines when
# llvm-symbolizer is installed (Debian package llvm). Leaks are looked for
# at the end of the process; tests/leaks.supp lists what libraries lose once
# per process. Its limit is VELMORA_SANITIZED_TIME_FACTOR times as long.
function(velmora_sanitized_test name)
  add_dependencies(velmora_sanitized_tests ${name})
  # The test's own code at -O0: its compile time halves, and it is not where
  # the time goes when it runs.
  target_compile_options(${name} PRIVATE -O0)
  set_target_properties(${name} PROPERTIES VELMORA_SANITIZED ON)
  get_target_property(limit ${name} VELMORA_TEST_TIMEOUT)
  velmora_test_timeout(${name} ${limit})
  velmora_test_entries(${name} entries)
  set_property(TEST ${entries} APPEND PROPERTY LABELS sanitize)
  set_property(TEST ${entries} APPEND PROPERTY ENVIRONMENT
               "ASAN_OPTIONS=detect_leaks=1"
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/leaks.supp:print_suppressions=0"
               "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
