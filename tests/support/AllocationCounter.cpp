/*
 * Serves C++ heap requests from malloc and posix_memalign while keeping two totals per thread, one
 * of requests and one of blocks given back. The operators are thin: the new forms pass to one of
 * three allocation helpers, and the delete forms all end in release(). A caller measures a stretch
 * of code by subtracting two readings taken on the same thread. A block counts as freed on the
 * thread that deletes it, so one thread's totals need not balance.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Replaces every form of the global operator new and delete for the whole test
// program, counting calls per thread. Plain thread_local integers need no
// allocation of their own, so the counters are safe to touch from inside new.

namespace
{
thread_local std::int64_t threadAllocations = 0;
thread_local std::int64_t threadFrees = 0;

void* allocate(std::size_t size)
{
    // Counted before the attempt, so a failed request is included.
    ++threadAllocations;
    // malloc(0) may return null, which would look like a failure here, while new must return a
    // usable pointer even for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t size) noexcept
{
    ++threadAllocations;
    return std::malloc(size == 0 ? 1 : size);
}

// Reports failure as null, so the throwing and the nothrow operators can share it.
void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    ++threadAllocations;
    auto align = static_cast<std::size_t>(alignment);
    // posix_memalign rejects alignments smaller than a pointer: with 8-byte pointers, 4 is raised
    // to 8.
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void release(void* p) noexcept
{
    // Deleting null is legal and frees nothing, so it is not counted.
    if (p == nullptr)
        return;
    ++threadFrees;
    // free() takes memory from malloc and posix_memalign alike, which is why the delete forms can
    // ignore size and alignment.
    std::free(p);
}
} // namespace

namespace zelvorin::test
{
AllocationCounts threadAllocationCounts()
{
    return {threadAllocations, threadFrees};
}
} // namespace zelvorin::test

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
