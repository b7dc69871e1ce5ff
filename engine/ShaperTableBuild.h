#pragma once

#include "Shaper.h"

namespace tx
{

// Computes the fundamental-gain tables from the curves, 1024 sine points per
// entry. Run by the build's table generator, whose output becomes
// Shaper::sharedTables(), and by the test that checks that output against a
// fresh computation.
void buildShaperTables(Shaper::Tables& all);

} // namespace tx
