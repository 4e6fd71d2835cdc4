# The clang builds with AddressSanitizer and UndefinedBehaviorSanitizer:
#
#   VELMORA_FUZZ      the libFuzzer harnesses of tests/fuzz (target velmora_fuzzers)
#   VELMORA_SANITIZE  the tests marked VELMORA_TEST_SANITIZE (target
#                     velmora_sanitized_tests, label "sanitize"; see
#                     tests/CMakeLists.txt and velmora_sanitized_test)
#
# Both may be on in one build directory, as tools/velmora test has them: the
# libraries are compiled once for both. Every target is checked by both
# sanitizers, and undefined behaviour ends the program like a memory fault;
# the fuzz harnesses add libFuzzer's coverage to the libraries they reach
# (tests/fuzz/CMakeLists.txt).
if(NOT VELMORA_FUZZ AND NOT VELMORA_SANITIZE)
  function(velmora_without_sanitizers)
  endfunction()
  function(velmora_sanitizer_build_levels)
  endfunction()
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELMORA_FUZZ and VELMORA_SANITIZE need clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
endif()
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# lld links a sanitized test of the whole program in a third of the time
# GNU ld takes (Debian package lld).
find_program(VELMORA_LLD ld.lld)
if(VELMORA_LLD)
  add_link_options(-fuse-ld=lld)
endif()
if(VELMORA_SANITIZE)
  # -O1 is the sanitizers' usual level: their checks cost less than at -O0
  # and no check is optimised away.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
endif()

# velmora_without_sanitizers(<target>...): a program the build runs (the
# picture renderer) or a server the tests start as a program is built as in
# the main build: a tool or fixture, not what these builds check.
function(velmora_without_sanitizers)
  foreach(target IN LISTS ARGN)
    foreach(property COMPILE_OPTIONS LINK_OPTIONS)
      get_target_property(options ${target} ${property})
      list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize|-NOTFOUND$")
      set_property(TARGET ${target} PROPERTY ${property} ${options})
    endforeach()
  endforeach()
endfunction()

# Called once every target is made. In the sanitizer build the floors above
# net/ and media/ (the window, the pages, the query workers, the ONVIF
# client) are compiled at -O0, still with both sanitizers: the sanitized
# tests of the window link all of them, and instrumented code takes twice as
# long to compile at -O1. core/, net/ and media/ keep -O1: the fuzz harnesses
# and the tests spend their time there.
function(velmora_sanitizer_build_levels)
  if(NOT VELMORA_SANITIZE)
    return()
  endif()
  foreach(lib velmora_onvif velmora_query velmora_ui_common velmora_ui_live velmora_ui_playback velmora_ui_main
              velmora_app)
    target_compile_options(${lib} PRIVATE -O0)
  endforeach()
endfunction()
