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
