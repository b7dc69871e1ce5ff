#include "Band.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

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

void Band::prepare(double fs, double harmonicLowPassHz, simd::Level level)
{
    kernels = &BandKernels::at(level);
    detectorSet = level;
    addShaper.attachTables();
    meltShaper.attachTables();
    SvfSection coefficients;
    coefficients.setCutoff(10.0, fs);
    highPass.copyCoefficients(coefficients, SvfOutput::highPass);
    coefficients.setCutoff(harmonicLowPassHz, fs);
    lowPass.copyCoefficients(coefficients, SvfOutput::lowPass);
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

    const Pair hf = lowPass.step(highPass.step(typeFade * select(shaped, h, Pair {})));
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

[[gnu::always_inline]] inline Pair Band::codingInput(double gain, const double* dry, int n, bool midSide,
                                                      int j) noexcept
{
    // Mid in channel 0 and side in channel 1 for the M/S modes.
    Pair d { dry[2 * j], 0.0 };
    if (n == 2)
        std::memcpy(&d, dry + 2 * j, sizeof d);
    if (midSide)
        d = 0.5 * Pair { d[0] + d[1], d[0] - d[1] };
    return both(gain) * d;
}

[[gnu::always_inline]] inline void Band::inputAt(const RunControls& controls, const double* dry, int n, int j,
                                                  double* x) noexcept
{
    const Pair v = codingInput(controls.input[j], dry, n, n == 2 && currentMode != 0, j);
    std::memcpy(x, &v, sizeof v);
    lift.process(Lift::detectorInput(currentMode, v[0], v[1], n), controls.segmentStart[j], controls.liftDb[j]);
}

void Band::collect(const Scratch& scratch, const double* dry, int numChannels, int length,
                   const RunSums& sums) const noexcept
{
    const bool midSide = numChannels == 2 && currentMode != 0;
    if (!scratch.eachSample)
    {
        kernels->collect(scratch.processed.data(), scratch.clean.data(), dry, midSide, solo, length, sums.wet,
                         sums.clean, sums.dry);
        return;
    }
    for (int j = 0; j < length; ++j)
    {
        const int i = 2 * j;
        kernels->collect(scratch.processed.data() + i, scratch.clean.data() + i, dry + i,
                         scratch.midSide[(std::size_t) j], scratch.soloGain[(std::size_t) j], 1, sums.wet + i,
                         RunSums::at(sums.clean, i), sums.dry + i);
    }
}

void Band::feedAt(const SubFeed* feed, int j) const noexcept
{
    if (feed == nullptr)
        return;
    feed->solo[j] = solo;
    feed->level[j] = gain.current;
    feed->amount[j] = sub.current;
}

void Band::feedRun(const SubFeed* feed, int length) const noexcept
{
    // Nothing ramps or fades: the values hold still.
    if (feed == nullptr)
        return;
    std::fill_n(feed->solo, length, solo);
    std::fill_n(feed->level, length, gain.current);
    std::fill_n(feed->amount, length, sub.current);
}

Band::Path Band::pathOf(double soloTarget, const RunControls& controls, int numChannels, int length) const noexcept
{
    const int n = numChannels;
    if (!settled || solo != soloTarget)
        return Path::eachSample;
    if (!(heat.current > 0.0))
        return Path::unshaped;
    const bool refreshed = controls.mayRefresh
                        && std::any_of(controls.refresh, controls.refresh + length, [](bool r) { return r; });
    if (refreshed || !addShaper.driven() || !(isShaped(0, n) || isShaped(1, n)))
        return Path::eachSample;
    return n == 2 && isShaped(0, n) && isShaped(1, n) ? Path::shapedBoth : Path::shapedEach;
}

bool Band::run(Path path, const BandSettings& s, double soloTarget, double fadeStep, const RunControls& controls,
               const double* dry, int numChannels, int length, const SubFeed* feed, Scratch& scratch) noexcept
{
    const int n = numChannels;
    scratch.eachSample = path == Path::eachSample;
    switch (path)
    {
        case Path::eachSample: runEachSample(s, soloTarget, fadeStep, controls, dry, n, length, feed, scratch); break;
        case Path::unshaped:
            feedRun(feed, length);
            n == 2 ? runUnshaped<2>(controls, length, scratch) : runUnshaped<1>(controls, length, scratch);
            break;
        case Path::shapedEach:
            feedRun(feed, length);
            n == 2 ? runShapedEach<2>(controls, dry, length, scratch) : runShapedEach<1>(controls, dry, length, scratch);
            break;
        case Path::shapedBoth:
            feedRun(feed, length);
            runShapedBoth(controls, length, scratch);
            return true;
    }
    return false;
}

void Band::runEachSample(const BandSettings& s, double soloTarget, double fadeStep, const RunControls& controls,
                         const double* dry, int n, int length, const SubFeed* feed, Scratch& scratch) noexcept
{
    // SOLO and the stereo mode may move from one sample to the next.
    for (int j = 0; j < length; ++j)
    {
        advance(s, soloTarget, fadeStep, controls.hardness[j], controls.refresh[j]);
        double* x = scratch.x.data() + 2 * j;
        inputAt(controls, dry, n, j, x);
        Output out[2] {};
        process(x, n, out);
        for (int c = 0; c < 2; ++c)
        {
            scratch.processed[(std::size_t) (2 * j + c)] = out[c].processed;
            scratch.clean[(std::size_t) (2 * j + c)] = out[c].clean;
        }
        scratch.soloGain[(std::size_t) j] = solo;
        scratch.midSide[(std::size_t) j] = n == 2 && currentMode != 0;
        feedAt(feed, j);
    }
}

template <int N>
void Band::runUnshaped(const RunControls& controls, int length, Scratch& scratch) noexcept
{
    // process() without HEAT: the memories it would clear on every sample
    // are cleared once; the controls hold still. The detectors ran sample
    // by sample (detectors()), the results all at once. The shapers follow
    // HARDNESS unheard.
    clearMemories();
    for (int j = 0; j < length && controls.mayRefresh; ++j)
        if (controls.refresh[j])
            refreshShapers(controls.hardness[j]);
    kernels->cleanOutputs(scratch.x.data() + 2, scratch.levelLift.data(), modeFade, { isShaped(0, N), isShaped(1, N) },
                          length, scratch.processed.data(), scratch.clean.data());
}

template <int N>
void Band::runShapedEach(const RunControls& controls, const double* dry, int length, Scratch& scratch) noexcept
{
    // process() in three passes: the inputs of every sample (the detectors
    // run ahead of the shaping, which never feeds them), the curve's
    // antiderivatives of the whole run at once, which do not depend on each
    // other, and the shaping itself. The controls hold still, so each
    // antiderivative is the one process() would take.
    Lanes active {};
    for (int j = 0; j < length; ++j)
    {
        double* x = scratch.x.data() + 2 + 2 * j;
        inputAt(controls, dry, N, j, x);
        scratch.out[(std::size_t) j] = {};
        ShapeInput& in = scratch.input[(std::size_t) j];
        beginSample(x, N, scratch.out[(std::size_t) j].data(), in, active);
        std::memcpy(scratch.xn.data() + 2 + 2 * j, &in.xn, sizeof(Pair));
    }

    const double m = melt.current;
    antiderivatives(length, m < 1.0, m > 0.0, { active[0], active[1], active[0], active[1] }, scratch);
    const double* H = scratch.antiderivatives.data();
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
        Output* out = scratch.out[(std::size_t) j].data();
        shapeSample(scratch.x.data() + 2 + 2 * j, N, in, active, Ha, Hm, out);
        for (int c = 0; c < 2; ++c)
        {
            scratch.processed[(std::size_t) (2 * j + c)] = out[c].processed;
            scratch.clean[(std::size_t) (2 * j + c)] = out[c].clean;
        }
    }
}

void Band::runShapedBoth(const RunControls& controls, int length, Scratch& scratch) noexcept
{
    // process() with both channels shaped, step by step over the whole run:
    // the detectors ran ahead of the shaping, which never feeds them
    // (detectors(), with the other bands'), and every step but the
    // detectors and the harmonic filters treats each sample alike. The
    // controls hold still, so each value is the one process() would
    // compute. The harmonics then await their filters (filterHarmonics(),
    // with the other bands') and finishShaped().
    const double m = melt.current;
    // x and xn start with the previous sample's values.
    std::memcpy(scratch.x.data(), &previousInput, sizeof(Pair));
    std::memcpy(scratch.xn.data(), &previousNormalised, sizeof(Pair));
    if (m > 0.0)
        meltFundamentals(length, scratch.meltFundamental.data());
    double* x = scratch.x.data() + 2;
    double* xn = scratch.xn.data() + 2;
    // The clean references only for DELTA; finishShaped() writes the
    // processed band.
    if (!controls.deltaOff)
        kernels->cleanOutputs(x, scratch.levelLift.data(), modeFade, { true, true }, length,
                              scratch.processed.data(), scratch.clean.data());

    // A part whose every mid-point comes from the curve's series (MELT's on
    // quiet input, both on silence) needs no antiderivatives.
    const bool addAnti = m < 1.0 && !seriesDeviations(addShaper, xn, length, scratch.addDeviation.data());
    const bool meltAnti = m > 0.0 && !seriesDeviations(meltShaper, x, length, scratch.meltDeviation.data());
    const int stride = antiderivatives(length, addAnti, meltAnti, { true, true, true, true }, scratch);
    const double* H = scratch.antiderivatives.data();
    if (addAnti)
        deviations(addShaper, xn, H, stride, length, scratch.addDeviation.data());
    if (meltAnti)
        deviations(meltShaper, x, addAnti ? H + 2 : H, stride, length, scratch.meltDeviation.data());

    kernels->harmonics({ xn, x, scratch.addDeviation.data(), scratch.meltDeviation.data(),
                         scratch.meltFundamental.data(), scratch.inverse.data(), m, addFundamental, length,
                         scratch.harmonics.data(), scratch.fundamentalLoss.data() });
}

void Band::finishShaped(int length, Scratch& scratch) noexcept
{
    const double m = melt.current;
    const double* x = scratch.x.data() + 2;
    const double* xn = scratch.xn.data() + 2;
    kernels->shapedOutputs(x, scratch.harmonics.data(), scratch.fundamentalLoss.data(), scratch.levelLift.data(),
                           typeFade, modeFade, length, scratch.processed.data());

    // The previous inputs of the parts in use; the others stay forgotten.
    const int last = 2 * (length - 1);
    std::memcpy(&previousNormalised, xn + last, sizeof(Pair));
    std::memcpy(&previousInput, x + last, sizeof(Pair));
    for (int c = 0; c < 2; ++c)
    {
        if (m >= 1.0)
        {
            previousNormalised[c] = 0.0;
            addShaper.clearMemory(c);
        }
        if (m <= 0.0)
        {
            previousInput[c] = 0.0;
            meltShaper.clearMemory(c);
        }
    }
}

namespace
{

// f(b) for each b from 0 to Count - 1, with b a constant (std::integral_constant),
// so that arrays of the bands' locals are only ever indexed by constants and
// their chains can stay in registers.
template <typename F, int... B>
[[gnu::always_inline]] inline void forEachOf(F&& f, std::integer_sequence<int, B...>) noexcept
{
    (f(std::integral_constant<int, B> {}), ...);
}
template <int Count, typename F>
[[gnu::always_inline]] inline void forEach(F&& f) noexcept
{
    forEachOf(f, std::make_integer_sequence<int, Count> {});
}

// Samples a stretch of detectorSteps() holds: the chains set the pace; the
// rest, whose samples do not depend on each other, runs around them eight
// samples at a time.
constexpr int kStretch = 8;

} // namespace

void Band::detectors(const Detecting* runs, int count, const RunControls& controls, int numChannels,
                     int length) noexcept
{
    if (count > 0)
        numChannels == 2 ? detectorsOf<2>(runs, count, controls, length) : detectorsOf<1>(runs, count, controls, length);
}

template <int N>
void Band::detectorsOf(const Detecting* runs, int count, const RunControls& controls, int length) noexcept
{
    switch (count)
    {
        case 1: detectorsAt<N, 1>(runs, controls, length); break;
        case 2: detectorsAt<N, 2>(runs, controls, length); break;
        default: detectorsAt<N, 3>(runs, controls, length); break;
    }
}

template <int N, int Count>
void Band::detectorsAt(const Detecting* runs, const RunControls& controls, int length) noexcept
{
    // Every band of an engine takes the same instruction set.
    switch (runs[0].band->detectorSet)
    {
        case simd::Level::avx512: detectorsAvx512<N, Count>(runs, controls, length); break;
        case simd::Level::avx2: detectorsAvx2<N, Count>(runs, controls, length); break;
        case simd::Level::baseline: detectorsBaseline<N, Count>(runs, controls, length); break;
    }
}

template <int N, int Count>
void Band::detectorsBaseline(const Detecting* runs, const RunControls& controls, int length) noexcept
{
    detectorSteps<N, Count, simd::Level::baseline>(runs, controls, length);
}

template <int N, int Count>
__attribute__((target("avx2"))) void Band::detectorsAvx2(const Detecting* runs, const RunControls& controls,
                                                         int length) noexcept
{
    detectorSteps<N, Count, simd::Level::avx2>(runs, controls, length);
}

template <int N, int Count>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void
Band::detectorsAvx512(const Detecting* runs, const RunControls& controls, int length) noexcept
{
    detectorSteps<N, Count, simd::Level::avx512>(runs, controls, length);
}

// Whether the AVX-512 detectors step their followers with mask blends
// (PeakFollowerLanes::processAvx512()). GCC inlines it into the AVX-512
// loop; clang builds the loop's helpers without their caller's instruction
// set, where a vector passed to it would change the calling convention, so
// there they take process(), which gives the same bits.
#if defined(__clang__)
constexpr bool kMaskBlends = false;
#else
constexpr bool kMaskBlends = true;
#endif

// The detectors' chains of one band: per channel the peak follower, and
// LIFT. With AVX2 the channels' followers (lanes 0 and 1) and LIFT's
// detector (lane 2) step together in one vector (two SSE2 registers would
// serve it worse than the followers one by one).
template <int N, simd::Level Instructions>
struct Band::DetectorChains
{
    static constexpr bool Wide = Instructions != simd::Level::baseline;

    Lift lift;
    PeakFollowerLanes lanes;                // Wide
    std::array<PeakFollower, 2> followers; // else the channels' followers
    PeakFollower liftFollower;             // and LIFT's detector

    void load(const Band& band) noexcept
    {
        lift = band.lift;
        for (int c = 0; c < N; ++c)
        {
            lanes.load(c, band.channels[(std::size_t) c].follower);
            followers[(std::size_t) c] = band.channels[(std::size_t) c].follower;
        }
        lanes.load(2, lift.detectorState());
        liftFollower = lift.detectorState();
    }

    // One sample: a, both channels' magnitudes, and heard, the louder heard
    // channel's. Returns the channels' envelopes and, in smoothed, LIFT's
    // smoothed envelope.
    [[gnu::always_inline]] Pair step(Pair a, double heard, double& smoothed) noexcept
    {
        Pair channelEnvelopes {};
        if constexpr (Wide)
        {
            // Lane 3 is never read.
            const Quad in { a[0], a[1], heard, heard };
            Quad envelopes;
            if constexpr (Instructions == simd::Level::avx512 && kMaskBlends)
                envelopes = lanes.processAvx512(in);
            else
                envelopes = lanes.process(in);
            smoothed = lift.smooth(envelopes[2]);
            channelEnvelopes = lowerHalf(envelopes);
        }
        else
        {
            for (int c = 0; c < N; ++c)
                channelEnvelopes[c] = followers[(std::size_t) c].process(a[c]);
            smoothed = lift.smooth(liftFollower.process(heard));
        }
        return channelEnvelopes;
    }

    void store(Band& band) const noexcept
    {
        band.lift = lift;
        for (int c = 0; c < N; ++c)
        {
            if constexpr (Wide)
                lanes.store(c, band.channels[(std::size_t) c].follower);
            else
                band.channels[(std::size_t) c].follower = followers[(std::size_t) c];
        }
        if constexpr (Wide)
            lanes.store(2, band.lift.detectorState());
        else
            band.lift.detectorState() = liftFollower;
    }
};

// One band's part of detectorSteps() beside its chains: the run's settings
// and room, and a stretch's values around the chains.
template <int N, simd::Level Instructions>
struct Band::DetectorRun
{
    static constexpr bool Wide = Instructions != simd::Level::baseline;

    // The vectors of whole samples the steps around the chains take: two
    // samples with AVX (four, with AVX-512, came out slower: the chains
    // leave room enough, and eight-lane shuffles cost more).
    using Samples = std::conditional_t<Wide, Quad, Pair>;

    const double* dry;
    bool midSide;
    PairMask heardLanes; // the channels LIFT's detector hears (Lift::detectorInput())
    double level;
    bool shaping;
    double* x;
    double* levelLift;
    double* envelopes; // meltFundamental, for meltFundamentals() (unread unshaped)
    double* xn;
    double* inverse;
    alignas(64) std::array<double, 2 * kStretch> magnitudes, louder;
    alignas(64) std::array<double, kStretch> smoothed, gains;

    void begin(const Detecting& run) noexcept
    {
        const Band& band = *run.band;
        dry = run.dry;
        midSide = N == 2 && band.currentMode != 0;
        heardLanes = PairMask { band.currentMode != 3 ? -1 : 0, N == 2 && band.currentMode != 2 ? -1 : 0 };
        level = band.gain.current;
        shaping = run.path == Path::shapedBoth;
        x = run.scratch->x.data() + 2;
        levelLift = run.scratch->levelLift.data();
        envelopes = run.scratch->meltFundamental.data();
        xn = run.scratch->xn.data() + 2;
        inverse = run.scratch->inverse.data();
    }

    // The stretch of count samples from j, ahead of the chains.
    [[gnu::always_inline]] void inputs(const double* inputGains, int j, int count) noexcept
    {
        detectorInputs<N, Samples>(inputGains + j, dry + 2 * j, midSide, heardLanes, count, x + 2 * j,
                                   magnitudes.data(), louder.data());
    }

    // The chains' step of sample k of the stretch from j; returns LIFT's
    // smoothed envelope.
    [[gnu::always_inline]] double follow(DetectorChains<N, Instructions>& chains, int j, int k) noexcept
    {
        Pair a;
        std::memcpy(&a, magnitudes.data() + 2 * k, sizeof a);
        double& s = smoothed[(std::size_t) k];
        const Pair channelEnvelopes = chains.step(a, louder[(std::size_t) (2 * k)], s);
        std::memcpy(envelopes + 2 * (j + k), &channelEnvelopes, sizeof channelEnvelopes);
        return s;
    }

    // The stretch of count samples from j, after the chains: LEVEL times
    // LIFT's gains unless they hold.
    [[gnu::always_inline]] void outputs(int j, int count, bool holding) noexcept
    {
        if (!holding)
            levelGains<Samples>(level, gains.data(), count, levelLift + 2 * j);
        if (shaping)
            normaliseAdd<Samples>(x + 2 * j, smoothed.data(), count, xn + 2 * j, inverse + 2 * j);
    }

    // LEVEL times the held LIFT gain over the run.
    void hold(const Lift& held, int length) noexcept
    {
        // Two samples at a time: the array holds an even number of samples,
        // so the one past an odd length still fits.
        const Quad steady = splat<Quad>(level * held.currentGain());
        for (int j = 0; j < length; j += 2)
            std::memcpy(levelLift + 2 * j, &steady, sizeof steady);
    }
};

template <int N, int Count, simd::Level Instructions>
inline void Band::detectorSteps(const Detecting* runs, const RunControls& controls, int length) noexcept
{
    // Each band's detectors run in locals: their chains from sample to
    // sample stay in registers instead of passing through memory the arrays
    // might share. Sample by sample every band's chains take a step, so that
    // the bands' chains, each a long wait on the one before, overlap; around
    // them each band's stretches of eight samples take the detectors'
    // inputs before the chains, and LIFT's gains and ADD's copy after them.
    std::array<DetectorChains<N, Instructions>, Count> chains;
    std::array<DetectorRun<N, Instructions>, Count> parts;
    // Every segment would start from a gain of 1 and head for 1. A band
    // whose gain holds so, beside one whose gain does not, steps it all the
    // same: by 0 and from 1 to 1, which leaves it as it was.
    bool holding = controls.liftOff;
    forEach<Count>([&](auto b) {
        chains[b].load(*runs[b].band);
        parts[b].begin(runs[b]);
        holding = holding && runs[b].band->lift.holdsUnity();
    });

    // Segments start seldom (every Lift::kSegment samples): the marks are
    // read eight at a time, and a stretch of eight without one only glides.
    // The chains' steps are always inlined, down to the instruction set's
    // own followers' step (PeakFollowerLanes::processAvx512(), which only a
    // caller compiled for AVX-512 may inline).
    for (int j = 0; j < length; j += kStretch)
    {
        const int count = std::min(kStretch, length - j);
        forEach<Count>([&](auto b) { parts[b].inputs(controls.input, j, count); });
        std::uint64_t marks = 1; // a shorter stretch reads its marks one by one
        if (count == kStretch)
            std::memcpy(&marks, controls.segmentStart + j, sizeof marks);
        if (holding)
            for (int k = 0; k < count; ++k)
                forEach<Count>([&](auto b) __attribute__((always_inline)) { parts[b].follow(chains[b], j, k); });
        else if (marks == 0)
            for (int k = 0; k < count; ++k)
                forEach<Count>([&](auto b) __attribute__((always_inline)) {
                    parts[b].follow(chains[b], j, k);
                    parts[b].gains[(std::size_t) k] = chains[b].lift.stepGain(false, 0.0, 0.0);
                });
        else
            for (int k = 0; k < count; ++k)
                forEach<Count>([&](auto b) __attribute__((always_inline)) {
                    const double envelope = parts[b].follow(chains[b], j, k);
                    parts[b].gains[(std::size_t) k] = chains[b].lift.stepGain(controls.segmentStart[j + k],
                                                                              controls.liftDb[j + k], envelope);
                });
        forEach<Count>([&](auto b) { parts[b].outputs(j, count, holding); });
    }
    forEach<Count>([&](auto b) {
        if (holding)
            parts[b].hold(chains[b].lift, length);
        chains[b].store(*runs[b].band);
    });
}

namespace
{

// Vectors of whole samples (both channels side by side): a Pair or a Quad.
template <typename V>
constexpr int kSamplesIn = (int) (sizeof(V) / sizeof(Pair));

// The pattern of a Pair repeated over V.
template <typename V>
[[gnu::always_inline]] inline LaneMask<V> perSample(PairMask pattern) noexcept
{
    LaneMask<V> m {};
    for (int i = 0; i < (int) (sizeof(V) / sizeof(double)); ++i)
        m[i] = pattern[i % 2];
    return m;
}

// Each sample's channels swapped.
template <typename V>
[[gnu::always_inline]] inline V swapChannels(V v) noexcept
{
    if constexpr (sizeof(V) == sizeof(Quad))
        return __builtin_shufflevector(v, v, 1, 0, 3, 2);
    else
        return __builtin_shufflevector(v, v, 1, 0);
}

// One value per sample, in both channels' places.
template <typename V>
[[gnu::always_inline]] inline V bothChannels(const double* values) noexcept
{
    if constexpr (sizeof(V) == sizeof(Quad))
    {
        Pair p;
        std::memcpy(&p, values, sizeof p);
        return __builtin_shufflevector(p, p, 0, 0, 1, 1);
    }
    else
        return both(values[0]);
}

} // namespace

template <int N, typename V>
[[gnu::always_inline]] inline void Band::detectorInputs(const double* gains, const double* dry, bool midSide,
                                                        PairMask heardLanes, int count, double* x,
                                                        double* magnitudes, double* louder) noexcept
{
    // Per sample as codingInput() and the detectors take it: the louder
    // heard channel as std::max takes it (the second where the first is
    // less), in the first channel's place.
    constexpr int kSamples = kSamplesIn<V>;
    int k = 0;
    const auto step = [&](auto lanes) {
        using W = decltype(lanes);
        W d;
        std::memcpy(&d, dry + 2 * k, sizeof d);
        if constexpr (N == 1)
            d = (W) ((LaneMask<W>) d & perSample<W>(PairMask { -1, 0 })); // channel 1 silent
        if (midSide)
        {
            // Mid in channel 0 and side in channel 1.
            const W swapped = swapChannels(d);
            d = 0.5 * select(perSample<W>(PairMask { -1, 0 }), d + swapped, swapped - d);
        }
        const W v = bothChannels<W>(gains + k) * d;
        std::memcpy(x + 2 * k, &v, sizeof v);
        const W a = magnitude(v);
        const W h = (W) ((LaneMask<W>) a & perSample<W>(heardLanes));
        const W swapped = swapChannels(h);
        const W loud = select(h < swapped, swapped, h);
        std::memcpy(magnitudes + 2 * k, &a, sizeof a);
        std::memcpy(louder + 2 * k, &loud, sizeof loud);
    };
    for (; k + kSamples <= count; k += kSamples)
        step(V {});
    for (; k < count; ++k)
        step(Pair {});
}

template <typename V>
[[gnu::always_inline]] inline void Band::levelGains(double level, const double* gains, int count,
                                                    double* levelLift) noexcept
{
    // LEVEL times each sample's LIFT gain, for both channels.
    int k = 0;
    for (; k + kSamplesIn<V> <= count; k += kSamplesIn<V>)
    {
        const V v = splat<V>(level) * bothChannels<V>(gains + k);
        std::memcpy(levelLift + 2 * k, &v, sizeof v);
    }
    for (; k < count; ++k)
    {
        const Pair v = both(level * gains[k]);
        std::memcpy(levelLift + 2 * k, &v, sizeof v);
    }
}

template <typename V>
[[gnu::always_inline]] inline void Band::normaliseAdd(const double* x, const double* smoothed, int count, double* xn,
                                                      double* inverse) noexcept
{
    // ADD: a copy normalised to a fixed level, so the proportion of
    // harmonics does not depend on how loud the band is.
    int k = 0;
    for (; k + kSamplesIn<V> <= count; k += kSamplesIn<V>)
    {
        const V envelope = bothChannels<V>(smoothed + k);
        V xv;
        std::memcpy(&xv, x + 2 * k, sizeof xv);
        const V normalised = xv * (kAddReference / envelope);
        const V inverted = envelope / kAddReference;
        std::memcpy(xn + 2 * k, &normalised, sizeof normalised);
        std::memcpy(inverse + 2 * k, &inverted, sizeof inverted);
    }
    for (; k < count; ++k)
    {
        Pair xv;
        std::memcpy(&xv, x + 2 * k, sizeof xv);
        const Pair normalised = xv * (kAddReference / smoothed[k]);
        std::memcpy(xn + 2 * k, &normalised, sizeof normalised);
        inverse[2 * k] = inverse[2 * k + 1] = smoothed[k] / kAddReference;
    }
}

void Band::meltFundamentals(int length, double* values) noexcept
{
    // Apart from the detectors' loop, which stays short enough to keep its
    // states in registers. The tables' row is found once for the run; the
    // last lookups stay with the channels for process().
    const Shaper::GainRow row = meltShaper.gainRow();
    const double* last = values + 2 * (length - 1);
    const Pair lastEnvelope { last[0], last[1] };
    if (envelopesHoldStill(values, length))
    {
        // Often so on silence and held peaks: one lookup per channel at most.
        for (int c = 0; c < 2; ++c)
        {
            Channel& ch = channels[(std::size_t) c];
            const double A = drive * lastEnvelope[c];
            if (A != ch.meltAmplitude)
            {
                ch.meltAmplitude = A;
                ch.meltFundamental = Shaper::fundamentalGain(row, std::min(A, Shaper::kMaxAmplitude));
            }
            for (int j = 0; j < length; ++j)
                values[2 * j + c] = ch.meltFundamental;
        }
        return;
    }
    kernels->fundamentalGains(row, drive, values, length, values);
    for (int c = 0; c < 2; ++c)
    {
        Channel& ch = channels[(std::size_t) c];
        ch.meltAmplitude = drive * lastEnvelope[c];
        ch.meltFundamental = values[2 * (length - 1) + c];
    }
}

namespace
{

[[gnu::always_inline]] inline Pair loadPair(const double* p) noexcept
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

bool Band::envelopesHoldStill(const double* values, int length) noexcept
{
    // Every sample against the first, four at a time: moving envelopes
    // differ within the first few, held ones are read through quickly.
    const Pair first = loadPair(values);
    int j = 1;
    for (; j + 4 <= length; j += 4)
    {
        const PairMask differs = (loadPair(values + 2 * j) != first) | (loadPair(values + 2 * j + 2) != first)
                               | (loadPair(values + 2 * j + 4) != first) | (loadPair(values + 2 * j + 6) != first);
        if ((differs[0] | differs[1]) != 0)
            return false;
    }
    for (; j < length; ++j)
    {
        const PairMask differs = loadPair(values + 2 * j) != first;
        if ((differs[0] | differs[1]) != 0)
            return false;
    }
    return true;
}

int Band::antiderivatives(int length, bool ofAdd, bool ofMelt, const LaneFlags<Quad>& wanted,
                          Scratch& scratch) const noexcept
{
    // Returns the spacing of one part's values in Pairs: ADD's and MELT's
    // copies of a sample side by side when both are wanted (MELT's 2
    // doubles on), else one copy of two samples.
    const double* x = scratch.x.data() + 2;
    const double* xn = scratch.xn.data() + 2;
    double* v = scratch.arguments.data();
    double* H = scratch.antiderivatives.data();
    if (!ofAdd && !ofMelt)
        return 1;
    if (ofAdd && ofMelt)
    {
        for (int j = 0; j < length; ++j)
        {
            std::memcpy(v + 4 * j, xn + 2 * j, sizeof(Pair));
            std::memcpy(v + 4 * j + 2, x + 2 * j, sizeof(Pair));
        }
        addShaper.antiderivatives(v, length, wanted, H);
        return 2;
    }
    std::memcpy(v, ofAdd ? xn : x, sizeof(double) * (std::size_t) (2 * length));
    v[2 * length] = v[2 * length + 1] = 0.0;
    (ofAdd ? addShaper : meltShaper).antiderivatives(v, (length + 1) / 2, wanted, H);
    return 1;
}

bool Band::seriesDeviations(Shaper& shaper, const double* v, int length, double* out) const noexcept
{
    // v[-1] is the previous input; the first sample's step is the shaper's
    // memory's, which it checks itself.
    Pair v0;
    std::memcpy(&v0, v, sizeof v0);
    const BandKernels::Curve operating { &shaper.operatingCurve(), shaper.drive(), shaper.inverseDrive() };
    if (!shaper.seriesReaches(v0) || (length > 1 && !kernels->seriesMidPoints(v + 2, operating, length - 1, out + 2)))
        return false;
    const Pair d0 = shaper.seriesDeviation(v0);
    std::memcpy(out, &d0, sizeof d0);
    Pair vLast;
    std::memcpy(&vLast, v + 2 * (length - 1), sizeof vLast);
    shaper.rememberInput(vLast);
    return true;
}

void Band::deviations(Shaper& shaper, const double* v, const double* H, int stride, int length,
                      double* out) const noexcept
{
    // The first sample as process() takes it: from the shaper's memory,
    // which may be stale or forgotten. The others from the run's own
    // previous samples.
    Pair v0, H0;
    std::memcpy(&v0, v, sizeof v0);
    std::memcpy(&H0, H, sizeof H0);
    const Pair d0 = shaper.deviationFrom(v0, H0, { true, true });
    std::memcpy(out, &d0, sizeof d0);
    const BandKernels::Curve operating { &shaper.operatingCurve(), shaper.drive(), shaper.inverseDrive() };
    if (length > 1 && kernels->quotients(v + 2, H + 2 * stride, stride, operating, length - 1, out + 2))
        for (int i = 2; i < 2 * length; ++i)
            if (std::abs(shaper.drive() * (v[i] - v[i - 2])) <= 1e-4)
                out[i] = shaper.midpointDeviation(v[i], v[i - 2]);
    Pair vLast, HLast;
    std::memcpy(&vLast, v + 2 * (length - 1), sizeof vLast);
    std::memcpy(&HLast, H + 2 * stride * (length - 1), sizeof HLast);
    shaper.remember(vLast, HLast);
}

void Band::filterHarmonics(Band* const* bands, Scratch* const* scratch, int count, int length) noexcept
{
    std::array<BandKernels::HarmonicFilters, 3> filters;
    for (int k = 0; k < count; ++k)
        filters[(std::size_t) k] = { &bands[k]->highPass, &bands[k]->lowPass, bands[k]->typeFade,
                                     scratch[k]->harmonics.data() };
    bands[0]->kernels->filterHarmonics(filters.data(), count, length);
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

bool Band::atRest(const BandSettings& s, double soloTarget, double liftDb) const noexcept
{
    const bool still = !melt.isRamping() && !heat.isRamping() && !evenOdd.isRamping() && !gain.isRamping()
                    && !sub.isRamping() && typeFade == 1.0 && modeFade == 1.0 && solo == soloTarget
                    && requestedType(s) == currentType && requestedMode(s) == currentMode;
    const Pair inputs = magnitude(previousNormalised) + magnitude(previousInput);
    return still && inputs[0] == 0.0 && inputs[1] == 0.0 && highPass.isClear() && lowPass.isClear()
        && channels[0].follower.isClear() && channels[1].follower.isClear() && lift.atRest(liftDb);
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
