#pragma once

// Counts the heap allocations made on one thread. A binary that compiles AllocationCounter.cpp has its C
// allocation functions and operator new replaced, and shared objects it loads (a hosted plug-in) allocate
// through them too.
extern thread_local long allocations;

// Counts what this thread allocates while it lives.
struct CountAllocationsHere
{
    CountAllocationsHere();
    ~CountAllocationsHere();
};
