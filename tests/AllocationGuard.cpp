/*
 * Counts the heap calls one thread makes while a counter is armed, by replacing the C allocation
 * functions and the C++ new and delete operators for the program. Each replacement first records
 * the call in a thread-local record, then forwards to glibc's internal allocator, so memory is
 * handled the same whether or not a counter is armed. Constructing a ScopedCounter clears and arms
 * the calling thread's record, and finish() disarms it and turns it into a Count. Both must run on
 * the thread being measured.
 */
#include "AllocationGuard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <malloc.h>
#include <new>

// glibc's own allocator under its internal names, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
constexpr int maxFrames = 48;

struct ThreadCount
{
    bool armed = false;
    bool inside = false; // while capturing a stack, which may allocate itself
    std::size_t allocations = 0;
    // Sums the sizes requested and never shrinks: malloc (100), free, malloc (50) gives 2
    // allocations, 150 bytes and 1 free.
    std::size_t bytes = 0;
    std::size_t frees = 0;
    void* frames[maxFrames]{};
    int numFrames = 0;
};

// One record per thread, so counting needs no lock and other threads' heap calls stay out of the
// result.
thread_local ThreadCount current;

void captureFirstStack (ThreadCount& c) noexcept
{
    // Callers must capture before they raise a counter: only while both are still zero is this the
    // first event.
    if (c.allocations + c.frees != 0)
        return;
    // An allocation made by backtrace comes back through note() with the counters still zero;
    // without this flag it would capture again, recursing without end.
    c.inside = true;
    c.numFrames = backtrace (c.frames, maxFrames);
    c.inside = false;
}

void note (std::size_t size) noexcept
{
    auto& c = current;
    if (!c.armed || c.inside)
        return;

    captureFirstStack (c);
    ++c.allocations;
    c.bytes += size;
}

// Freeing nothing touches no heap.
void noteFree (void* p) noexcept
{
    auto& c = current;
    if (p == nullptr || !c.armed || c.inside)
        return;

    captureFirstStack (c);
    ++c.frees;
}

void release (void* p) noexcept
{
    noteFree (p);
    __libc_free (p);
}

void* allocate (std::size_t size)
{
    note (size);
    // A request for zero bytes becomes one byte, so a null result can only mean failure.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::size_t alignment)
{
    note (size);
    if (auto* p = __libc_memalign (alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace allocationguard
{
ScopedCounter::ScopedCounter()
{
    // The first backtrace loads the unwinder, which allocates: do that before arming.
    static const bool unwinderLoaded = []
    {
        void* frame[1];
        return backtrace (frame, 1) >= 0;
    }();
    (void) unwinderLoaded;

    current = ThreadCount{};
    current.armed = true;
}

ScopedCounter::~ScopedCounter()
{
    current.armed = false;
}

Count ScopedCounter::finish()
{
    // Disarming comes first because the symbol names and strings built below use the heap
    // themselves and would change the counts.
    current.armed = false;
    finished = true;

    Count result;
    result.allocations = current.allocations;
    result.bytes = current.bytes;
    result.frees = current.frees;
    if (current.numFrames > 0)
        if (char** names = backtrace_symbols (current.frames, current.numFrames))
        {
            for (int i = 0; i < current.numFrames; ++i)
                result.firstStack += std::string (names[i]) + "\n";
            // The names share one block, so a single free releases them all.
            std::free (names);
        }
    return result;
}
} // namespace allocationguard

// The replacements.
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        note (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        note (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        // A resize counts as one allocation of the full new size and never as a free.
        note (size);
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
        *result = __libc_memalign (alignment, size);
        // Failure is reported through the return value, as POSIX asks, not by an exception.
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p) noexcept
    {
        release (p);
    }
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note (size);
    // Calls glibc directly, since going through malloc would count the request twice.
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    note (size);
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, std::size_t (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, std::size_t (alignment));
}

void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
