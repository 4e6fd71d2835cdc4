# In the sanitizer build, the repeated-key rows hand Qt's JSON reader what it
# loses memory on (see tests/leaks.supp). Qt has no frame pointers: the
# allocations are unwound fully here, slower but a small test, so that the
# suppression sees the reader.
if(VELMORA_SANITIZE)
  velmora_test_entries(net_lapiqueries entries)
  set_property(TEST ${entries} APPEND PROPERTY ENVIRONMENT_MODIFICATION
               "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
endif()

# The Digest table waits on many devices' answers: its rows add up to
# minutes, more under the sanitizer on a loaded machine. Each row is a case
# of its own, in parts that CTest runs side by side (the marker in its
# source); so are the same table's rows behind answers delayed 300 and 800 ms
# (and slow links), in programs of their own, which wait on the devices most
# of the time.
foreach(delay 300 800)
  set(name net_digestlogins${delay}ms)
  velmora_add_test(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_digestlogins.cpp LIBS velmora_net PARTS 4)
  target_compile_definitions(${name} PRIVATE VELMORA_DIGEST_DELAYED=${delay})
  velmora_test_entries(${name} entries)
  set_property(TEST ${entries} PROPERTY LABELS net)
  if(VELMORA_SANITIZE)
    velmora_sanitized_test(${name})
  endif()
endforeach()

# Under the sanitizers a part of the Digest table keeps more than one core
# busy through a wave of 64 (the client, its workers and two devices), while
# its shortest nonces go stale after 4 s: CTest counts each such part as two
# of its jobs, so that fewer tests crowd a wave.
if(VELMORA_SANITIZE)
  velmora_test_entries(net_digestlogins entries)
  set_tests_properties(${entries} PROPERTIES PROCESSORS 2)
endif()
