#include "SubOctave.h"

#include <algorithm>
#include <cmath>

namespace tx
{

void SubOctave::prepare(double fs)
{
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
    // The states' chains from one sample to the next stay in registers in a
    // local copy, instead of passing through memory the arrays might share.
    SubOctave generator = *this;
    if (std::all_of(amount, amount + count, [](double a) { return a > 0.0; }))
    {
        // In two passes, the square waves into out and then their smoothing:
        // each pass's work for a sample is half as long a chain, so more
        // samples overlap in the processor. The same operations as step().
        for (int i = 0; i < count; ++i)
            out[i] = generator.square(x[i]);
        for (int i = 0; i < count; ++i)
            out[i] = amount[i] * generator.smooth(out[i]);
        generator.running = generator.running || count > 0;
    }
    else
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
    const double o = smooth(square(x));
    running = true;
    return amount * o;
}

[[gnu::always_inline]] inline double SubOctave::square(double x) noexcept
{
    const double s = isolateLp2.lowPass(isolateLp1.lowPass(isolateHp.highPass(x)));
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
