#include "Band.h"

#include <algorithm>
#include <cmath>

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

void Band::process(const double* x, int numChannels, Output* out) noexcept
{
    const double levelLift = gain.current * lift.currentGain();
    const bool shaping = heat.current > 0.0;
    double envelope[2] {};
    Lanes active {};
    for (int c = 0; c < numChannels; ++c)
    {
        Channel& ch = channels[(std::size_t) c];
        envelope[c] = ch.follower.process(std::abs(x[c]));
        if (!isShaped(c, numChannels))
        {
            clearInputs(c);
            out[c] = { x[c], x[c] };
            continue;
        }
        // Unshaped (HEAT 0) the processed band is the clean one.
        const double clean = x[c] + (x[c] * levelLift - x[c]) * modeFade;
        out[c] = { clean, clean };
        active[(std::size_t) c] = shaping;
        if (!shaping)
            clearInputs(c);
    }
    if (!shaping)
    {
        highPass.clear();
        lowPass.clear();
        return;
    }
    if (!active[0] && !active[1])
        return;

    // Both channels run together, one per lane; a channel that is not shaped
    // keeps a silent lane, so its memories stay clear.
    const PairMask shaped { active[0] ? -1 : 0, active[1] ? -1 : 0 };
    const Pair xv { x[0], numChannels > 1 ? x[1] : 0.0 };
    // h: the harmonics to add; q: the fundamental the MELT part gives up.
    Pair h {};
    Pair q {};
    const double m = melt.current;
    // ADD: a copy normalised to a fixed level, so the proportion of
    // harmonics does not depend on how loud the band is.
    const double n = kAddReference / lift.envelope();
    const Pair xn = xv * n;
    // The curve's deviations of both copies; in one pass when both are in use.
    Pair a {};
    Pair d {};
    if (m > 0.0 && m < 1.0)
        Shaper::deviations(addShaper, xn, meltShaper, xv, active, a, d);
    else if (m < 1.0)
        a = addShaper.deviation(xn, active);
    else
        d = meltShaper.deviation(xv, active);

    if (m < 1.0)
    {
        // The mid-point gives the linear part the half-sample delay of the
        // anti-aliased one.
        const double inverse = lift.envelope() / kAddReference; // 1 / n
        const Pair mid = 0.5 * (xn + previousNormalised);
        previousNormalised = select(shaped, xn, Pair {});
        h = (1.0 - m) * ((1.0 - addFundamental) * mid + a) * inverse;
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
            const double A = drive * envelope[c];
            if (A != ch.meltAmplitude)
            {
                ch.meltAmplitude = A;
                ch.meltFundamental = meltShaper.fundamentalGain(A);
            }
        }
        const Pair F { channels[0].meltFundamental, channels[1].meltFundamental };
        const Pair mid = 0.5 * (xv + previousInput);
        previousInput = select(shaped, xv, Pair {});
        h += m * ((1.0 - F) * mid + d);
        q = m * (1.0 - F) * xv;
    }
    else
        for (int c = 0; c < numChannels; ++c)
        {
            previousInput[c] = 0.0;
            meltShaper.clearMemory(c);
        }

    const Pair hf = lowPass.lowPass(highPass.highPass(typeFade * select(shaped, h, Pair {})));
    const Pair y = xv + hf - typeFade * select(shaped, q, Pair {});
    for (int c = 0; c < numChannels; ++c)
        if (active[(std::size_t) c])
            out[c].processed = x[c] + (y[c] * levelLift - x[c]) * modeFade;
}

void Band::run(const BandSettings& s, double soloTarget, double fadeStep, const RunControls& controls,
               const std::array<const double*, 2>& dry, int numChannels, int length, const RunSums& sums,
               const SubFeed* feed) noexcept
{
    const int n = numChannels;
    if (settled && solo == soloTarget && !(heat.current > 0.0))
    {
        runUnshaped(controls, dry, n, length, sums, feed);
        return;
    }
    for (int j = 0; j < length; ++j)
    {
        advance(s, soloTarget, fadeStep, controls.hardness[j], controls.refresh[j]);

        // Mid in channel 0 and side in channel 1 for the M/S modes.
        const bool ms = n == 2 && currentMode != 0;
        const double g = controls.input[j];
        const double d0 = dry[0][j];
        const double d1 = n == 2 ? dry[1][j] : 0.0;
        const double coded0 = ms ? 0.5 * (d0 + d1) : d0;
        const double coded1 = ms ? 0.5 * (d0 - d1) : d1;
        const double x[2] { g * coded0, g * coded1 };
        runLift(Lift::detectorInput(currentMode, x[0], x[1], n), controls.segmentStart[j], controls.liftDb[j]);

        Output out[2] {};
        process(x, n, out);
        if (ms)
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
            feed->amount[j] = this->sub.current;
        }
    }
}

void Band::runUnshaped(const RunControls& controls, const std::array<const double*, 2>& dry, int n, int length,
                       const RunSums& sums, const SubFeed* feed) noexcept
{
    // process() without HEAT: the memories it would clear on every sample
    // are cleared once; the controls hold still.
    clearMemories();
    const bool ms = n == 2 && currentMode != 0;
    const double G = solo;
    for (int j = 0; j < length; ++j)
    {
        if (controls.refresh[j])
            refreshShapers(controls.hardness[j]);
        const double g = controls.input[j];
        const double d0 = dry[0][j];
        const double d1 = n == 2 ? dry[1][j] : 0.0;
        const double x[2] { g * (ms ? 0.5 * (d0 + d1) : d0), g * (ms ? 0.5 * (d0 - d1) : d1) };
        runLift(Lift::detectorInput(currentMode, x[0], x[1], n), controls.segmentStart[j], controls.liftDb[j]);

        const double levelLift = gain.current * lift.currentGain();
        double out[2] {};
        for (int c = 0; c < n; ++c)
        {
            channels[(std::size_t) c].follower.process(std::abs(x[c]));
            out[c] = isShaped(c, n) ? x[c] + (x[c] * levelLift - x[c]) * modeFade : x[c];
        }
        if (ms)
        {
            const double mid = out[0], side = out[1];
            out[0] = mid + side;
            out[1] = mid - side;
        }
        for (int c = 0; c < n; ++c)
        {
            sums.wet[(std::size_t) c][j] += G * out[c];
            sums.clean[(std::size_t) c][j] += G * out[c];
            sums.dry[(std::size_t) c][j] += G * dry[(std::size_t) c][j];
        }
        if (feed != nullptr)
        {
            feed->solo[j] = G;
            feed->level[j] = gain.current;
            feed->amount[j] = sub.current;
        }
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
