/*
 * Replaces the C allocation entry points with wrappers that forward to glibc's __libc_ functions.
 * Each wrapper bumps a per-thread counter while a Scope is armed. A Scope records the counter when
 * it is built and arms counting, count() returns the difference, and the destructor disarms. Under
 * AddressSanitizer or ThreadSanitizer none of the replacements are compiled and available()
 * returns false.
 */
#include "AllocationCounter.h"

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TOLVEX_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TOLVEX_SANITIZED 1
#endif

namespace
{
// Both are per thread, so allocations on other threads never reach a Scope's count.
thread_local bool armed = false;
thread_local std::size_t allocations = 0;
} // namespace

namespace alloccount
{
Scope::Scope() : start (allocations) { armed = true; }
Scope::~Scope() { armed = false; }
std::size_t Scope::count() const { return allocations - start; }

#ifdef TOLVEX_SANITIZED
bool available() { return false; }
#else
bool available() { return true; }
#endif
} // namespace alloccount

#ifndef TOLVEX_SANITIZED
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

static inline void note()
{
    if (armed)
        ++allocations;
}

void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

// aligned_alloc goes through the same memalign path as memalign.
void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void free (void* p)
{
    // Frees are not counted; only acquisitions are.
    __libc_free (p);
}
}
#endif
