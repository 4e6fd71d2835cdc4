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
