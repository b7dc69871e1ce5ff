/*
 * Replaces the global operator new and delete so each allocation bumps a per-thread counter, which
 * allocguard::count reads back. Under the address or thread sanitizers the replacement is compiled
 * out and available reports false. Every new form (plain, array, aligned, nothrow) counts before
 * allocating, and every delete simply frees.
 */
#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TOLVEX_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TOLVEX_SANITIZED 1
 #endif
#endif

namespace
{
// thread_local, so allocations on other threads leave this thread's count unchanged.
thread_local std::size_t allocations = 0;
} // namespace

namespace allocguard
{
#ifdef TOLVEX_SANITIZED
bool available() { return false; }
#else
bool available() { return true; }
#endif

std::size_t count() { return allocations; }
} // namespace allocguard

#ifndef TOLVEX_SANITIZED

namespace
{
void* allocate(std::size_t size)
{
    ++allocations;
    // A zero-byte request asks malloc for one byte, so new still returns a distinct non-null
    // pointer; the count rises even when this then throws.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocate(std::size_t size, std::align_val_t alignment)
{
    ++allocations;
    const std::size_t a = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + a - 1) / a * a;
    // For size 10 and alignment 16, rounded is 16; size 0 asks for one alignment's worth.
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, a); }

// The nothrow forms return malloc's null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#endif
