#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace tx
{

namespace
{

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

double clampedCeiling(const Settings& s) { return dbToGain(std::clamp(s.techo, -24.0, 0.0)); }

} // namespace

void Engine::prepare(double sampleRate)
{
    fs = sampleRate;
    rampLength = std::max(1, (int) std::lround(0.02 * fs));
    fadeStep = 1.0 / (0.01 * fs);
    xover.prepare(fs);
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
    xover.reset();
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
    if (xover.update(settings))
        setLowEdges(lowEdges());
}

std::array<double, Engine::kBands> Engine::lowEdges() const noexcept
{
    // The detectors hold for one and a half periods of each band's lowest
    // frequency: 20 Hz for the low band, the gliding lower edges above.
    return { 20.0, xover.frequency(1), xover.frequency(3) };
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
    // sample it applies from.
    for (int i = 0; i < numSamples;)
    {
        const int length = std::min(numSamples - i, Crossover::kMaxRun);
        const int firstUpdate = (int) ((Crossover::kUpdateInterval - sampleCounter % Crossover::kUpdateInterval)
                                       % Crossover::kUpdateInterval);
        int edgeCount = 0;
        for (int at = firstUpdate; at < length; at += Crossover::kUpdateInterval)
            if (xover.update(settings, at))
                edgeChanges[(std::size_t) edgeCount++] = { at, lowEdges() };
        xover.processBlock(channels[0] + i, n == 2 ? channels[1] + i : nullptr, length, splits.data());

        int e = 0;
        for (int j = 0; j < length; ++j, ++i)
        {
            if (e < edgeCount && edgeChanges[(std::size_t) e].at == j)
                setLowEdges(edgeChanges[(std::size_t) e++].hz);
            const bool segmentStart = sampleCounter % Crossover::kUpdateInterval == 0;
            processSample(channels, n, i, splits[(std::size_t) j], segmentStart);
        }
    }

    xover.flushDenormals();
    for (Band& band : bands)
        band.flushDenormals();
    sub.flushDenormals();
}

void Engine::processSample(double* const* channels, int n, int i, const std::array<Crossover::Split, 2>& split,
                           bool update) noexcept
{
    ++sampleCounter;

    input.advance();
    mix.advance();
    ceiling.advance();
    clip.advance();
    const bool hardnessMoved = hardness.advance();
    liftDb.advance();
    slew(deltaGain, deltaTarget, fadeStep);
    slew(noSoloGain, noSoloTarget, fadeStep);
    for (std::size_t b = 0; b < bands.size(); ++b)
        bands[b].advance(settings.band[b], soloTargets[b], fadeStep, hardness.current, hardnessMoved || !shapersValid);
    shapersValid = true;

    // The crossover's left/right bands (the dry reference and SUB's input)
    // and the unprocessed remainder.
    double dry[2][kBands] {};
    double unprocessed[2] {};
    for (int c = 0; c < n; ++c)
    {
        const Crossover::Split& s = split[(std::size_t) c];
        dry[c][0] = s.low;
        dry[c][1] = s.mid;
        dry[c][2] = s.high;
        unprocessed[c] = s.unprocessed;
    }

    // Each band in its coding domain: mid in channel 0 and side in
    // channel 1 for the M/S modes, left/right otherwise.
    const double g = input.current;
    double coded[kBands][2] {};
    for (int b = 0; b < kBands; ++b)
    {
        const bool ms = n == 2 && bands[(std::size_t) b].mode() != 0;
        coded[b][0] = ms ? 0.5 * (dry[0][b] + dry[1][b]) : dry[0][b];
        coded[b][1] = ms ? 0.5 * (dry[0][b] - dry[1][b]) : dry[1][b];
        bands[(std::size_t) b].runLift(
            Lift::detectorInput(bands[(std::size_t) b].mode(), g * coded[b][0], g * coded[b][1], n), update,
            liftDb.current);
    }
    const double subTone = sub.process(g * (n == 2 ? 0.5 * (dry[0][0] + dry[1][0]) : dry[0][0]),
                                       bands[0].subAmount());

    double wet[2] {};
    double clean[2] {};
    for (int b = 0; b < kBands; ++b)
    {
        Band& band = bands[(std::size_t) b];
        const double x[2] { g * coded[b][0], g * coded[b][1] };
        Band::Output out[2] {};
        band.process(x, n, out);
        if (n == 2 && band.mode() != 0)
        {
            const Band::Output mid = out[0], side = out[1];
            out[0] = { mid.processed + side.processed, mid.clean + side.clean };
            out[1] = { mid.processed - side.processed, mid.clean - side.clean };
        }
        const double G = band.soloGain();
        for (int c = 0; c < n; ++c)
        {
            wet[c] += G * out[c].processed;
            clean[c] += G * out[c].clean;
        }
    }

    // SUB joins the low band and follows its LEVEL and SOLO.
    const double subPart = bands[0].soloGain() * bands[0].level() * subTone;
    for (int c = 0; c < n; ++c)
    {
        const double w = wet[c] + subPart;
        double drySum = 0.0;
        for (int b = 0; b < kBands; ++b)
            drySum += bands[(std::size_t) b].soloGain() * dry[c][b];

        // The clipper keeps its memory current even while CLIP is off.
        double W = w;
        if (clip.current > 0.0)
            W += clip.current * (clippers[(std::size_t) c].process(w, ceiling.current) - w);
        else
            clippers[(std::size_t) c].remember(w);

        const double m = mix.current;
        const double Z = noSoloGain;
        channels[c][i] = (1.0 - deltaGain) * (drySum + m * (W - drySum) + Z * unprocessed[c])
                       + deltaGain * m * (W - clean[c]);
    }
}

} // namespace tx
