# The cells' end-to-end test plays the scriptable hostile RTSP server as well,
# on its own thread inside the test.
target_link_libraries(ui_live_livestream PRIVATE velmora_hostile_rtsp)
