#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace tx
{

// Memory for the large buffers prepare() sets up, mapped with every page
// present from the start. Fresh memory otherwise faults in page by page on
// first touch, one fault per 4 KB, which on a virtual machine costs tens of
// microseconds each: the megabytes of the linear-phase crossovers would
// spend tens of milliseconds of every instance's start there. Blocks under
// kLeast bytes come from the ordinary heap. Every block comes zeroed. Both
// throw std::bad_alloc when the system has no room.
namespace prefaulted
{

constexpr std::size_t kLeast = 64 * 1024;

void* allocate(std::size_t bytes);
void release(void* memory, std::size_t bytes) noexcept;

} // namespace prefaulted

// A fixed number of numbers in such memory, all zero when made. Making one
// writes nothing: the pages of a buffer that is never used are never
// written, and on a virtual machine even a present page costs the host its
// backing on its first write.
template <typename T>
class PrefaultedArray
{
    static_assert(std::is_arithmetic_v<T>, "only numbers are known to be all zero bits at zero");

public:
    PrefaultedArray() noexcept = default;
    explicit PrefaultedArray(std::size_t length)
        : values(length == 0 ? nullptr : static_cast<T*>(prefaulted::allocate(length * sizeof(T)))), count(length)
    {
    }
    PrefaultedArray(PrefaultedArray&& other) noexcept
        : values(std::exchange(other.values, nullptr)), count(std::exchange(other.count, 0))
    {
    }
    PrefaultedArray& operator=(PrefaultedArray&& other) noexcept
    {
        std::swap(values, other.values);
        std::swap(count, other.count);
        return *this;
    }
    PrefaultedArray(const PrefaultedArray& other) : PrefaultedArray(other.count)
    {
        std::copy(other.begin(), other.end(), values);
    }
    PrefaultedArray& operator=(const PrefaultedArray& other)
    {
        PrefaultedArray copy(other);
        return *this = std::move(copy);
    }
    ~PrefaultedArray() { prefaulted::release(values, count * sizeof(T)); }

    std::size_t size() const noexcept { return count; }
    T* data() noexcept { return values; }
    const T* data() const noexcept { return values; }
    T* begin() noexcept { return values; }
    T* end() noexcept { return values + count; }
    const T* begin() const noexcept { return values; }
    const T* end() const noexcept { return values + count; }
    T& operator[](std::size_t i) noexcept { return values[i]; }
    const T& operator[](std::size_t i) const noexcept { return values[i]; }

private:
    T* values = nullptr;
    std::size_t count = 0;
};

} // namespace tx
