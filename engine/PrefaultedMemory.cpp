/*
 * Hands out zeroed memory: blocks under kLeast from calloc, larger ones as anonymous mappings with
 * every page populated at once. release() must get the same byte count to take the matching path.
 */
#include "PrefaultedMemory.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace tx::prefaulted
{

void* allocate(std::size_t bytes)
{
    if (bytes < kLeast)
    {
        // calloc may return null for zero bytes, so one byte is asked for and null always means
        // failure.
        void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (memory == nullptr)
            throw std::bad_alloc();
        return memory;
    }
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
        std::free(memory);
    else
        munmap(memory, bytes);
}

} // namespace tx::prefaulted
