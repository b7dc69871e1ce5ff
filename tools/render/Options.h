#pragma once

#include "Failure.h"

#include <optional>
#include <string>
#include <vector>

namespace render
{
// The command line, checked for form only; files and parameter values are
// checked later, against the file system and the processor.
struct Options
{
    std::vector<std::string> inputs;
    std::string output;
    std::string preset;
    // "ID=VALUE" assignments in command-line order; --quality adds one for "calidad".
    std::vector<std::string> assignments;
    bool floatOutput = false;
    bool quiet = false;
    bool listParams = false;
    bool listPresets = false;
    bool help = false;
};

// Fills `options` from argv, or returns the usage problem.
std::optional<Failure> parseOptions (int argc, const char* const* argv, Options& options);

std::string helpText();
} // namespace render
