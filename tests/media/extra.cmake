# The log test feeds FFmpeg's logger directly, also through a decoder context.
pkg_check_modules(MEDIA_TEST_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil)
target_link_libraries(media_medialog PRIVATE PkgConfig::MEDIA_TEST_FFMPEG)
# The hostile server runs inside the test process, on its own thread.
target_link_libraries(media_hostileservers PRIVATE velmora_hostile_rtsp)
