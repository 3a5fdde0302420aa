#pragma once

// Counts the heap allocations made on one thread. A binary that compiles AllocationCounter.cpp has its C
// allocation functions and operator new replaced, and shared objects it loads (a hosted plug-in) allocate
// through them too; under AddressSanitizer, which owns those functions, its allocation hook counts instead.
// The count is read through functions: GCC 12's UndefinedBehaviorSanitizer takes a thread_local variable of
// another file, read in a loop, for a null reference.
long allocationsCounted();
void resetAllocationCount();

// Counts what this thread allocates while it lives.
struct CountAllocationsHere
{
    CountAllocationsHere();
    ~CountAllocationsHere();
};
