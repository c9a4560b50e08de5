#pragma once

// Counts every heap allocation and every release of heap memory made on the
// calling thread while a guard is armed: releasing a sound or a buffer on the
// audio thread is as bad as allocating one. The counting replaces the global
// operator new/delete and the C allocation functions of the whole test
// executable (see AllocationGuard.cpp), so it also sees the framework's
// malloc-based blocks. Not for sanitizer builds: those replace the same
// functions themselves.

#include <cstddef>
#include <string>

namespace allocationguard
{
struct Count
{
    std::size_t allocations = 0;
    std::size_t bytes = 0;
    std::size_t frees = 0;
    // Where the first allocation or free came from, one frame per line (empty when there was none).
    std::string firstStack;
};

class ScopedCounter
{
public:
    ScopedCounter();
    ~ScopedCounter();

    // What was allocated and freed since construction; stops the counting.
    Count finish();

    ScopedCounter (const ScopedCounter&) = delete;
    ScopedCounter& operator= (const ScopedCounter&) = delete;

private:
    bool finished = false;
};
} // namespace allocationguard
