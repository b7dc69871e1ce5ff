#include "Crossover.h"

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace tx
{

double Crossover::topFrequency(double fs) noexcept
{
    return std::min(0.45 * fs, 20000.0);
}

std::array<double, Crossover::kPoints> Crossover::conditionEdges(const Settings& s, double fs) noexcept
{
    const double top = topFrequency(fs);
    std::array<double, kPoints> e { s.xlow, s.midFrom, s.midTo, s.xhigh, s.hiTo };
    for (double& f : e)
        f = !std::isfinite(f) ? std::min(1000.0, top) : f < 20.0 ? 20.0 : std::min(top, f);

    // Push each edge up to its least ratio over the one below, then let the
    // top limit win by pulling the lower edges down from the top.
    for (std::size_t n = 1; n < e.size(); ++n)
        e[n] = std::max(Engine::kEdgeRatio[n] * e[n - 1], e[n]);
    e[4] = std::min(top, e[4]);
    for (std::size_t n = e.size() - 1; n-- > 0;)
        e[n] = std::min(e[n + 1] / Engine::kEdgeRatio[n + 1], e[n]);
    return e;
}

void Crossover::prepare(double sampleRate, simd::Level level) noexcept
{
    run = level == simd::Level::avx2 ? &Crossover::runAvx2 : &Crossover::runBaseline;
    fs = sampleRate;
    topHz = topFrequency(fs);
    // About 1/(0.02 fs) of the distance per sample: a 20 ms time constant at any rate.
    glide = std::min(1.0, kUpdateInterval / (0.02 * fs));
    reset();
}

void Crossover::reset() noexcept
{
    initialised = false;
    forEachSection([](auto& s) { s.clear(); });
}

bool Crossover::update(const Settings& s) noexcept
{
    const auto target = conditionEdges(s, fs);
    bool moved = !initialised;
    for (std::size_t n = 0; n < target.size(); ++n)
    {
        const double t = std::log(target[n]);
        if (!initialised)
        {
            lnHz[n] = t;
            continue;
        }
        if (lnHz[n] == t)
            continue;
        double next = lnHz[n] + glide * (t - lnHz[n]);
        if (std::abs(t - next) <= 1e-4)
            next = t;
        lnHz[n] = next;
        moved = true;
    }
    initialised = true;
    if (moved)
        recompute();
    return moved;
}

void Crossover::recompute() noexcept
{
    for (std::size_t n = 0; n < (std::size_t) kPoints; ++n)
    {
        hz[n] = std::exp(lnHz[n]);
        SvfSection coefficients;
        coefficients.setCutoff(hz[n], fs);
        split[n].first.copyCoefficients(coefficients);
        split[n].second.copyCoefficients(coefficients);
        for (SvfQuad& s : allPass[n])
            s.copyCoefficients(coefficients);
    }
    // A gap passes fully unprocessed once its edges are a third of an octave
    // apart; a narrower one is partly (a joined one wholly) folded into the band below.
    const auto share = [](double upper, double lower) { return std::clamp(3.0 * std::log2(upper / lower), 0.0, 1.0); };
    weight[0] = share(hz[1], hz[0]);
    weight[1] = share(hz[3], hz[2]);
    weight[2] = share(topHz, hz[4]);
}

std::array<Crossover::Split, 2> Crossover::processStereo(double x0, double x1) noexcept
{
    std::array<Split, 2> out;
    processBlock(&x0, &x1, 1, &out);
    return out;
}

inline std::array<Crossover::Split, 2> Crossover::step(Pair x) noexcept
{
    // Each point splits the residual into the region below it (low-pass twice)
    // and the new residual (high-pass twice); after the last point it is the top region.
    std::array<Pair, kPoints + 1> u;
    Pair r = x;
    for (std::size_t n = 0; n < (std::size_t) kPoints; ++n)
    {
        SplitPoint& p = split[n];
        const SvfPair::Outputs first = p.first.tick(r);
        const SvfQuad::Outputs second = p.second.tick(join(first.lp, first.hp));
        u[n] = lowerHalf(second.lp);
        r = upperHalf(second.hp);
    }

    // Give every region the phase of the points above it, so that all regions
    // line up and sum to an all-pass; two regions share each section.
    u[kPoints] = Pair {};
    for (std::size_t n = 1; n < (std::size_t) kPoints; ++n)
        for (std::size_t k = 0; k < n; k += 2)
        {
            const Quad y = allPass[n][k / 2].allPass(join(u[k], k + 1 < n ? u[k + 1] : Pair {}));
            u[k] = lowerHalf(y);
            if (k + 1 < n)
                u[k + 1] = upperHalf(y);
        }

    const Pair low = u[0] + (1.0 - weight[0]) * u[1];
    const Pair mid = u[2] + (1.0 - weight[1]) * u[3];
    const Pair high = u[4] + (1.0 - weight[2]) * r;
    const Pair unprocessed = weight[0] * u[1] + weight[1] * u[3] + weight[2] * r;
    return { Split { low[0], mid[0], high[0], unprocessed[0] }, Split { low[1], mid[1], high[1], unprocessed[1] } };
}

namespace
{

// A non-finite sample enters as 0.
double finiteOrZero(double x) noexcept
{
    return std::isfinite(x) ? x : 0.0;
}

} // namespace

inline void Crossover::steps(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = step(Pair { finiteOrZero(x0[i]), x1 != nullptr ? finiteOrZero(x1[i]) : 0.0 });
}

// The same loop compiled twice: the Quad sections become one AVX
// instruction each in the second.
void Crossover::runBaseline(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept
{
    steps(x0, x1, n, out);
}

__attribute__((target("avx2"))) void Crossover::runAvx2(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept
{
    steps(x0, x1, n, out);
}

void Crossover::flushDenormals() noexcept
{
    forEachSection([](auto& s) { s.flushDenormals(); });
}

} // namespace tx
