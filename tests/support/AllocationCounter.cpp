/*
 * Routes heap requests through noteAllocation, which raises a per-thread count only while a
 * CountAllocationsHere lives on that thread. A caller resets the count, opens a scope, runs the
 * code in question and reads the total. With AddressSanitizer a hook reports the allocations;
 * otherwise the C functions and operator new are defined here and forward to glibc's own entry
 * points.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// Every heap allocation of this binary passes through here. JUCE's own buffers use malloc directly, so the
// C allocation functions are counted as well as operator new.
namespace
{
// Per thread, so allocations on other threads never disturb a measurement and no lock is needed.
thread_local long allocations = 0;
thread_local bool counting = false;

void noteAllocation()
{
    if (counting)
        ++allocations;
}
}

// Opening a scope keeps the old count: two scopes that allocate 2 and 3 times leave 5 unless it is
// reset between them. The flag has no depth, so the end of an inner scope also stops the outer
// one.
CountAllocationsHere::CountAllocationsHere()  { counting = true; }
CountAllocationsHere::~CountAllocationsHere() { counting = false; }

long allocationsCounted()   { return allocations; }
void resetAllocationCount() { allocations = 0; }

#if defined (__SANITIZE_ADDRESS__)
// AddressSanitizer owns the allocation functions; it tells a hook of every allocation instead. GCC ships
// the runtime without its interface headers, so the one call is declared here.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                         void (*) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, size_t) { noteAllocation(); }
void onFree (const volatile void*) {}

// Exists for its initialiser, which installs the hooks during static initialisation.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
}
#else
extern "C"
{
// glibc's implementations under their internal names; calling plain malloc from the replacement
// below would recurse without end.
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
    // malloc does the counting, so noting it here too would count each new twice. Size 0 becomes 1
    // because malloc may answer 0 with null, which would read as failure.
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
#endif
