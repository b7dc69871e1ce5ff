#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a scope is armed.
// The test executable replaces malloc, calloc, realloc and the aligned
// allocators (operator new ends up in malloc), so allocations made inside a
// loaded plug-in module are counted as well. Under sanitizers, which own the
// allocator, counting is unavailable.
namespace alloccount
{
bool available();

class Scope
{
public:
    Scope();
    ~Scope();
    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace alloccount
