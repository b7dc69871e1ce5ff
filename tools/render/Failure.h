#pragma once

#include <string>

namespace render
{
// Exit status of the program, one per class of problem, so scripts can tell
// them apart. The help text lists them.
enum class Exit : int
{
    ok = 0,
    usage = 2,
    inputUnreadable = 3,
    unsupportedFormat = 4,
    tooManyChannels = 5,
    unknownParameter = 6,
    badValue = 7,
    presetUnreadable = 8,
    outputUnwritable = 9
};

// A problem that ends the run: printed as one line on stderr.
struct Failure
{
    Exit code;
    std::string message;
};
} // namespace render
