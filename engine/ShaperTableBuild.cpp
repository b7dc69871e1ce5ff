/*
 * Fills the fundamental-gain tables: buildShaperTables samples one sine period once, and
 * buildTable then sweeps rows of operating points and columns of amplitudes for each table,
 * driving the curve (a clamp to ±1 for the hard-clip table) with that sine and keeping its
 * normalised first sine coefficient.
 */
#include "ShaperTableBuild.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tx
{

namespace
{

constexpr int kSinePoints = 1024;

// One table: the first Fourier sine coefficient of the normalised curve
// output for a sine of amplitude A around the operating point, divided by A.
void buildTable(int t, const std::array<double, kSinePoints>& sine, Shaper::Table& table)
{
    const bool clip = t == Shaper::kHardClipTable;
    for (int j = 0; j < Shaper::kRows; ++j)
    {
        // Row j sits at e = j/20, so row 20 has e = 1.
        const double e = j / 20.0;
        const double b = clip ? e : TipoCurva::operatingPoint(t, e);
        const double base = clip ? e : TipoCurva::g(t, b);
        const double slope = clip ? 1.0 : TipoCurva::dg(t, b);
        double* row = table.data() + j * Shaper::kColumns;
        // Column 0 is the small-signal limit, where the gain is normalised to 1.
        row[0] = 1.0;
        for (int i = 1; i < Shaper::kColumns; ++i)
        {
            const double A = Shaper::columnAmplitude(i);
            double sum = 0.0;
            for (const double s : sine)
            {
                const double u = b + A * s;
                const double y = clip ? std::clamp(u, -1.0, 1.0) : TipoCurva::g(t, u);
                sum += (y - base) * s;
            }
            // 2/N times the sum approximates the first sine coefficient; dividing by slope times A
            // makes a linear stretch of the curve give 1.
            row[i] = (2.0 / kSinePoints) * sum / (slope * A);
        }
    }
}

} // namespace

void buildShaperTables(Shaper::Tables& all)
{
    std::array<double, kSinePoints> sine;
    for (int l = 0; l < kSinePoints; ++l)
        sine[(std::size_t) l] = std::sin(2.0 * TipoCurva::kPi * (l + 0.5) / kSinePoints);
    for (int t = 0; t < Shaper::kNumTables; ++t)
        buildTable(t, sine, all[(std::size_t) t]);
}

} // namespace tx
