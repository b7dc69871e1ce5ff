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
// what lane k - 1 gave two steps before, so lane k works two samples behind
// lane k - 1 and one step does the three sections' work on three samples.
// Two steps rather than one: a step then waits only for its lanes' own
// states, not for the outputs of the step just before and their shuffle,
// which together take longer than a section's step. Each lane takes the
// operations of its section, so it gives its bits. Lane 3 repeats lane 2's
// section on what lane 2 gives; it is never read.
struct Chain
{
    // Samples between a lane and the next.
    static constexpr int kLag = 2;

    SvfMap<Quad> sections;
    Quad outputs {}; // each lane's output at the step before
    Quad earlier {}; // and at the step before that

    Chain(const SvfMap<Pair>& a, const SvfMap<Pair>& b, const SvfMap<Pair>& c) noexcept
    {
        sections.setLane(0, a);
        sections.setLane(1, b);
        sections.setLane(2, c);
        sections.setLane(3, c);
        sections.s1[3] = sections.s2[3] = 0.0;
    }

    // One step with x into lane 0.
    [[gnu::always_inline]] void step(double x) noexcept { take(sections.step(shifted(x))); }
    // One step in which only the lanes set in live work.
    [[gnu::always_inline]] void step(double x, LaneMask<Quad> live) noexcept
    {
        take(sections.step(shifted(x), live));
    }

    // The states back into the single sections, in both their lanes (a
    // single section runs one signal in both).
    void store(SvfMap<Pair>& a, SvfMap<Pair>& b, SvfMap<Pair>& c) const noexcept
    {
        a.s1 = both(sections.s1[0]);
        a.s2 = both(sections.s2[0]);
        b.s1 = both(sections.s1[1]);
        b.s2 = both(sections.s2[1]);
        c.s1 = both(sections.s1[2]);
        c.s2 = both(sections.s2[2]);
    }

private:
    [[gnu::always_inline]] Quad shifted(double x) const noexcept
    {
        Quad in = __builtin_shufflevector(earlier, earlier, 0, 0, 1, 2);
        in[0] = x;
        return in;
    }

    [[gnu::always_inline]] void take(Quad y) noexcept
    {
        earlier = outputs;
        outputs = y;
    }
};

// At step n of a run of count samples, the lanes of a Chain that work: lane
// k works on sample n - first - k lag.
[[gnu::always_inline]] inline LaneMask<Quad> workingLanes(int n, int first, int lag, int count) noexcept
{
    const LaneMask<Quad> lane { 0, 1, 2, 3 };
    const LaneMask<Quad> sample = (std::int64_t) (n - first) - (std::int64_t) lag * lane;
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
    instructionSet = instructions;
    const auto set = [fs](SvfMap<Pair>& filter, double hz, bool highPass) {
        SvfSection section;
        section.setCutoff(hz, fs);
        filter.copyCoefficients(section, highPass ? SvfOutput::highPass : SvfOutput::lowPass);
    };
    set(isolateHp, 25.0, true);
    set(isolateLp1, 120.0, false);
    set(isolateLp2, 120.0, false);
    set(smoothLp1, 80.0, false);
    set(smoothLp2, 80.0, false);
    set(smoothHp, 15.0, true);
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
        switch (instructionSet)
        {
            case simd::Level::avx512: soundingAvx512(x, amount, count, out); break;
            case simd::Level::avx2: soundingAvx2(x, amount, count, out); break;
            case simd::Level::baseline: soundingBaseline(x, amount, count, out); break;
        }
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
    return isolateLp2.step(isolateLp1.step(isolateHp.step(both(x))))[0];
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
    return smoothHp.step(smoothLp2.step(smoothLp1.step(both(q))))[0];
}

void SubOctave::soundingBaseline(const double* x, const double* amount, int count, double* out) noexcept
{
    sounding(x, amount, count, out);
}

__attribute__((target("avx2,fma"))) void SubOctave::soundingAvx2(const double* x, const double* amount, int count,
                                                                 double* out) noexcept
{
    sounding(x, amount, count, out);
}

// Every processor with AVX-512 has FMA; its 32 registers hold the whole
// pipeline's states.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,fma"))) void
SubOctave::soundingAvx512(const double* x, const double* amount, int count, double* out) noexcept
{
    sounding(x, amount, count, out);
}

inline void SubOctave::sounding(const double* x, const double* amount, int count, double* out) noexcept
{
    // Seven units in series: the isolating sections (lanes of one Chain),
    // the square wave, and the smoothing sections (lanes of another). At
    // step n each unit works on its own sample, the later units on earlier
    // samples: the square wave takes what the isolating chain gave at the
    // step before and the smoothing what the square wave gave at the step
    // before, so the units' work at one step is independent and overlaps.
    // Each unit takes its samples in order with step()'s operations: the
    // same bits. The first and last steps, while the pipeline fills and
    // drains, leave the units without a sample alone.
    constexpr int kLag = Chain::kLag;
    // The first sample's step in each unit: the square wave's input leaves
    // the isolating chain's last lane (two lags in) at the step before it.
    constexpr int kSquare = 2 * kLag + 1, kSmoothing = kSquare + 1, kDone = kSmoothing + 2 * kLag;
    Chain isolating(isolateHp, isolateLp1, isolateLp2);
    Chain smoothing(smoothLp1, smoothLp2, smoothHp);
    // The square wave's states in locals, so they stay in registers.
    SubOctave generator = *this;
    double q = 0.0; // the square wave's value at the step before
    const auto stepAt = [&](auto filling, int n) {
        const double s = isolating.outputs[2];
        const double qBefore = q;
        if constexpr (decltype(filling)::value)
        {
            isolating.step(n < count ? x[n] : 0.0, workingLanes(n, 0, kLag, count));
            if (n >= kSquare && n - kSquare < count)
                q = generator.square(s);
            smoothing.step(qBefore, workingLanes(n, kSmoothing, kLag, count));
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
