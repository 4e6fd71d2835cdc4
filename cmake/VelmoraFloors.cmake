# The source folders are floors, each its own library, and a floor only ever
# includes the headers of the floors below it:
#
#   app/  ->  ui/main/  ->  ui/live/, ui/playback/  ->  query/  ->  net/, media/  ->  core/
#
# ui/playback may use ui/live, whose grid it shows; ui/common holds the small
# widgets every UI floor uses and stands on core/ alone. The libraries link
# the same way down. Because every library sees the project's root as include
# folder, a wrong #include would still compile; velmora_forbid_includes makes
# it fail the build instead: before the library is compiled, each of its
# sources is read, and an #include "<prefix>..." of a forbidden prefix (or any
# #include "../...") stops the build with the file and line.
#
#   velmora_forbid_includes(<target> <prefix>...)     e.g. ui/main/ app/

set(VELMORA_CHECK_INCLUDES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake CACHE INTERNAL "")

function(velmora_forbid_includes target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    if(path MATCHES "\\.(h|hpp|cpp|cc)$")
      list(APPEND files ${path})
    endif()
  endforeach()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.txt)
  file(WRITE ${list_file} "${files}")
  string(REPLACE ";" "," forbidden "${ARGN}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIST_FILE=${list_file} -DFORBIDDEN=${forbidden} -DFLOOR=${target}
            -DSTAMP=${stamp} -P ${VELMORA_CHECK_INCLUDES_SCRIPT}
    DEPENDS ${files} ${list_file} ${VELMORA_CHECK_INCLUDES_SCRIPT}
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
