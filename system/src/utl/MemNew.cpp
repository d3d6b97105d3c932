// Global new and delete through the heaps, under the sanitisers too (the heaps poison what no
// caller owns).
#include "utl/Mem.h"
#include <climits>
#include <cstddef>
#include <new>

// MemInit calls it so that this file is linked: an archive member is taken only for a symbol
// defined nowhere else, and the sanitiser's runtime defines these operators too.
void MemNewLink() {}

namespace {
void *NewBlock(size_t bytes, const char *name, size_t align) {
    if (bytes > (size_t)INT_MAX || align > (size_t)INT_MAX) throw std::bad_alloc();
    void *mem = MemAlloc((int)bytes, name, (int)align);
    if (!mem) throw std::bad_alloc();
    return mem;
}

void *NoThrowBlock(size_t bytes, const char *name, size_t align) noexcept {
    if (bytes > (size_t)INT_MAX || align > (size_t)INT_MAX) return nullptr;
    return MemAlloc((int)bytes, name, (int)align);
}
}

void *operator new(size_t bytes) { return NewBlock(bytes, "new", 0); }
void *operator new[](size_t bytes) { return NewBlock(bytes, "new[]", 0); }
void *operator new(size_t bytes, std::align_val_t align) {
    return NewBlock(bytes, "new", (size_t)align);
}
void *operator new[](size_t bytes, std::align_val_t align) {
    return NewBlock(bytes, "new[]", (size_t)align);
}
// The forms that answer null rather than throw go to the heaps too: left to the library, a
// sanitiser's runtime would serve them from its own allocator.
void *operator new(size_t bytes, const std::nothrow_t &) noexcept { return NoThrowBlock(bytes, "new", 0); }
void *operator new[](size_t bytes, const std::nothrow_t &) noexcept { return NoThrowBlock(bytes, "new[]", 0); }
void *operator new(size_t bytes, std::align_val_t align, const std::nothrow_t &) noexcept {
    return NoThrowBlock(bytes, "new", (size_t)align);
}
void *operator new[](size_t bytes, std::align_val_t align, const std::nothrow_t &) noexcept {
    return NoThrowBlock(bytes, "new[]", (size_t)align);
}

void operator delete(void *mem) noexcept { MemFree(mem); }
void operator delete[](void *mem) noexcept { MemFree(mem); }
void operator delete(void *mem, size_t) noexcept { MemFree(mem); }
void operator delete[](void *mem, size_t) noexcept { MemFree(mem); }
void operator delete(void *mem, std::align_val_t) noexcept { MemFree(mem); }
void operator delete[](void *mem, std::align_val_t) noexcept { MemFree(mem); }
void operator delete(void *mem, size_t, std::align_val_t) noexcept { MemFree(mem); }
void operator delete[](void *mem, size_t, std::align_val_t) noexcept { MemFree(mem); }
void operator delete(void *mem, const std::nothrow_t &) noexcept { MemFree(mem); }
void operator delete[](void *mem, const std::nothrow_t &) noexcept { MemFree(mem); }
void operator delete(void *mem, std::align_val_t, const std::nothrow_t &) noexcept { MemFree(mem); }
void operator delete[](void *mem, std::align_val_t, const std::nothrow_t &) noexcept { MemFree(mem); }
