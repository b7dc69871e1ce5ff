// The engine on fixed material, outside any benchmark framework, for two
// uses that need a plain program:
//
//   tolvex_engine_runs count FACTOR INPUT SETTING [BLOCKS]
//     runs 40 host blocks of warm-up, then BLOCKS (10) more inside
//     measuredBlocks(), for callgrind to count:
//       TOLVEX_SIMD=avx2 valgrind --tool=callgrind --toggle-collect='*measuredBlocks*' ...
//     (valgrind does not decode AVX-512, so hold the kernels at AVX2).
//     FACTOR 1, 2 or 4; INPUT loud (noise peaking at -12 dBFS), quiet (the
//     same 90 dB lower) or silent; SETTING default or hot.
//
//   tolvex_engine_runs render FILE
//     renders every case of cases() and writes their outputs to FILE;
//   tolvex_engine_runs compare FILE_A FILE_B [BOUND]
//     prints each case's largest difference between two such files and
//     fails when one exceeds BOUND (default 1e-7).
//
// The engine's interface is all it uses, so tools/compare-engine.sh can build
// it against an older engine and compare the two engines' outputs.
#include "Engine.h"
#include "HotSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double kHostRate = 48000.0;
constexpr int kHostBlock = 512;
constexpr double kPi = 3.141592653589793;

// Stereo material at the engine rate, channel after channel: host-rate
// values joined by straight lines, so the oversampled engine hears no more
// top end than it would behind the upsampler.
struct Material
{
    int factor = 1;
    std::vector<double> left, right;

    int length() const { return (int) left.size(); }
};

Material fromHostRate(int factor, const std::function<double(int channel, int i)>& source, int hostSamples)
{
    Material m;
    m.factor = factor;
    m.left.resize((std::size_t) (hostSamples * factor));
    m.right.resize(m.left.size());
    for (int c = 0; c < 2; ++c)
    {
        std::vector<double>& out = c == 0 ? m.left : m.right;
        double previous = 0.0;
        for (int i = 0; i < hostSamples; ++i)
        {
            const double now = source(c, i);
            for (int k = 0; k < factor; ++k)
                out[(std::size_t) (i * factor + k)] = previous + (now - previous) * (k + 1) / factor;
            previous = now;
        }
    }
    return m;
}

// Uniform noise peaking at -12 dBFS times gain.
Material noise(int factor, double gain, int hostSamples)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-0.25, 0.25);
    std::vector<double> values((std::size_t) (2 * hostSamples));
    for (double& v : values)
        v = gain * u(rng);
    return fromHostRate(factor, [&](int c, int i) { return values[(std::size_t) (2 * i + c)]; }, hostSamples);
}

// A bass line, a mid tone, a bright tone and some noise, around -10 dBFS.
Material music(int factor, int hostSamples, double gain = 1.0)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> values((std::size_t) (2 * hostSamples));
    for (int i = 0; i < hostSamples; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double t = i / kHostRate;
            values[(std::size_t) (2 * i + c)] = gain * (0.15 * std::sin(2 * kPi * 93.75 * t + c)
                                                        + 0.1 * std::sin(2 * kPi * 937.5 * t)
                                                        + 0.05 * std::sin(2 * kPi * 5062.5 * t + 2 * c) + 0.02 * u(rng));
        }
    return fromHostRate(factor, [&](int c, int i) { return values[(std::size_t) (2 * i + c)]; }, hostSamples);
}

// Music in bursts of a quarter second between silences of half a second.
Material bursts(int factor, int hostSamples)
{
    Material m = music(factor, hostSamples);
    const int period = (int) (0.75 * kHostRate) * factor;
    for (int i = 0; i < m.length(); ++i)
        if (i % period >= period / 3)
            m.left[(std::size_t) i] = m.right[(std::size_t) i] = 0.0;
    return m;
}

// A sine sweeping 20 Hz to 20 kHz, at -6 dBFS.
Material sweep(int factor, int hostSamples)
{
    const double seconds = hostSamples / kHostRate;
    return fromHostRate(factor, [&](int, int i) {
        const double t = i / kHostRate;
        const double phase = 2 * kPi * 20.0 * seconds / std::log(1000.0) * (std::exp(t / seconds * std::log(1000.0)) - 1.0);
        return 0.5 * std::sin(phase);
    }, hostSamples);
}

// Before each host block, the settings to process it with (block number b).
using Automation = std::function<void(tx::Settings& s, int b)>;

// Processes the material host block by host block, in place.
void process(tx::Engine& engine, Material& m, const Automation& automate)
{
    const int n = kHostBlock * m.factor;
    for (int start = 0, b = 0; start < m.length(); start += n, ++b)
    {
        if (automate)
            automate(engine.settings, b);
        double* channels[] { m.left.data() + start, m.right.data() + start };
        engine.process(channels, 2, std::min(n, m.length() - start));
    }
}

// HEAT, EVEN/ODD, MELT, HARDNESS, LIFT, the curve type, the stereo mode, SUB
// and the mix moving from block to block, as under automation.
void automationSweep(tx::Settings& s, int b)
{
    const double t = b / 40.0;
    for (int k = 0; k < 3; ++k)
    {
        tx::BandSettings& band = s.band[(std::size_t) k];
        band.calor = 12.0 + 12.0 * std::sin(2 * kPi * (t + k / 3.0));
        band.par = 0.5 + 0.5 * std::sin(2 * kPi * (0.7 * t + k / 5.0));
        band.fundir = 0.5 + 0.5 * std::sin(2 * kPi * (0.4 * t + k / 7.0));
        band.tipo = (b / 16 + k) % 10;
        band.modo = (b / 24 + k) % 4;
        band.nivel = 3.0 * std::sin(2 * kPi * 0.3 * t);
    }
    s.band[0].sub = 0.5 + 0.5 * std::sin(2 * kPi * 0.25 * t);
    s.dureza = 0.5 + 0.5 * std::sin(2 * kPi * 0.2 * t);
    s.levantar = 6.0 + 6.0 * std::sin(2 * kPi * 0.15 * t);
    s.mezcla = 0.75 + 0.25 * std::sin(2 * kPi * 0.35 * t);
    s.clip = (b / 32) % 2 == 0;
}

// The sweep's controls with the split points moving too (the linear-phase
// split then crossfades between its filters).
void edgeSweep(tx::Settings& s, int b)
{
    automationSweep(s, b);
    const double t = b / 40.0;
    s.xlow = 180.0 * std::pow(2.0, std::sin(2 * kPi * 0.3 * t));
    s.xhigh = 3200.0 * std::pow(2.0, std::sin(2 * kPi * 0.2 * t));
}

struct Case
{
    std::string name;
    int factor;
    tx::Settings settings;
    std::function<Material(int factor)> material;
    Automation automate;
};

std::vector<Case> cases()
{
    constexpr int kSeconds = 2;
    const int host = (int) kHostRate * kSeconds;
    const std::vector<std::pair<std::string, std::function<Material(int)>>> materials {
        { "music", [=](int f) { return music(f, host); } },
        { "noise", [=](int f) { return noise(f, 1.0, host); } },
        { "noise-90dB", [=](int f) { return noise(f, std::pow(10.0, -90.0 / 20.0), host); } },
        { "music-99dB", [=](int f) { return music(f, host, std::pow(10.0, -99.0 / 20.0)); } },
        { "bursts", [=](int f) { return bursts(f, host); } },
        { "sweep", [=](int f) { return sweep(f, host); } },
    };
    std::vector<Case> all;
    for (int factor : { 1, 2, 4 })
    {
        for (const auto& [name, material] : materials)
        {
            all.push_back({ name + " default x" + std::to_string(factor), factor, tx::Settings {}, material, {} });
            all.push_back({ name + " hot x" + std::to_string(factor), factor, hotSettings(), material, {} });
        }
        for (int type = 1; type < 10; ++type)
            for (const auto& [name, material] : { materials[0], materials[2] })
                all.push_back({ name + " hot type " + std::to_string(type) + " x" + std::to_string(factor), factor,
                                hotSettings(type), material, {} });
        tx::Settings hard = hotSettings();
        hard.dureza = 0.6;
        hard.band[1].modo = 1;
        hard.band[2].modo = 2;
        all.push_back({ "music hard M+S MID x" + std::to_string(factor), factor, hard, materials[0].second, {} });
        for (const auto& [name, material] : { materials[0], materials[2], materials[4] })
            all.push_back({ name + " automation x" + std::to_string(factor), factor, hotSettings(), material,
                            automationSweep });
        tx::Settings linear = hotSettings();
        linear.fase = 1;
        all.push_back({ "music linear-phase automation x" + std::to_string(factor), factor, linear,
                        materials[0].second, edgeSweep });
    }
    return all;
}

Material render(const Case& c)
{
    const auto engine = std::make_unique<tx::Engine>();
    engine->settings = c.settings;
    engine->prepare(kHostRate * c.factor);
    Material m = c.material(c.factor);
    process(*engine, m, c.automate);
    return m;
}

int renderAll(const char* path)
{
    std::ofstream out(path, std::ios::binary);
    for (const Case& c : cases())
    {
        const Material m = render(c);
        const std::uint32_t nameLength = (std::uint32_t) c.name.size();
        const std::uint32_t length = (std::uint32_t) m.length();
        out.write(reinterpret_cast<const char*>(&nameLength), sizeof nameLength);
        out.write(c.name.data(), nameLength);
        out.write(reinterpret_cast<const char*>(&length), sizeof length);
        out.write(reinterpret_cast<const char*>(m.left.data()), (std::streamsize) (sizeof(double) * length));
        out.write(reinterpret_cast<const char*>(m.right.data()), (std::streamsize) (sizeof(double) * length));
    }
    return out ? 0 : 1;
}

struct Rendered
{
    std::string name;
    std::vector<double> samples; // left, then right
};

bool readRendered(std::ifstream& in, Rendered& r)
{
    std::uint32_t nameLength = 0, length = 0;
    if (!in.read(reinterpret_cast<char*>(&nameLength), sizeof nameLength))
        return false;
    r.name.resize(nameLength);
    in.read(r.name.data(), nameLength);
    in.read(reinterpret_cast<char*>(&length), sizeof length);
    r.samples.resize(2 * (std::size_t) length);
    return (bool) in.read(reinterpret_cast<char*>(r.samples.data()), (std::streamsize) (sizeof(double) * 2 * length));
}

int compareAll(const char* pathA, const char* pathB, double bound)
{
    std::ifstream a(pathA, std::ios::binary), b(pathB, std::ios::binary);
    Rendered ra, rb;
    int failures = 0, count = 0;
    double largest = 0.0;
    while (readRendered(a, ra))
    {
        if (!readRendered(b, rb) || ra.name != rb.name || ra.samples.size() != rb.samples.size())
        {
            std::cout << "the files hold different cases at \"" << ra.name << "\"\n";
            return 1;
        }
        double worst = 0.0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < ra.samples.size(); ++i)
        {
            const double d = std::abs(ra.samples[i] - rb.samples[i]);
            differing += ra.samples[i] != rb.samples[i] || std::isnan(ra.samples[i]) != std::isnan(rb.samples[i]);
            worst = std::isnan(d) ? INFINITY : std::max(worst, d);
        }
        const bool fails = !(worst <= bound);
        failures += fails;
        ++count;
        largest = std::max(largest, worst);
        std::printf("%-36s max |difference| %-10.3g samples differing %zu%s\n", ra.name.c_str(), worst, differing,
                    fails ? "  ABOVE THE BOUND" : "");
    }
    if (readRendered(b, rb) || count == 0)
    {
        std::cout << "the files hold different cases\n";
        return 1;
    }
    std::printf("%d cases, largest difference %.3g, %d above %.3g\n", count, largest, failures, bound);
    return failures == 0 ? 0 : 1;
}

// The blocks callgrind counts; never inlined, so its name marks them.
[[gnu::noinline]] void measuredBlocks(tx::Engine& engine, Material& m, int firstBlock, int blocks)
{
    const int n = kHostBlock * m.factor;
    for (int b = 0; b < blocks; ++b)
    {
        double* channels[] { m.left.data() + (firstBlock + b) * n, m.right.data() + (firstBlock + b) * n };
        engine.process(channels, 2, n);
    }
}

int count(int factor, const std::string& input, const std::string& setting, int blocks)
{
    constexpr int kWarmUp = 40;
    const int host = kHostBlock * (kWarmUp + blocks);
    Material m = input == "silent" ? noise(factor, 0.0, host)
               : noise(factor, input == "quiet" ? std::pow(10.0, -90.0 / 20.0) : 1.0, host);
    const auto engine = std::make_unique<tx::Engine>();
    engine->settings = setting == "hot" ? hotSettings() : tx::Settings {};
    engine->prepare(kHostRate * factor);
    const int n = kHostBlock * factor;
    for (int b = 0; b < kWarmUp; ++b)
    {
        double* channels[] { m.left.data() + b * n, m.right.data() + b * n };
        engine->process(channels, 2, n);
    }
    measuredBlocks(*engine, m, kWarmUp, blocks);
    return 0;
}

int usage()
{
    std::cerr << "usage: tolvex_engine_runs count FACTOR loud|quiet|silent default|hot [BLOCKS]\n"
                 "       tolvex_engine_runs render FILE\n"
                 "       tolvex_engine_runs compare FILE_A FILE_B [BOUND]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "count" && (argc == 5 || argc == 6))
        return count(std::atoi(argv[2]), argv[3], argv[4], argc == 6 ? std::atoi(argv[5]) : 10);
    if (command == "render" && argc == 3)
        return renderAll(argv[2]);
    if (command == "compare" && (argc == 4 || argc == 5))
        return compareAll(argv[2], argv[3], argc == 5 ? std::atof(argv[4]) : 1e-7);
    return usage();
}
