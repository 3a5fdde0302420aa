#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// Every heap allocation of this binary passes through here. JUCE's own buffers use malloc directly, so the
// C allocation functions are counted as well as operator new.
thread_local long allocations = 0;

namespace
{
thread_local bool counting = false;

void noteAllocation()
{
    if (counting)
        ++allocations;
}
}

CountAllocationsHere::CountAllocationsHere()  { counting = true; }
CountAllocationsHere::~CountAllocationsHere() { counting = false; }

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)                     { noteAllocation(); return __libc_malloc (size); }
void* calloc (size_t count, size_t size)       { noteAllocation(); return __libc_calloc (count, size); }
void* realloc (void* p, size_t size)           { noteAllocation(); return __libc_realloc (p, size); }
void* memalign (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
int posix_memalign (void** p, size_t alignment, size_t size)
{
    noteAllocation();
    *p = __libc_memalign (alignment, size);
    return *p != nullptr ? 0 : ENOMEM;
}
void free (void* p) { __libc_free (p); }
}

void* operator new (std::size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
