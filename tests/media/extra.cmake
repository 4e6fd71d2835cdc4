# The log test feeds FFmpeg's logger directly, also through a decoder context.
pkg_check_modules(MEDIA_TEST_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil)
target_link_libraries(media_medialog PRIVATE PkgConfig::MEDIA_TEST_FFMPEG)
# The hostile server runs inside the test process, on its own thread.
target_link_libraries(media_hostileservers PRIVATE velmora_hostile_rtsp)
target_link_libraries(media_player PRIVATE velmora_hostile_rtsp)

# The exit order of the player's workers, under AddressSanitizer: a copy of
# the player library built with the sanitizer and a pause in the worker's exit.
# The main build's own: the sanitizer build has no second copy of the player.
if(NOT VELMORA_SANITIZE)
  file(GLOB VELMORA_MEDIA_ASAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/media/*.cpp ${PROJECT_SOURCE_DIR}/media/*.h)
  add_library(velmora_media_asan STATIC ${VELMORA_MEDIA_ASAN_SOURCES})
  target_include_directories(velmora_media_asan PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(velmora_media_asan PRIVATE VELMORA_WORKER_EXIT_PAUSE_MS=1000)
  target_compile_options(velmora_media_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  pkg_check_modules(MEDIA_ASAN_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
  target_link_libraries(velmora_media_asan PUBLIC velmora_core Qt5::Widgets PRIVATE PkgConfig::MEDIA_ASAN_FFMPEG)
  velmora_add_test(media_workerexit_asan SOURCES ${CMAKE_CURRENT_LIST_DIR}/asan_workerexit.cpp
                   LIBS velmora_media_asan velmora_hostile_rtsp)
  target_link_options(media_workerexit_asan PRIVATE -fsanitize=address)
  velmora_test_entries(media_workerexit_asan entries)
  set_property(TEST ${entries} APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  set_property(TEST ${entries} PROPERTY LABELS media)
endif()

# The colour test builds decoded pictures itself: FFmpeg's headers only.
pkg_check_modules(MEDIA_TEST_AVUTIL REQUIRED IMPORTED_TARGET libavutil)
target_include_directories(media_colours PRIVATE $<TARGET_PROPERTY:PkgConfig::MEDIA_TEST_AVUTIL,INTERFACE_INCLUDE_DIRECTORIES>)
