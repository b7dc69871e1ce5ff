#include "Shaper.h"

#include <cmath>
#include <cstring>

namespace tx
{

namespace
{

// H on count vectors of V of a curve of the given type, from memory to
// memory: the vectors stay inside, so the caller may be compiled for another
// instruction set. The evaluations do not depend on each other, so a run of
// them overlaps in the processor.
template <typename V = Quad>
[[gnu::always_inline]] inline void antiderivativesOf(int type, const Shaper& s, const double* v, int count,
                                                      const LaneFlags<V>& wanted, double* out) noexcept
{
    constexpr int kLanes = (int) (sizeof(V) / sizeof(double));
    for (int i = 0; i < count; ++i)
    {
        V x;
        std::memcpy(&x, v + kLanes * i, sizeof x);
        const V h = s.antiderivative(type, x, wanted);
        std::memcpy(out + kLanes * i, &h, sizeof h);
    }
}

// antiderivativesOf() on Quads with the curves that have a lane form picked
// out, each with its type a constant: their loops keep the curve's constants
// in registers instead of choosing the curve at every step.
[[gnu::always_inline]] inline void antiderivativesOf(const Shaper& s, const double* v, int count,
                                                      const LaneFlags<Quad>& wanted, double* out) noexcept
{
    switch (s.operatingCurve().type)
    {
        case TipoCurva::cast: antiderivativesOf(TipoCurva::cast, s, v, count, wanted, out); break;
        case TipoCurva::core: antiderivativesOf(TipoCurva::core, s, v, count, wanted, out); break;
        case TipoCurva::ember: antiderivativesOf(TipoCurva::ember, s, v, count, wanted, out); break;
        case TipoCurva::spark: antiderivativesOf(TipoCurva::spark, s, v, count, wanted, out); break;
        default: antiderivativesOf(s.operatingCurve().type, s, v, count, wanted, out); break;
    }
}

// On count Quads of a curve of the given type, two at a time as one Oct and
// an odd last one alone.
[[gnu::always_inline]] inline void octAntiderivativesOf(int type, const Shaper& s, const double* v, int count,
                                                         const LaneFlags<Quad>& wanted, double* out) noexcept
{
    LaneFlags<Oct> wantedTwice {};
    for (std::size_t lane = 0; lane < wantedTwice.size(); ++lane)
        wantedTwice[lane] = wanted[lane % wanted.size()];
    const int octs = count / 2;
    antiderivativesOf<Oct>(type, s, v, octs, wantedTwice, out);
    antiderivativesOf(type, s, v + 8 * octs, count - 2 * octs, wanted, out + 8 * octs);
}

} // namespace

void Shaper::manyBaseline(const Shaper& s, const double* v, int count, const LaneFlags<Quad>& wanted,
                          double* out) noexcept
{
    antiderivativesOf(s, v, count, wanted, out);
}

// The same, each Quad operation one AVX instruction.
__attribute__((target("avx2"))) void Shaper::manyAvx2(const Shaper& s, const double* v, int count,
                                                      const LaneFlags<Quad>& wanted, double* out) noexcept
{
    antiderivativesOf(s, v, count, wanted, out);
}

// Two Quads at a time as one Oct, each operation one AVX-512 instruction for
// both. Every lane goes through the same operations as in the narrower forms,
// so it gives the same bits. That pays for the curves built on log cosh, all
// multiplications and additions; CORE's divisions and the curves taken lane
// by lane measure no faster (CORE slower), so they keep the AVX2 form.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void
Shaper::manyAvx512(const Shaper& s, const double* v, int count, const LaneFlags<Quad>& wanted, double* out) noexcept
{
    switch (s.dev.type)
    {
        case TipoCurva::cast: octAntiderivativesOf(TipoCurva::cast, s, v, count, wanted, out); break;
        case TipoCurva::ember: octAntiderivativesOf(TipoCurva::ember, s, v, count, wanted, out); break;
        case TipoCurva::spark: octAntiderivativesOf(TipoCurva::spark, s, v, count, wanted, out); break;
        default: manyAvx2(s, v, count, wanted, out); break;
    }
}

void Shaper::attachTables(simd::Level level)
{
    tables = &sharedTables();
    switch (level)
    {
        case simd::Level::avx512: manyAntiderivatives = manyAvx512; break;
        case simd::Level::avx2: manyAntiderivatives = manyAvx2; break;
        case simd::Level::baseline: manyAntiderivatives = manyBaseline; break;
    }
}

const Shaper::Tables& Shaper::sharedTables()
{
    return kTables;
}

double Shaper::curve(double x, double drive, double e, double eta, int type) noexcept
{
    if (drive < kMinDrive)
        return x;
    return x + TipoCurva::Deviation::at(type, e, eta).d(drive * x) / drive;
}

void Shaper::setParameters(double drive, const TipoCurva::Deviation& curve) noexcept
{
    k = drive;
    invK = k > 0.0 ? 1.0 / k : 0.0;
    invK2 = invK * invK;
    dev = curve;
    previousHStale = { true, true };
}

Pair Shaper::idle(Lanes active) noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
        valid[c] = valid[c] && !active[c];
    return Pair {};
}

Pair Shaper::deviation(Pair v, Lanes active) noexcept
{
    if (k < kMinDrive)
        return idle(active);
    return finish(v, antiderivative(v, active), active);
}

void Shaper::deviations(Shaper& a, Pair v0, Shaper& b, Pair v1, Lanes active, Pair& d0, Pair& d1) noexcept
{
    if (a.k < kMinDrive)
    {
        d0 = a.idle(active);
        d1 = b.idle(active);
        return;
    }
    const Quad v = join(v0, v1);
    double in[4], out[4];
    std::memcpy(in, &v, sizeof in);
    a.antiderivatives(in, 1, { active[0], active[1], active[0], active[1] }, out);
    d0 = a.finish(v0, Pair { out[0], out[1] }, active);
    d1 = b.finish(v1, Pair { out[2], out[3] }, active);
}

Pair Shaper::finish(Pair v, Pair Hv, Lanes active) noexcept
{
    const Lanes refresh { previousHStale[0] && active[0] && valid[0], previousHStale[1] && active[1] && valid[1] };
    if (refresh[0] || refresh[1])
    {
        const Pair H = antiderivative(previous, refresh);
        for (int c = 0; c < 2; ++c)
            if (refresh[(std::size_t) c])
                previousH[c] = H[c];
    }
    const Pair step = v - previous;
    Pair result = (Hv - previousH) / step;
    // The usual case: both channels running, neither step tiny.
    const Pair scaledStep = magnitude(both(k) * step);
    if (active[0] && active[1] && valid[0] && valid[1] && scaledStep[0] > 1e-4 && scaledStep[1] > 1e-4)
    {
        previous = v;
        previousH = Hv;
        previousHStale = {};
        return result;
    }
    for (int c = 0; c < 2; ++c)
    {
        if (! active[(std::size_t) c])
        {
            result[c] = 0.0;
            continue;
        }
        if (! valid[(std::size_t) c])
            result[c] = dev.d(k * v[c]) * invK;
        else if (std::abs(k * (v[c] - previous[c])) <= 1e-4)
            result[c] = midpointDeviation(v[c], previous[c]); // the difference quotient would cancel
        previous[c] = v[c];
        previousH[c] = Hv[c];
        previousHStale[(std::size_t) c] = false;
        valid[(std::size_t) c] = true;
    }
    return result;
}

} // namespace tx
