# In the sanitizer build, the repeated-key rows hand Qt's JSON reader what it
# loses memory on (see tests/leaks.supp). Qt has no frame pointers: the
# allocations are unwound fully here, slower but a small test, so that the
# suppression sees the reader.
if(VELMORA_SANITIZE)
  set_property(TEST net_lapiqueries APPEND PROPERTY ENVIRONMENT_MODIFICATION
               "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
endif()

# The Digest table waits on many devices' answers: under the sanitizer on a
# loaded machine it runs several minutes, beyond CTest's and Qt Test's usual
# limits.
set_tests_properties(net_digestlogins PROPERTIES TIMEOUT 900)
set_property(TEST net_digestlogins APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=900000")

# The same table's rows behind answers delayed 300 and 800 ms (and slow
# links), in programs of their own: they wait on the devices most of the
# time, beside the others.
foreach(delay 300 800)
  set(name net_digestlogins${delay}ms)
  velmora_add_test(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_digestlogins.cpp LIBS velmora_net TIMEOUT 900)
  target_compile_definitions(${name} PRIVATE VELMORA_DIGEST_DELAYED=${delay})
  set_property(TEST ${name} PROPERTY LABELS net)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=900000")
  if(VELMORA_SANITIZE)
    velmora_sanitized_test(${name})
  endif()
endforeach()
