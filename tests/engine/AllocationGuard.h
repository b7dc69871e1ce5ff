#pragma once

#include <cstddef>

// Counts operator new calls made by the calling thread. The test binary
// replaces the global operator new and delete for this; under the address
// and thread sanitizers, which own the allocator, there is no replacement and
// counting is unavailable.
namespace allocguard
{
bool available();

// Allocations made by this thread since the program started.
std::size_t count();
} // namespace allocguard
