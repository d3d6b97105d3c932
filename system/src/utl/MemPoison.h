#pragma once
#include <cstddef>

// The heaps and pools hand out memory of their own, which the address sanitiser cannot tell
// apart from memory in use. Under it they mark what no caller owns (free space, padding, freed
// blocks and pool nodes) as poisoned, so that a stray read or write there is reported; their own
// bookkeeping in that memory is read and written by code the sanitiser leaves unchecked
// (ORV_NO_ASAN). Elsewhere all of this compiles to nothing.

#if defined(__SANITIZE_ADDRESS__)
#define ORV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ASAN 1
#endif
#endif

#ifdef ORV_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define ORV_NO_ASAN __attribute__((no_sanitize_address))
constexpr bool kMemPoisoning = true;
inline void MemPoison(const void *p, size_t bytes) { ASAN_POISON_MEMORY_REGION(p, bytes); }
inline void MemUnpoison(const void *p, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(p, bytes); }
inline bool MemPoisoned(const void *p) { return __asan_address_is_poisoned(p) != 0; }
// Memory the leak checker must search for pointers to the platform allocator's blocks.
inline void MemLeakRoot(const void *p, size_t bytes) { __lsan_register_root_region(p, bytes); }
#else
#define ORV_NO_ASAN
constexpr bool kMemPoisoning = false;
inline void MemPoison(const void *, size_t) {}
inline void MemUnpoison(const void *, size_t) {}
inline bool MemPoisoned(const void *) { return false; }
inline void MemLeakRoot(const void *, size_t) {}
#endif
