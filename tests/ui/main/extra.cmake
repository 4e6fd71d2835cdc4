# Both tests serve RTSP on port 554 (the port live addresses imply), and all
# tests share one network namespace: never run them at the same time.
set_tests_properties(ui_main_liveroad ui_main_playbackroad ui_live_livestream ui_main_devicetable PROPERTIES RESOURCE_LOCK rtsp_port_554)
