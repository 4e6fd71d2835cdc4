#pragma once

// Tells a test whether objects it allocated have been freed, by replacing the
// program's global operator new and delete. Include it in exactly one source
// file of a test program (it defines those operators).
//
//   auto* span = new YVN::EventTimeSpan();
//   AllocationWatch::watch(span);
//   ... hand it over, let the owner go ...
//   QCOMPARE(AllocationWatch::freed(), 1);
//
// Up to Capacity objects are watched at a time; reset() forgets them all.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace AllocationWatch {

constexpr int Capacity = 4096;

inline std::atomic<void*>* watchedTable()
{
    static std::atomic<void*> watched[Capacity];
    return watched;
}
inline std::atomic<int>& watchedCount()
{
    static std::atomic<int> count{0};
    return count;
}
inline std::atomic<int>& freedCount()
{
    static std::atomic<int> count{0};
    return count;
}

// Watches the object at that address; false when the table is full.
inline bool watch(const void* object)
{
    const int slot = watchedCount().fetch_add(1);
    if (slot >= Capacity)
        return false;
    watchedTable()[slot].store(const_cast<void*>(object));
    return true;
}

// How many watched objects have been freed since they were watched.
inline int freed()
{
    return freedCount().load();
}

// How many watched objects are still alive.
inline int alive()
{
    int count = 0;
    const int n = std::min(watchedCount().load(), Capacity);
    for (int i = 0; i < n; ++i)
        count += watchedTable()[i].load() ? 1 : 0;
    return count;
}

inline void reset()
{
    const int n = std::min(watchedCount().load(), Capacity);
    for (int i = 0; i < n; ++i)
        watchedTable()[i].store(nullptr);
    watchedCount().store(0);
    freedCount().store(0);
}

inline void noteFree(void* pointer)
{
    if (!pointer)
        return;
    const int n = std::min(watchedCount().load(), Capacity);
    for (int i = 0; i < n; ++i) {
        void* expected = pointer;
        if (watchedTable()[i].compare_exchange_strong(expected, nullptr)) {
            freedCount().fetch_add(1);
            return;
        }
    }
}

} // namespace AllocationWatch

void* operator new(std::size_t size)
{
    if (void* pointer = std::malloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* pointer) noexcept
{
    AllocationWatch::noteFree(pointer);
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    operator delete(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    operator delete(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    operator delete(pointer);
}
