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

void Crossover::prepare(double sampleRate) noexcept
{
    fs = sampleRate;
    topHz = topFrequency(fs);
    // About 1/(0.02 fs) of the distance per sample: a 20 ms time constant at any rate.
    glide = std::min(1.0, kUpdateInterval / (0.02 * fs));
    reset();
}

void Crossover::reset() noexcept
{
    initialised = false;
    for (Channel& ch : channels)
    {
        for (SplitPoint& p : ch.split)
        {
            p.a.clear();
            p.b.clear();
            p.c.clear();
        }
        for (auto& point : ch.allPass)
            for (SvfSection& s : point)
                s.clear();
    }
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
        for (Channel& ch : channels)
        {
            ch.split[n].a.copyCoefficients(coefficients);
            ch.split[n].b.copyCoefficients(coefficients);
            ch.split[n].c.copyCoefficients(coefficients);
            for (std::size_t k = 0; k < n; ++k)
                ch.allPass[n][k].copyCoefficients(coefficients);
        }
    }
    // A gap passes fully unprocessed once its edges are a third of an octave
    // apart; a narrower one is partly (a joined one wholly) folded into the band below.
    const auto share = [](double upper, double lower) { return std::clamp(3.0 * std::log2(upper / lower), 0.0, 1.0); };
    weight[0] = share(hz[1], hz[0]);
    weight[1] = share(hz[3], hz[2]);
    weight[2] = share(topHz, hz[4]);
}

Crossover::Split Crossover::process(int channel, double x) noexcept
{
    Channel& ch = channels[(std::size_t) channel];

    // Each point splits the residual into the region below it (low-pass twice)
    // and the new residual (high-pass twice); after the last point it is the top region.
    std::array<double, kPoints> u;
    double r = std::isfinite(x) ? x : 0.0;
    for (std::size_t n = 0; n < (std::size_t) kPoints; ++n)
    {
        SplitPoint& p = ch.split[n];
        const double lp = p.a.tick(r);
        u[n] = p.b.lowPass(lp);
        r = p.c.highPass(p.a.hp);
    }

    // Give every region the phase of the points above it, so that all regions
    // line up and sum to an all-pass.
    for (std::size_t n = 1; n < (std::size_t) kPoints; ++n)
        for (std::size_t k = 0; k < n; ++k)
            u[k] = ch.allPass[n][k].allPass(u[k]);

    return assemble(u, r);
}

std::array<Crossover::Split, 2> Crossover::processStereo(double x0, double x1) noexcept
{
    Channel& c0 = channels[0];
    Channel& c1 = channels[1];

    std::array<double, kPoints> u0, u1;
    double r0 = std::isfinite(x0) ? x0 : 0.0;
    double r1 = std::isfinite(x1) ? x1 : 0.0;
    for (std::size_t n = 0; n < (std::size_t) kPoints; ++n)
    {
        SplitPoint& p0 = c0.split[n];
        SplitPoint& p1 = c1.split[n];
        const double lp0 = p0.a.tick(r0);
        const double lp1 = p1.a.tick(r1);
        u0[n] = p0.b.lowPass(lp0);
        u1[n] = p1.b.lowPass(lp1);
        r0 = p0.c.highPass(p0.a.hp);
        r1 = p1.c.highPass(p1.a.hp);
    }

    for (std::size_t n = 1; n < (std::size_t) kPoints; ++n)
        for (std::size_t k = 0; k < n; ++k)
        {
            u0[k] = c0.allPass[n][k].allPass(u0[k]);
            u1[k] = c1.allPass[n][k].allPass(u1[k]);
        }

    return { assemble(u0, r0), assemble(u1, r1) };
}

Crossover::Split Crossover::assemble(const std::array<double, kPoints>& u, double top) const noexcept
{
    Split out;
    out.low = u[0] + (1.0 - weight[0]) * u[1];
    out.mid = u[2] + (1.0 - weight[1]) * u[3];
    out.high = u[4] + (1.0 - weight[2]) * top;
    out.unprocessed = weight[0] * u[1] + weight[1] * u[3] + weight[2] * top;
    return out;
}

void Crossover::flushDenormals() noexcept
{
    for (Channel& ch : channels)
    {
        for (SplitPoint& p : ch.split)
        {
            p.a.flushDenormals();
            p.b.flushDenormals();
            p.c.flushDenormals();
        }
        for (auto& point : ch.allPass)
            for (SvfSection& s : point)
                s.flushDenormals();
    }
}

} // namespace tx
