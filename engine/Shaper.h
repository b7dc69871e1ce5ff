#pragma once

#include "Simd.h"
#include "TipoCurva.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tx
{

// One shaping path: a curve at its operating point, driven by k, with
// antiderivative anti-aliasing memory for two channels and the lookup of the
// process-wide fundamental-gain tables that let the engine make up for the
// fundamental a curve compresses away.
class Shaper
{
public:
    static constexpr int kNumTables = 11;     // one per curve type, then the hard clip
    static constexpr int kHardClipTable = 10;
    static constexpr int kRows = 21;          // EVEN/ODD e = row / 20
    static constexpr int kColumns = 128;      // amplitude 64 (column / 127)^2
    static constexpr double kMaxAmplitude = 64.0;

    using Table = std::array<double, kRows * kColumns>;
    using Tables = std::array<Table, kNumTables>;

    // Fundamental gain of a sine of amplitude A through the curve, for each
    // EVEN/ODD row and amplitude column (index 128 row + column). Computed at
    // build time (ShaperTableBuild.h) and compiled in as a constant, so no
    // call builds anything and any thread may make the first.
    static const Tables& sharedTables();

    // Amplitude of a table column: 64 (column / 127)^2, dense at low levels.
    static double columnAmplitude(int column) noexcept { return kColumnAmplitude[(std::size_t) column]; }
    // All kColumns of them.
    static const double* columnAmplitudes() noexcept { return kColumnAmplitude.data(); }

    // Static transfer curve of a band: x + d(k x)/k, or x when k is ~0.
    static double curve(double x, double drive, double e, double eta, int type) noexcept;

    // Attaches the shared tables and picks the instruction set for the
    // four-lane antiderivatives (every level gives the same bits).
    void attachTables(simd::Level level = simd::available());

    // The drive k (>= 0) and the curve at its operating point
    // (TipoCurva::Deviation::at, which clamps type, e and eta).
    void setParameters(double k, const TipoCurva::Deviation& curve) noexcept;

    // Bilinear fundamental gain of one table at amplitude A (0..64, capped
    // by the caller) for this shaper's e.
    double lookup(const Table& table, double A) const noexcept { return lookup(table, cellOf(A)); }

    // The curve/hard-clip blend of lookups, A capped at 64 here: within a
    // column's cell a line in A (see GainRow). Inline: a band looks up both
    // channels at every sample when its controls move.
    double fundamentalGain(double A) const noexcept
    {
        if (!driven())
            return 1.0;
        const double capped = std::min(A, kMaxAmplitude);
        const GainLine line = gainLine(gainColumn(capped));
        return line.offset + line.slope * capped;
    }

    // fundamentalGain() in its two steps, for a run of lookups. The curve's
    // and the hard clip's rows for this shaper's e, blended by r and
    // interpolated along the amplitude, make one line per column's cell:
    // the gain at A in column i's cell is offset + slope A. The lines are
    // found once for a curve and kept (gainRow() finds them afresh when the
    // curve changed), then fundamentalGain(row, A) gives the gain at each
    // amplitude A (capped at kMaxAmplitude by the caller) with one lookup.
    struct GainLine
    {
        double offset;
        double slope;
    };
    using GainLines = std::array<GainLine, kColumns - 1>;
    struct GainRow
    {
        const GainLine* lines;
        bool driven;
    };
    GainRow gainRow() noexcept
    {
        const Tables* all = tables != nullptr ? tables : &sharedTables();
        if (linesOf.tables != all || linesOf.type != dev.type || linesOf.e != dev.e || linesOf.r != dev.r)
        {
            for (int i = 0; i < kColumns - 1; ++i)
                lines[(std::size_t) i] = gainLine(i);
            linesOf = { all, dev.type, dev.e, dev.r };
        }
        return { lines.data(), driven() };
    }
    static double fundamentalGain(const GainRow& row, double A) noexcept
    {
        if (!row.driven)
            return 1.0;
        const GainLine& line = row.lines[gainColumn(A)];
        return line.offset + line.slope * A;
    }

    // The column whose cell holds amplitude A (0..64): (int) 127 sqrt(A/64),
    // at most kColumns - 2 (A = 64 lies in the last cell).
    static int gainColumn(double A) noexcept
    {
        const double ka = 127.0 * std::sqrt(A * (1.0 / kMaxAmplitude));
        return std::min((int) ka, kColumns - 2);
    }

    // Anti-aliased deviation d(k v)/k of each active channel's input (lane
    // 0 and 1 of v): the antiderivative difference over the step from the
    // channel's previous input, falling back to a direct evaluation for a
    // channel's first sample and to a mid-point one for tiny steps. An
    // inactive channel gives 0 and keeps its memory.
    Pair deviation(Pair v, Lanes active) noexcept;

    // deviation() of two shapers at once, a's input in v0 and b's in v1,
    // with their four antiderivatives in one pass. The two must have the same
    // drive and curve (a band's ADD and MELT shapers do).
    static void deviations(Shaper& a, Pair v0, Shaper& b, Pair v1, Lanes active, Pair& d0, Pair& d1) noexcept;

    // deviation() of v once its antiderivative Hv is known (from
    // antiderivative() or antiderivatives()).
    Pair deviationFrom(Pair v, Pair Hv, Lanes active) noexcept
    {
        if (k < kMinDrive)
            return idle(active);
        // The usual case, inline: both channels running on fresh memories,
        // neither step tiny.
        const Pair step = v - previous;
        const Pair scaledStep = magnitude(both(k) * step);
        if (active[0] && active[1] && valid[0] && valid[1] && !previousHStale[0] && !previousHStale[1]
            && scaledStep[0] > 1e-4 && scaledStep[1] > 1e-4)
        {
            const Pair result = (Hv - previousH) / step;
            previous = v;
            previousH = Hv;
            return result;
        }
        return finish(v, Hv, active);
    }

    // Whether the drive is large enough for the curve to act at all; below
    // it deviation() gives 0 without evaluating anything.
    bool driven() const noexcept { return k >= kMinDrive; }

    double drive() const noexcept { return k; }
    double inverseDrive() const noexcept { return invK; }
    const TipoCurva::Deviation& operatingCurve() const noexcept { return dev; }

    // The deviation at the mid-point of a step from u to v, for a step too
    // tiny for the antiderivative difference (it would cancel).
    double midpointDeviation(double v, double u) const noexcept
    {
        return dev.dStable(k * (v + u) * 0.5) * invK;
    }

    // For a run whose deviations all come from the curve's series
    // (BandKernels::seriesMidPoints): whether the first sample's, v with
    // both channels active, does too from this shaper's memory (a channel
    // without a previous input takes d itself); then seriesDeviation() gives
    // it as deviationFrom() would, without an antiderivative, and
    // rememberInput() takes the run's last input.
    bool seriesReaches(Pair v) const noexcept
    {
        if (!dev.seriesHolds)
            return false;
        for (std::size_t c = 0; c < 2; ++c)
            if (valid[c]
                && !(std::abs(k * (v[c] - previous[c])) <= 1e-4
                     && std::abs(k * (v[c] + previous[c]) * 0.5) <= dev.seriesReach))
                return false;
        return true;
    }
    Pair seriesDeviation(Pair v) noexcept
    {
        Pair result;
        for (std::size_t c = 0; c < 2; ++c)
            result[c] = valid[c] ? midpointDeviation(v[c], previous[c]) : dev.d(k * v[c]) * invK;
        previous = v;
        valid = { true, true };
        previousHStale = { true, true }; // computed when a later step needs it
        return result;
    }
    void rememberInput(Pair v) noexcept
    {
        previous = v;
        previousHStale = { true, true };
    }

    // After a caller has taken the deviations of a run of samples with both
    // channels active (the first through deviationFrom()): the run's last
    // input and its antiderivative become the previous ones.
    void remember(Pair v, Pair Hv) noexcept
    {
        previous = v;
        previousH = Hv;
    }

    // antiderivative() of count Quads, 4 count doubles from v into out, with
    // the attached instruction set; each lane gives the bits it gives alone.
    void antiderivatives(const double* v, int count, const LaneFlags<Quad>& wanted, double* out) const noexcept
    {
        manyAntiderivatives(*this, v, count, wanted, out);
    }

    // H(v) = D(k v)/k^2, the antiderivative of v -> d(k v)/k, on every lane.
    template <typename V>
    [[gnu::always_inline]] V antiderivative(V v, const LaneFlags<V>& wanted) const noexcept
    {
        return dev.D(k * v, wanted) * invK2;
    }
    // antiderivative() with the curve's type given again (see
    // TipoCurva::Deviation::D).
    template <typename V>
    [[gnu::always_inline]] V antiderivative(int sameType, V v, const LaneFlags<V>& wanted) const noexcept
    {
        return dev.D(sameType, k * v, wanted) * invK2;
    }

    // Forget a channel's previous input: its next sample is evaluated directly.
    void clearMemory(int channel) noexcept { valid[(std::size_t) channel] = false; }

private:
    static constexpr double kMinDrive = 1e-9;

    // The tables behind sharedTables(), defined in the source the build
    // generates.
    static const Tables kTables;

    // Spares the lookup two divisions per call.
    static constexpr std::array<double, kColumns> kColumnAmplitude = [] {
        std::array<double, kColumns> a {};
        for (int i = 0; i < kColumns; ++i)
        {
            const double c = i / 127.0;
            a[(std::size_t) i] = kMaxAmplitude * c * c;
        }
        return a;
    }();


    // Where an amplitude falls in a table for this shaper's e: the first of
    // the four entries around it and the weights along the amplitude (t)
    // and EVEN/ODD (u) axes. Every table has the same grid, so a blend of
    // two tables finds its cell once.
    struct Cell
    {
        int offset;
        double t;
        double u;
    };
    Cell cellOf(double A) const noexcept
    {
        const double ka = 127.0 * std::sqrt(A * (1.0 / kMaxAmplitude));
        const int i = std::min((int) ka, kColumns - 2);
        const double ea = 20.0 * dev.e;
        const int j = std::min((int) ea, kRows - 2);
        // Weight on the quadratic amplitude axis, where the columns really lie.
        const double a0 = columnAmplitude(i);
        return { j * kColumns + i, (A - a0) / (columnAmplitude(i + 1) - a0), ea - j };
    }
    double lookup(const Table& table, const Cell& cell) const noexcept { return lookupRow(table.data(), cell); }

    // The curve/hard-clip blend at column i of this shaper's row: each
    // table's two rows around e interpolated by u, weighed by r and 1 - r.
    double blendedColumn(int i) const noexcept
    {
        const Tables& all = tables != nullptr ? *tables : sharedTables();
        const double ea = 20.0 * dev.e;
        const int j = std::min((int) ea, kRows - 2);
        const double u = ea - j;
        const double* curveAt = all[(std::size_t) dev.type].data() + j * kColumns + i;
        const double* clipAt = all[kHardClipTable].data() + j * kColumns + i;
        double f = 0.0;
        if (dev.r > 0.0)
            f += dev.r * lerp(curveAt[0], curveAt[kColumns], u);
        if (dev.r < 1.0)
            f += (1.0 - dev.r) * lerp(clipAt[0], clipAt[kColumns], u);
        return f;
    }
    // The gain's line over column i's cell, through the blends at its ends.
    GainLine gainLine(int i) const noexcept
    {
        const double f0 = blendedColumn(i);
        const double a0 = columnAmplitude(i);
        const double slope = (blendedColumn(i + 1) - f0) / (columnAmplitude(i + 1) - a0);
        return { f0 - slope * a0, slope };
    }
    // lookup() in a table from the start of its rows, or of the cell's row
    // (then the cell's offset is its column).
    static double lookupRow(const double* rows, const Cell& cell) noexcept
    {
        const double* r0 = rows + cell.offset;
        const double* r1 = r0 + kColumns;
        const double p = lerp(r0[0], r0[1], cell.t);
        const double q = lerp(r1[0], r1[1], cell.t);
        return lerp(p, q, cell.u);
    }
    // a + (b - a) t in the form that returns a at t = 0 and b at t = 1
    // exactly, even when a and b are far apart or of opposite sign (FOLD's
    // tables).
    static double lerp(double a, double b, double t) noexcept { return a * (1.0 - t) + b * t; }

    // No drive: nothing to add, and the active channels' memories lapse.
    Pair idle(Lanes active) noexcept;
    // The rest of deviation() once the antiderivative Hv of v is known.
    Pair finish(Pair v, Pair Hv, Lanes active) noexcept;

    // H on count Quads: v and out hold 4 count doubles each.
    using Antiderivatives = void (*)(const Shaper& s, const double* v, int count, const LaneFlags<Quad>& wanted,
                                     double* out) noexcept;
    static void manyBaseline(const Shaper& s, const double* v, int count, const LaneFlags<Quad>& wanted,
                             double* out) noexcept;
    [[gnu::target("avx2")]] static void manyAvx2(const Shaper& s, const double* v, int count,
                                                 const LaneFlags<Quad>& wanted, double* out) noexcept;
    [[gnu::target("avx512f,avx512vl,avx512dq,avx512bw")]] static void
    manyAvx512(const Shaper& s, const double* v, int count, const LaneFlags<Quad>& wanted, double* out) noexcept;
    Antiderivatives manyAntiderivatives = manyBaseline;

    const Tables* tables = nullptr;
    // gainRow()'s lines and the tables and curve they were found for.
    struct LinesOf
    {
        const Tables* tables = nullptr;
        int type = -1;
        double e = 0.0;
        double r = 0.0;
    };
    GainLines lines {};
    LinesOf linesOf;
    double k = 0.0;
    double invK = 0.0;  // 1 / k and 1 / k^2, kept with k for the per-sample paths
    double invK2 = 0.0;
    TipoCurva::Deviation dev; // type, e, b, g(b), g'(b), G(b) and the blend weight r

    // Per channel (lane): the previous input and its antiderivative, which
    // new parameters make stale until the channel next runs.
    Pair previous {};
    Pair previousH {};
    Lanes valid {};
    Lanes previousHStale {};
};

} // namespace tx
