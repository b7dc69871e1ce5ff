#pragma once

#include <string>

namespace render
{
// One line on stderr showing how far a render has come. Drawn only when
// enabled (stderr is a terminal and --quiet is off) and only once the render
// has run for a moment, so short files print nothing; redrawn at most ten
// times a second. The line is wiped when the render ends.
class ProgressBar
{
public:
    ProgressBar (bool enabled, std::string label);
    ~ProgressBar();
    ProgressBar (const ProgressBar&) = delete;
    ProgressBar& operator= (const ProgressBar&) = delete;

    void update (double fraction);

private:
    bool enabled;
    std::string label;
    double startMs, lastDrawMs = 0.0;
    bool drawn = false;
};
} // namespace render
