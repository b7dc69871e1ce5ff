/*
 * Prints the closing lines for one rendered job: the file names, duration, processing quality and
 * latency, speed relative to real time, input and output level figures, any clipping, and the
 * output path. Numbers go through small snprintf helpers, so input and output values line up in
 * fixed-width columns.
 */
#include "Summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace render
{
namespace
{
std::string format (const char* pattern, double value)
{
    char text[64];
    // Output longer than 63 characters is truncated by snprintf rather than overflowing the
    // buffer.
    std::snprintf (text, sizeof text, pattern, value);
    return text;
}

// A level figure, or -inf for silence.
std::string level (double value)
{
    // "-inf" is padded to seven characters to match "%7.2f", so silent signals keep the column
    // aligned.
    return std::isfinite (value) ? format ("%7.2f", value) : "   -inf";
}

std::string inOut (double in, double out, const char* unit)
{
    return "in " + level (in) + " " + unit + "   out " + level (out) + " " + unit;
}
} // namespace

void printSummary (std::ostream& out, const Job& job, const RenderReport& r)
{
    // For example, 96000 samples at 48000 Hz prints 2.000 s.
    const double seconds = (double) r.length / r.sampleRate;
    out << job.input.getFileName() << " -> " << job.output.getFileName() << "\n"
        << "  duration     " << format ("%.3f", seconds) << " s (" << r.length << " samples at "
        << format ("%g", r.sampleRate) << " Hz, " << (r.channels == 1 ? "mono" : "stereo") << ")\n"
        << "  quality      x" << (1 << r.quality) << ", latency of " << r.latency << " samples compensated\n"
        << "  speed        " << format ("%.1f", seconds / std::max (r.renderSeconds, 1e-9)) << " x real time\n"
        << "  sample peak  " << inOut (r.input.samplePeakDb, r.output.samplePeakDb, "dBFS") << "\n"
        << "  true peak    " << inOut (r.input.truePeakDb, r.output.truePeakDb, "dBFS") << "\n"
        << "  loudness     " << inOut (r.input.loudnessLufs, r.output.loudnessLufs, "LUFS") << "\n";
    // Only 24-bit output counts clipping, so this line never appears with --float.
    if (r.clipped > 0)
        out << "  clipped      " << r.clipped << " samples at 0 dBFS (24-bit output; --float keeps them)\n";
    out << "  output       " << job.output.getFullPathName() << "\n"
        << std::flush;
}
} // namespace render
