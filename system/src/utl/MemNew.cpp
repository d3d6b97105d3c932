// Global new and delete through the heaps. Under the sanitisers the platform allocator keeps
// them, so every block stays visible to the sanitisers.
#ifndef ORV_SANITIZE
#include "utl/Mem.h"
#include <climits>
#include <cstddef>
#include <new>

namespace {
void *NewBlock(size_t bytes, const char *name, size_t align) {
    if (bytes > (size_t)INT_MAX || align > (size_t)INT_MAX) throw std::bad_alloc();
    void *mem = MemAlloc((int)bytes, name, (int)align);
    if (!mem) throw std::bad_alloc();
    return mem;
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

void operator delete(void *mem) noexcept { MemFree(mem); }
void operator delete[](void *mem) noexcept { MemFree(mem); }
void operator delete(void *mem, size_t) noexcept { MemFree(mem); }
void operator delete[](void *mem, size_t) noexcept { MemFree(mem); }
void operator delete(void *mem, std::align_val_t) noexcept { MemFree(mem); }
void operator delete[](void *mem, std::align_val_t) noexcept { MemFree(mem); }
void operator delete(void *mem, size_t, std::align_val_t) noexcept { MemFree(mem); }
void operator delete[](void *mem, size_t, std::align_val_t) noexcept { MemFree(mem); }
#endif
