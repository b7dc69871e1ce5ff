#include "AllocationGuard.h"
#include "Crossover.h"
#include "Engine.h"
#include "Shaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr double kPi = 3.141592653589793;
constexpr std::size_t kBlock = 480;

using Signal = std::vector<double>;
using Channels = std::vector<Signal>;

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
double gainToDb(double g) { return 20.0 * std::log10(g); }
double drive(double heatDb) { return (dbToGain(heatDb) - 1.0) / 4.0; }

Signal sine(std::size_t n, double amplitude, double hz, double phase = 0.0, double fs = kFs)
{
    Signal x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * kPi * hz * (double) i / fs + phase);
    return x;
}

Signal noise(std::size_t n, unsigned seed, double amplitude = 0.5)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    Signal x(n);
    for (double& v : x)
        v = d(rng);
    return x;
}

Signal plus(Signal a, const Signal& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// Runs all channels through the engine in place, in host-sized blocks.
void run(tx::Engine& engine, Channels& ch, std::size_t from = 0, std::size_t to = std::numeric_limits<std::size_t>::max())
{
    to = std::min(to, ch[0].size());
    std::vector<double*> ptr(ch.size());
    for (std::size_t start = from; start < to; start += kBlock)
    {
        for (std::size_t c = 0; c < ch.size(); ++c)
            ptr[c] = ch[c].data() + start;
        engine.process(ptr.data(), (int) ch.size(), (int) std::min(kBlock, to - start));
    }
}

Channels processed(const tx::Settings& s, Channels ch, double fs = kFs)
{
    tx::Engine engine;
    engine.settings = s;
    engine.prepare(fs);
    run(engine, ch);
    return ch;
}

// The crossover's all-pass of one channel: its four outputs summed.
Signal allPass(const tx::Settings& s, const Signal& x)
{
    tx::Crossover xo;
    xo.prepare(kFs);
    xo.update(s);
    Signal y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const auto p = xo.process(x[i]);
        y[i] = p.low + p.mid + p.high + p.unprocessed;
    }
    return y;
}

// The static curve x + d(k x)/k applied sample by sample, without
// anti-aliasing or band-limiting, to one band (0..2) of the crossover.
Signal directCurve(const tx::Settings& s, const Signal& x, int band)
{
    tx::Crossover xo;
    xo.prepare(kFs);
    xo.update(s);
    const tx::BandSettings& b = s.band[(std::size_t) band];
    Signal y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const auto p = xo.process(x[i]);
        const double v = band == 0 ? p.low : band == 1 ? p.mid : p.high;
        y[i] = tx::Shaper::curve(v, drive(b.calor), b.par, s.dureza, b.tipo);
    }
    return y;
}

// Amplitude of the component at hz in x[start, start + n); n spans whole periods.
double amplitudeAt(const Signal& x, std::size_t start, std::size_t n, double hz, double fs = kFs)
{
    std::complex<double> acc;
    for (std::size_t i = 0; i < n; ++i)
        acc += x[start + i] * std::polar(1.0, -2.0 * kPi * hz * (double) i / fs);
    return 2.0 * std::abs(acc) / (double) n;
}

// Largest sample-to-sample change in x[from, to).
double largestStep(const Signal& x, std::size_t from, std::size_t to)
{
    double m = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        m = std::max(m, std::abs(x[i] - x[i - 1]));
    return m;
}

// Power spectrum of x[start, start + n) (n a power of two) with a
// Blackman-Harris window, bins 0..n/2.
std::vector<double> powerSpectrum(const Signal& x, std::size_t start, std::size_t n)
{
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * kPi * (double) i / (double) n;
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = x[start + i] * w;
    }
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const auto w = std::polar(1.0, -2.0 * kPi / (double) len);
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> p(n / 2 + 1);
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = std::norm(a[k]);
    return p;
}

tx::Settings neutral() { return tx::Settings {}; }

// HEAT, MELT, EVEN/ODD, LIFT, SUB and CLIP all engaged.
tx::Settings hot()
{
    tx::Settings s;
    for (auto& b : s.band)
    {
        b.calor = 18.0;
        b.fundir = 0.5;
        b.par = 0.3;
        b.nivel = 2.0;
    }
    s.band[0].sub = 1.0;
    s.levantar = 6.0;
    s.dureza = 0.3;
    s.clip = true;
    s.techo = -3.0;
    return s;
}

// ---------------------------------------------------------------- transparency

// A named change to the settings record, for the suites below.
struct SettingsCase
{
    const char* name;
    std::function<void(tx::Settings&)> change;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class EngineTransparency : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(EngineTransparency, OutputIsTheCrossoverAllPass)
{
    tx::Settings s = neutral();
    GetParam().change(s);

    // An impulse on the left for the magnitude, noise on the right.
    const std::size_t n = 16384;
    Signal impulse(n, 0.0);
    impulse[0] = 1.0;
    const Channels in { impulse, noise(n, 3) };
    const Channels out = processed(s, in);

    for (int c = 0; c < 2; ++c)
    {
        const Signal ref = allPass(s, in[(std::size_t) c]);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(out[(std::size_t) c][i], ref[i], 1e-12) << "channel " << c << " sample " << i;
    }
    for (double f = 20.0; f < 20000.0; f *= 1.25)
    {
        std::complex<double> H;
        for (std::size_t i = 0; i < n; ++i)
            H += out[0][i] * std::polar(1.0, -2.0 * kPi * f * (double) i / kFs);
        EXPECT_NEAR(gainToDb(std::abs(H)), 0.0, 0.01) << "at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EngineTransparency,
    ::testing::Values(
        SettingsCase { "neutral", [](tx::Settings&) {} },
        SettingsCase { "neutral_gaps_open_MS_modes",
                          [](tx::Settings& s) {
                              s.xlow = 150, s.midFrom = 300, s.midTo = 2000, s.xhigh = 5000, s.hiTo = 12000;
                              s.band[1].modo = 1, s.band[2].modo = 2;
                          } },
        SettingsCase { "mix0_hot_input12",
                          [](tx::Settings& s) {
                              s = hot();
                              s.mezcla = 0.0, s.entrada = 12.0;
                          } },
        SettingsCase { "mix0_heat18_melt50_gaps_open_modes",
                          [](tx::Settings& s) {
                              s = hot();
                              s.mezcla = 0.0, s.entrada = 12.0, s.band[0].modo = 1, s.band[1].modo = 3;
                              s.xlow = 100, s.midFrom = 400, s.hiTo = 9000;
                          } }),
    [](const auto& c) { return std::string(c.param.name); });

TEST(EngineDelta, NothingActiveGivesSilence)
{
    // LEVEL, LIFT and INPUT cancel out of the difference; the open gaps are
    // not part of it.
    tx::Settings s;
    s.delta = true;
    s.entrada = 6.0;
    s.levantar = 12.0;
    s.xlow = 150, s.midFrom = 300, s.midTo = 2000, s.xhigh = 5000, s.hiTo = 12000;
    for (int b = 0; b < 3; ++b)
    {
        s.band[(std::size_t) b].nivel = 6.0 - 4.0 * b;
        s.band[(std::size_t) b].modo = b + 1;
        s.band[(std::size_t) b].fundir = 0.7;
    }
    const std::size_t n = 24000;
    const Channels out = processed(s, { plus(noise(n, 5, 0.01), sine(n, 0.4, 440.0)), noise(n, 6) });
    for (const Signal& ch : out)
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_LT(std::abs(ch[i]), 1e-12) << "sample " << i;
}

TEST(EngineDelta, SwitchingFadesBetweenTheOutputsWithoutAndWithIt)
{
    // DELTA changes nothing the engine remembers: switched on after runs
    // without it and off again, the output must fade (10 ms, in steps of
    // 1/480 at 48 kHz, from the first sample of the block) between those of
    // engines that ran without it and with it throughout.
    const std::size_t n = 19200, on = 4800, off = 12000;
    const Channels in { plus(noise(n, 21, 0.2), sine(n, 0.5, 110.0)), noise(n, 22, 0.3) };
    tx::Settings s = hot();
    s.band[1].modo = 2; // one band in mid/side
    const Channels without = processed(s, in);
    s.delta = true;
    const Channels with = processed(s, in);

    tx::Engine engine;
    s.delta = false;
    engine.settings = s;
    engine.prepare(kFs);
    Channels ch = in;
    run(engine, ch, 0, on);
    engine.settings.delta = true;
    run(engine, ch, on, off);
    engine.settings.delta = false;
    run(engine, ch, off, n);

    double d = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double target = i >= on && i < off ? 1.0 : 0.0;
        d = d < target ? std::min(d + 1.0 / 480.0, target) : std::max(d - 1.0 / 480.0, target);
        for (std::size_t c = 0; c < ch.size(); ++c)
        {
            const double expected = (1.0 - d) * without[c][i] + d * with[c][i];
            ASSERT_NEAR(ch[c][i], expected, 1e-12) << "channel " << c << ", sample " << i;
        }
    }
}

// ---------------------------------------------------------------- character

struct CharacterCase
{
    int type;
    double evenOdd;
    bool evenExpected;
};

void PrintTo(const CharacterCase& c, std::ostream* os) { *os << tx::kTipoEn[c.type] << " EVEN/ODD " << c.evenOdd; }

class EngineCharacter : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(EngineCharacter, HarmonicsFollowTheCurvesSymmetry)
{
    // A 1 kHz sine in the mid band, HEAT 12 dB, MELT 100 %. Aliases of odd
    // harmonics of 1 kHz at 48 kHz land on odd harmonics, so a symmetric
    // curve leaves the even bins empty.
    const auto [type, evenOdd, evenExpected] = GetParam();
    tx::Settings s;
    s.band[1].calor = 12.0;
    s.band[1].fundir = 1.0;
    s.band[1].tipo = type;
    s.band[1].par = evenOdd;
    const std::size_t n = 24000, from = 19200, len = 4800;
    const Signal y = processed(s, { sine(n, 0.9, 1000.0) })[0];

    const double a1 = amplitudeAt(y, from, len, 1000.0);
    const double even = std::max(amplitudeAt(y, from, len, 2000.0), amplitudeAt(y, from, len, 4000.0));
    const double odd = std::max(amplitudeAt(y, from, len, 3000.0), amplitudeAt(y, from, len, 5000.0));
    if (evenExpected)
        EXPECT_GT(even, a1 * dbToGain(-50.0)) << "even harmonics " << gainToDb(even / a1) << " dB";
    else
    {
        EXPECT_LT(even, a1 * dbToGain(-60.0)) << "even harmonics " << gainToDb(even / a1) << " dB";
        EXPECT_GT(odd, a1 * dbToGain(-60.0)) << "odd harmonics " << gainToDb(odd / a1) << " dB";
    }
}

// bias0 = 0 with an odd curve: CAST, QUARTZ, FOLD, STEEL. TIN, CORE and FLAME
// sit on a built-in bias; EMBER, SPARK and ALLOY are asymmetric curves.
INSTANTIATE_TEST_SUITE_P(Types, EngineCharacter,
                         ::testing::Values(CharacterCase { 0, 0.0, false }, CharacterCase { 2, 0.0, false },
                                           CharacterCase { 6, 0.0, false }, CharacterCase { 9, 0.0, false },
                                           CharacterCase { 0, 0.5, true }, CharacterCase { 2, 0.5, true },
                                           CharacterCase { 6, 0.5, true }, CharacterCase { 9, 0.5, true },
                                           CharacterCase { 1, 0.0, true }, CharacterCase { 3, 0.0, true },
                                           CharacterCase { 4, 0.0, true }, CharacterCase { 5, 0.0, true },
                                           CharacterCase { 7, 0.0, true }, CharacterCase { 8, 0.0, true }));

TEST(EngineCharacterLevels, AddKeepsTheFundamentalMeltCompressesIt)
{
    // CAST at HEAT 24 on a loud 1 kHz sine in the mid band: the ADD path only
    // adds harmonics, the MELT path gives up the fundamental the curve
    // compresses (its describing function at A = 3.3 is about 0.35).
    const std::size_t n = 24000, from = 19200, len = 4800;
    const Channels in { sine(n, 0.9, 1000.0) };
    const auto fundamental = [&](double heat, double melt) {
        tx::Settings s;
        s.band[1].calor = heat;
        s.band[1].fundir = melt;
        return amplitudeAt(processed(s, in)[0], from, len, 1000.0);
    };
    const double clean = fundamental(0.0, 0.0);
    const double add = fundamental(24.0, 0.0);
    const double melt = fundamental(24.0, 1.0);
    EXPECT_NEAR(gainToDb(add / clean), 0.0, 0.5);
    EXPECT_LT(gainToDb(melt / add), -3.0);
}

TEST(EngineCharacterLevels, HarmonicsStayBelowTheBandsLowPass)
{
    // A hard clip (STEEL, HEAT 24) of a 200 Hz sine in the low band. Above
    // 4 kHz the band's 2 kHz low-pass (12 dB per octave) takes at least 13 dB
    // off every harmonic, relative to the same curve without band-limiting.
    tx::Settings s;
    s.xlow = s.midFrom = 500.0;
    s.band[0].calor = 24.0;
    s.band[0].fundir = 1.0;
    s.band[0].tipo = 9;
    const std::size_t n = 24000, from = 19200, len = 4800;
    const Signal x = sine(n, 0.5, 200.0);
    const auto above4k = [&](const Signal& y) {
        double sum = 0.0;
        for (int h = 21; h < 120; ++h)
            sum += std::pow(amplitudeAt(y, from, len, 200.0 * h), 2.0);
        return 10.0 * std::log10(sum / std::pow(amplitudeAt(y, from, len, 200.0), 2.0));
    };
    const double engine = above4k(processed(s, { x })[0]);
    const double direct = above4k(directCurve(s, x, 0));
    EXPECT_LT(engine, direct - 12.0) << "engine " << engine << " dB, direct " << direct << " dB";
    EXPECT_LT(engine, -40.0);
}

// ---------------------------------------------------------------- anti-aliasing

TEST(EngineAntiAliasing, AliasesBelowTheNaiveCurve)
{
    // A 7 kHz sine hard-clipped in the high band (STEEL, HEAT 24, MELT 100 %).
    // The reference applies the same static curve x + d(k x)/k sample by
    // sample to the same crossover band, without antiderivative anti-aliasing.
    // Below 12 kHz, where the band's 16 kHz harmonic low-pass hardly acts,
    // everything that is not 7 kHz is aliasing (48 / 7 is not whole, so the
    // aliases miss the harmonic bins); the engine must carry at least 12 dB
    // less of it relative to its fundamental (first-order ADAA damps the
    // aliases below 12 kHz, which come from 49, 91 and 105 kHz, by more
    // than 20 dB).
    tx::Settings s;
    s.band[2].calor = 24.0;
    s.band[2].fundir = 1.0;
    s.band[2].tipo = 9;
    const std::size_t n = 32768, len = 16384, from = n - len;
    const Signal x = sine(n, 0.5, 7000.0);
    const Signal engine = processed(s, { x })[0];
    const Signal naive = directCurve(s, x, 2);

    const auto aliasing = [&](const Signal& y) {
        const auto p = powerSpectrum(y, from, len);
        const double binHz = kFs / (double) len;
        const auto near7k = [&](std::size_t k) { return std::abs((double) k * binHz - 7000.0) < 8 * binHz; };
        double fundamental = 0.0, other = 0.0;
        for (std::size_t k = (std::size_t) (200.0 / binHz); k < (std::size_t) (12000.0 / binHz); ++k)
            (near7k(k) ? fundamental : other) += p[k];
        return 10.0 * std::log10(other / fundamental);
    };
    const double withAdaa = aliasing(engine);
    const double direct = aliasing(naive);
    EXPECT_LT(withAdaa, direct - 12.0) << "engine " << withAdaa << " dB, direct " << direct << " dB";
}

// ---------------------------------------------------------------- switching

class EngineSwitching : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(EngineSwitching, FadesWithoutClick)
{
    // A slow, heavily driven low band whose own steps are small, so that an
    // unfaded switch would stand out.
    tx::Settings s;
    s.band[0].calor = 24.0;
    s.band[0].fundir = 1.0;
    s.band[1].calor = 6.0;
    const std::size_t n = 24000, at = 14400, settled = at + 2400;
    Channels ch { sine(n, 0.5, 150.0), sine(n, 0.3, 150.0, 1.0) };
    tx::Engine engine;
    engine.settings = s;
    engine.prepare(kFs);
    run(engine, ch, 0, at);
    GetParam().change(engine.settings);
    run(engine, ch, at, n);

    for (std::size_t c = 0; c < ch.size(); ++c)
    {
        const double own = std::max(largestStep(ch[c], at - 4800, at), largestStep(ch[c], settled, n));
        EXPECT_LE(largestStep(ch[c], at, settled), 1.1 * own + 1e-3) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, EngineSwitching,
                         ::testing::Values(SettingsCase { "type", [](tx::Settings& s) { s.band[0].tipo = 9; } },
                                           SettingsCase { "mode", [](tx::Settings& s) { s.band[0].modo = 3; } },
                                           SettingsCase { "solo", [](tx::Settings& s) { s.band[1].solo = true; } },
                                           SettingsCase { "delta", [](tx::Settings& s) { s.delta = true; } }),
                         [](const auto& c) { return std::string(c.param.name); });

class EngineSettling : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(EngineSettling, MovedShapingControlsEndWhereAFreshEngineIs)
{
    // A shaping control changes while a band plays; once its ramp and the
    // filters' memories have passed, the output must be that of an engine
    // that ran the new setting from the start (the shapers hold nothing stale).
    tx::Settings s;
    for (auto& b : s.band)
    {
        b.calor = 15.0;
        b.fundir = 0.5;
        b.par = 0.3;
    }
    s.dureza = 0.2;
    const std::size_t n = 96000, at = 9600, from = 72000;
    const Channels input { plus(sine(n, 0.4, 120.0), sine(n, 0.2, 1700.0)), plus(sine(n, 0.3, 220.0, 1.0), sine(n, 0.2, 3100.0)) };

    Channels moved = input;
    tx::Engine engine;
    engine.settings = s;
    engine.prepare(kFs);
    run(engine, moved, 0, at);
    GetParam().change(engine.settings);
    run(engine, moved, at, n);

    tx::Settings after = s;
    GetParam().change(after);
    const Channels fresh = processed(after, input);
    for (std::size_t c = 0; c < input.size(); ++c)
        for (std::size_t i = from; i < n; ++i)
            ASSERT_NEAR(moved[c][i], fresh[c][i], 1e-9) << "channel " << c << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Controls, EngineSettling,
    ::testing::Values(SettingsCase { "heat", [](tx::Settings& s) { s.band[1].calor = 21.0; } },
                      SettingsCase { "evenOdd", [](tx::Settings& s) { s.band[0].par = 0.8; } },
                      SettingsCase { "hardness", [](tx::Settings& s) { s.dureza = 0.7; } },
                      SettingsCase { "type", [](tx::Settings& s) { s.band[2].tipo = 4; } }),
    [](const auto& c) { return std::string(c.param.name); });

TEST(EngineSwitchingHeat, RampFromZeroShapesAtOnce)
{
    // HEAT jumps from 0 to 24 dB: in the first half of the 20 ms ramp the 3rd
    // harmonic of a 1 kHz sine (CAST, MELT 100 %) is already there.
    const std::size_t at = 9600, len = 480;
    Channels ch { sine(at + len, 0.9, 1000.0) };
    tx::Engine engine;
    engine.settings.band[1].fundir = 1.0;
    engine.prepare(kFs);
    run(engine, ch, 0, at);
    EXPECT_LT(amplitudeAt(ch[0], at - len, len, 3000.0), 1e-9);
    engine.settings.band[1].calor = 24.0;
    run(engine, ch, at, at + len);
    const double a1 = amplitudeAt(ch[0], at, len, 1000.0);
    EXPECT_GT(amplitudeAt(ch[0], at, len, 3000.0), a1 * dbToGain(-60.0));
}

// ---------------------------------------------------------------- clipper

struct ClipCase
{
    double ceilingDb;
    bool square;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.ceilingDb << " dB" << (c.square ? " square" : " loud sine"); }

class EngineClipper : public ::testing::TestWithParam<ClipCase> {};

TEST_P(EngineClipper, HoldsTheCeiling)
{
    // Joined edges: no unprocessed part, so the output is the clipped wet signal.
    const auto [ceilingDb, square] = GetParam();
    tx::Settings s;
    s.clip = true;
    s.techo = ceilingDb;
    const std::size_t n = 9600;
    Signal x = sine(n, 1.0, 100.0);
    if (square)
        for (double& v : x)
            v = v >= 0.0 ? 1.0 : -1.0;
    else
        s.entrada = 12.0;
    const Signal y = processed(s, { x })[0];
    const double ceiling = dbToGain(std::clamp(ceilingDb, -24.0, 0.0));
    double peak = 0.0;
    for (double v : y)
        peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, ceiling + 1e-12);
    EXPECT_GT(peak, 0.9 * ceiling); // it clips rather than mutes
}

INSTANTIATE_TEST_SUITE_P(Ceilings, EngineClipper,
                         ::testing::Values(ClipCase { -24.0, false }, ClipCase { -6.0, false }, ClipCase { 0.0, true },
                                           ClipCase { -6.0, true }, ClipCase { -24.0, true }));

TEST(EngineClipperLimits, CeilingOutsideRangeActsAsItsEnd)
{
    const std::size_t n = 9600;
    const Channels in { sine(n, 1.0, 100.0), noise(n, 9, 1.0) };
    const auto withCeiling = [&](double db) {
        tx::Settings s;
        s.clip = true;
        s.entrada = 12.0;
        s.techo = db;
        return processed(s, in);
    };
    EXPECT_EQ(withCeiling(-40.0), withCeiling(-24.0));
    EXPECT_EQ(withCeiling(6.0), withCeiling(0.0));
    EXPECT_NE(withCeiling(-12.0), withCeiling(0.0));
}

// ---------------------------------------------------------------- LIFT

class EngineLift : public ::testing::TestWithParam<double> {};

TEST_P(EngineLift, RaisesAQuietBandByTheLiftRule)
{
    // A steady 1 kHz sine in the mid band at the given peak level, LIFT 12 dB.
    // The rule: lift = min(0.37 (-6 - level), 12) dB, faded out between -50
    // and -60 dBFS, with the level read from the band's envelope.
    const double levelDb = GetParam();
    const std::size_t n = 48000, from = n - 4800, len = 4800;
    const Channels in { sine(n, dbToGain(levelDb), 1000.0) };
    tx::Settings s;
    const double flat = amplitudeAt(processed(s, in)[0], from, len, 1000.0);
    s.levantar = 12.0;
    tx::Engine engine;
    engine.settings = s;
    engine.prepare(kFs);
    Channels ch = in;
    run(engine, ch);
    const double lifted = amplitudeAt(ch[0], from, len, 1000.0);

    const double level = gainToDb(engine.envelope(1, 0));
    const double guard = std::clamp((level + 60.0) / 10.0, 0.0, 1.0);
    const double expected = level < -6.0 ? std::min(0.37 * (-6.0 - level), 12.0) * guard : 0.0;
    EXPECT_NEAR(gainToDb(lifted / flat), expected, 0.15) << "band level " << level << " dBFS";
}

// -30 dBFS: about 8.9 dB; -55: about 6 dB; -3 and -70: none.
INSTANTIATE_TEST_SUITE_P(Levels, EngineLift, ::testing::Values(-30.0, -55.0, -3.0, -70.0));

TEST(EngineLiftModes, MidModeDetectorIgnoresTheSide)
{
    // Mid at -40 dBFS (1 kHz), a loud side at -10 dBFS (1.5 kHz). In MID mode
    // the detector hears only the mid and lifts it fully, while the side
    // passes untouched; in L/R mode the detector hears the loud side as well
    // and lifts little.
    const std::size_t n = 48000, from = n - 4800, len = 4800;
    const Signal mid = sine(n, dbToGain(-40.0), 1000.0), side = sine(n, dbToGain(-10.0), 1500.0);
    Signal l = mid, r = mid;
    for (std::size_t i = 0; i < n; ++i)
        l[i] += side[i], r[i] -= side[i];
    struct Gains
    {
        double mid, side;
    };
    const auto liftDb = [&](int mode) {
        tx::Settings s;
        s.band[1].modo = mode;
        const Signal flat = processed(s, { l, r })[0];
        s.levantar = 12.0;
        const Signal lifted = processed(s, { l, r })[0];
        const auto ratio = [&](double hz) { return gainToDb(amplitudeAt(lifted, from, len, hz) / amplitudeAt(flat, from, len, hz)); };
        return Gains { ratio(1000.0), ratio(1500.0) };
    };
    const Gains midMode = liftDb(2), lr = liftDb(0);
    EXPECT_NEAR(midMode.mid, 12.0, 0.2);
    EXPECT_NEAR(midMode.side, 0.0, 1e-9);
    EXPECT_LT(lr.mid, 3.0);
    EXPECT_GT(lr.side, 0.5);
}

// ---------------------------------------------------------------- SUB

struct SubCase
{
    const char* name;
    double amount;
    double rightPolarity; // right channel = polarity x left
    bool soloMid;
    bool expectSub;
};

void PrintTo(const SubCase& c, std::ostream* os) { *os << c.name; }

class EngineSub : public ::testing::TestWithParam<SubCase> {};

TEST_P(EngineSub, OctaveBelowTheLowBand)
{
    // A steady 100 Hz sine of amplitude 0.5. Through the generator's filters
    // (120 Hz low-pass twice at 100 Hz, 80 Hz twice and 15 Hz at 50 Hz) the
    // 50 Hz tone comes out at about 0.58 of the sine's amplitude.
    const auto& c = GetParam();
    tx::Settings s;
    s.band[0].sub = c.amount;
    s.band[1].solo = c.soloMid;
    const std::size_t n = 48000, from = n - 9600, len = 9600;
    const Signal x = sine(n, 0.5, 100.0);
    Signal r = x;
    for (double& v : r)
        v *= c.rightPolarity;
    const Channels out = processed(s, { x, r });
    for (const Signal& y : out)
    {
        const double a50 = amplitudeAt(y, from, len, 50.0);
        if (c.expectSub)
            EXPECT_NEAR(a50, 0.58 * 0.5, 0.1 * 0.5);
        else
            EXPECT_LT(a50, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineSub,
                         ::testing::Values(SubCase { "full", 1.0, 1.0, false, true },
                                           SubCase { "off", 0.0, 1.0, false, false },
                                           SubCase { "opposite_polarity", 1.0, -1.0, false, false },
                                           SubCase { "mid_soloed", 1.0, 1.0, true, false }),
                         [](const auto& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------- envelopes

TEST(EngineEnvelope, FollowsTheBandAfterInputInItsCodingDomain)
{
    // Identical channels: in L/R both carry the band; in M+S the mid carries
    // it and the side is empty. INPUT +6 dB doubles the envelope.
    const std::size_t n = 9600;
    const Signal x = sine(n, 0.25, 1000.0);
    for (const int mode : { 0, 1 })
    {
        tx::Engine engine;
        engine.settings.entrada = 20.0 * std::log10(2.0);
        engine.settings.band[1].modo = mode;
        engine.prepare(kFs);
        Channels ch { x, x };
        run(engine, ch);
        EXPECT_NEAR(engine.envelope(1, 0), 0.5, 0.02) << "mode " << mode;
        EXPECT_NEAR(engine.envelope(1, 1), mode == 0 ? 0.5 : 0.0, 0.02) << "mode " << mode;
        EXPECT_LT(engine.envelope(0, 0), 0.01);
    }
}

// ---------------------------------------------------------------- robustness

TEST(EngineRobustness, NonFiniteSamplesEnterAsSilence)
{
    // Everything engaged; the poisoned run must equal a run with zeros there.
    const std::size_t n = 9600;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    Channels poisoned { plus(noise(n, 11), sine(n, 0.3, 90.0)), noise(n, 12) };
    Channels clean = poisoned;
    for (const std::size_t i : { 100, 101, 2000, 5000 })
        clean[0][i] = clean[1][i] = 0.0;
    poisoned[0][100] = nan;
    poisoned[1][101] = inf;
    poisoned[0][2000] = -inf;
    poisoned[1][2000] = nan;
    poisoned[0][5000] = poisoned[1][5000] = inf;
    poisoned[0][101] = poisoned[1][100] = 0.0;
    const Channels a = processed(hot(), poisoned), b = processed(hot(), clean);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < n; ++i)
        {
            ASSERT_TRUE(std::isfinite(a[c][i])) << "channel " << c << " sample " << i;
            ASSERT_EQ(a[c][i], b[c][i]) << "channel " << c << " sample " << i;
        }
}

TEST(EngineRobustness, EmptyBlockOnlySetsTargets)
{
    // An empty block between two settings must neither touch the audio nor
    // move a ramp: the next block continues exactly as if it had not happened.
    const std::size_t n = 4800;
    const Signal x = sine(n, 0.5, 1000.0);
    Channels a { x, x }, b { x, x };
    tx::Engine ea, eb;
    ea.prepare(kFs);
    eb.prepare(kFs);
    run(ea, a, 0, 960);
    run(eb, b, 0, 960);

    ea.settings = eb.settings = hot();
    double untouched[] { 7.0, 7.0 };
    double* ptr[] { untouched, untouched + 1 };
    ea.process(ptr, 2, 0);
    EXPECT_EQ(untouched[0], 7.0);
    EXPECT_EQ(untouched[1], 7.0);
    run(ea, a, 960, n);
    run(eb, b, 960, n);
    EXPECT_EQ(a, b);
}

TEST(EngineRobustness, ThirdChannelIsLeftAlone)
{
    const std::size_t n = 4800;
    const Signal third = noise(n, 13);
    const Channels out = processed(hot(), { sine(n, 0.5, 300.0), noise(n, 14), third });
    EXPECT_EQ(out[2], third);
}

TEST(EngineRobustness, NoAllocationWhileProcessing)
{
    if (!allocguard::available())
        GTEST_SKIP() << "allocation counting is unavailable under this sanitizer";

    // Everything engaged, with switches of type, mode, solo and delta and a
    // reset in between.
    tx::Engine engine;
    engine.settings = hot();
    engine.prepare(96000.0);
    const std::size_t n = kBlock * 40;
    Channels ch { plus(noise(n, 15), sine(n, 0.4, 70.0)), noise(n, 16) };
    std::vector<double*> ptr(2);

    const std::size_t before = allocguard::count();
    for (std::size_t start = 0, k = 0; start < n; start += kBlock, ++k)
    {
        tx::Settings& s = engine.settings;
        s.band[k % 3].tipo = (int) (k % 10);
        s.band[(k + 1) % 3].modo = (int) (k % 4);
        s.band[1].solo = k % 7 == 3;
        s.delta = k % 5 == 2;
        s.xlow = 100.0 + 10.0 * (double) k;
        if (k == 20)
            engine.reset();
        ptr[0] = ch[0].data() + start;
        ptr[1] = ch[1].data() + start;
        engine.process(ptr.data(), 2, (int) kBlock);
    }
    EXPECT_EQ(allocguard::count() - before, 0u);
}

} // namespace

namespace
{

// Settings held still from the start, so no ramp begins at a block boundary
// and the output may not depend on how the host cuts the blocks.
struct BlockCase
{
    const char* name;
    std::size_t channels;
    double melt[3];
    double heat[3];
    int mode;
    bool sub;
    double rightLevel = 1.0; // channel 1's level relative to channel 0's
};

tx::Settings heldSettings(const BlockCase& c)
{
    tx::Settings s;
    s.levantar = 6.0;
    s.clip = true;
    s.dureza = 0.4;
    s.xlow = 150.0; // open gaps, so the unprocessed remainder takes part
    s.midFrom = 300.0;
    s.xhigh = 5000.0;
    s.hiTo = 12000.0;
    for (std::size_t b = 0; b < 3; ++b)
    {
        s.band[b].fundir = c.melt[b];
        s.band[b].calor = c.heat[b];
        s.band[b].par = 0.3 * (double) b;
        s.band[b].tipo = 3 * (int) b;
        s.band[b].modo = c.mode;
    }
    s.band[0].sub = c.sub ? 0.5 : 0.0;
    return s;
}

} // namespace

TEST(EngineBlocks, OutputDoesNotDependOnHowTheBlocksAreCut)
{
    // The engine works a run of samples step by step (crossover pipeline,
    // bands a run at a time, antiderivatives of a run in one call, two
    // samples per evaluation when one copy is in use); every way of cutting
    // the same signal into blocks must give the same bits.
    const BlockCase cases[] {
        { "stereo, ADD, MELT and both", 2, { 0.0, 1.0, 0.5 }, { 18.0, 12.0, 9.0 }, 0, true },
        { "stereo M+S, one band without HEAT", 2, { 0.5, 0.0, 1.0 }, { 15.0, 0.0, 20.0 }, 1, false },
        { "stereo MID", 2, { 0.3, 0.7, 0.0 }, { 10.0, 10.0, 10.0 }, 2, true },
        { "stereo SIDE", 2, { 1.0, 0.5, 0.2 }, { 24.0, 6.0, 3.0 }, 3, false },
        { "mono", 1, { 0.5, 0.0, 1.0 }, { 18.0, 18.0, 0.0 }, 0, true },
        { "mono SIDE: nothing shaped", 1, { 0.5, 0.5, 0.5 }, { 18.0, 18.0, 18.0 }, 3, false },
        // Steps too tiny for the antiderivative difference in one channel only.
        { "stereo, right channel near silent", 2, { 0.5, 1.0, 0.5 }, { 18.0, 24.0, 6.0 }, 0, false, 1e-7 },
    };
    const std::size_t blockPatterns[][5] { { 1, 1, 1, 1, 1 }, { 3, 31, 32, 33, 7 }, { 255, 256, 257, 100, 1 },
                                           { 700, 129, 513, 64, 5 } };
    constexpr std::size_t kLength = 4000;
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Channels input;
        for (std::size_t ch = 0; ch < c.channels; ++ch)
        {
            const double level = ch == 0 ? 1.0 : c.rightLevel;
            input.push_back(plus(noise(kLength, 40 + (unsigned) ch, 0.4 * level), sine(kLength, 0.3 * level, 110.0 * (1 + ch))));
        }

        // One block for the whole signal as the reference.
        tx::Engine whole;
        whole.settings = heldSettings(c);
        whole.prepare(96000.0);
        Channels reference = input;
        std::vector<double*> ptr;
        for (Signal& s : reference)
            ptr.push_back(s.data());
        whole.process(ptr.data(), (int) c.channels, (int) kLength);

        for (const auto& pattern : blockPatterns)
        {
            tx::Engine cut;
            cut.settings = heldSettings(c);
            cut.prepare(96000.0);
            Channels out = input;
            for (std::size_t start = 0, k = 0; start < kLength; ++k)
            {
                const std::size_t n = std::min(pattern[k % 5], kLength - start);
                for (std::size_t ch = 0; ch < c.channels; ++ch)
                    ptr[ch] = out[ch].data() + start;
                cut.process(ptr.data(), (int) c.channels, (int) n);
                start += n;
            }
            for (std::size_t ch = 0; ch < c.channels; ++ch)
                for (std::size_t i = 0; i < kLength; ++i)
                    ASSERT_EQ(out[ch][i], reference[ch][i])
                        << "blocks of " << pattern[0] << ", " << pattern[1] << "...: channel " << ch << " sample " << i;
        }
    }
}
