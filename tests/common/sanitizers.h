#pragma once

// Whether this test program is built with AddressSanitizer (the sanitizer
// build, cmake/VelmoraSanitizers.cmake). A few checks measure what the
// sanitizer itself changes (the process's memory, the allocator at start)
// and hold in the main build only.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_UNDER_ASAN
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VELMORA_UNDER_ASAN)
#define VELMORA_UNDER_ASAN
#endif

#ifdef VELMORA_UNDER_ASAN
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
