#include "Band.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tx
{

namespace
{

constexpr double kAddReference = 0.5; // level the ADD copy is normalised to

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

int requestedType(const BandSettings& s) { return std::clamp(s.tipo, 0, TipoCurva::numTypes - 1); }
int requestedMode(const BandSettings& s) { return std::clamp(s.modo, 0, 3); }

// A switch fades out, changes at the bottom of the fade and fades back in:
// moves the fade one step and tells whether a pending switch happens now.
bool switchesNow(double& fade, bool pending, double step) noexcept
{
    slew(fade, pending ? 0.0 : 1.0, step);
    return pending && fade <= 0.0;
}

} // namespace

void Band::prepare(double fs, double harmonicLowPassHz)
{
    addShaper.attachTables();
    meltShaper.attachTables();
    SvfSection coefficients;
    coefficients.setCutoff(10.0, fs);
    highPass.copyCoefficients(coefficients);
    coefficients.setCutoff(harmonicLowPassHz, fs);
    lowPass.copyCoefficients(coefficients);
    for (Channel& ch : channels)
        ch.follower.setTimes(0.0001, 0.05, fs);
    lift.prepare(fs);
}

void Band::setLowEdge(double fLow, double fs)
{
    const int hold = (int) std::lround(1.5 * fs / fLow);
    for (Channel& ch : channels)
        ch.follower.setHold(hold);
    lift.setLowEdge(fLow, fs);
}

void Band::reset(const BandSettings& s, double soloTarget)
{
    melt.jump(std::clamp(s.fundir, 0.0, 1.0));
    heat.jump(std::clamp(s.calor, 0.0, 24.0));
    evenOdd.jump(std::clamp(s.par, 0.0, 1.0));
    gain.jump(dbToGain(s.nivel));
    sub.jump(std::clamp(s.sub, 0.0, 1.0));
    solo = soloTarget;
    typeFade = modeFade = 1.0;
    currentType = requestedType(s);
    currentMode = requestedMode(s);
    settled = false;
    clearMemories();
    for (Channel& ch : channels)
        ch.follower.clear();
    lift.reset();
}

void Band::setTargets(const BandSettings& s, int rampLength) noexcept
{
    melt.setTarget(std::clamp(s.fundir, 0.0, 1.0), rampLength);
    heat.setTarget(std::clamp(s.calor, 0.0, 24.0), rampLength);
    evenOdd.setTarget(std::clamp(s.par, 0.0, 1.0), rampLength);
    gain.setTarget(dbToGain(s.nivel), rampLength);
    sub.setTarget(std::clamp(s.sub, 0.0, 1.0), rampLength);
    // The settings hold for the whole block: when nothing ramps or fades
    // now, nothing will until the next block's targets.
    settled = !melt.isRamping() && !heat.isRamping() && !evenOdd.isRamping() && !gain.isRamping()
           && !sub.isRamping() && typeFade == 1.0 && modeFade == 1.0 && requestedType(s) == currentType
           && requestedMode(s) == currentMode;
}

void Band::advance(const BandSettings& s, double soloTarget, double fadeStep, double hardness, bool refresh) noexcept
{
    if (settled && solo == soloTarget)
    {
        if (refresh)
            refreshShapers(hardness);
        return;
    }
    slew(solo, soloTarget, fadeStep);

    const int type = requestedType(s);
    const bool typeSwitched = switchesNow(typeFade, type != currentType, fadeStep);
    if (typeSwitched)
        currentType = type;
    const int mode = requestedMode(s);
    if (switchesNow(modeFade, mode != currentMode, fadeStep))
    {
        // The memories hold the other coding domain's signal.
        currentMode = mode;
        clearMemories();
    }

    melt.advance();
    const bool heatMoved = heat.advance();
    const bool evenOddMoved = evenOdd.advance();
    gain.advance();
    sub.advance();
    if (heatMoved || evenOddMoved || typeSwitched || refresh)
        refreshShapers(hardness);
}

void Band::refreshShapers(double hardness) noexcept
{
    drive = std::max(0.0, (dbToGain(heat.current) - 1.0) / 4.0);
    if (curve.type != currentType || curve.e != evenOdd.current || curveHardness != hardness)
    {
        curve = TipoCurva::Deviation::at(currentType, evenOdd.current, hardness);
        curveHardness = hardness;
    }
    addShaper.setParameters(drive, curve);
    meltShaper.setParameters(drive, curve);
    addFundamental = addShaper.fundamentalGain(kAddReference * drive);
    for (Channel& ch : channels)
        ch.meltAmplitude = -1.0; // no amplitude gives this: look up afresh
}

[[gnu::always_inline]] inline bool Band::beginSample(const double* x, int numChannels, Output* out, ShapeInput& in, Lanes& active) noexcept
{
    in.levelLift = gain.current * lift.currentGain();
    const bool shaping = heat.current > 0.0;
    active = {};
    for (int c = 0; c < numChannels; ++c)
    {
        Channel& ch = channels[(std::size_t) c];
        in.envelope[(std::size_t) c] = ch.follower.process(std::abs(x[c]));
        if (!isShaped(c, numChannels))
        {
            clearInputs(c);
            out[c] = { x[c], x[c] };
            continue;
        }
        // Unshaped (HEAT 0) the processed band is the clean one.
        const double clean = x[c] + (x[c] * in.levelLift - x[c]) * modeFade;
        out[c] = { clean, clean };
        active[(std::size_t) c] = shaping;
        if (!shaping)
            clearInputs(c);
    }
    if (!shaping)
    {
        highPass.clear();
        lowPass.clear();
        return false;
    }
    if (!active[0] && !active[1])
        return false;

    in.xv = Pair { x[0], numChannels > 1 ? x[1] : 0.0 };
    // ADD: a copy normalised to a fixed level, so the proportion of
    // harmonics does not depend on how loud the band is.
    in.xn = in.xv * (kAddReference / lift.envelope());
    in.inverse = lift.envelope() / kAddReference;
    return true;
}

void Band::antiderivativesOf(const ShapeInput& in, Lanes active, Pair& Ha, Pair& Hm) const noexcept
{
    if (!addShaper.driven())
        return;
    const double m = melt.current;
    if (m > 0.0 && m < 1.0)
    {
        const Quad v = join(in.xn, in.xv);
        double args[4], H[4];
        std::memcpy(args, &v, sizeof args);
        addShaper.antiderivatives(args, 1, { active[0], active[1], active[0], active[1] }, H);
        Ha = Pair { H[0], H[1] };
        Hm = Pair { H[2], H[3] };
    }
    else if (m < 1.0)
        Ha = addShaper.antiderivative(in.xn, active);
    else
        Hm = meltShaper.antiderivative(in.xv, active);
}

[[gnu::always_inline]] inline void Band::shapeSample(const double* x, int numChannels, const ShapeInput& in, Lanes active, Pair Ha, Pair Hm,
                       Output* out) noexcept
{
    // Both channels run together, one per lane; a channel that is not shaped
    // keeps a silent lane, so its memories stay clear.
    const PairMask shaped { active[0] ? -1 : 0, active[1] ? -1 : 0 };
    // h: the harmonics to add; q: the fundamental the MELT part gives up.
    Pair h {};
    Pair q {};
    const double m = melt.current;
    // The curve's deviations of both copies.
    Pair a {};
    Pair d {};
    if (m < 1.0)
        a = addShaper.deviationFrom(in.xn, Ha, active);
    if (m > 0.0)
        d = meltShaper.deviationFrom(in.xv, Hm, active);

    if (m < 1.0)
    {
        // The mid-point gives the linear part the half-sample delay of the
        // anti-aliased one.
        const Pair mid = 0.5 * (in.xn + previousNormalised);
        previousNormalised = select(shaped, in.xn, Pair {});
        h = (1.0 - m) * ((1.0 - addFundamental) * mid + a) * in.inverse;
    }
    else
        for (int c = 0; c < numChannels; ++c)
        {
            previousNormalised[c] = 0.0;
            addShaper.clearMemory(c);
        }

    if (m > 0.0)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            if (!active[(std::size_t) c])
                continue;
            Channel& ch = channels[(std::size_t) c];
            // The envelope often holds still: the lookup is repeated only when it moved.
            const double A = drive * in.envelope[(std::size_t) c];
            if (A != ch.meltAmplitude)
            {
                ch.meltAmplitude = A;
                ch.meltFundamental = meltShaper.fundamentalGain(A);
            }
        }
        const Pair F { channels[0].meltFundamental, channels[1].meltFundamental };
        const Pair mid = 0.5 * (in.xv + previousInput);
        previousInput = select(shaped, in.xv, Pair {});
        h += m * ((1.0 - F) * mid + d);
        q = m * (1.0 - F) * in.xv;
    }
    else
        for (int c = 0; c < numChannels; ++c)
        {
            previousInput[c] = 0.0;
            meltShaper.clearMemory(c);
        }

    const Pair hf = lowPass.lowPass(highPass.highPass(typeFade * select(shaped, h, Pair {})));
    const Pair y = in.xv + hf - typeFade * select(shaped, q, Pair {});
    for (int c = 0; c < numChannels; ++c)
        if (active[(std::size_t) c])
            out[c].processed = x[c] + (y[c] * in.levelLift - x[c]) * modeFade;
}

void Band::process(const double* x, int numChannels, Output* out) noexcept
{
    ShapeInput in;
    Lanes active;
    if (!beginSample(x, numChannels, out, in, active))
        return;
    Pair Ha {}, Hm {};
    antiderivativesOf(in, active, Ha, Hm);
    shapeSample(x, numChannels, in, active, Ha, Hm, out);
}

[[gnu::always_inline]] inline void Band::inputAt(const RunControls& controls, const std::array<const double*, 2>& dry, int n, int j,
                   double* x) noexcept
{
    // Mid in channel 0 and side in channel 1 for the M/S modes.
    const bool ms = n == 2 && currentMode != 0;
    const double g = controls.input[j];
    const double d0 = dry[0][j];
    const double d1 = n == 2 ? dry[1][j] : 0.0;
    x[0] = g * (ms ? 0.5 * (d0 + d1) : d0);
    x[1] = g * (ms ? 0.5 * (d0 - d1) : d1);
    lift.process(Lift::detectorInput(currentMode, x[0], x[1], n), controls.segmentStart[j], controls.liftDb[j]);
}

[[gnu::always_inline]] inline void Band::collect(Output* out, const std::array<const double*, 2>& dry, int n, int j, const RunSums& sums,
                   const SubFeed* feed) const noexcept
{
    if (n == 2 && currentMode != 0)
    {
        const Output mid = out[0], side = out[1];
        out[0] = { mid.processed + side.processed, mid.clean + side.clean };
        out[1] = { mid.processed - side.processed, mid.clean - side.clean };
    }
    const double G = solo;
    for (int c = 0; c < n; ++c)
    {
        sums.wet[(std::size_t) c][j] += G * out[c].processed;
        sums.clean[(std::size_t) c][j] += G * out[c].clean;
        sums.dry[(std::size_t) c][j] += G * dry[(std::size_t) c][j];
    }
    if (feed != nullptr)
    {
        feed->solo[j] = solo;
        feed->level[j] = gain.current;
        feed->amount[j] = sub.current;
    }
}

void Band::run(const BandSettings& s, double soloTarget, double fadeStep, const RunControls& controls,
               const std::array<const double*, 2>& dry, int numChannels, int length, const RunSums& sums,
               const SubFeed* feed, Scratch& scratch) noexcept
{
    const int n = numChannels;
    if (settled && solo == soloTarget)
    {
        const bool refreshed = std::any_of(controls.refresh, controls.refresh + length, [](bool r) { return r; });
        if (!(heat.current > 0.0))
        {
            runUnshaped(controls, dry, n, length, sums, feed);
            return;
        }
        if (!refreshed && addShaper.driven() && (isShaped(0, n) || isShaped(1, n)))
        {
            runShaped(controls, dry, n, length, sums, feed, scratch);
            return;
        }
    }
    for (int j = 0; j < length; ++j)
    {
        advance(s, soloTarget, fadeStep, controls.hardness[j], controls.refresh[j]);
        double x[2];
        inputAt(controls, dry, n, j, x);
        Output out[2] {};
        process(x, n, out);
        collect(out, dry, n, j, sums, feed);
    }
}

void Band::runUnshaped(const RunControls& controls, const std::array<const double*, 2>& dry, int n, int length,
                       const RunSums& sums, const SubFeed* feed) noexcept
{
    // process() without HEAT: the memories it would clear on every sample
    // are cleared once; the controls hold still.
    clearMemories();
    if (n == 2)
        runUnshapedOn<2>(controls, dry, length, sums, feed);
    else
        runUnshapedOn<1>(controls, dry, length, sums, feed);
}

template <int N>
void Band::runUnshapedOn(const RunControls& controls, const std::array<const double*, 2>& dry, int length,
                         const RunSums& sums, const SubFeed* feed) noexcept
{
    const std::array<bool, 2> shaped { isShaped(0, N), isShaped(1, N) };
    for (int j = 0; j < length; ++j)
    {
        if (controls.refresh[j])
            refreshShapers(controls.hardness[j]);
        double x[2];
        inputAt(controls, dry, N, j, x);
        const double levelLift = gain.current * lift.currentGain();
        Output out[2] {};
        for (int c = 0; c < N; ++c)
        {
            channels[(std::size_t) c].follower.process(std::abs(x[c]));
            const double y = shaped[(std::size_t) c] ? x[c] + (x[c] * levelLift - x[c]) * modeFade : x[c];
            out[c] = { y, y };
        }
        collect(out, dry, N, j, sums, feed);
    }
}

void Band::runShaped(const RunControls& controls, const std::array<const double*, 2>& dry, int n, int length,
                     const RunSums& sums, const SubFeed* feed, Scratch& scratch) noexcept
{
    if (n == 2)
        runShapedOn<2>(controls, dry, length, sums, feed, scratch);
    else
        runShapedOn<1>(controls, dry, length, sums, feed, scratch);
}

template <int n>
void Band::runShapedOn(const RunControls& controls, const std::array<const double*, 2>& dry, int length,
                       const RunSums& sums, const SubFeed* feed, Scratch& scratch) noexcept
{
    // process() in three passes: the inputs of every sample (the detectors
    // run ahead of the shaping, which never feeds them), the curve's
    // antiderivatives of the whole run at once, which do not depend on each
    // other, and the shaping itself. The controls hold still, so each
    // antiderivative is the one process() would take.
    Lanes active {};
    for (int j = 0; j < length; ++j)
    {
        double x[2];
        inputAt(controls, dry, n, j, x);
        beginSample(x, n, scratch.out[(std::size_t) j].data(), scratch.input[(std::size_t) j], active);
    }

    const double m = melt.current;
    const LaneFlags<Quad> wanted { active[0], active[1], active[0], active[1] };
    double* v = scratch.arguments.data();
    double* H = scratch.antiderivatives.data();
    if (m > 0.0 && m < 1.0)
    {
        // ADD's and MELT's copies of one sample side by side.
        for (int j = 0; j < length; ++j)
        {
            const ShapeInput& in = scratch.input[(std::size_t) j];
            std::memcpy(v + 4 * j, &in.xn, sizeof(Pair));
            std::memcpy(v + 4 * j + 2, &in.xv, sizeof(Pair));
        }
        addShaper.antiderivatives(v, length, wanted, H);
    }
    else
    {
        // One copy: two samples side by side.
        for (int j = 0; j < length; ++j)
        {
            const ShapeInput& in = scratch.input[(std::size_t) j];
            std::memcpy(v + 2 * j, m < 1.0 ? &in.xn : &in.xv, sizeof(Pair));
        }
        v[2 * length] = v[2 * length + 1] = 0.0;
        (m < 1.0 ? addShaper : meltShaper).antiderivatives(v, (length + 1) / 2, wanted, H);
    }

    for (int j = 0; j < length; ++j)
    {
        const ShapeInput& in = scratch.input[(std::size_t) j];
        Pair Ha {}, Hm {};
        if (m > 0.0 && m < 1.0)
        {
            Ha = Pair { H[4 * j], H[4 * j + 1] };
            Hm = Pair { H[4 * j + 2], H[4 * j + 3] };
        }
        else
            (m < 1.0 ? Ha : Hm) = Pair { H[2 * j], H[2 * j + 1] };
        const double x[2] { in.xv[0], in.xv[1] };
        Output* out = scratch.out[(std::size_t) j].data();
        shapeSample(x, n, in, active, Ha, Hm, out);
        collect(out, dry, n, j, sums, feed);
    }
}

void Band::clearInputs(int channel) noexcept
{
    previousNormalised[channel] = 0.0;
    previousInput[channel] = 0.0;
    addShaper.clearMemory(channel);
    meltShaper.clearMemory(channel);
}

void Band::clearMemories() noexcept
{
    for (int c = 0; c < 2; ++c)
        clearInputs(c);
    highPass.clear();
    lowPass.clear();
}

void Band::flushDenormals() noexcept
{
    highPass.flushDenormals();
    lowPass.flushDenormals();
    for (Channel& ch : channels)
        ch.follower.flushDenormals();
    lift.flushDenormals();
}

} // namespace tx
