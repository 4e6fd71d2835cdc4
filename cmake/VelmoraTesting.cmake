# velmora_add_test(<name> SOURCES <files...> [LIBS <targets...>] [XVFB] [TIMEOUT <s>])
#
# Every test executable links the real project libraries it names and the
# compiled resources. Tests run with the offscreen platform unless XVFB is given, in
# which case they run under xvfb-run for real rendering.
# Paths to the project's test servers are handed in as compile definitions:
#   VELMORA_FAKE_DEVICE, VELMORA_FAKE_DISCOVERY, VELMORA_RTSP_SERVER
set(VELMORA_TOOL_TARGETS "fake-device;fake-discovery;rtsp-server" CACHE INTERNAL "")

function(velmora_add_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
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
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# velmora_sanitized_test(<name>)
#
# In the sanitizer build (VELMORA_SANITIZE, cmake/VelmoraSanitizers.cmake),
# puts the test into the target velmora_sanitized_tests and the label
# "sanitize". A memory fault, undefined behaviour or a leak ends the test
# with the sanitizer's report, which names functions, files and lines when
# llvm-symbolizer is installed (Debian package llvm). Leaks are looked for
# at the end of the process; tests/leaks.supp lists what libraries lose once
# per process.
function(velmora_sanitized_test name)
  add_dependencies(velmora_sanitized_tests ${name})
  # The test's own code at -O0: its compile time halves, and it is not where
  # the time goes when it runs.
  target_compile_options(${name} PRIVATE -O0)
  set_property(TEST ${name} APPEND PROPERTY LABELS sanitize)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
               "ASAN_OPTIONS=detect_leaks=1"
               "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/leaks.supp:print_suppressions=0"
               "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
