#include "PrefaultedMemory.h"

#include <new>
#include <sys/mman.h>

namespace tx::prefaulted
{

void* allocate(std::size_t bytes)
{
    if (bytes < kLeast)
        return ::operator new(bytes);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    return memory;
}

void release(void* memory, std::size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
    if (bytes < kLeast)
        ::operator delete(memory);
    else
        munmap(memory, bytes);
}

} // namespace tx::prefaulted
