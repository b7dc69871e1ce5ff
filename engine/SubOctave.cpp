#include "SubOctave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tx
{

namespace
{

// Three sections in series in lanes 0-2 of a Quad: each step feeds lane k
// what lane k - 1 gave at the step before, so lane k works one sample behind
// lane k - 1 and one step does the three sections' work on three samples.
// Each lane takes the operations of its SvfSection, so it gives its bits.
// Lane 3 repeats lane 2's section on what lane 2 gives; it is never read.
// HighPass: the one lane (0 or 2) whose output is the high-pass, the others'
// being the low-pass.
template <int HighPass>
struct Chain
{
    static_assert(HighPass == 0 || HighPass == 2, "the first or the last section");

    SvfQuad sections;
    Quad outputs {}; // each lane's output at the step before

    Chain(const SvfSection& a, const SvfSection& b, const SvfSection& c) noexcept
    {
        sections.copyCoefficients(a, 0, 1);
        sections.copyCoefficients(b, 1, 1);
        sections.copyCoefficients(c, 2, 2);
        sections.s1 = Quad { a.s1, b.s1, c.s1, 0.0 };
        sections.s2 = Quad { a.s2, b.s2, c.s2, 0.0 };
    }

    // One step with x into lane 0.
    [[gnu::always_inline]] void step(double x) noexcept { take(sections.tick(shifted(x))); }
    // One step in which only the lanes set in live work.
    [[gnu::always_inline]] void step(double x, LaneMask<Quad> live) noexcept
    {
        take(sections.tick(shifted(x), live));
    }

    void store(SvfSection& a, SvfSection& b, SvfSection& c) const noexcept
    {
        a.s1 = sections.s1[0];
        a.s2 = sections.s2[0];
        b.s1 = sections.s1[1];
        b.s2 = sections.s2[1];
        c.s1 = sections.s1[2];
        c.s2 = sections.s2[2];
    }

private:
    [[gnu::always_inline]] Quad shifted(double x) const noexcept
    {
        Quad in = __builtin_shufflevector(outputs, outputs, 0, 0, 1, 2);
        in[0] = x;
        return in;
    }

    [[gnu::always_inline]] void take(const SvfQuad::Outputs& o) noexcept
    {
        if constexpr (HighPass == 0)
            outputs = __builtin_shufflevector(o.lp, o.hp, 4, 1, 2, 3);
        else
            outputs = __builtin_shufflevector(o.lp, o.hp, 0, 1, 6, 7);
    }
};

// At step n of a run of count samples, the lanes of a Chain that work: lane
// k works on sample n - first - k.
LaneMask<Quad> workingLanes(int n, int first, int count) noexcept
{
    const LaneMask<Quad> lane { 0, 1, 2, 3 };
    const LaneMask<Quad> sample = (std::int64_t) (n - first) - lane;
    return (sample >= 0) & (sample < count) & (lane < 3);
}

// Whether all of the count amounts are above 0, and whether any is.
struct Sounding
{
    bool all;
    bool any;
};

Sounding soundingOf(const double* amount, int count) noexcept
{
    // Two amounts at a time, without branches.
    PairMask all = ~PairMask {}, any {};
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        Pair a;
        std::memcpy(&a, amount + i, sizeof a);
        const PairMask up = a > both(0.0);
        all &= up;
        any |= up;
    }
    Sounding s { all[0] != 0 && all[1] != 0, any[0] != 0 || any[1] != 0 };
    for (; i < count; ++i)
    {
        s.all = s.all && amount[i] > 0.0;
        s.any = s.any || amount[i] > 0.0;
    }
    return s;
}

} // namespace

void SubOctave::prepare(double fs, simd::Level instructions)
{
    wide = instructions >= simd::Level::avx2;
    isolateHp.setCutoff(25.0, fs);
    isolateLp1.setCutoff(120.0, fs);
    isolateLp2.setCutoff(120.0, fs);
    smoothLp1.setCutoff(80.0, fs);
    smoothLp2.setCutoff(80.0, fs);
    smoothHp.setCutoff(15.0, fs);
    const int hold = (int) std::lround(0.03 * fs);
    gate.setTimes(0.001, 0.1, fs);
    gate.setHold(hold);
    level.setTimes(0.005, 0.12, fs);
    level.setHold(hold);
    reset();
}

void SubOctave::reset()
{
    // Each filter by name: process() over a run works on a copy of the
    // generator, which must keep its address to itself to stay in registers.
    isolateHp.clear();
    isolateLp1.clear();
    isolateLp2.clear();
    smoothLp1.clear();
    smoothLp2.clear();
    smoothHp.clear();
    gate.clear();
    level.clear();
    armed = false;
    sign = 1.0;
    running = false;
}

double SubOctave::process(double x, double amount) noexcept
{
    return step(x, amount);
}

void SubOctave::process(const double* x, const double* amount, int count, double* out) noexcept
{
    if (count <= 0)
        return;
    const Sounding up = soundingOf(amount, count);
    if (up.all)
    {
        wide ? soundingAvx2(x, amount, count, out) : soundingBaseline(x, amount, count, out);
        return;
    }
    // Silent, and staying so.
    if (!up.any && !running)
    {
        std::fill_n(out, count, 0.0);
        return;
    }
    // The states' chains from one sample to the next stay in registers in a
    // local copy, instead of passing through memory the arrays might share.
    SubOctave generator = *this;
    for (int i = 0; i < count; ++i)
        out[i] = generator.step(x[i], amount[i]);
    *this = generator;
}

[[gnu::always_inline]] inline double SubOctave::step(double x, double amount) noexcept
{
    if (amount <= 0.0)
    {
        if (running)
            reset();
        return 0.0;
    }
    const double o = smooth(square(isolate(x)));
    running = true;
    return amount * o;
}

[[gnu::always_inline]] inline double SubOctave::isolate(double x) noexcept
{
    return isolateLp2.lowPass(isolateLp1.lowPass(isolateHp.highPass(x)));
}

[[gnu::always_inline]] inline double SubOctave::square(double s) noexcept
{
    const double a = std::abs(s);
    const double e1 = gate.process(a);
    const double e2 = level.process(a);

    // Hysteresis around zero: arm on a positive swing, disarm on a negative
    // one, flip only when arming, so the sign toggles once per period.
    const double t = std::max(0.001, 0.1 * e1);
    if (armed && s < -t)
        armed = false;
    else if (!armed && s > t)
    {
        armed = true;
        sign = -sign;
    }

    // pi/4 gives the square's fundamental the amplitude of the envelope.
    constexpr double kQuarterPi = 0.7853981633974483;
    return e1 > 0.002 ? sign * e2 * kQuarterPi : 0.0;
}

[[gnu::always_inline]] inline double SubOctave::smooth(double q) noexcept
{
    return smoothHp.highPass(smoothLp2.lowPass(smoothLp1.lowPass(q)));
}

void SubOctave::soundingBaseline(const double* x, const double* amount, int count, double* out) noexcept
{
    sounding(x, amount, count, out);
}

__attribute__((target("avx2"))) void SubOctave::soundingAvx2(const double* x, const double* amount, int count,
                                                             double* out) noexcept
{
    sounding(x, amount, count, out);
}

inline void SubOctave::sounding(const double* x, const double* amount, int count, double* out) noexcept
{
    // Seven units, each one sample behind the one before: the isolating
    // sections (lanes of one Chain), the square wave, and the smoothing
    // sections (lanes of another). At step n unit u works on sample n - u.
    // The square wave takes what the isolating chain gave at the step
    // before and the smoothing what the square wave gave at the step before,
    // so the units' work at one step is independent and overlaps. Each unit
    // takes its samples in order with step()'s operations: the same bits.
    // The first and last steps, while the pipeline fills and drains, leave
    // the units without a sample alone.
    constexpr int kSquare = 3, kSmoothing = 4, kDone = 6;
    Chain<0> isolating(isolateHp, isolateLp1, isolateLp2);
    Chain<2> smoothing(smoothLp1, smoothLp2, smoothHp);
    // The square wave's states in locals, so they stay in registers.
    SubOctave generator = *this;
    double q = 0.0; // the square wave's value at the step before
    const auto stepAt = [&](auto filling, int n) {
        const double s = isolating.outputs[2];
        const double qBefore = q;
        if constexpr (decltype(filling)::value)
        {
            isolating.step(n < count ? x[n] : 0.0, workingLanes(n, 0, count));
            if (n >= kSquare && n - kSquare < count)
                q = generator.square(s);
            smoothing.step(qBefore, workingLanes(n, kSmoothing, count));
            if (n >= kDone)
                out[n - kDone] = amount[n - kDone] * smoothing.outputs[2];
        }
        else
        {
            isolating.step(x[n]);
            q = generator.square(s);
            smoothing.step(qBefore);
            out[n - kDone] = amount[n - kDone] * smoothing.outputs[2];
        }
    };
    using Filling = std::true_type;
    using Full = std::false_type;
    int n = 0;
    for (; n < kDone; ++n)
        stepAt(Filling {}, n);
    for (; n < count; ++n)
        stepAt(Full {}, n);
    for (; n < count + kDone; ++n)
        stepAt(Filling {}, n);
    isolating.store(isolateHp, isolateLp1, isolateLp2);
    smoothing.store(smoothLp1, smoothLp2, smoothHp);
    gate = generator.gate;
    level = generator.level;
    armed = generator.armed;
    sign = generator.sign;
    running = true;
}

bool SubOctave::atRest(double amount) const noexcept
{
    if (amount <= 0.0)
        return !running;
    // Silence neither arms nor disarms the flip-flop, and the gate stays shut.
    return running && isolateHp.isClear() && isolateLp1.isClear() && isolateLp2.isClear() && smoothLp1.isClear()
        && smoothLp2.isClear() && smoothHp.isClear() && gate.isClear() && level.isClear();
}

void SubOctave::flushDenormals() noexcept
{
    for (auto* f : filters())
        f->flushDenormals();
    gate.flushDenormals();
    level.flushDenormals();
}

} // namespace tx
