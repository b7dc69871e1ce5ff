#pragma once

#include <cstddef>
#include <vector>

namespace tx
{

// Memory for the large buffers prepare() sets up, mapped with every page
// present from the start. Fresh memory otherwise faults in page by page on
// first touch, one fault per 4 KB, which on a virtual machine costs tens of
// microseconds each: the megabytes of the linear-phase crossovers would
// spend tens of milliseconds of every instance's start there. Blocks under
// kLeast bytes come from the ordinary heap. Both throw std::bad_alloc when
// the system has no room.
namespace prefaulted
{

constexpr std::size_t kLeast = 64 * 1024;

void* allocate(std::size_t bytes);
void release(void* memory, std::size_t bytes) noexcept;

} // namespace prefaulted

template <typename T>
struct PrefaultedAllocator
{
    using value_type = T;

    PrefaultedAllocator() noexcept = default;
    template <typename U>
    PrefaultedAllocator(const PrefaultedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(prefaulted::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { prefaulted::release(p, n * sizeof(T)); }

    friend bool operator==(const PrefaultedAllocator&, const PrefaultedAllocator&) noexcept { return true; }
    friend bool operator!=(const PrefaultedAllocator&, const PrefaultedAllocator&) noexcept { return false; }
};

template <typename T>
using PrefaultedVector = std::vector<T, PrefaultedAllocator<T>>;

} // namespace tx
