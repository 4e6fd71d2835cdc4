# Both tests serve RTSP on port 554 (the port live addresses imply), and all
# tests share one network namespace: never run them at the same time.
foreach(test ui_main_liveroad ui_main_playbackroad ui_live_livestream ui_main_devicetable)
  velmora_test_entries(${test} entries)
  set_tests_properties(${entries} PROPERTIES RESOURCE_LOCK rtsp_port_554)
endforeach()

# The live road plays a device's stream on another host from the scriptable
# hostile RTSP server, on its own thread inside the test.
target_link_libraries(ui_main_liveroad PRIVATE velmora_hostile_rtsp)
