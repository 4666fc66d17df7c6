#pragma once

#include <cstdint>

namespace zelvorin::test
{
// Heap traffic through the global operator new and delete, as seen by one thread.
struct AllocationCounts
{
    std::int64_t allocations = 0;
    std::int64_t frees = 0;
};

// Running totals of the calling thread since it started. Counting works only in
// programs that link AllocationCounter.cpp, which replaces the global operators.
AllocationCounts threadAllocationCounts();

// Counts what the calling thread allocates and frees between construction and
// counts(). Use it on the thread whose code is being checked; other threads'
// traffic is never included.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() : start(threadAllocationCounts()) {}

    AllocationCounts counts() const
    {
        auto now = threadAllocationCounts();
        return {now.allocations - start.allocations, now.frees - start.frees};
    }

private:
    AllocationCounts start;
};
} // namespace zelvorin::test
