#pragma once

#include "Jobs.h"
#include "Renderer.h"

#include <iosfwd>

namespace render
{
// The closing lines for one rendered file, on stdout.
void printSummary (std::ostream& out, const Job& job, const RenderReport& report);
} // namespace render
