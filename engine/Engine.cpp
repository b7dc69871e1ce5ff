#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tx
{

namespace
{

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

double clampedCeiling(const Settings& s) { return dbToGain(std::clamp(s.techo, -24.0, 0.0)); }

// Both channels of sample j of an array that holds them side by side.
Pair pairAt(const double* values, int j) noexcept
{
    Pair p;
    std::memcpy(&p, values + 2 * j, sizeof p);
    return p;
}

} // namespace

void Engine::prepare(double sampleRate)
{
    fs = sampleRate;
    rampLength = std::max(1, (int) std::lround(0.02 * fs));
    fadeStep = 1.0 / (0.01 * fs);
    xover.prepare(fs);
    linear.prepare(fs);
    wideClipper = simd::available() >= simd::Level::avx2;
    // The harmonics stop well below each band's aliasing risk: 2 kHz for the
    // low band, 12 kHz for the mid band and 16 kHz (under 0.45 fs) for the high band.
    const double harmonicTop[kBands] { std::min(2000.0, 0.49 * fs), std::min(12000.0, 0.49 * fs),
                                       std::max(5.0, std::min(16000.0, 0.45 * fs)) };
    for (int b = 0; b < kBands; ++b)
        bands[(std::size_t) b].prepare(fs, harmonicTop[b]);
    sub.prepare(fs);
    reset();
}

void Engine::reset()
{
    input.jump(dbToGain(settings.entrada));
    mix.jump(settings.mezcla);
    hardness.jump(std::clamp(settings.dureza, 0.0, 1.0));
    ceiling.jump(clampedCeiling(settings));
    clip.jump(settings.clip ? 1.0 : 0.0);
    liftDb.jump(std::clamp(settings.levantar, 0.0, 12.0));
    deltaGain = settings.delta ? 1.0 : 0.0;
    noSoloGain = anySolo() ? 0.0 : 1.0;
    for (int b = 0; b < kBands; ++b)
        bands[(std::size_t) b].reset(settings.band[(std::size_t) b], soloTarget(b));
    sub.reset();
    for (SoftClipper& c : clippers)
        c.reset();
    shapersValid = false;
    sampleCounter = 0;
    useLinear = settings.fase == 1;
    xover.reset();
    linear.reset();
    updateCrossovers();
}

void Engine::setTargets() noexcept
{
    input.setTarget(dbToGain(settings.entrada), rampLength);
    mix.setTarget(settings.mezcla, rampLength);
    hardness.setTarget(std::clamp(settings.dureza, 0.0, 1.0), rampLength);
    ceiling.setTarget(clampedCeiling(settings), rampLength);
    clip.setTarget(settings.clip ? 1.0 : 0.0, rampLength);
    liftDb.setTarget(std::clamp(settings.levantar, 0.0, 12.0), rampLength);
    for (int b = 0; b < kBands; ++b)
        bands[(std::size_t) b].setTargets(settings.band[(std::size_t) b], rampLength);
}

void Engine::updateCrossovers() noexcept
{
    if (useLinear)
        linear.update(settings);
    else if (!xover.update(settings))
        return;
    setLowEdges(lowEdges());
}

double Engine::splitFrequency(int point) const noexcept
{
    return useLinear ? linear.frequency(point) : xover.frequency(point);
}

std::array<double, Engine::kBands> Engine::lowEdges() const noexcept
{
    // The detectors hold for one and a half periods of each band's lowest
    // frequency: 20 Hz for the low band, the gliding lower edges above.
    return { 20.0, splitFrequency(1), splitFrequency(3) };
}

void Engine::setLowEdges(const std::array<double, kBands>& hz) noexcept
{
    for (int b = 0; b < kBands; ++b)
        bands[(std::size_t) b].setLowEdge(hz[(std::size_t) b], fs);
}

bool Engine::anySolo() const noexcept
{
    return std::any_of(settings.band.begin(), settings.band.end(), [](const BandSettings& b) { return b.solo; });
}

double Engine::soloTarget(int band) const noexcept
{
    return anySolo() && !settings.band[(std::size_t) band].solo ? 0.0 : 1.0;
}

void Engine::process(double* const* channels, int numChannels, int numSamples)
{
    setTargets();
    const int n = std::min(numChannels, 2);
    if (numSamples <= 0 || n < 1)
        return;

    deltaTarget = settings.delta ? 1.0 : 0.0;
    noSoloTarget = anySolo() ? 0.0 : 1.0;
    for (int b = 0; b < kBands; ++b)
        soloTargets[(std::size_t) b] = soloTarget(b);

    // The crossover runs ahead over a run of samples with its updates
    // scheduled inside; the bands take each update's new low edges at the
    // sample it applies from. Then each step goes over the whole run.
    for (int i = 0; i < numSamples;)
    {
        const int length = std::min(numSamples - i, kRun);
        const int edgeCount = split(channels, n, i, length);

        stepControls(length);
        runBands(n, length, edgeCount);
        runSub(n, length);
        mixOutput(channels, n, i, length);
        i += length;
    }

    xover.flushDenormals();
    for (Band& band : bands)
        band.flushDenormals();
    sub.flushDenormals();
}

int Engine::split(double* const* channels, int n, int start, int length) noexcept
{
    const double* x1 = n == 2 ? channels[1] + start : nullptr;
    if (useLinear)
    {
        // The split points move at frame boundaries; the bands take them
        // for the whole run.
        linear.update(settings);
        if (linear.processBlock(channels[0] + start, x1, length, splits.data()))
            setLowEdges(lowEdges());
        layOutBands(n, length);
        return 0;
    }
    const int firstUpdate = (int) ((Crossover::kUpdateInterval - sampleCounter % Crossover::kUpdateInterval)
                                   % Crossover::kUpdateInterval);
    int edgeCount = 0;
    for (int at = firstUpdate; at < length; at += Crossover::kUpdateInterval)
        if (xover.update(settings, at))
            edgeChanges[(std::size_t) edgeCount++] = { at, lowEdges() };
    xover.processBlock(channels[0] + start, x1, length,
                       Crossover::Regions { run.dry[0].data(), run.dry[1].data(), run.dry[2].data(),
                                            run.unprocessed.data() });
    if (n < 2)
        silenceChannel1(length);
    return edgeCount;
}

bool Engine::atRest(int numChannels) const noexcept
{
    if (!shapersValid || !controlsHoldStill() || deltaTarget != (settings.delta ? 1.0 : 0.0)
        || noSoloTarget != (anySolo() ? 0.0 : 1.0))
        return false;
    for (int b = 0; b < kBands; ++b)
        if (!bands[(std::size_t) b].atRest(settings.band[(std::size_t) b], soloTarget(b), liftDb.current))
            return false;
    for (int c = 0; c < std::min(numChannels, 2); ++c)
        if (!clippers[(std::size_t) c].atRest())
            return false;
    // The linear-phase split keeps whole frames of past input; it is never
    // taken for resting, so the engine only sleeps with the minimum-phase one.
    return !useLinear && sub.atRest(bands[0].subAmount()) && xover.atRest(settings);
}

void Engine::stepControls(int length) noexcept
{
    markSegments(length);
    if (controlsHoldStill())
    {
        holdControls(length);
        run.deltaOff = !(deltaGain > 0.0);
        return;
    }
    held.length = 0;
    for (int j = 0; j < length; ++j)
    {
        input.advance();
        mix.advance();
        ceiling.advance();
        clip.advance();
        const bool hardnessMoved = hardness.advance();
        liftDb.advance();
        slew(deltaGain, deltaTarget, fadeStep);
        slew(noSoloGain, noSoloTarget, fadeStep);
        run.refresh[(std::size_t) j] = hardnessMoved || !shapersValid;
        shapersValid = true;

        run.input[(std::size_t) j] = input.current;
        run.mix[(std::size_t) j] = mix.current;
        run.hardness[(std::size_t) j] = hardness.current;
        run.ceiling[(std::size_t) j] = ceiling.current;
        run.clip[(std::size_t) j] = clip.current;
        run.liftDb[(std::size_t) j] = liftDb.current;
        run.delta[(std::size_t) j] = deltaGain;
        run.noSolo[(std::size_t) j] = noSoloGain;
    }
    run.deltaOff = std::none_of(run.delta.begin(), run.delta.begin() + length, [](double d) { return d > 0.0; });
}

bool Engine::controlsHoldStill() const noexcept
{
    return !input.isRamping() && !mix.isRamping() && !ceiling.isRamping() && !clip.isRamping()
        && !hardness.isRamping() && !liftDb.isRamping() && deltaGain == deltaTarget && noSoloGain == noSoloTarget;
}

void Engine::markSegments(int length) noexcept
{
    // The marks depend only on where the run starts within an interval;
    // a run starting at the same place finds them laid out already.
    const int phase = (int) (sampleCounter % Crossover::kUpdateInterval);
    if (phase != segments.phase || length > segments.length)
    {
        for (int j = 0; j < length; ++j)
            run.segmentStart[(std::size_t) j] = (phase + j) % Crossover::kUpdateInterval == 0;
        segments = { phase, length };
    }
    sampleCounter += (std::uint32_t) length;
}

void Engine::holdControls(int length) noexcept
{
    // stepControls() when no control moves: each keeps its value. The
    // arrays usually hold the same values from the run before.
    run.refresh[0] = !shapersValid;
    shapersValid = true;
    const std::array<double, 8> values { input.current, mix.current,    hardness.current, ceiling.current,
                                         clip.current,  liftDb.current, deltaGain,        noSoloGain };
    if (length <= held.length && std::memcmp(values.data(), held.values.data(), sizeof values) == 0)
        return;
    std::fill_n(run.refresh.begin() + 1, length - 1, false);
    RunValues* arrays[] { &run.input, &run.mix, &run.hardness, &run.ceiling,
                          &run.clip,  &run.liftDb, &run.delta, &run.noSolo };
    for (std::size_t k = 0; k < values.size(); ++k)
        std::fill_n(arrays[k]->begin(), length, values[k]);
    held = { length, values };
}

void Engine::silenceChannel1(int length) noexcept
{
    for (int j = 0; j < length; ++j)
    {
        for (RunPairs& band : run.dry)
            band[(std::size_t) (2 * j + 1)] = 0.0;
        run.unprocessed[(std::size_t) (2 * j + 1)] = 0.0;
    }
}

void Engine::layOutBands(int n, int length) noexcept
{
    for (int j = 0; j < length; ++j)
    {
        const auto i = (std::size_t) j;
        for (std::size_t k = 0; k < 2; ++k)
        {
            // Channel 1 of a mono run stays silent.
            const Crossover::Split s = (int) k < n ? splits[i][k] : Crossover::Split {};
            run.dry[0][2 * i + k] = s.low;
            run.dry[1][2 * i + k] = s.mid;
            run.dry[2][2 * i + k] = s.high;
            run.unprocessed[2 * i + k] = s.unprocessed;
        }
    }
}

void Engine::runBands(int n, int length, int edgeCount) noexcept
{
    // Pieces between the crossover updates, each starting with its low edges.
    for (int e = 0, from = 0; from < length; ++e)
    {
        const int to = e < edgeCount ? edgeChanges[(std::size_t) e].at : length;
        if (to > from)
            runPiece(n, from, to - from);
        if (e < edgeCount)
            setLowEdges(edgeChanges[(std::size_t) e].hz);
        from = to;
    }
}

void Engine::runPiece(int n, int from, int length) noexcept
{
    Band::RunControls controls = Band::RunControls { run.input.data(), run.hardness.data(), run.refresh.data(),
                                                     run.segmentStart.data(), run.liftDb.data() }
                                     .from(from);
    // Held controls set refresh on the run's first sample at most.
    controls.mayRefresh = held.length == 0 || (from == 0 && run.refresh[0]);
    controls.liftOff = held.length > 0 ? !(liftDb.current > 0.0)
                                       : std::none_of(controls.liftDb, controls.liftDb + length, [](double l) { return l > 0.0; });
    controls.deltaOff = run.deltaOff;
    const Band::RunSums sums
        = Band::RunSums { run.wet.data(), run.deltaOff ? nullptr : run.clean.data(), run.drySum.data() }.from(from);
    const Band::SubFeed feed = Band::SubFeed { run.subSolo.data(), run.subLevel.data(), run.subAmount.data() }.from(from);
    const std::array<Band::Path, kBands> paths = detectAhead(controls, n, from, length);
    std::array<Band*, kBands> filtering {};
    std::array<Band::Scratch*, kBands> room {};
    int count = 0;
    for (int b = 0; b < kBands; ++b)
    {
        const auto k = (std::size_t) b;
        if (bands[k].run(paths[k], settings.band[k], soloTargets[k], fadeStep, controls, run.dry[k].data() + 2 * from,
                         n, length, b == 0 ? &feed : nullptr, bandScratch[k]))
        {
            filtering[(std::size_t) count] = &bands[k];
            room[(std::size_t) count++] = &bandScratch[k];
        }
    }
    if (count > 0)
        Band::filterHarmonics(filtering.data(), room.data(), count, length);
    for (int i = 0; i < count; ++i)
        filtering[(std::size_t) i]->finishShaped(length, *room[(std::size_t) i]);
    // In band order, as the sums have always been taken.
    for (int b = 0; b < kBands; ++b)
        bands[(std::size_t) b].collect(bandScratch[(std::size_t) b], run.dry[(std::size_t) b].data() + 2 * from, n,
                                       length, sums);
}

std::array<Band::Path, Engine::kBands> Engine::detectAhead(const Band::RunControls& controls, int n, int from,
                                                          int length) noexcept
{
    std::array<Band::Path, kBands> paths {};
    std::array<Band::Detecting, kBands> detecting {};
    int count = 0;
    for (int b = 0; b < kBands; ++b)
    {
        const auto k = (std::size_t) b;
        paths[k] = bands[k].pathOf(soloTargets[k], controls, n, length);
        if (Band::detectsAhead(paths[k]))
            detecting[(std::size_t) count++] = { &bands[k], paths[k], run.dry[k].data() + 2 * from, &bandScratch[k] };
    }
    Band::detectors(detecting.data(), count, controls, n, length);
    return paths;
}

void Engine::runSub(int n, int length) noexcept
{
    // SUB follows the low band's mono sum.
    const auto& low = run.dry[0];
    for (int j = 0; j < length; ++j)
    {
        const auto i = (std::size_t) j;
        const double mono = n == 2 ? 0.5 * (low[2 * i] + low[2 * i + 1]) : low[2 * i];
        run.subInput[i] = run.input[i] * mono;
    }
    sub.process(run.subInput.data(), run.subAmount.data(), length, run.subTone.data());
}

void Engine::mixOutput(double* const* channels, int n, int start, int length) noexcept
{
    // SUB joins the low band and follows its LEVEL and SOLO.
    double* withSub = run.withSub.data();
    for (int j = 0; j < length; ++j)
    {
        const auto i = (std::size_t) j;
        const double subPart = run.subSolo[i] * run.subLevel[i] * run.subTone[i];
        const Pair w = pairAt(run.wet.data(), j) + subPart;
        std::memcpy(withSub + 2 * j, &w, sizeof w);
    }
    clipRun(n, length);

    // Both channels of a sample at once, with MIX, the unprocessed gaps'
    // SOLO gain and DELTA as given. The sums are taken, and left at 0 for
    // the next run's bands to add to. With DELTA off throughout, the clean
    // sums were not taken (and stay at 0): the difference is left out.
    if (run.deltaOff)
        mixSamples<false>(channels, n, start, length);
    else
        mixSamples<true>(channels, n, start, length);
}

template <bool Delta>
void Engine::mixSamples(double* const* channels, int n, int start, int length) noexcept
{
    const double* withSub = run.withSub.data();
    const auto mixSample = [&](int j, Pair m, Pair Z, Pair d) {
        const Pair W = pairAt(withSub, j);
        const Pair drySum = pairAt(run.drySum.data(), j);
        const Pair processed = drySum + m * (W - drySum) + Z * pairAt(run.unprocessed.data(), j);
        Pair y = processed;
        if constexpr (Delta)
            y = (1.0 - d) * processed + d * m * (W - pairAt(run.clean.data(), j));
        channels[0][start + j] = y[0];
        if (n == 2)
            channels[1][start + j] = y[1];
        const Pair zero {};
        std::memcpy(run.wet.data() + 2 * j, &zero, sizeof zero);
        std::memcpy(run.drySum.data() + 2 * j, &zero, sizeof zero);
        if constexpr (Delta)
            std::memcpy(run.clean.data() + 2 * j, &zero, sizeof zero);
    };
    if (held.length > 0)
    {
        // The controls hold still over the run.
        const Pair m = both(mix.current), Z = both(noSoloGain), d = both(deltaGain);
        for (int j = 0; j < length; ++j)
            mixSample(j, m, Z, d);
        return;
    }
    for (int j = 0; j < length; ++j)
    {
        const auto i = (std::size_t) j;
        mixSample(j, both(run.mix[i]), both(run.noSolo[i]), both(run.delta[i]));
    }
}

void Engine::clipRun(int n, int length) noexcept
{
    // CLIP on for every sample of the run (and not fading in or out): the
    // clipper takes the run at once; off for every one: it only keeps its
    // memory current, which the last sample sets. Else sample by sample.
    // The clipped channels go back into withSub.
    const auto on = [](double c) { return c > 0.0; };
    const bool clipping = std::all_of(run.clip.begin(), run.clip.begin() + length, on);
    const bool resting = std::none_of(run.clip.begin(), run.clip.begin() + length, on);
    if (clipping && n == 2)
    {
        // Both channels together.
        double* withSub = run.withSub.data();
        if (wideClipper)
            SoftClipper::processStereoAvx2(clippers, withSub, run.ceiling.data(), length, run.clippedPairs.data());
        else
            SoftClipper::processStereo(clippers, withSub, run.ceiling.data(), length, run.clippedPairs.data());
        for (int j = 0; j < length; ++j)
        {
            const Pair w = pairAt(withSub, j);
            const Pair blended = w + run.clip[(std::size_t) j] * (pairAt(run.clippedPairs.data(), j) - w);
            std::memcpy(withSub + 2 * j, &blended, sizeof blended);
        }
        return;
    }
    for (int c = 0; c < n; ++c)
    {
        const auto k = (std::size_t) c;
        double* w = run.withSub.data() + c;
        if (resting)
        {
            clippers[k].remember(w[2 * (length - 1)]);
            continue;
        }
        if (clipping)
        {
            for (int j = 0; j < length; ++j)
                run.channelWet[(std::size_t) j] = w[2 * j];
            clippers[k].process(run.channelWet.data(), run.ceiling.data(), length, run.overCeiling.data(),
                                run.clipped.data());
            for (int j = 0; j < length; ++j)
                w[2 * j] += run.clip[(std::size_t) j] * (run.clipped[(std::size_t) j] - w[2 * j]);
            continue;
        }
        for (int j = 0; j < length; ++j)
        {
            const auto i = (std::size_t) j;
            if (run.clip[i] > 0.0)
                w[2 * j] += run.clip[i] * (clippers[k].process(w[2 * j], run.ceiling[i]) - w[2 * j]);
            else
                clippers[k].remember(w[2 * j]);
        }
    }
}

} // namespace tx
